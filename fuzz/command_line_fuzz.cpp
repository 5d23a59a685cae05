// The command line on arbitrary words (NUL-separated; the first is the program's
// path): parsing, the processing of the parameters with the help screen and the
// version text, and the usage-error report.
// - parsing agrees with a plain reading of the rules, error for error;
// - --version or --help, whichever comes first, writes its screen and ends the
//   run with status 0; else a bad --numb is the usage error; else the command
//   receives the parsed values;
// - the screens are UTF-8 where their input is; every line fits the width (from
//   10 columns for usage errors, 30 for the help screen) and the panels' rows keep
//   their frame; with styles, they are the plain screen plus SGR sequences.
#include "lingofold/cli/help_screen.h"
#include "lingofold/cli/parser.h"
#include "lingofold/cli/processing.h"
#include "lingofold/cli/program_name.h"
#include "lingofold/cli/quoted_value.h"
#include "lingofold/cli/usage_error.h"
#include "lingofold/exit_request.h"
#include "platform/std_stream.h"
#include "unicode/unicode_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace cli = lingofold::cli;

// Keeps what is written to a standard stream in memory, so that a run's output can be compared
// byte for byte.
struct capture : platform::stream_sink {
  std::string bytes;
  void write(std::string_view more) override { bytes.append(more); }
};

// The first call swaps the process's standard output sink for the capture, and later calls return
// that same object. Its bytes therefore pile up from one input to the next until they are cleared.
capture& output() {
  static const auto sink = [] {
    auto made = std::make_shared<capture>();
    platform::replace_sink(platform::std_stream::output, made);
    return made;
  }();
  return *sink;
}

// ---- the rules, read plainly ----

const cli::parameter* option_named(std::string_view name) {
  for (const auto& p : cli::parameters()) {
    if (std::find(p.names.begin(), p.names.end(), name) != p.names.end()) return &p;
  }
  return nullptr;
}

