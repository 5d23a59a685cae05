/*
 * Rewrites command-line words in three steps, each fed with the result of the one before: home
 * folder, variable references, wildcards. The wildcard step cuts a pattern at its last separator,
 * resolves the folder part by recursion and then matches the last part in each folder found.
 * Wildcard parts are compared with names as lower-cased code points, and paths are cut and joined
 * by Windows rules on every system. Folders are read through the file_system handed in; the one
 * built at the end maps these paths to native ones and asks the disk through error codes.
 */
#include "lingofold/cli/prepare_words.h"

#include "platform/home.h"
#include "unicode/unicode_text.h"

#include <utf8proc.h>

#include <algorithm>
#include <cctype>

namespace lingofold::cli {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// ---- Windows path pieces ----

std::pair<std::string, std::string> split_drive(const std::string& p) {
  if (p.size() >= 2) {
    // The copy has the same length as p, so offsets found in it hold for p, and the returned
    // pieces keep their slashes as written.
    std::string normal = p;
    std::replace(normal.begin(), normal.end(), '/', '\\');
    // A network path has its server and share as the drive: \\srv\share\a gives \\srv\share and
    // \a. Three leading separators, no separator after the server, or two in a row there mean no
    // drive.
    if (normal.compare(0, 2, "\\\\") == 0 && (normal.size() < 3 || normal[2] != '\\')) {
      const std::size_t index = normal.find('\\', 2);
      if (index == std::string::npos) return {"", p};
      std::size_t index2 = normal.find('\\', index + 1);
      if (index2 == index + 1) return {"", p};
      if (index2 == std::string::npos) index2 = p.size();
      return {p.substr(0, index2), p.substr(index2)};
    }
    if (normal[1] == ':') return {p.substr(0, 2), p.substr(2)};
  }
  return {"", p};
}

// Folder part and last part; the folder keeps its separators unless it is only
// separators.
std::pair<std::string, std::string> split_path(const std::string& p) {
  auto [drive, rest] = split_drive(p);
  std::size_t i = rest.size();
  while (i > 0 && !is_separator(rest[i - 1])) --i;
  std::string head = rest.substr(0, i);
  const std::string tail = rest.substr(i);
  std::size_t keep = head.size();
  while (keep > 0 && is_separator(head[keep - 1])) --keep;
  if (keep > 0) head.resize(keep);
  return {drive + head, tail};
}

// Joins by Windows rules, where b may replace part or all of a. A rooted b keeps only the drive of
// a: C:\x with \y gives C:\y. A b on another drive replaces a whole: C:\a with D:b gives D:b. The
// drives are compared exactly, letter case included.
std::string join_path(const std::string& a, const std::string& b) {
  auto [result_drive, result_path] = split_drive(a);
  auto [b_drive, b_path] = split_drive(b);
  if (!b_path.empty() && is_separator(b_path.front())) {
    if (!b_drive.empty() || result_drive.empty()) result_drive = b_drive;
    result_path = b_path;
  } else if (!b_drive.empty() && b_drive != result_drive) {
    result_drive = b_drive;
    result_path = b_path;
  } else {
    // An empty b still adds the separator, so joining "src" with "" gives "src\"; this is how a
    // pattern's trailing separator survives in its matches.
    if (!result_path.empty() && !is_separator(result_path.back())) result_path += '\\';
    result_path += b_path;
  }
  // A network drive needs a separator before the path, or share and name would run together. After
  // a drive colon none is added, since C:a (relative to the drive's current folder) and C:\a are
  // different paths.
  if (!result_path.empty() && !is_separator(result_path.front()) && !result_drive.empty() &&
      result_drive.back() != ':') {
    return result_drive + "\\" + result_path;
  }
  return result_drive + result_path;
}

// ---- wildcard patterns ----

bool has_magic(std::string_view s) { return s.find_first_of("*?[") != std::string_view::npos; }
bool is_hidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

// Lower-cases code point by code point, so that ? and sets consume a whole character rather than
// one byte of its UTF-8 form. The loop relies on decode_at to move pos forward.
std::u32string folded(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = unicode::decode_at(text, pos);
    out += cp <= 0x10FFFF ? static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))) : cp;
  }
  return out;
}

// One step of a compiled pattern. Only literal uses c, and only set uses negated and ranges; a
// single member is stored as a range whose two ends are equal.
struct pattern_token {
  enum class kind { literal, any_run, any_one, set } what = kind::literal;
  char32_t c = 0;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;

