// The one command's parameters as the command line declares them: names,
// placeholders, defaults and help texts, in declaration order (the order of the
// help screen's rows), with the help option last.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace lingofold::cli {

enum class parameter_id { version, text, clipb, to_lang, numb, prompt, help };
inline constexpr std::size_t parameter_count = 7;

enum class parameter_kind { flag, option, argument };

enum class eagerness { ordinary, eager };

struct parameter {
  parameter_id id;
  std::string_view name;
  parameter_kind kind;
  eagerness processing;
  std::vector<std::string_view> names;  // as declared: long ones with "--", short ones with "-"
  std::string_view placeholder;         // empty for flags
  std::string_view help;                // exactly as stored
  std::optional<std::string_view> default_value;
  std::optional<std::string_view> default_note;  // what "[default: ...]" shows, when shown
};

// All parameters, in declaration order, `--help` last.
const std::vector<parameter>& parameters();

const parameter& parameter_of(parameter_id id);

// The names of `p` that begin with two dashes, and the others.
std::vector<std::string_view> long_names(const parameter& p);
std::vector<std::string_view> short_names(const parameter& p);

// The command's help text as stored: two paragraphs, the second indented.
inline constexpr std::string_view command_help =
    "Translate with chatgpt using access token.\n"
    "\n"
    "    set LOGURU_LEVEL=DEBUG or set LOGLEVEL=10 to turn on debug/verbose mode.";

}  // namespace lingofold::cli
