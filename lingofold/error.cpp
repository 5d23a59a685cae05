#include "lingofold/error.h"

namespace lingofold {

std::vector<trace_frame> capture_trace(lingofold::source_location where) {
  return {trace_frame{where.function_name(), where.file_name(), static_cast<int>(where.line())}};
}

error::error(std::string kind, const std::string& message, lingofold::source_location where)
    : std::runtime_error(message), kind_(std::move(kind)), trace_(capture_trace(where)) {}

}  // namespace lingofold