  static pattern_token of(kind k, char32_t ch = 0) {
    pattern_token t;
    t.what = k;
    t.c = ch;
    return t;
  }

  bool matches(char32_t x) const {
    switch (what) {
      case kind::literal: return x == c;
      case kind::any_one: return true;
      case kind::set: {
        const bool inside = std::any_of(ranges.begin(), ranges.end(),
                                        [&](const auto& r) { return r.first <= x && x <= r.second; });
        return inside != negated;
      }
      // A run has no fixed length, so the matching loop handles it before it asks a token about a
      // single character.
      case kind::any_run: return false;
    }
    return false;
  }
};

// One part of a pattern as tokens: * any run, ? one character, [...] a set
// ([!...] its complement; a ] right after the opening is a member; a - between
// two members a range; a reversed range matches nothing); a [ with no closing ]
// stands for itself.
std::vector<pattern_token> compile(const std::u32string& pat) {
  using kind = pattern_token::kind;
  std::vector<pattern_token> tokens;
  const std::size_t n = pat.size();
  std::size_t i = 0;
  while (i < n) {
    const char32_t c = pat[i++];
    if (c == U'*') {
      // Neighbouring stars collapse into one run, which matches the same names with fewer
      // restarts.
      if (tokens.empty() || tokens.back().what != kind::any_run) tokens.push_back(pattern_token::of(kind::any_run));
    } else if (c == U'?') {
      tokens.push_back(pattern_token::of(kind::any_one));
    } else if (c == U'[') {
      // Finds the closing bracket without moving i, so that an unclosed [ can become a literal and
      // the characters after it are still compiled as usual. A ] directly after [ or [! is stepped
      // over first: []a] is the set of ] and a.
      std::size_t j = i;
      if (j < n && pat[j] == U'!') ++j;
      if (j < n && pat[j] == U']') ++j;
      while (j < n && pat[j] != U']') ++j;
      if (j >= n) {
        tokens.push_back(pattern_token::of(kind::literal, U'['));
        continue;
      }
      std::u32string stuff = pat.substr(i, j - i);
      i = j + 1;
      pattern_token set = pattern_token::of(kind::set);
      std::size_t k = 0;
      if (!stuff.empty() && stuff[0] == U'!') {
        set.negated = true;
        k = 1;
      }
      while (k < stuff.size()) {
        // A - makes a range only with a member on both sides: "a-c" is one range, while in "a-"
        // both characters are members. A reversed range is left out, so [z-a] matches no character
        // and [!z-a] matches any.
        if (k + 2 < stuff.size() && stuff[k + 1] == U'-') {
          if (stuff[k] <= stuff[k + 2]) set.ranges.emplace_back(stuff[k], stuff[k + 2]);
          k += 3;
        } else {
          set.ranges.emplace_back(stuff[k], stuff[k]);
          ++k;
        }
      }
      tokens.push_back(std::move(set));
    } else {
      tokens.push_back(pattern_token::of(kind::literal, c));
    }
  }
  return tokens;
}

