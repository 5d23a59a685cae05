// Reading the command-line words into the parameters' values.
#pragma once

#include "lingofold/cli/parameters.h"
#include "lingofold/cli/usage_error.h"

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lingofold::cli {

struct parsed_words {
  std::vector<std::string> text;  // the words that are no option or option value, in order
  // The value of each parameter given, by parameter_id (the last one given wins);
  // the empty text for a flag given.
  std::array<std::optional<std::string>, parameter_count> values;
  std::vector<parameter_id> order;  // the parameters given, in order of first appearance

  const std::optional<std::string>& value_of(parameter_id id) const { return values[static_cast<std::size_t>(id)]; }
};

// Walks `words` (the words after the program name) from left to right:
//   --             every later word is a word of the text
//   -              a word of the text
//   --name[=value] a long option, by its exact name; a value after "=", else the next word
//   -abc           short options letter by letter; an option that takes a value takes
//                  the rest of the word, else the next word (even one that starts with "-")
//   anything else  a word of the text
// Stops at the first word that names no option, at an option that lacks its
// value, and at a flag given a value with "=", and returns that usage error.
std::variant<parsed_words, usage_error> parse_words(const std::vector<std::string>& words);

}  // namespace lingofold::cli
