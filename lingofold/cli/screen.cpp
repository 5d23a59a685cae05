/*
 * Works out how a stream's screens are to look and writes them. Environment and stream facts are
 * first gathered into plain inputs, and make_screen then decides from these alone, so its rules
 * can be run without a terminal. The width override is the one piece of shared state: it has to be
 * read once before screens are requested, and later changes to that variable have no effect until
 * it is read again.
 */
#include "lingofold/cli/screen.h"

#include "lingofold/cli/quoted_value.h"
#include "lingofold/error.h"
#include "platform/environment.h"
#include "unicode/unicode_text.h"

#include <algorithm>
#include <cctype>

namespace lingofold::cli {

namespace {

constexpr long long narrowest = 1;
constexpr long long widest = 10000;

// Empty until read_terminal_width_setting has found a value; while it is empty, the width comes
// from the other sources.
std::optional<long long> terminal_width_setting;

bool all_ascii_digits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// Zero and negative widths become 1, and the upper bound makes the cast to int lossless.
int clamp_width(long long width) { return static_cast<int>(std::clamp(width, narrowest, widest)); }

}  // namespace

bool locale_is_utf8(const std::optional<std::string>& lc_all, const std::optional<std::string>& lc_ctype,
                    const std::optional<std::string>& lang) {
  // With no variable set the name stays "C", which has no codeset part, so the answer is false and
  // frames are drawn in ASCII.
  std::string name = "C";
  for (const auto* candidate : {&lc_all, &lc_ctype, &lang}) {
    if (*candidate && !(*candidate)->empty()) {
      name = **candidate;
      break;
    }
  }
  const auto dot = name.find('.');
  if (dot == std::string::npos) return false;
  // Takes what lies between the dot and an optional @: de_DE.UTF-8@euro gives UTF-8, then utf8.
  // Without an @ the count is huge and substr stops at the end of the name.
  std::string codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
  std::string normal;
  for (const unsigned char c : codeset) {
    if (c != '-' && c != '_') normal += static_cast<char>(std::tolower(c));
  }
  return normal == "utf8";
}

screen make_screen(const screen_inputs& in) {
  screen out;
  if (in.terminal_width) {
    out.width = clamp_width(*in.terminal_width);
  } else if (in.columns && all_ascii_digits(*in.columns)) {
    const std::string& digits = *in.columns;
    // Long digit strings skip stoll, which throws when the number does not fit.
    out.width = digits.size() > 6 ? clamp_width(widest) : clamp_width(std::stoll(digits));
  } else if (in.is_terminal && in.terminal_columns) {
    out.width = clamp_width(*in.terminal_columns);
  }
  out.terminal = in.is_terminal;
  out.styles = in.is_terminal || (in.force_color && !in.force_color->empty());
  out.colours = out.styles && !in.no_color;
  out.frames = locale_is_utf8(in.lc_all, in.lc_ctype, in.lang) ? frame_kind::rounded : frame_kind::ascii;
  return out;
}

screen screen_for(platform::std_stream stream) {
  screen_inputs in;
  in.terminal_width = terminal_width_setting;
  in.columns = platform::get_env("COLUMNS");
  in.force_color = platform::get_env("FORCE_COLOR");
  in.no_color = platform::get_env("NO_COLOR").has_value();
  in.lc_all = platform::get_env("LC_ALL");
  in.lc_ctype = platform::get_env("LC_CTYPE");
  in.lang = platform::get_env("LANG");
  in.is_terminal = platform::is_terminal(stream);
  if (in.is_terminal) in.terminal_columns = platform::terminal_columns(stream);
  return make_screen(in);
}

void write_screen(platform::std_stream stream, std::string_view bytes, const screen& on) {
  if (on.styles && !on.terminal) {
    platform::write_raw(stream, bytes);
  } else {
    platform::write(stream, bytes);
  }
}

void read_terminal_width_setting() {
  const auto value = platform::get_env("TERMINAL_WIDTH");
  // An empty value counts as unset and also clears a width read earlier.
  if (!value || value->empty()) {
    terminal_width_setting.reset();
    return;
  }
  const auto number = unicode::parse_whole_number(*value);
  if (!number) throw error("ValueError", "TERMINAL_WIDTH must be a whole number, not " + quoted_value(*value));
  terminal_width_setting = number->clamped();
}

}  // namespace lingofold::cli
