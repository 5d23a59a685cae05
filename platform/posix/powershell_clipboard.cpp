/*
 * Wraps two fixed PowerShell scripts as command-line arguments and converts between bytes and
 * base64. The encoder also serves the scripts themselves, once they are widened to UTF-16LE. The
 * decoder is strict: apart from blanks at either end, it refuses whatever does not fit the
 * alphabet, the groups of four or the padding.
 */
#include "platform/posix/powershell_clipboard.h"

namespace platform {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// An absent clipboard text is $null: it reads as the empty text.
constexpr std::string_view read_script =
    "$ErrorActionPreference = 'Stop'; "
    "$text = Get-Clipboard -Raw; "
    "if ($null -eq $text) { $text = '' }; "
    "[Console]::Out.Write([Convert]::ToBase64String([Text.Encoding]::UTF8.GetBytes($text)))";

constexpr std::string_view write_script =
    "$ErrorActionPreference = 'Stop'; "
    "$encoded = [Console]::In.ReadToEnd().Trim(); "
    "Set-Clipboard -Value ([Text.Encoding]::UTF8.GetString([Convert]::FromBase64String($encoded)))";

// -EncodedCommand takes base64 of the script's UTF-16LE form; the scripts are ASCII.
std::vector<std::string> arguments_for(std::string_view script) {
  // A zero byte after each ASCII character gives its UTF-16LE form: "$E" becomes 24 00 45 00. A
  // non-ASCII character in a script would come out wrong.
  std::string utf16;
  for (const char c : script) {
    utf16 += c;
    utf16 += '\0';
  }
  return {"-NoProfile", "-NonInteractive", "-EncodedCommand", base64_encode(utf16)};
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::vector<std::string> powershell_read_arguments() { return arguments_for(read_script); }

std::vector<std::string> powershell_write_arguments() { return arguments_for(write_script); }

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Each started group of three bytes takes four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Without the unsigned casts, a byte from 0x80 up could be sign-extended over its neighbours'
    // bits. "Man" gives 0x4D616E, cut into 19, 22, 5, 46: "TWFu".
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += alphabet[(v >> shift) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One byte left over gives two characters and "==", two give three and "=": "M" becomes "TQ==".
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  // Empty text passes and decodes to no bytes.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    unsigned v = 0;
    int padding = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts only in the last group, as the fourth character, or as the third when the
      // fourth is '=' too. Elsewhere '=' fails the alphabet look-up. For "TQ==" v ends as 0x4D0000
      // with padding 2, so only 0x4D is put out.
      if (c == '=' && last && k >= 2 && (k == 3 || text[i + 3] == '=')) {
        ++padding;
        v <<= 6;
        continue;
      }
      const std::size_t value = alphabet.find(c);
      if (value == std::string_view::npos || padding > 0) return std::nullopt;
      v = v << 6 | static_cast<unsigned>(value);
    }
    out += static_cast<char>((v >> 16) & 0xFF);
    if (padding < 2) out += static_cast<char>((v >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(v & 0xFF);
  }
  return out;
}

}  // namespace platform
