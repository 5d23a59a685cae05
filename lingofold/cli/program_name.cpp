/*
 * Cuts a program path after its last separator or colon; without one it stays whole.
 */
#include "lingofold/cli/program_name.h"

namespace lingofold::cli {

std::string program_name(std::string_view first_word) {
  const std::size_t cut = first_word.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? first_word : first_word.substr(cut + 1));
}

}  // namespace lingofold::cli
