/*
 * Finds the nearest .env file and puts its variables into the process environment, leaving
 * existing ones as they are. load runs the steps in order: find_file climbs from the start folder,
 * read_file returns checked UTF-8 with plain line feeds, parse makes statements, expand fills in
 * references, and apply sets what is new. A statement that cannot be parsed costs a warning and
 * parsing goes on, while an unreadable file or a variable that cannot be set ends the load with a
 * load_error.
 */
#include "set_loglevel/dotenv.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/std_stream.h"
#include "unicode/unicode_text.h"

#include <cstdio>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace set_loglevel::dotenv {

namespace fs = std::filesystem;

std::optional<fs::path> find_file(const fs::path& start) {
  std::error_code ec;
  // A relative path would run out of parents at its first component, before reaching the folders
  // above the working folder.
  fs::path folder = start.is_absolute() ? start : fs::absolute(start, ec);
  if (ec) return std::nullopt;
  for (;;) {
    const fs::path candidate = folder / ".env";
    // Follows links; a folder, a dangling link or an entry we may not look at is
    // passed over like a missing one.
    if (fs::is_regular_file(candidate, ec)) return candidate;
    fs::path parent = folder.parent_path();
    // The root is its own parent, which ends the climb.
    if (parent.empty() || parent == folder) return std::nullopt;
    folder = std::move(parent);
  }
}

namespace {

std::string read_bytes(const fs::path& path) {
  try {
    return platform::read_file(path);
  } catch (const std::system_error& failure) {
    throw load_error("OSError", "cannot read the .env file " + path.string() + ": " + failure.code().message());
  }
}

[[noreturn]] void throw_decoding_error(const fs::path& path, std::string_view bytes, std::size_t at) {
  // Lines counted as the reader will count them: CR LF, lone CR and LF each end one.
  int line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) {
      ++line;
      line_start = i + 1;
    }
  }
  // The column counts code points, not bytes: in "é=" followed by a bad byte, é takes two bytes
  // but one column, so the bad byte is at column 3.
  int column = 1;
  for (std::size_t pos = line_start; pos < at;) {
    unicode::decode_at(bytes, pos);
    ++column;
  }
  char hex[8];
  // Without the inner cast a negative char would be widened to a number with many more digits.
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(bytes[at])));
  throw load_error("UnicodeDecodeError", "the .env file " + path.string() + " is not valid UTF-8: invalid byte " +
                                             hex + " at line " + std::to_string(line) + ", column " +
                                             std::to_string(column));
}

}  // namespace

std::string read_file(const fs::path& path) {
  const std::string bytes = read_bytes(path);
  // Checked before the line ends are rewritten, so the reported position fits the file's own
  // bytes.
  if (const std::size_t at = unicode::first_ill_formed_byte(bytes); at != std::string::npos) {
    throw_decoding_error(path, bytes, at);
  }
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r') {
      text += bytes[i];
      continue;
    }
    text += '\n';
    // CR LF gives one line feed, not two: "a\r\n\rb" becomes "a\n\nb".
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
  }
  return text;
}

namespace {

// The grammar works on code points: its white space reaches beyond ASCII.
using text32 = std::u32string;

bool is_white(char32_t c) { return unicode::is_white_space(c); }
// Line ends are left out, so that skipping blanks cannot carry a statement onto the next line.
bool is_blank(char32_t c) { return c != U'\n' && c != U'\r' && is_white(c); }

std::string to_utf8(const char32_t* begin, const char32_t* end) {
  std::string out;
  for (const char32_t* p = begin; p != end; ++p) unicode::append_utf8(out, *p);
  return out;
}

text32 to_text32(std::string_view text) {
  text32 out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) out += unicode::decode_at(text, pos);
  return out;
}

struct cursor {
  const text32& text;
  std::size_t pos = 0;

  bool at_end() const { return pos >= text.size(); }
  // NUL at the end, which no rule looks for.
  char32_t peek() const { return at_end() ? U'\0' : text[pos]; }
  void skip_blanks() {
    while (!at_end() && is_blank(text[pos])) ++pos;
  }
};

