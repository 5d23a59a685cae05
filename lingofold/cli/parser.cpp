/*
 * Splits the words into parameter values and source text in one pass from left to right. The main
 * loop and the fetching of option values share one index, so a word taken as a value is not read
 * again as an option. The first error ends the parse, and values are stored as text without being
 * checked.
 */
#include "lingofold/cli/parser.h"

#include "unicode/unicode_text.h"

#include <algorithm>

namespace lingofold::cli {

namespace {

// Names must match in full, so --num does not find --numb.
const parameter* find_option(std::string_view name) {
  for (const auto& p : parameters()) {
    if (std::find(p.names.begin(), p.names.end(), name) != p.names.end()) return &p;
  }
  return nullptr;
}

// A repeated option keeps its first place in the order but takes the last value: -n 2 -t x -n 5
// gives numb 5, ahead of to_lang.
void record(parsed_words& parsed, const parameter& p, std::string value) {
  parsed.values[static_cast<std::size_t>(p.id)] = std::move(value);
  if (std::find(parsed.order.begin(), parsed.order.end(), p.id) == parsed.order.end()) parsed.order.push_back(p.id);
}

}  // namespace

std::variant<parsed_words, usage_error> parse_words(const std::vector<std::string>& words) {
  parsed_words parsed;
  std::size_t next = 0;
  // The next word as an option's value, when there is one.
  const auto take_next = [&]() -> std::optional<std::string> {
    if (next >= words.size()) return std::nullopt;
    // The word is taken even when it begins with a dash, so -t -c makes -c the target language.
    return words[next++];
  };

  while (next < words.size()) {
    const std::string& word = words[next++];
    if (word == "--") {
      parsed.text.insert(parsed.text.end(), words.begin() + static_cast<std::ptrdiff_t>(next), words.end());
      break;
    }
    // A lone dash and an empty word count as text.
    if (word.size() < 2 || word[0] != '-') {
      parsed.text.push_back(word);
      continue;
    }

    if (word.starts_with("--")) {
      const std::size_t equals = word.find('=');
      const std::string name = word.substr(0, equals);
      const parameter* p = find_option(name);
      if (p == nullptr) return no_such_option(name);
      if (p->kind == parameter_kind::flag) {
        if (equals != std::string::npos) return value_not_taken(name);
        record(parsed, *p, "");
        continue;
      }
      // --numb=5 gives 5, and --numb= gives an empty value, which counts as present and does not
      // use up the next word.
      std::optional<std::string> value =
          equals != std::string::npos ? std::optional<std::string>(word.substr(equals + 1)) : take_next();
      if (!value) return missing_value(name);
      record(parsed, *p, std::move(*value));
      continue;
    }

    // Short options, one character at a time.
    for (std::size_t pos = 1; pos < word.size();) {
      std::size_t after = pos;
      // Moves on by a whole character, so an error names a complete one, not a single byte.
      unicode::decode_at(word, after);
      const std::string name = "-" + word.substr(pos, after - pos);
      const parameter* p = find_option(name);
      if (p == nullptr) return no_such_option(name);
      if (p->kind == parameter_kind::flag) {
        record(parsed, *p, "");
        pos = after;
        continue;
      }
      // Whatever is left of the word is the value: -cn5 sets clipb and gives numb 5. An equals
      // sign is not special here, so -n=5 gives =5.
      std::optional<std::string> value =
          after < word.size() ? std::optional<std::string>(word.substr(after)) : take_next();
      if (!value) return missing_value(name);
      record(parsed, *p, std::move(*value));
      break;
    }
  }
  return parsed;
}

}  // namespace lingofold::cli
