// The report of an error that nothing handled: its calls, kind and message.
#include "lingofold/cli/crash_report.h"

#include "lingofold/error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace lingofold::cli {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// Throws for a depth of 0 or more. Being kept out of line gives it a stack frame of its own,
// without which the report could not name it as a separate call.
[[gnu::noinline]] int innermost_call(int depth) {
  if (depth >= 0) throw lingofold::error("TestError", "boom");
  return depth;
}

// The addition after the call means that this is not a tail call, so its frame is still on the
// stack when the error is thrown.
[[gnu::noinline]] int middle_call(int depth) { return innermost_call(depth) + 1; }

// Runs `body` and hands back whatever it threw, of any type. The pointer keeps the error alive
// after the handler ends; it is null when nothing was thrown.
std::exception_ptr thrown(const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST(cli_crash_report, names_the_calls_innermost_last_then_kind_and_message) {
  const auto report = crash_report(thrown([] { middle_call(1); }), std::nullopt);
  const auto middle = report.find("in lingofold::cli::(anonymous namespace)::middle_call\n");
  const auto inner = report.find("in lingofold::cli::(anonymous namespace)::innermost_call\n");
  // Both must be found before their positions are compared: npos is the largest value, so a
  // missing inner call would pass the order check.
  ASSERT_NE(middle, std::string::npos) << report;
  ASSERT_NE(inner, std::string::npos) << report;
  EXPECT_LT(middle, inner) << report;
  EXPECT_THAT(report, HasSubstr("File \"tests/cli/crash_report_test.cpp\", line "));
  EXPECT_THAT(report, EndsWith("\nTestError: boom\n"));
  EXPECT_THAT(report, Not(HasSubstr("int depth")));  // no parameters, let alone their values
}

TEST(cli_capture_trace, ends_at_its_caller) {
  const auto trace = capture_trace();
  // Guards the reads of the last entry below, which an empty trace does not have.
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().file, "tests/cli/crash_report_test.cpp");
  // The last entry is the function that asked for the trace, so the frames of `capture_trace`
  // itself must not be in it.
  EXPECT_THAT(trace.back().function, HasSubstr("capture_trace_ends_at_its_caller_Test::TestBody"));
}

TEST(cli_error_kind, names_errors_of_the_system_and_the_library) {
  struct kind_case {
    std::exception_ptr error;
    std::string kind;
  };
  const auto system = [](std::errc code) { return std::make_exception_ptr(std::system_error(std::make_error_code(code))); };
  // A kind comes from one of several sources. The program's own error carries its name. System
  // errors go by their code, with OSError for a code that has no name here, such as a full disk. A
  // filesystem_error is a system_error too and follows the same rule. Other types map to a fixed
  // name or show their C++ type, and even a thrown int, which has no message, gets one.
  const kind_case cases[] = {
      {std::make_exception_ptr(lingofold::error("ClipboardError", "x")), "ClipboardError"},
      {system(std::errc::no_such_file_or_directory), "FileNotFoundError"},
      {system(std::errc::permission_denied), "PermissionError"},
      {system(std::errc::not_a_directory), "NotADirectoryError"},
      {system(std::errc::no_space_on_device), "OSError"},
      {std::make_exception_ptr(std::filesystem::filesystem_error(
           "cannot create directories", std::make_error_code(std::errc::file_exists))),
       "FileExistsError"},
      {std::make_exception_ptr(std::bad_alloc()), "MemoryError"},
      {std::make_exception_ptr(std::invalid_argument("x")), "ValueError"},
      {std::make_exception_ptr(std::runtime_error("x")), "std::runtime_error"},
      {std::make_exception_ptr(42), "int"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_kind(c.error), c.kind);
}

TEST(cli_crash_report, never_shows_the_access_token) {
  const auto error = std::make_exception_ptr(lingofold::error("RequestError", "header Bearer sk-secret-1 refused, sk-secret-1"));
  const auto report = crash_report(error, std::string("sk-secret-1"));
  EXPECT_THAT(report, Not(HasSubstr("sk-secret-1")));
  // Both occurrences in the message are replaced, and the words around them stay readable.
  EXPECT_THAT(report, HasSubstr("RequestError: header Bearer *** refused, ***\n"));
  // An empty token hides nothing. It has to be a case of its own, since an empty string is found
  // at every position of a text.
  EXPECT_THAT(crash_report(error, std::string()), HasSubstr("sk-secret-1"));
}

TEST(cli_crash_report, says_so_when_the_calls_were_not_recorded) {
  // This error is made directly and not thrown from a function under test, so the report has no
  // calls to list and must say so while still giving kind and message.
  const auto report = crash_report(std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::io_error), "write to standard output")), std::nullopt);
  EXPECT_THAT(report, HasSubstr("its calls were not recorded"));
  // The message joins the given text with the system's own words for the code, which is where
  // "Input/output error" comes from.
  EXPECT_THAT(report, EndsWith("\nOSError: write to standard output: Input/output error\n"));
}

}  // namespace
}  // namespace lingofold::cli
