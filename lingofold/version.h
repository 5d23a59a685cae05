// What the version text is made of.
#pragma once

#include <string_view>

namespace lingofold {

inline constexpr std::string_view app_name = "lingofold";
inline constexpr std::string_view __version__ = "0.0.2";
inline constexpr std::string_view description = "Translate using chatgpt with accessToken.";

}  // namespace lingofold
