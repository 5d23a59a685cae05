// The .env load on arbitrary file bytes, through a real file and the injected
// environment, setter and warning sink:
// - bytes that are not UTF-8 fail with UnicodeDecodeError before anything is
//   parsed or set; otherwise warnings name strictly rising lines of the file and
//   only keys of the file that the environment lacks are set, each once;
// - the statements that the input's lines spell, written out in the grammar's
//   forms (export prefix, blanks around "=", quotes, comments, CR LF), read back
//   as written when their values hold no escape, quote, "#" or "$".
#include "set_loglevel/dotenv.h"
#include "unicode/unicode_text.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace dotenv = set_loglevel::dotenv;
namespace fs = std::filesystem;

// Never destroyed, so that the removal at exit still knows it.
const fs::path& folder() {
  static const fs::path* made = [] {
    // In memory where the system offers it: the file is rewritten on every run.
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string name = (base / "lingofold-dotenv-fuzz-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    return new fs::path(name);
  }();
  static const bool removed_at_exit = std::atexit([] {
    std::error_code ec;
    fs::remove_all(folder(), ec);
  }) == 0;
  (void)removed_at_exit;
  return *made;
}

struct outcome {
  std::vector<std::pair<std::string, std::string>> set;
  std::vector<std::string> warnings;
};

outcome load(std::string_view bytes, const dotenv::environment& before, dotenv::name_rule rule) {
  std::ofstream(folder() / ".env", std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  outcome result;
  dotenv::load_options options;
  options.start_folder = folder();
  options.rule = rule;
  options.snapshot = [&] { return before; };
  options.set = [&](const std::string& name, const std::string& value) { result.set.emplace_back(name, value); };
  options.warn = [&](std::string_view line) { result.warnings.emplace_back(line); };
  if (!dotenv::load(options)) std::abort();
  return result;
}

std::string with_lf_line_ends(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text += bytes[i] == '\r' ? '\n' : bytes[i];
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
  }
  return text;
}

void check_arbitrary_file(std::string_view bytes) {
  const dotenv::environment before{{"HOME", "/home/fuzz"}, {"A", ""}, {"path", "x"}};
  for (const auto rule : {dotenv::name_rule::exact, dotenv::name_rule::upper_case}) {
    outcome got;
    try {
      got = load(bytes, before, rule);
    } catch (const set_loglevel::load_error& e) {
      if (e.kind() != "UnicodeDecodeError" || unicode::is_well_formed_utf8(bytes)) std::abort();
      return;
    }
    if (!unicode::is_well_formed_utf8(bytes)) std::abort();

    const std::string text = with_lf_line_ends(bytes);
    std::vector<int> lines;
    const auto statements = dotenv::parse(text, [&](int line) { lines.push_back(line); });
    const int line_count = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    if (lines.size() != got.warnings.size()) std::abort();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] < 1 || lines[i] > line_count || (i > 0 && lines[i] <= lines[i - 1])) std::abort();
      if (got.warnings[i] != dotenv::bad_statement_warning(lines[i])) std::abort();
    }

    std::set<std::string> keys, present, names_set;
    for (const auto& s : statements) {
      if (s.key.empty() || !unicode::is_well_formed_utf8(s.key)) std::abort();
      keys.insert(rule == dotenv::name_rule::upper_case ? unicode::to_upper(s.key) : s.key);
    }
    for (const auto& [name, value] : before) {
      present.insert(rule == dotenv::name_rule::upper_case ? unicode::to_upper(name) : name);
    }
    for (const auto& [name, value] : got.set) {
      if (!keys.contains(name) || present.contains(name) || !names_set.insert(name).second) std::abort();
    }
  }
}

// ---- the round trip ----

bool is_white(char32_t c) { return unicode::is_white_space(c); }

// The characters of `text` that `keep` allows, ill-formed bytes dropped.
template <typename Keep>
std::string filtered(std::string_view text, Keep keep) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const char32_t c = unicode::decode_at(text, pos);
    const bool ill_formed = (c == unicode::replacement_character && pos - at == 1) || (c >= 0xD800 && c <= 0xDFFF);
    if (!ill_formed && keep(c)) out.append(text.substr(at, pos - at));
  }
  return out;
}

bool plain_value_char(char32_t c) {
  return c != '\\' && c != '\'' && c != '"' && c != '#' && c != '$' && c != '\n' && c != '\r';
}

void check_round_trip(std::string_view bytes) {
  std::vector<dotenv::statement> written;
  std::string file;
  unsigned shape = 0;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    const std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    shape = shape * 31 + static_cast<unsigned>(line.size());
    const std::string key = filtered(line.substr(0, equals), [](char32_t c) {
      return !is_white(c) && c != '=' && c != '#' && c != '\'' && c != '"';
    });
    if (key.empty()) continue;
    std::string value = filtered(line.substr(equals + 1), plain_value_char);
    const int quoting = static_cast<int>(shape % 3);  // unquoted, single, double
    if (quoting == 0) value = std::string(unicode::strip(value));

    if (shape & 8) file += "export ";
    file += (shape & 16) ? "'" + key + "'" : key;
    if ((shape & 32) && key != "export") file += " \t";
    file += "=";
    if (shape & 64) file += "  ";
    if (quoting == 0) {
      file += value;
      if ((shape & 128) && !value.empty()) file += " \t# note";
    } else {
      const char quote = quoting == 1 ? '\'' : '"';
      file += quote + value + quote;
      if (shape & 128) file += (shape & 256) ? "#note" : "  # note";
    }
    if (shape & 512) file += "\t";
    file += (shape & 1024) ? "\r\n" : "\n";
    written.push_back({key, value});
  }

  std::vector<int> bad_lines;
  const auto statements = dotenv::parse(with_lf_line_ends(file), [&](int line) { bad_lines.push_back(line); });
  if (!bad_lines.empty() || statements != written) std::abort();

  // The last value of each key, in the order of its first statement; keys the
  // environment holds are left alone.
  dotenv::environment before;
  if (!written.empty() && (shape & 2048)) before.emplace_back(written.front().key, "kept");
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& s : written) {
    if (!before.empty() && s.key == before.front().first) continue;
    const auto same = std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first == s.key; });
    if (same == expected.end()) {
      expected.emplace_back(s.key, *s.value);
    } else {
      same->second = *s.value;
    }
  }
  if (load(file, before, dotenv::name_rule::exact).set != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_arbitrary_file(bytes);
  check_round_trip(bytes);
  return 0;
}