// A statement that breaks a rule; `at` is where the rule failed.
struct bad_statement {
  std::size_t at;
};

// Replaces the escapes of the value's quote kind, left to right.
std::string unescape(const char32_t* begin, const char32_t* end, char32_t quote) {
  text32 out;
  for (const char32_t* p = begin; p != end; ++p) {
    if (*p == U'\\' && p + 1 != end) {
      const char32_t next = p[1];
      char32_t replacement = 0;
      if (next == U'\\' || next == U'\'') {
        replacement = next;
      } else if (quote == U'"') {
        switch (next) {
          case U'"': replacement = U'"'; break;
          case U'a': replacement = U'\a'; break;
          case U'b': replacement = U'\b'; break;
          case U'f': replacement = U'\f'; break;
          case U'n': replacement = U'\n'; break;
          case U'r': replacement = U'\r'; break;
          case U't': replacement = U'\t'; break;
          case U'v': replacement = U'\v'; break;
          default: break;
        }
      }
      if (replacement != 0) {
        out += replacement;
        // Steps over the partner as well; otherwise the second backslash of a pair could start
        // another escape, and \\n would end in a line feed.
        ++p;
        continue;
      }
    }
    out += *p;
  }
  return to_utf8(out.data(), out.data() + out.size());
}

// A quoted value, the cursor on its opening quote.
std::string read_quoted_value(cursor& c) {
  const char32_t quote = c.peek();
  const std::size_t open = c.pos;
  const text32& t = c.text;
  std::size_t close = text32::npos;
  std::size_t last_escaped_quote = text32::npos;
  // Two backslashes, or a backslash and the quote, form a pair; the first quote
  // outside a pair closes the value.
  for (std::size_t i = open + 1; i < t.size();) {
    if (t[i] == U'\\' && i + 1 < t.size() && (t[i + 1] == U'\\' || t[i + 1] == quote)) {
      if (t[i + 1] == quote) last_escaped_quote = i + 1;
      i += 2;
      continue;
    }
    if (t[i] == quote) {
      close = i;
      break;
    }
    ++i;
  }
  if (close == text32::npos) {
    // With no free quote, the last escaped one closes: its backslash ends the value.
    if (last_escaped_quote == text32::npos) throw bad_statement{open};
    close = last_escaped_quote;
  }
  c.pos = close + 1;
  return unescape(t.data() + open + 1, t.data() + close, quote);
}

// In a#b # c the first # follows a letter and stays; the second follows a space and cuts, leaving
// a#b.
std::string read_unquoted_value(cursor& c) {
  const text32& t = c.text;
  const std::size_t begin = c.pos;
  std::size_t end = begin;
  while (end < t.size() && t[end] != U'\n') ++end;
  c.pos = end;
  // Cut at the first "#" after white space, then drop the white space before the cut.
  std::size_t keep = end;
  // Starts one past the beginning, so a value that itself begins with # is kept: KEY= #x gives #x.
  for (std::size_t i = begin + 1; i < end; ++i) {
    if (t[i] == U'#' && is_white(t[i - 1])) {
      keep = i;
      break;
    }
  }
  while (keep > begin && is_white(t[keep - 1])) --keep;
  return to_utf8(t.data() + begin, t.data() + keep);
}

