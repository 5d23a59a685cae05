/*
 * Holds the table that describes each parameter and finds entries in it by id or sorts their names
 * by form. The table is built at the first call and kept until the program ends, so pointers and
 * references to its entries stay valid between calls.
 */
#include "lingofold/cli/parameters.h"

namespace lingofold::cli {

const std::vector<parameter>& parameters() {
  // Rows must stand in the order of the parameter_id enumerators, since lookup uses the enumerator
  // as an index. A new row needs its enumerator at the same position.
  static const std::vector<parameter> table{
      {parameter_id::version, "version", parameter_kind::flag, eagerness::eager,
       {"--version", "-v", "-V"}, "",
       "Show version info and a list of supported languages and exit.", std::nullopt, std::nullopt},
      {parameter_id::text, "text", parameter_kind::argument, eagerness::ordinary,
       {}, "[TEXT]...",
       "Source text.", std::nullopt, "None"},
      {parameter_id::clipb, "clipb", parameter_kind::flag, eagerness::ordinary,
       {"--clipb", "-c"}, "",
       "Use clipboard content if set or if `text` is empty.", std::nullopt, std::nullopt},
      {parameter_id::to_lang, "to_lang", parameter_kind::option, eagerness::ordinary,
       {"--to-lang", "-t"}, "TEXT",
       "Target language when using the default prompt.", "中文", "中文"},
      {parameter_id::numb, "numb", parameter_kind::option, eagerness::ordinary,
       {"--numb", "-n"}, "INTEGER",
       "number of translation variants when using the default prompt.", "3", "3"},
      // The quoted prompt is not the real default prompt: the help text has
      // always read this way (内容 twice, full-width punctuation, a literal \n).
      {parameter_id::prompt, "prompt", parameter_kind::option, eagerness::ordinary,
       {"--prompt", "-p"}, "TEXT",
       "User defined prompt. [default: '将以下内容内容翻成 to_lang (中文)，不要自由发挥，列出 numb (3) 个版本： \\n']",
       std::nullopt, std::nullopt},
      {parameter_id::help, "help", parameter_kind::flag, eagerness::eager,
       {"--help"}, "",
       "Show this message and exit.", std::nullopt, std::nullopt},
  };
  return table;
}

// There is no search: to_lang has the value 3 and is the fourth row.
const parameter& parameter_of(parameter_id id) { return parameters()[static_cast<std::size_t>(id)]; }

std::vector<std::string_view> long_names(const parameter& p) {
  std::vector<std::string_view> out;
  // The views refer to string literals, so they outlive the returned list.
  for (const auto name : p.names) {
    if (name.starts_with("--")) out.push_back(name);
  }
  return out;
}

std::vector<std::string_view> short_names(const parameter& p) {
  std::vector<std::string_view> out;
  for (const auto name : p.names) {
    // The exact opposite of the test for long names, so a name lands in one list only; version
    // gives -v and -V here.
    if (!name.starts_with("--")) out.push_back(name);
  }
  return out;
}

}  // namespace lingofold::cli
