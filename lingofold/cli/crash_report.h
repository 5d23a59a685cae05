// The report of an error that nothing handled: the calls it passed through,
// innermost last, then its kind and message. write_crash_report (app.h) writes it.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace lingofold::cli {

// The kind a report names for `error`: lingofold::error's own kind; for errors of
// the system (std::system_error, std::filesystem::filesystem_error) OSError or
// the variant that its error code implies (FileNotFoundError, PermissionError,
// ...); MemoryError, ValueError, IndexError, ... for the standard library's.
std::string error_kind(std::exception_ptr error);

// The whole report. Shows no values of variables, and never the access token
// `secret` (written "***" wherever it would appear).
std::string crash_report(std::exception_ptr error, const std::optional<std::string>& secret);

}  // namespace lingofold::cli
