// The clipboard as the command uses it. A machine without any clipboard is no
// failure: the command goes on, and a warning record says why and how to get one.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace lingofold {

// The clipboard's text, unchanged; the empty text when it holds none, or, with a
// warning record, when there is no clipboard. Throws lingofold::error
// ("ClipboardError") when the clipboard exists but cannot be read.
std::string paste_text();

// Puts the reply on the clipboard: a text as it is, a number or a truth value as
// its text. A list or an object is refused with lingofold::error ("ClipboardError")
// that names its kind. Without a clipboard: a warning record, nothing copied.
void copy_reply(const nlohmann::ordered_json& reply);

}  // namespace lingofold
