// A framed box across the screen with its title set into the top border.
#pragma once

#include "lingofold/cli/styled_text.h"

#include <string_view>
#include <vector>

namespace lingofold::cli {

// The columns inside the frame of a panel `width` wide (a blank of padding on
// each side included in the frame).
int panel_inner_width(int width);

// The lines of a panel `width` columns wide: the top border with " title " at its
// left end, one row per line of `body` (each at most panel_inner_width(width)
// columns), the bottom border. Border and title in `border`.
std::vector<styled_text> framed_panel(std::string_view title, const std::vector<styled_text>& body, int width,
                                      style border, frame_kind frames);

}  // namespace lingofold::cli
