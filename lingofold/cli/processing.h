// Processing the parsed parameters: the eager ones (--version, --help) first,
// then the conversion of the others, then the command.
#pragma once

#include "lingofold/cli/parser.h"
#include "lingofold/cli/usage_error.h"
#include "unicode/unicode_text.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lingofold::cli {

// "lingofold v.0.0.2 -- Translate using chatgpt with accessToken."
std::string version_text();

// The callback of `version`. With true: writes the version text and a line
// break to standard output and raises exit_request{0}. Otherwise does nothing.
void _version_callback(std::optional<bool> value);

// The command's body, called with the six parameters by name.
using command_body = std::function<void(std::optional<bool> version, const std::vector<std::string>& text,
                                        std::optional<bool> clipb, const std::string& to_lang,
                                        const unicode::whole_number& numb, const std::optional<std::string>& prompt)>;

// Processes the parameters in this order: --version and --help in the order in
// which they first appear on the command line (the first ends the run with
// exit_request{0}), then those of them not given (_version_callback with no
// value); then the others (the value of --numb converted to a whole number).
// Then calls `body` and returns no error. A value that cannot be converted is
// returned as its usage error, and `body` is not called.
std::optional<usage_error> process_parameters(const parsed_words& parsed, std::string_view program_name,
                                              const command_body& body);

}  // namespace lingofold::cli