// Gives either the parsed words or the message of the first error met, reading from left to right.
// Words after the error are not looked at, so the real parser has to stop at the same place to
// agree.
std::variant<cli::parsed_words, std::string> reference_parse(const std::vector<std::string>& words) {
  cli::parsed_words out;
  const auto give = [&](const cli::parameter& p, std::string value) {
    // A repeated option keeps its last value but its first place in the order: giving 1 and then 2
    // leaves 2, without a second entry.
    out.values[static_cast<std::size_t>(p.id)] = std::move(value);
    if (std::find(out.order.begin(), out.order.end(), p.id) == out.order.end()) out.order.push_back(p.id);
  };
  for (std::size_t i = 0; i < words.size();) {
    const std::string& word = words[i++];
    if (word == "--") {
      // Everything behind the first "--" is text, even words that begin with a dash, and the "--"
      // itself is dropped.
      out.text.insert(out.text.end(), words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
      break;
    }
    // An empty word and a lone "-" are too short to name an option, so they count as text.
    if (word.size() < 2 || word[0] != '-') {
      out.text.push_back(word);
    } else if (word[1] == '-') {
      const std::size_t equals = word.find('=');
      // Without an equals sign the position is npos and the name is the whole word. Only the first
      // sign splits, so "--x=a=b" gives the name "--x" and the value "a=b".
      const std::string name = word.substr(0, equals);
      const auto* p = option_named(name);
      if (p == nullptr) return cli::no_such_option(name).message;
      if (p->kind == cli::parameter_kind::flag) {
        // The sign alone is enough for the error: a flag followed by "=" and nothing else is
        // refused too.
        if (equals != std::string::npos) return cli::value_not_taken(name).message;
        give(*p, "");
      } else if (equals != std::string::npos) {
        give(*p, word.substr(equals + 1));
      } else if (i < words.size()) {
        // The next word is taken as the value whatever it looks like, even "--" or another
        // option's name, and the step of i keeps it from being read again.
        give(*p, words[i++]);
      } else {
        return cli::missing_value(name).message;
      }
    } else {
      for (std::size_t pos = 1; pos < word.size();) {
        const std::size_t at = pos;
        // Moves pos past one whole character, so an unknown option written in several bytes
        // appears complete in the error message.
        unicode::decode_at(word, pos);
        const std::string name = "-" + word.substr(at, pos - at);
        const auto* p = option_named(name);
        if (p == nullptr) return cli::no_such_option(name).message;
        if (p->kind == cli::parameter_kind::flag) {
          // A flag is stored with an empty value, which marks it as given, and the reading goes on
          // with the next letter of the same word.
          give(*p, "");
          continue;
        }
        if (pos < word.size()) {
          // The rest of the word is the value as it stands. An equals sign is not split off here,
          // so a short option followed by "=5" gets "=5".
          give(*p, word.substr(pos));
        } else if (i < words.size()) {
          give(*p, words[i++]);
        } else {
          return cli::missing_value(name).message;
        }
        // Leaves only the loop over this word's letters, since the value has used up what was left
        // of it.
        break;
      }
    }
  }
  return out;
}

// ---- the screens ----

[[noreturn]] void bad_line(std::string_view why, std::string_view line, int width) {
  std::fprintf(stderr, "%.*s at %d columns: [%.*s]\n", static_cast<int>(why.size()), why.data(), width,
               static_cast<int>(line.size()), line.data());
  std::abort();
}

std::string without_sgr(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      // Steps over the escape and the bracket, then up to the "m"; the outer loop's own step
      // passes the "m".
      i += 2;
      while (i < text.size() && text[i] != 'm') ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    // A last line without a line feed ends at the end of the text, and a final line feed adds no
    // empty line.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Checks the screen `make` draws for `on`, and for `on` with styles.
template <typename Make>
void check_screen(Make make, cli::screen on, bool input_is_utf8, bool input_has_escape, int fits_from) {
  on.styles = on.colours = false;
  const std::string plain = make(on);
  if (input_is_utf8 && !unicode::is_well_formed_utf8(plain)) std::abort();
  // Narrower screens and ill-formed input are exempt from the layout rules, but the comparison
  // with the styled screen below still applies to them.
  if (on.width >= fits_from && input_is_utf8) {
    const bool ascii = on.frames == cli::frame_kind::ascii;
    const std::string_view bar = ascii ? "|" : "│", across = ascii ? "-" : "─";
    // A panel opens with a corner, a rule and its title, and closes with a rule between corners.
    const auto is_top = [&](std::string_view line) {
      return line.starts_with(std::string(ascii ? "+" : "╭") + std::string(across) + " ");
    };
    const auto is_bottom = [&](std::string_view line) {
      const std::string_view left = ascii ? "+" : "╰", right = ascii ? "+" : "╯";
      // The length test keeps a single "+" from passing as both the left and the right corner.
      if (!line.starts_with(left) || !line.ends_with(right) || line.size() < left.size() + right.size()) return false;
      line = line.substr(left.size(), line.size() - left.size() - right.size());
      // Removes one whole rule character at a time, because "─" takes three bytes in UTF-8.
      for (; !line.empty(); line.remove_prefix(across.size())) {
        if (!line.starts_with(across)) return false;
      }
      return true;
    };
    bool in_panel = false;
    for (const auto line : lines_of(plain)) {
      if (unicode::display_width(line) > on.width) bad_line("too wide", line, on.width);
      if (!in_panel) {
        in_panel = is_top(line);
      } else if (is_bottom(line)) {
        in_panel = false;
      } else if (!line.starts_with(bar) || !line.ends_with(bar)) {
        bad_line("out of its frame", line, on.width);
      }
    }
  }
  on.styles = on.colours = true;
  // Input with its own escape byte is left out, because without_sgr could remove parts of the
  // input along with the styling.
  if (!input_has_escape && without_sgr(make(on)) != plain) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  // The "<=" makes even an empty input give one empty word, so words.front() below always exists.
  // A trailing NUL likewise adds an empty last word.
  for (std::size_t start = 0; start <= bytes.size();) {
    const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
    words.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  const std::string program = cli::program_name(words.front());
  if (program.find_first_of("/\\") != std::string::npos || !words.front().ends_with(program)) std::abort();
  words.erase(words.begin());

  cli::screen on;
  // The width runs from 1 to 160 columns and depends only on the input's size: 159 bytes give 160
  // columns, 160 bytes give 1.
  on.width = 1 + static_cast<int>(size % 160);
  on.frames = size % 3 == 0 ? cli::frame_kind::ascii : cli::frame_kind::rounded;
  const bool utf8 = unicode::is_well_formed_utf8(bytes);
  const bool escape = bytes.find('\x1b') != std::string_view::npos;

  const auto parsed = cli::parse_words(words);
  const auto reference = reference_parse(words);
  if (const auto* error = std::get_if<cli::usage_error>(&parsed)) {
    const auto* message = std::get_if<std::string>(&reference);
    if (message == nullptr || *message != error->message) std::abort();
    check_screen([&](const cli::screen& s) { return cli::usage_error_report(*error, program, s); }, on, utf8, escape,
                 10);
    return 0;
  }
  const auto& words_read = std::get<cli::parsed_words>(parsed);
  const auto* expected = std::get_if<cli::parsed_words>(&reference);
  // The order is compared as well as the values, because it decides which of --version and --help
  // acts.
  if (expected == nullptr || expected->text != words_read.text || expected->values != words_read.values ||
      expected->order != words_read.order) {
    std::abort();
  }

  // Processing: the first eager option acts, else the conversion, else the command.
  const auto first_eager = std::find_if(words_read.order.begin(), words_read.order.end(), [](cli::parameter_id id) {
    return id == cli::parameter_id::version || id == cli::parameter_id::help;
  });
  const auto& numb_given = words_read.value_of(cli::parameter_id::numb);
  // When --numb is not given, the text "3" stands in for it and goes through the same conversion.
  const auto numb = numb_given ? unicode::parse_whole_number(*numb_given) : unicode::parse_whole_number("3");
  // Drops the previous input's output. This call also makes sure the capture is in place before
  // process_parameters can write anything.
  output().bytes.clear();
  int calls = 0;
  try {
    const auto error = cli::process_parameters(
        words_read, program,
        [&](std::optional<bool> version, const std::vector<std::string>& text, std::optional<bool> clipb,
            const std::string& to_lang, const unicode::whole_number& n, const std::optional<std::string>& prompt) {
          ++calls;
          // A version value must never reach the command, since --version ends the run earlier. A
          // missing target language arrives as "中文", while a missing prompt stays empty.
          if (version || text != words_read.text || clipb.has_value() != words_read.value_of(cli::parameter_id::clipb).has_value() ||
              to_lang != words_read.value_of(cli::parameter_id::to_lang).value_or("中文") || !numb ||
              n.to_string() != numb->to_string() || prompt != words_read.value_of(cli::parameter_id::prompt)) {
            std::abort();
          }
        });
    // A normal return means that no eager option was given and nothing was written, and that the
    // command ran exactly once, or not at all when an error came back.
    if (first_eager != words_read.order.end() || calls != (error ? 0 : 1) || !output().bytes.empty()) std::abort();
    if (error) {
      if (numb || error->message != cli::invalid_value(cli::parameter_of(cli::parameter_id::numb), *numb_given,
                                                       "integer").message) {
        std::abort();
      }
      const std::string value_shown = cli::quoted_value(*numb_given);
      if (!unicode::is_well_formed_utf8(value_shown)) std::abort();
      check_screen([&](const cli::screen& s) { return cli::usage_error_report(*error, program, s); }, on, utf8,
                   escape, 10);
    }
  } catch (const lingofold::exit_request& request) {
    // An exit request is right only for an eager option, with status 0 and before the command was
    // called.
    if (request.status != 0 || first_eager == words_read.order.end() || calls != 0) std::abort();
    // The expected help is drawn for the screen that standard output reports, as the written bytes
    // must match it; the fuzzed width and frames are tried separately below.
    const std::string expected_output = *first_eager == cli::parameter_id::version
                                            ? cli::version_text() + "\n"
                                            : cli::help_screen(program, cli::screen_for(platform::std_stream::output));
    if (output().bytes != expected_output) std::abort();
    check_screen([&](const cli::screen& s) { return cli::help_screen(program, s); }, on, utf8, escape, 30);
  }
  return 0;
}
