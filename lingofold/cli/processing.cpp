/*
 * Runs a parsed command line: eager parameters first, then conversion, then the command's body. A
 * given eager parameter prints its text and leaves by throwing exit_request, so nothing after it
 * runs. A bad value leaves by the returned usage error instead, and callers have to handle both
 * ways out.
 */
#include "lingofold/cli/processing.h"

#include "lingofold/cli/help_screen.h"
#include "lingofold/exit_request.h"
#include "lingofold/version.h"
#include "platform/std_stream.h"

#include <algorithm>

namespace lingofold::cli {

namespace {

// Tests presence, not content, because a given flag is stored as empty text. The result is true or
// no value, never false.
std::optional<bool> flag_value(const parsed_words& parsed, parameter_id id) {
  if (parsed.value_of(id)) return true;
  return std::nullopt;
}

// The help option's callback.
void help_callback(std::optional<bool> value, std::string_view program_name) {
  if (!value) return;
  write_help_screen(program_name);
  throw exit_request{0};
}

void process_eager(const parsed_words& parsed, parameter_id id, std::string_view program_name) {
  if (id == parameter_id::version) {
    _version_callback(flag_value(parsed, id));
  } else {
    help_callback(flag_value(parsed, id), program_name);
  }
}

}  // namespace

std::string version_text() {
  return std::string(app_name) + " v." + std::string(__version__) + " -- " + std::string(description);
}

void _version_callback(std::optional<bool> value) {
  if (!value || !*value) return;
  platform::write(platform::std_stream::output, version_text() + "\n");
  throw exit_request{0};
}

std::optional<usage_error> process_parameters(const parsed_words& parsed, std::string_view program_name,
                                              const command_body& body) {
  // Eager parameters given, in command-line order; then those not given, in
  // declaration order.
  std::vector<parameter_id> eager;
  // parsed.order decides which one wins: with --help --version the help screen is written and the
  // version is not reached.
  for (const auto id : parsed.order) {
    if (parameter_of(id).processing == eagerness::eager) eager.push_back(id);
  }
  for (const auto& p : parameters()) {
    if (p.processing == eagerness::eager && std::find(eager.begin(), eager.end(), p.id) == eager.end()) {
      eager.push_back(p.id);
    }
  }
  // Parameters that were not given arrive here without a value, and their callbacks return at
  // once.
  for (const auto id : eager) process_eager(parsed, id, program_name);

  // Of the others only --numb can fail its conversion, so their order does
  // not show.
  unicode::whole_number numb;
  // Dereferencing the default requires the parameter table to hold one for --numb, and likewise
  // for the target language below.
  numb.digits = std::string(*parameter_of(parameter_id::numb).default_value);
  if (const auto& given = parsed.value_of(parameter_id::numb)) {
    const auto converted = unicode::parse_whole_number(*given);
    if (!converted) return invalid_value(parameter_of(parameter_id::numb), *given, "integer");
    numb = *converted;
  }
  const std::string to_lang =
      parsed.value_of(parameter_id::to_lang).value_or(std::string(*parameter_of(parameter_id::to_lang).default_value));

  // The version is passed as no value because a given --version has already ended the run above.
  body(std::nullopt, parsed.text, flag_value(parsed, parameter_id::clipb), to_lang, numb,
       parsed.value_of(parameter_id::prompt));
  return std::nullopt;
}

}  // namespace lingofold::cli
