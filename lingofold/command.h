// The body of the one command: one translation.
#pragma once

#include "unicode/unicode_text.h"

#include <optional>
#include <string>
#include <vector>

namespace lingofold {

// "Translate with chatgpt using access token.
//
//     set LOGURU_LEVEL=DEBUG or set LOGLEVEL=10 to turn on debug/verbose mode."
//
// Gathers the source text from `text` or the clipboard, builds the message, fetches
// the reply, prints the source text and the reply and copies the reply. Returns
// normally (status 0), or raises exit_request{1}, or lets a failure escape.
void main(std::optional<bool> version, const std::vector<std::string>& text, std::optional<bool> clipb,
          const std::string& to_lang, const unicode::whole_number& numb, const std::optional<std::string>& prompt);

}  // namespace lingofold
