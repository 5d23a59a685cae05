// Turning an answer body into text by the charset its content type names.
#pragma once

#include <string>
#include <string_view>

namespace lingofold {

// The charset parameter of a Content-Type value ("text/plain; charset=\"UTF-8\""
// gives "UTF-8"); empty when there is none.
std::string charset_of(std::string_view content_type);

// `bytes` as UTF-8 text, read in `charset`; UTF-8 when the charset is empty or not
// supported. Bytes that are not valid in it become U+FFFD. Valid UTF-8 is
// returned in the same buffer, without a copy.
std::string decode_text(std::string bytes, std::string_view charset);

}  // namespace lingofold