// Matches the whole name without recursion by remembering just the latest star. On a mismatch that
// star takes one more character and matching resumes behind it. For *ab on "aab", the b fails at
// the second a, the star takes the first a, and "ab" then fits. Earlier stars need no second try,
// because the latest one can absorb whatever they would have taken.
bool matches(const std::vector<pattern_token>& tokens, const std::u32string& name) {
  std::size_t t = 0, s = 0;
  std::optional<std::size_t> star_token, star_name;
  while (s < name.size()) {
    if (t < tokens.size() && tokens[t].what == pattern_token::kind::any_run) {
      star_token = t++;
      star_name = s;
    } else if (t < tokens.size() && tokens[t].matches(name[s])) {
      ++t;
      ++s;
    } else if (star_token) {
      t = *star_token + 1;
      s = ++*star_name;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && tokens[t].what == pattern_token::kind::any_run) ++t;
  return t == tokens.size();
}

// ---- the search, part by part ----

std::vector<folder_entry> entries(const file_system& fs, const std::string& folder, bool folders_only) {
  auto all = fs.list(folder);
  if (folders_only) std::erase_if(all, [](const folder_entry& e) { return !e.is_folder; });
  return all;
}

// Every path below `folder`, each folder before what it holds.
void nested(const file_system& fs, const std::string& folder, bool folders_only, std::vector<std::string>& out) {
  // Paths are collected relative to `folder`, and each level puts its own entry name in front of
  // what the level below returns: a folder a holding b yields "a" and "a\b". Hidden folders are
  // neither listed nor entered.
  for (const auto& entry : entries(fs, folder, folders_only)) {
    if (is_hidden(entry.name)) continue;
    out.push_back(entry.name);
    if (!entry.is_folder) continue;
    std::vector<std::string> below;
    nested(fs, folder.empty() ? entry.name : join_path(folder, entry.name), folders_only, below);
    for (const auto& path : below) out.push_back(join_path(entry.name, path));
  }
}

// The names in `folder` that the part `pattern` matches.
void names_in(const file_system& fs, const std::string& folder, const std::string& pattern, bool folders_only,
              std::vector<std::string>& out) {
  if (!has_magic(pattern)) {
    // A part without wildcards is looked up rather than listed, so it keeps the pattern's
    // spelling. An empty part comes from a trailing separator and matches only if the folder is
    // one.
    if (pattern.empty() ? fs.is_folder(folder) : fs.exists(join_path(folder, pattern))) out.push_back(pattern);
    return;
  }
  if (pattern == "**") {
    // No folder at all stands for the folder itself, which must exist to match.
    if (!fs.is_folder(folder)) return;
    // The empty name lets ** stand for zero folders: with **\x.txt, joining "" and x.txt finds the
    // file in the starting folder itself.
    out.emplace_back();
    nested(fs, folder, folders_only, out);
    return;
  }
  // The pattern is folded before compiling, so set members and range ends are lower-cased like the
  // names: [A-C] becomes [a-c].
  const auto tokens = compile(folded(pattern));
  for (const auto& entry : entries(fs, folder, folders_only)) {
    if (is_hidden(entry.name) && !is_hidden(pattern)) continue;
    if (matches(tokens, folded(entry.name))) out.push_back(entry.name);
  }
}

// The paths that `pathname` matches, part by part from the left.
void glob(const file_system& fs, const std::string& pathname, bool folders_only, std::vector<std::string>& out) {
  const auto [folder, last] = split_path(pathname);
  if (!has_magic(pathname)) {
    if (!last.empty() ? fs.exists(pathname) : fs.is_folder(folder)) out.push_back(pathname);
    return;
  }
  if (folder.empty()) {
    names_in(fs, folder, last, folders_only, out);
    return;
  }
  std::vector<std::string> folders;
  // The folder part can equal the whole pattern when all of it is a drive, as in \\srv*\share.
  // Recursing on it would never end, so it is taken literally.
  if (folder != pathname && has_magic(folder)) {
    // Only folders can hold the next part, so files are filtered out here. For src\*\x.txt this
    // call yields src\a, src\b and so on, and x.txt is then looked up in each.
    glob(fs, folder, true, folders);
  } else {
    folders.push_back(folder);
  }
  for (const auto& f : folders) {
    std::vector<std::string> names;
    names_in(fs, f, last, folders_only, names);
    for (const auto& name : names) out.push_back(join_path(f, name));
  }
}

// The hyphen counts as part of a name, so $a-b asks for the variable "a-b". The cast is needed
// because isalnum is undefined for negative char values.
bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

}  // namespace

// Scans in list order and returns the first match, so of two names that differ only in case the
// earlier one wins.
std::optional<std::string> lookup_variable(const environment& env, const std::string& name) {
  const std::string wanted = unicode::to_upper(name);
  for (const auto& [key, value] : env) {
    if (unicode::to_upper(key) == wanted) return value;
  }
  return std::nullopt;
}

std::string expand_home(const std::string& word, const environment& env) {
  if (word.empty() || word.front() != '~') return word;
  std::size_t i = 1;
  while (i < word.size() && !is_separator(word[i])) ++i;
  auto home = platform::windows_home_folder([&](const std::string& name) { return lookup_variable(env, name); });
  if (!home) return word;
  if (i != 1) {
    const std::string target = word.substr(1, i - 1);
    const auto current = lookup_variable(env, "USERNAME");
    // Another user's folder is derived by swapping the last part of the home folder: with home
    // C:\Users\ann and USERNAME ann, ~bob\docs becomes C:\Users\bob\docs. If the last part is not
    // exactly USERNAME, the layout is unknown and the word stays as it is.
    if (!current || target != *current) {
      const auto [parent, last] = split_path(*home);
      if (!current || *current != last) return word;
      home = join_path(parent, target);
    }
  }
  return *home + word.substr(i);
}

