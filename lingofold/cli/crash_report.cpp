/*
 * Turns an escaped exception into the text shown on standard error. The exception is rethrown to
 * learn its type, which yields a kind, a message and, for lingofold::error, the recorded calls.
 * These are joined into one report, and the access token is masked last, so that paths, kind and
 * message are all covered. The writer takes the token from the start-up setting and treats a
 * closed pipe as a quiet end.
 */
#include "lingofold/cli/crash_report.h"

#include "lingofold/chat.h"
#include "lingofold/cli/app.h"
#include "lingofold/error.h"
#include "platform/std_stream.h"
#include "set_loglevel/load_error.h"

#include <nlohmann/json.hpp>

#include <cxxabi.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <system_error>
#include <typeinfo>

namespace lingofold::cli {

namespace {

// The switch compares errno values. Codes of other categories number their errors in their own
// way, so they are not looked up and give OSError.
std::string os_error_kind(const std::error_code& code) {
  if (code.category() != std::generic_category() && code.category() != std::system_category()) return "OSError";
  switch (code.value()) {
    case ENOENT: return "FileNotFoundError";
    case EEXIST: return "FileExistsError";
    case EACCES:
    case EPERM: return "PermissionError";
    case ENOTDIR: return "NotADirectoryError";
    case EISDIR: return "IsADirectoryError";
    case EINTR: return "InterruptedError";
    case ETIMEDOUT: return "TimeoutError";
    case EPIPE: return "BrokenPipeError";
    case ECONNREFUSED: return "ConnectionRefusedError";
    case ECONNRESET: return "ConnectionResetError";
    case ECONNABORTED: return "ConnectionAbortedError";
    default: return "OSError";
  }
}

std::string type_name(const std::type_info& type) {
  int status = 0;
  // The demangled name comes from malloc, hence free below. On failure the raw name is used, and
  // freeing a null pointer does nothing.
  char* plain = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && plain != nullptr ? plain : type.name();
  std::free(plain);
  return out;
}

struct described {
  std::string kind;
  std::string message;
  // Borrowed from the exception and null when no calls were recorded. The caller must hold its
  // exception_ptr for as long as it reads this.
  const std::vector<trace_frame>* trace = nullptr;
};

// The handler for std::exception must stay behind the specific ones, because it would take their
// errors if it came first.
described describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const lingofold::error& e) {
    return {e.kind(), e.what(), &e.trace()};
  } catch (const set_loglevel::load_error& e) {
    return {e.kind(), e.what()};
  } catch (const std::system_error& e) {
    return {os_error_kind(e.code()), e.what()};
  } catch (const std::bad_alloc& e) {
    return {"MemoryError", e.what()};
  } catch (const nlohmann::json::parse_error& e) {
    return {"JSONDecodeError", e.what()};
  } catch (const nlohmann::json::type_error& e) {
    return {"TypeError", e.what()};
  } catch (const nlohmann::json::out_of_range& e) {
    return {"KeyError", e.what()};
  } catch (const std::invalid_argument& e) {
    return {"ValueError", e.what()};
  } catch (const std::out_of_range& e) {
    return {"IndexError", e.what()};
  } catch (const std::exception& e) {
    return {type_name(typeid(e)), e.what()};
  } catch (...) {
    // A thrown value outside std::exception has no what(), so only its type can be told, such as
    // int for a thrown number.
    const std::type_info* type = abi::__cxa_current_exception_type();
    return {type != nullptr ? type_name(*type) : "unknown error", ""};
  }
}

std::string without_secret(std::string text, const std::optional<std::string>& secret) {
  // Empty text is found at every position, and each replacement would add three characters while
  // the search moves on by three, so the loop would never end.
  if (!secret || secret->empty()) return text;
  // The search resumes just behind the three asterisks, so inserted text is not searched again.
  // With the secret abc, xabcabc becomes x***abc and then x******.
  for (std::size_t at = text.find(*secret); at != std::string::npos; at = text.find(*secret, at + 3)) {
    text.replace(at, secret->size(), "***");
  }
  return text;
}

}  // namespace

std::string error_kind(std::exception_ptr error) { return describe(error).kind; }


std::string crash_report(std::exception_ptr error, const std::optional<std::string>& secret) {
  // Rethrowing a null exception_ptr is undefined, so a missing error gives an empty report.
  if (!error) return {};
  const described d = describe(error);
  std::string report;
  if (d.trace != nullptr && !d.trace->empty()) {
    report += "Unexpected error, after these calls (innermost last):\n";
    for (const auto& frame : *d.trace) {
      report += "  File \"" + frame.file + "\", line " + std::to_string(frame.line) + ", in " + frame.function + "\n";
    }
  } else {
    report += "Unexpected error (raised outside lingofold's own code, so its calls were not recorded):\n";
  }
  report += d.kind;
  if (!d.message.empty()) report += ": " + d.message;
  report += "\n";
  return without_secret(std::move(report), secret);
}

void write_crash_report(std::exception_ptr error) noexcept {
  try {
    // A closed pipe is no crash: the run only wants to end quietly.
    try {
      // Rethrown only to single out a closed pipe; any other error falls through to the report,
      // which examines it again.
      if (error) std::rethrow_exception(error);
    } catch (const platform::broken_pipe&) {
      platform::ignore_write_errors();
      return;
    } catch (...) {
    }
    platform::write(platform::std_stream::error, crash_report(error, access_token_));
  } catch (const platform::broken_pipe&) {
    platform::ignore_write_errors();
  } catch (...) {
    // Standard error cannot take the report; the status still tells.
  }
}

}  // namespace lingofold::cli