// Reads one statement from after its leading white space. Returns the statement
// when it names a key; throws bad_statement.
std::optional<statement> read_statement(cursor& c) {
  const text32& t = c.text;
  static constexpr std::u32string_view export_word = U"export";
  // The word counts as a prefix only before a blank: export=1 defines a key named export.
  if (t.compare(c.pos, export_word.size(), export_word) == 0 && c.pos + export_word.size() < t.size() &&
      is_blank(t[c.pos + export_word.size()])) {
    c.pos += export_word.size();
    c.skip_blanks();
  }

  std::optional<std::string> key;
  if (c.peek() == U'\'') {
    const std::size_t close = t.find(U'\'', c.pos + 1);
    // A quoted key may hold white space, = or #, but must not be empty.
    if (close == text32::npos || close == c.pos + 1) throw bad_statement{c.pos};
    key = to_utf8(t.data() + c.pos + 1, t.data() + close);
    c.pos = close + 1;
  } else if (c.peek() != U'#') {
    const std::size_t begin = c.pos;
    while (!c.at_end() && !is_white(c.peek()) && c.peek() != U'=' && c.peek() != U'#') ++c.pos;
    if (c.pos == begin) throw bad_statement{begin};
    key = to_utf8(t.data() + begin, t.data() + c.pos);
  }

  c.skip_blanks();
  // KEY alone leaves this without a value, KEY= makes it an empty string; apply can set the second
  // but skips the first.
  std::optional<std::string> value;
  if (c.peek() == U'=') {
    ++c.pos;
    c.skip_blanks();
    if (c.at_end() || c.peek() == U'\n') {
      value = std::string();
    } else if (c.peek() == U'\'' || c.peek() == U'"') {
      value = read_quoted_value(c);
    } else {
      value = read_unquoted_value(c);
    }
  }

  // An optional comment, then the end of the line.
  c.skip_blanks();
  if (c.peek() == U'#') {
    while (!c.at_end() && c.peek() != U'\n') ++c.pos;
  }
  // Anything else left before the line feed spoils the whole statement, key and value included:
  // A="x" y is dropped.
  if (!c.at_end()) {
    if (c.peek() != U'\n') throw bad_statement{c.pos};
    ++c.pos;
  }

  if (!key) return std::nullopt;
  return statement{std::move(*key), std::move(value)};
}

}  // namespace

std::vector<statement> parse(std::string_view text_utf8, const std::function<void(int line)>& on_bad_statement) {
  const text32 text = to_text32(text_utf8);
  std::vector<statement> result;
  cursor c{text};
  int line = 1;                // the line on which the text at `counted` lies
  // Counting goes on from the last position asked for, which works because the positions only
  // grow.
  std::size_t counted = 0;
  const auto line_at = [&](std::size_t pos) {
    for (; counted < pos; ++counted) {
      if (text[counted] == U'\n') ++line;
    }
    return line;
  };
  while (!c.at_end()) {
    const std::size_t start = c.pos;
    while (!c.at_end() && is_white(c.peek())) ++c.pos;
    if (c.at_end()) break;
    try {
      if (auto s = read_statement(c)) result.push_back(std::move(*s));
    } catch (const bad_statement& bad) {
      on_bad_statement(line_at(start));
      // Searching from the point of failure moves the cursor past the failed text, so the loop
      // makes progress. A quote that is never closed fails at its opening, so the lines after it
      // are read as statements of their own.
      const std::size_t line_break = text.find(U'\n', bad.at);
      c.pos = line_break == text32::npos ? text.size() : line_break + 1;
    }
  }
  return result;
}

namespace {

std::string environment_name(const std::string& name, name_rule rule) {
  return rule == name_rule::upper_case ? unicode::to_upper(name) : name;
}

// What a reference sees: the environment before the load, then the key table
// as the earlier statements have made it so far.
struct lookup_table {
  const std::unordered_map<std::string, std::string>& environment;
  const std::vector<statement>& earlier_keys;
  const std::unordered_map<std::string, std::size_t>& index_of;

