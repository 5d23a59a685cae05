// The failures of this program: a kind, a message, and the calls they passed
// through, captured where they were thrown, for the crash report.
#pragma once

#include "platform/source_location.h"
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lingofold {

// One call of a captured trace, outermost first.
struct trace_frame {
  std::string function;
  std::string file;  // relative to the source folder when it lies inside it
  int line = 0;
};

// The calls that led to the point where it was called (that point last): the
// calls in our own sources, or only `where` when the program carries no debug
// information.
std::vector<trace_frame> capture_trace(platform::source_location where = platform::source_location::current());

// The return addresses of a captured trace, read into trace frames only when
// someone asks (a crash report), so that throwing stays cheap.
struct captured_calls;

class error : public std::runtime_error {
 public:
  // `kind` names the failure in reports ("ClipboardError", "OSError", ...).
  error(std::string kind, const std::string& message,
        platform::source_location where = platform::source_location::current());

  const std::string& kind() const noexcept { return kind_; }
  // The calls from the outermost to the one that constructed this error.
  const std::vector<trace_frame>& trace() const noexcept;

 private:
  std::string kind_;
  std::shared_ptr<captured_calls> calls_;
};

}  // namespace lingofold
