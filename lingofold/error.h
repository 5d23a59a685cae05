// The failures of this program: a kind, a message, and the calls they passed
// through, captured where they were thrown, for the crash report.
#pragma once

#include "lingofold/source_location.h"
#include <stdexcept>
#include <string>
#include <vector>

namespace lingofold {

// One call of a captured trace, outermost first.
struct trace_frame {
  std::string function;
  std::string file;
  int line = 0;
};

// The calls that led to the point where it was called (that point last).
std::vector<trace_frame> capture_trace(lingofold::source_location where = lingofold::source_location::current());

class error : public std::runtime_error {
 public:
  // `kind` names the failure in reports ("ClipboardError", "OSError", ...).
  error(std::string kind, const std::string& message,
        lingofold::source_location where = lingofold::source_location::current());

  const std::string& kind() const noexcept { return kind_; }
  const std::vector<trace_frame>& trace() const noexcept { return trace_; }

 private:
  std::string kind_;
  std::vector<trace_frame> trace_;
};

}  // namespace lingofold
