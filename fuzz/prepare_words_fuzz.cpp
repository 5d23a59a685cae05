// The Windows preparation of command-line words on arbitrary words, environments
// and folder trees (held in memory):
// - words are prepared one by one: the words of a list come out as those of each
//   word alone, in order; a word without "~", "$", "%" or a wildcard is unchanged;
// - a single-quoted stretch stays as written, and %NAME%, ${NAME} and $NAME give
//   the variable's value;
// - every path a pattern yields exists, and in one folder a pattern yields exactly
//   the names that the wildcard rules (read as the shell-style matcher reads
//   them) match, in listing order.
#include "lingofold/cli/prepare_words.h"
#include "unicode/unicode_text.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace cli = lingofold::cli;

struct node {
  std::string name;
  bool folder = false;
  std::vector<std::size_t> children;
};

// Paths relative to the working folder (node 0); "/" and "\" both separate.
struct tree {
  std::vector<node> nodes{node{"", true, {}}};

  const node* find(const std::string& path) const {
    if (path.size() >= 2 && path[1] == ':') return nullptr;
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return nullptr;
    std::vector<std::size_t> trail{0};
    std::string part;
    for (std::size_t i = 0; i <= path.size(); ++i) {
      if (i < path.size() && path[i] != '/' && path[i] != '\\') {
        part += path[i];
        continue;
      }
      if (part == "..") {
        if (trail.size() == 1) return nullptr;
        trail.pop_back();
      } else if (!part.empty() && part != ".") {
        const node& here = nodes[trail.back()];
        if (!here.folder) return nullptr;
        std::size_t found = 0;
        for (const auto child : here.children) {
          if (unicode::to_upper(nodes[child].name) == unicode::to_upper(part)) found = child;
        }
        if (found == 0) return nullptr;
        trail.push_back(found);
      }
      part.clear();
    }
    return &nodes[trail.back()];
  }

  cli::file_system file_system() const {
    cli::file_system fs;
    fs.list = [this](const std::string& folder) {
      std::vector<cli::folder_entry> out;
      if (const node* n = find(folder); n && n->folder) {
        for (const auto child : n->children) out.push_back({nodes[child].name, nodes[child].folder});
      }
      return out;
    };
    fs.exists = [this](const std::string& path) { return find(path) != nullptr; };
    fs.is_folder = [this](const std::string& path) {
      const node* n = find(path);
      return n && n->folder;
    };
    return fs;
  }
};

tree make_tree(FuzzedDataProvider& in) {
  tree t;
  for (int count = in.ConsumeIntegralInRange(0, 12); count > 0; --count) {
    std::string name = in.ConsumeRandomLengthString(8);
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos ||
        t.find(name) != nullptr) {
      continue;
    }
    // Under the root or under one of the folders made so far.
    std::vector<std::size_t> folders;
    for (std::size_t i = 0; i < t.nodes.size(); ++i) {
      if (t.nodes[i].folder) folders.push_back(i);
    }
    const std::size_t parent = folders[in.ConsumeIntegralInRange<std::size_t>(0, folders.size() - 1)];
    bool taken = false;
    for (const auto child : t.nodes[parent].children) {
      taken = taken || unicode::to_upper(t.nodes[child].name) == unicode::to_upper(name);
    }
    if (taken) continue;
    t.nodes.push_back({name, in.ConsumeBool(), {}});
    t.nodes[parent].children.push_back(t.nodes.size() - 1);
  }
  return t;
}

// ---- the matcher, as shell-style patterns are translated into sets ----

std::u32string folded(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) {
    out += static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(unicode::decode_at(text, pos))));
  }
  return out;
}

// The set between "[" and "]" (`i` and `j` the first and the last index inside), as
// the shell-style matcher translates it: chunks between range dashes, empty
// ranges dropped, then read as a regular expression's set. Nothing when that set
// would not compile.
std::optional<std::vector<std::pair<char32_t, char32_t>>> set_members(const std::u32string& pat, std::size_t i,
                                                                      std::size_t j) {
  std::vector<std::u32string> chunks;
  std::size_t k = pat[i] == U'!' ? i + 2 : i + 1;
  for (;;) {
    const std::size_t dash = k < j ? pat.find(U'-', k) : std::u32string::npos;
    if (dash == std::u32string::npos || dash >= j) break;
    chunks.push_back(pat.substr(i, dash - i));
    i = dash + 1;
    k = dash + 3;
  }
  const std::u32string last = pat.substr(i, j - i);
  if (!last.empty() || chunks.empty()) {
    chunks.push_back(last);
  } else {
    chunks.back() += U'-';
  }
  for (std::size_t n = chunks.size() - 1; n > 0; --n) {
    if (!chunks[n - 1].empty() && !chunks[n].empty() && chunks[n - 1].back() > chunks[n].front()) {
      chunks[n - 1] = chunks[n - 1].substr(0, chunks[n - 1].size() - 1) + chunks[n].substr(1);
      chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(n));
    }
  }
  // Joined by range dashes, dashes and backslashes inside a chunk escaped.
  std::u32string stuff;
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    if (c > 0) stuff += U'-';
    for (const char32_t ch : chunks[c]) {
      if (ch == U'-' || ch == U'\\') stuff += U'\\';
      stuff += ch;
    }
  }
  if (!stuff.empty() && stuff[0] == U'!') stuff.erase(0, 1);
  std::vector<std::pair<char32_t, char32_t>> members;
  for (std::size_t pos = 0; pos < stuff.size();) {
    char32_t lo = stuff[pos++];
    if (lo == U'\\') lo = stuff[pos++];
    if (pos + 1 < stuff.size() && stuff[pos] == U'-') {
      ++pos;
      char32_t hi = stuff[pos++];
      if (hi == U'\\') hi = stuff[pos++];
      if (lo > hi) return std::nullopt;
      members.emplace_back(lo, hi);
    } else {
      members.emplace_back(lo, lo);
    }
  }
  return members;
}

