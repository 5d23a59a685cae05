// The .env file: found from the working folder upwards, read as UTF-8, parsed
// statement by statement, its values expanded, and applied to the process
// environment without overriding what is already set.
#pragma once

#include "set_loglevel/load_error.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace set_loglevel::dotenv {

// One statement that named a key: with a value (possibly empty) or without one.
struct statement {
  std::string key;
  std::optional<std::string> value;
  bool operator==(const statement&) const = default;
};

// The first regular file (or link to one) named ".env" in `start`, its parent, and
// so on up to the root. Folders named ".env" and dangling links are passed over.
std::optional<std::filesystem::path> find_file(const std::filesystem::path& start);

// The file's text: UTF-8 checked, every CR LF and lone CR turned into LF, a
// byte-order mark kept. Throws load_error naming the file (and, for bad bytes,
// the line and column) when it cannot be read or is not valid UTF-8.
std::string read_file(const std::filesystem::path& path);

// Reads the statements of `text` (LF line ends) in file order. For each statement
// that cannot be parsed, `on_bad_statement` gets the number of the line on which
// the statement started, at the moment it is read.
std::vector<statement> parse(std::string_view text, const std::function<void(int line)>& on_bad_statement);

// How the process environment names variables.
enum class name_rule {
  exact,       // names compared as written
  upper_case,  // Windows: names seen in upper case, matched ignoring case, set in upper case
};

// This platform's rule.
#ifdef _WIN32
inline constexpr name_rule native_name_rule = name_rule::upper_case;
#else
inline constexpr name_rule native_name_rule = name_rule::exact;
#endif

using environment = std::vector<std::pair<std::string, std::string>>;

// The key table: each distinct key once, in the order of its first statement,
// holding its last statement's value with "${NAME}" and "${NAME:-default}"
// references replaced. A reference sees the earlier keys of the file and `before`
// (the environment as it stood before the load), whose entries win.
std::vector<statement> expand(const std::vector<statement>& statements, const environment& before, name_rule rule);

// Sets each key that has a value and is not already in `current`, via `set`, in
// table order. Under the upper-case rule the test ignores letter case and the
// variable is set under the key's upper-case name. Errors of `set` pass on.
void apply(const std::vector<statement>& table, const environment& current, name_rule rule,
           const std::function<void(const std::string& name, const std::string& value)>& set);

// What the load works on; the defaults are this process's.
struct load_options {
  std::optional<std::filesystem::path> start_folder;  // default: the working folder
  name_rule rule = native_name_rule;
  std::function<environment()> snapshot;                                  // default: the process environment
  std::function<void(const std::string&, const std::string&)> set;        // default: platform::set_env
  std::function<void(std::string_view line)> warn;                        // default: standard error
};

// The warning for a bad statement, with its line feed.
std::string bad_statement_warning(int line);

// Finds, reads, parses, expands and applies the .env file. Returns whether a
// file was found. Throws load_error when the file cannot be read, is not valid
// UTF-8, or the environment refuses a variable (those set before stay set).
bool load(const load_options& options = {});

}  // namespace set_loglevel::dotenv