// Makes one pass from left to right and never rescans what it has put out, so a reference inside a
// variable's value is not expanded again.
std::string expand_variables(const std::string& word, const environment& env) {
  if (word.find_first_of("$%") == std::string::npos) return word;
  std::string out;
  const std::size_t n = word.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = word[i];
    if (c == '\'') {
      // The quotes themselves are copied too, and an unclosed quote protects the rest of the word.
      const std::size_t close = word.find('\'', i + 1);
      const std::size_t end = close == std::string::npos ? n : close + 1;
      out.append(word, i, end - i);
      i = end;
    } else if (word.compare(i, 2, "%%") == 0 || word.compare(i, 2, "$$") == 0) {
      // Doubled signs have to be tested before single ones, or %% would be read as a reference
      // with an empty name. Skipping both makes $$HOME come out as $HOME.
      out += c;
      i += 2;
    } else if (c == '%' || word.compare(i, 2, "${") == 0) {
      // Up to the closing sign; without one the rest of the word stays as it is.
      const std::size_t name_begin = i + (c == '%' ? 1 : 2);
      const std::size_t close = word.find(c == '%' ? '%' : '}', name_begin);
      if (close == std::string::npos) {
        out.append(word, i, std::string::npos);
        break;
      }
      const auto value = lookup_variable(env, word.substr(name_begin, close - name_begin));
      out += value ? *value : word.substr(i, close + 1 - i);
      i = close + 1;
    } else if (c == '$') {
      std::size_t end = i + 1;
      while (end < n && is_name_char(word[end])) ++end;
      const std::string name = word.substr(i + 1, end - i - 1);
      const auto value = name.empty() ? std::nullopt : lookup_variable(env, name);
      // A $ with no name character after it is copied alone, as end is then just i + 1.
      out += value ? *value : word.substr(i, end - i);
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::vector<std::string> expand_wildcards(const std::string& word, const file_system& fs) {
  std::vector<std::string> found;
  if (!has_magic(word)) return found;
  glob(fs, word, false, found);
  // A leading ** first yields "no folder at all", which is no path.
  std::erase_if(found, [](const std::string& path) { return path.empty(); });
  return found;
}

std::vector<std::string> prepare_words(const std::vector<std::string>& words, const environment& env,
                                       const file_system& fs) {
  std::vector<std::string> out;
  for (const auto& word : words) {
    // Home comes first, so a ~ that enters through a variable's value is left alone. Wildcards
    // come last and therefore also act on expanded text, as in %DIR%\*.txt.
    const std::string expanded = expand_variables(expand_home(word, env), env);
    auto matches = expand_wildcards(expanded, fs);
    // Ordinary text such as "why?" counts as a pattern too; when no file matches it is passed on
    // in its expanded form, so the word is not lost.
    if (matches.empty()) {
      out.push_back(expanded);
    } else {
      out.insert(out.end(), std::make_move_iterator(matches.begin()), std::make_move_iterator(matches.end()));
    }
  }
  return out;
}

file_system disk_file_system(std::filesystem::path working_folder) {
  // The working folder is captured by value and this helper is copied into each function below, so
  // the result does not depend on the caller's variables.
  const auto native = [working_folder](const std::string& path) {
    std::string p = path;
#ifndef _WIN32
    std::replace(p.begin(), p.end(), '\\', '/');
#endif
    if (p.empty()) return working_folder;
    const std::filesystem::path given(p);
    // On Windows \a has a root directory but no drive and so is not absolute; it is passed on
    // without the working folder.
    return given.is_absolute() || given.has_root_directory() ? given : working_folder / given;
  };
  file_system fs;
  fs.list = [native](const std::string& folder) {
    std::vector<folder_entry> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(native(folder), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      // Failure to classify one entry gets its own code, because an error in ec would end the
      // whole listing.
      std::error_code kind_ec;
      out.push_back({it->path().filename().string(), it->is_directory(kind_ec)});
    }
    return out;
  };
  fs.exists = [native](const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow the link, which is why a dangling one counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(native(path), ec));
  };
  fs.is_folder = [native](const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(native(path), ec);
  };
  return fs;
}

}  // namespace lingofold::cli
