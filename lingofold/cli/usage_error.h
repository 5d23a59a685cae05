// Usage errors: what went wrong on the command line, and the report on
// standard error that ends the run with status 2.
#pragma once

#include "lingofold/cli/parameters.h"
#include "lingofold/cli/screen.h"

#include <string>
#include <string_view>

namespace lingofold::cli {

inline constexpr int usage_error_status = 2;

enum class usage_lines { shown, left_out };

struct usage_error {
  std::string message;
  usage_lines usage = usage_lines::shown;  // the usage and hint lines before the panel
};

// "No such option: --nmb Did you mean --numb?" (the suggestion only for long names).
usage_error no_such_option(std::string_view name);
// "Option '-t' requires an argument."
usage_error missing_value(std::string_view name_as_typed);
// "Option '--clipb' does not take a value."
usage_error value_not_taken(std::string_view name_as_typed);
// "Invalid value for '--numb' / '-n': '2.5' is not a valid integer."
usage_error invalid_value(const parameter& p, std::string_view value, std::string_view type_name);

// The report: the usage line and the hint line where the error calls for them,
// then the red-bordered "Error" panel holding the message.
std::string usage_error_report(const usage_error& error, std::string_view program_name, const screen& on);

// Writes the report to standard error.
void write_usage_error(const usage_error& error, std::string_view program_name);

}  // namespace lingofold::cli