  // A present name gives its value (empty when it has none); an absent one nothing.
  std::optional<std::string> find(const std::string& name) const {
    // The environment wins over the file, in line with apply: with HOST=a set before the load,
    // HOST=b in the file does not change what ${HOST} gives.
    if (auto it = environment.find(name); it != environment.end()) return it->second;
    if (auto it = index_of.find(name); it != index_of.end()) return earlier_keys[it->second].value.value_or("");
    return std::nullopt;
  }
};

// Replaces each complete "${name}" or "${name:-default}"; the result is not scanned again.
std::string expand_value(const std::string& value, const lookup_table& table) {
  std::string out;
  std::size_t pos = 0;
  while (pos < value.size()) {
    const std::size_t dollar = value.find("${", pos);
    if (dollar == std::string::npos) break;
    out.append(value, pos, dollar - pos);
    const std::size_t name_begin = dollar + 2;
    const std::size_t name_end = value.find_first_of("}:", name_begin);
    std::optional<std::string> fallback;
    std::size_t close = std::string::npos;
    if (name_end != std::string::npos) {
      if (value[name_end] == '}') {
        close = name_end;
      } else if (value.compare(name_end, 2, ":-") == 0) {
        // The first closing brace ends the default, so defaults do not nest: ${A:-${B}} has the
        // default ${B and a brace left over as text.
        close = value.find('}', name_end + 2);
        if (close != std::string::npos) fallback = value.substr(name_end + 2, close - name_end - 2);
      }
    }
    if (close == std::string::npos) {
      // Not a complete reference: the "$" stays and the search goes on after it.
      out += '$';
      pos = dollar + 1;
      continue;
    }
    const std::string name = value.substr(name_begin, name_end - name_begin);
    if (auto found = table.find(name)) {
      out += *found;
    } else if (fallback) {
      out += *fallback;
    }
    pos = close + 1;
  }
  if (pos < value.size()) out.append(value, pos);
  return out;
}

}  // namespace

std::vector<statement> expand(const std::vector<statement>& statements, const environment& before, name_rule rule) {
  std::unordered_map<std::string, std::string> environment_table;
  for (const auto& [name, value] : before) environment_table.emplace(environment_name(name, rule), value);

  std::vector<statement> table;
  std::unordered_map<std::string, std::size_t> index_of;
  for (const auto& s : statements) {
    std::optional<std::string> value;
    // Expanded before the key is entered, so a key may build on its own earlier value: P=a, then
    // P=${P}:b gives a:b, unless the environment has P.
    if (s.value) value = expand_value(*s.value, lookup_table{environment_table, table, index_of});
    // A repeated key keeps its first place and takes the last value, even a missing one: A=1, B=2,
    // A=3 gives A=3, B=2.
    if (const auto [it, first] = index_of.try_emplace(s.key, table.size()); first) {
      table.push_back({s.key, std::move(value)});
    } else {
      table[it->second].value = std::move(value);
    }
  }
  return table;
}

void apply(const std::vector<statement>& table, const environment& current, name_rule rule,
           const std::function<void(const std::string& name, const std::string& value)>& set) {
  std::unordered_set<std::string> present;
  for (const auto& entry : current) present.insert(environment_name(entry.first, rule));
  for (const auto& entry : table) {
    const std::string name = environment_name(entry.key, rule);
    if (present.contains(name) || !entry.value) continue;
    set(name, *entry.value);
    // Matters when two keys fold to one name: after Path has been set, PATH is skipped.
    present.insert(name);
  }
}

std::string bad_statement_warning(int line) {
  return "lingofold settings loader: unable to parse the statement starting at line " + std::to_string(line) + "\n";
}

// False means that no file was found; a file that sets nothing still gives true. Warnings go out
// before the first variable is set.
bool load(const load_options& options) {
  fs::path start;
  if (options.start_folder) {
    start = *options.start_folder;
  } else {
    std::error_code ec;
    start = fs::current_path(ec);
    if (ec) throw load_error("OSError", "cannot look for the .env file: the working folder is unavailable: " + ec.message());
  }
  const auto path = find_file(start);
  if (!path) return false;

  const std::string text = read_file(*path);
  const auto warn = options.warn ? options.warn : [](std::string_view line) {
    platform::write(platform::std_stream::error, line);
  };
  const auto statements = parse(text, [&](int line) { warn(bad_statement_warning(line)); });

  // One snapshot serves both steps, so expansion and the choice of what to set see the same
  // environment.
  const environment before = options.snapshot ? options.snapshot() : platform::environment_snapshot();
  const auto table = expand(statements, before, options.rule);
  const auto set = options.set ? options.set : platform::set_env;
  apply(table, before, options.rule, [&](const std::string& name, const std::string& value) {
    try {
      set(name, value);
    } catch (const std::exception& e) {
      // Variables set before the failing one stay set.
      throw load_error("ValueError", e.what());
    }
  });
  return true;
}

}  // namespace set_loglevel::dotenv
