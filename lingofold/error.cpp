#include "lingofold/error.h"

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

#if defined(LINGOFOLD_HAVE_LIBBACKTRACE)
#include <backtrace.h>
#endif

#ifndef LINGOFOLD_SOURCE_DIR
#define LINGOFOLD_SOURCE_DIR ""
#endif

namespace lingofold {

struct captured_calls {
  std::vector<std::uintptr_t> addresses;  // innermost first
  platform::source_location thrown_at;
  std::once_flag read_once;
  std::vector<trace_frame> frames;
};

namespace {

// Where the name of a function ends its parameter list: "ns::f(int) const" and
// "ns::(anonymous namespace)::g()" give "ns::f" and "ns::(anonymous namespace)::g".
std::string without_parameters(std::string name) {
  for (const std::string_view tail : {" const", " volatile", " &&", " &", " noexcept"}) {
    while (name.ends_with(tail)) name.resize(name.size() - tail.size());
  }
  if (name.empty() || name.back() != ')') return name;
  int depth = 0;
  for (std::size_t i = name.size(); i-- > 0;) {
    if (name[i] == ')') ++depth;
    if (name[i] == '(' && --depth == 0) {
      // The call operator's own parentheses are part of its name.
      if (!std::string_view(name).substr(0, i).ends_with("operator")) name.resize(i);
      break;
    }
  }
  return name;
}

// Without the ABI tags that the demangler shows ("f[abi:cxx11]").
std::string without_abi_tags(std::string name) {
  for (auto at = name.find("[abi:"); at != std::string::npos; at = name.find("[abi:", at)) {
    const auto end = name.find(']', at);
    if (end == std::string::npos) break;
    name.erase(at, end - at + 1);
  }
  return name;
}

// "ns::f(int) [clone .cold]" as "ns::f": no parameters, clone suffixes or ABI tags.
std::string readable_function_name(std::string name) {
  for (auto at = name.find(" [clone "); at != std::string::npos; at = name.find(" [clone ")) {
    const auto end = name.find(']', at);
    if (end == std::string::npos) break;
    name.erase(at, end - at + 1);
  }
  return without_abi_tags(without_parameters(std::move(name)));
}

// A compiler's "int ns::f(int)" as the bare "ns::f".
std::string bare_function_name(std::string signature) {
  std::string name = readable_function_name(std::move(signature));
  int depth = 0;
  for (std::size_t i = name.size(); i-- > 0;) {
    if (name[i] == '>' || name[i] == ')') ++depth;
    if (name[i] == '<' || name[i] == '(') --depth;
    if (name[i] == ' ' && depth == 0) return name.substr(i + 1);
  }
  return name;
}

std::optional<std::string> in_our_sources(const char* file) {
  if (file == nullptr) return std::nullopt;
  const std::string_view path(file);
  const std::string_view root(LINGOFOLD_SOURCE_DIR);
  if (root.empty() || !path.starts_with(root) || path.size() <= root.size() + 1 || path[root.size()] != '/') {
    return std::nullopt;
  }
  return std::string(path.substr(root.size() + 1));
}

trace_frame frame_of(const platform::source_location& where) {
  const auto relative = in_our_sources(where.file_name());
  return {bare_function_name(where.function_name()), relative.value_or(where.file_name()),
          static_cast<int>(where.line())};
}

#if defined(LINGOFOLD_HAVE_LIBBACKTRACE)

constexpr std::size_t deepest_trace = 64;
constexpr std::string_view this_file = "lingofold/error.cpp";

void ignore_error(void*, const char*, int) {}

backtrace_state* trace_state() {
  // Reads nothing yet: the debug information is read on the first look-up.
  static backtrace_state* const state = backtrace_create_state(nullptr, 1, ignore_error, nullptr);
  return state;
}

std::vector<std::uintptr_t> capture_addresses() {
  std::vector<std::uintptr_t> addresses;
  backtrace_state* state = trace_state();
  if (state == nullptr) return addresses;
  addresses.reserve(32);
  backtrace_simple(
      state, 0,
      [](void* data, std::uintptr_t pc) {
        auto& out = *static_cast<std::vector<std::uintptr_t>*>(data);
        if (pc != static_cast<std::uintptr_t>(-1)) out.push_back(pc);
        return out.size() >= deepest_trace ? 1 : 0;
      },
      ignore_error, &addresses);
  return addresses;
}

std::string demangled(const char* name) {
  int status = 0;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = status == 0 && plain != nullptr ? plain : name;
  std::free(plain);
  return out;
}

struct raw_frame {
  std::optional<std::string> file;  // relative, when in our own sources
  std::string function;
  int line = 0;
};

// The calls in our own sources, outermost first; inlined calls count as calls.
std::vector<trace_frame> read_frames(const std::vector<std::uintptr_t>& addresses) {
  std::vector<trace_frame> innermost_first;
  backtrace_state* state = trace_state();
  if (state == nullptr) return {};
  for (const std::uintptr_t pc : addresses) {
    // One address gives its inlined calls first and the function that holds
    // them last; the debug information names that one without its namespaces,
    // the symbol table in full.
    std::vector<raw_frame> calls;
    backtrace_pcinfo(
        state, pc,
        [](void* data, std::uintptr_t, const char* file, int line, const char* function) {
          static_cast<std::vector<raw_frame>*>(data)->push_back(
              {in_our_sources(file), function != nullptr ? demangled(function) : std::string(), line});
          return 0;
        },
        ignore_error, &calls);
    if (calls.empty()) continue;
    std::string symbol;
    backtrace_syminfo(
        state, pc,
        [](void* data, std::uintptr_t, const char* name, std::uintptr_t, std::uintptr_t) {
          if (name != nullptr) *static_cast<std::string*>(data) = name;
        },
        ignore_error, &symbol);
    if (!symbol.empty()) calls.back().function = demangled(symbol.c_str());
    for (auto& call : calls) {
      if (!call.file || *call.file == this_file || call.function.empty()) continue;
      innermost_first.push_back({readable_function_name(std::move(call.function)), *call.file, call.line});
    }
  }
  return {innermost_first.rbegin(), innermost_first.rend()};
}

#else

std::vector<std::uintptr_t> capture_addresses() { return {}; }
std::vector<trace_frame> read_frames(const std::vector<std::uintptr_t>&) { return {}; }

#endif

// The calls of `addresses`, or only `where` when none of them lies in our sources.
std::vector<trace_frame> frames_or_origin(const std::vector<std::uintptr_t>& addresses,
                                          const platform::source_location& where) {
  std::vector<trace_frame> frames = read_frames(addresses);
  if (frames.empty()) frames.push_back(frame_of(where));
  return frames;
}

}  // namespace

std::vector<trace_frame> capture_trace(platform::source_location where) {
  return frames_or_origin(capture_addresses(), where);
}

error::error(std::string kind, const std::string& message, platform::source_location where)
    : std::runtime_error(message), kind_(std::move(kind)), calls_(std::make_shared<captured_calls>()) {
  calls_->thrown_at = where;
  calls_->addresses = capture_addresses();
}

const std::vector<trace_frame>& error::trace() const noexcept {
  try {
    std::call_once(calls_->read_once,
                   [this] { calls_->frames = frames_or_origin(calls_->addresses, calls_->thrown_at); });
  } catch (...) {
    // Out of memory while reading the trace: the report goes without it.
  }
  return calls_->frames;
}

}  // namespace lingofold