// Where the set that opens at `p` closes, or npos when "[" stands for itself.
std::size_t set_end(const std::u32string& pat, std::size_t p) {
  std::size_t j = p + 1;
  if (j < pat.size() && pat[j] == U'!') ++j;
  if (j < pat.size() && pat[j] == U']') ++j;
  while (j < pat.size() && pat[j] != U']') ++j;
  return j < pat.size() ? j : std::u32string::npos;
}

// Whether `name` matches `pat`; nothing when the pattern would not compile.
std::optional<bool> shell_match(const std::u32string& pat, const std::u32string& name) {
  for (std::size_t p = 0; p < pat.size(); ++p) {
    if (pat[p] != U'[') continue;
    const std::size_t j = set_end(pat, p);
    if (j == std::u32string::npos) continue;
    if (!set_members(pat, p + 1, j)) return std::nullopt;
    p = j;
  }
  std::vector<std::vector<signed char>> memo(pat.size() + 1, std::vector<signed char>(name.size() + 1, -1));
  const auto go = [&](auto& self, std::size_t p, std::size_t n) -> bool {
    signed char& known = memo[p][n];
    if (known >= 0) return known;
    bool result;
    if (p == pat.size()) {
      result = n == name.size();
    } else if (pat[p] == U'*') {
      result = self(self, p + 1, n) || (n < name.size() && self(self, p, n + 1));
    } else if (n == name.size()) {
      result = false;
    } else if (pat[p] == U'?') {
      result = self(self, p + 1, n + 1);
    } else {
      const std::size_t j = pat[p] == U'[' ? set_end(pat, p) : std::u32string::npos;
      if (j == std::u32string::npos) {
        result = pat[p] == name[n] && self(self, p + 1, n + 1);
      } else {
        const bool negated = pat[p + 1] == U'!';
        bool inside = false;
        const auto members = set_members(pat, p + 1, j);
        for (const auto& [lo, hi] : *members) inside = inside || (lo <= name[n] && name[n] <= hi);
        result = inside != negated && self(self, j + 1, n + 1);
      }
    }
    known = result;
    return result;
  };
  return go(go, 0, 0);
}

// `text` with bytes outside printable ASCII as \xNN, for failure reports.
std::string shown(std::string_view text) {
  std::string out;
  for (const unsigned char c : text) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    out += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : std::string(hex);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const tree t = make_tree(in);
  const cli::file_system fs = t.file_system();
  static const char* const known_names[] = {"USERPROFILE", "HOMEDRIVE", "HOMEPATH", "USERNAME", "Path", "x"};
  cli::environment env;
  for (int count = in.ConsumeIntegralInRange(0, 4); count > 0; --count) {
    std::string name = in.ConsumeBool() ? known_names[in.ConsumeIntegralInRange(0, 5)] : in.ConsumeRandomLengthString(6);
    env.emplace_back(std::move(name), in.ConsumeRandomLengthString(12));
  }
  std::vector<std::string> words;
  for (int count = in.ConsumeIntegralInRange(1, 4); count > 0; --count) words.push_back(in.ConsumeRandomLengthString(24));

  std::vector<std::string> one_by_one;
  for (const auto& word : words) {
    const auto alone = cli::prepare_words({word}, env, fs);
    if (alone.empty()) std::abort();
    if (word.find_first_of("~$%*?[") == std::string::npos && alone != std::vector<std::string>{word}) std::abort();
    one_by_one.insert(one_by_one.end(), alone.begin(), alone.end());

    const std::string expanded = cli::expand_variables(cli::expand_home(word, env), env);
    const auto matches = cli::expand_wildcards(expanded, fs);
    if (!matches.empty() && alone != matches) std::abort();
    for (const auto& path : matches) {
      if (!fs.exists(path)) {
        std::fprintf(stderr, "pattern [%s] gave [%s], which does not exist\n", shown(expanded).c_str(),
                     shown(path).c_str());
        std::abort();
      }
    }
    // One folder: exactly the names of the working folder that the pattern matches.
    const bool one_part = expanded.find_first_of("/\\") == std::string::npos && expanded != "**" &&
                          !(expanded.size() >= 2 && expanded[1] == ':');
    if (one_part && expanded.find_first_of("*?[") != std::string::npos) {
      std::vector<std::string> expected;
      bool compiles = true;
      for (const auto& entry : fs.list("")) {
        if (entry.name.front() == '.' && expanded.front() != '.') continue;
        const auto matched = shell_match(folded(expanded), folded(entry.name));
        compiles = compiles && matched.has_value();
        if (matched.value_or(false)) expected.push_back(entry.name);
      }
      if (compiles && matches != expected) std::abort();
    }
  }
  if (cli::prepare_words(words, env, fs) != one_by_one) std::abort();

  // Quotes and references.
  const std::string quoted = "'" + words.front().substr(0, words.front().find('\'')) + "'";
  if (cli::expand_variables(quoted, env) != quoted) std::abort();
  if (!env.empty()) {
    const std::string& name = env.front().first;
    const auto value = cli::lookup_variable(env, name);
    const bool plain_name = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
      return std::isalnum(c) || c == '_' || c == '-';
    });
    if (!value) std::abort();
    if (plain_name && (cli::expand_variables("%" + name + "%", env) != *value ||
                       cli::expand_variables("${" + name + "}", env) != *value ||
                       cli::expand_variables("$" + name + "/", env) != *value + "/")) {
      std::abort();
    }
  }
  return 0;
}
