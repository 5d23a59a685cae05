#include "set_loglevel/set_loglevel.h"

namespace set_loglevel {

std::int64_t level_argument::converted() const {
  if (const auto* n = std::get_if<std::int64_t>(&value_)) return *n;
  return 20;
}

void load_package() {}

std::int64_t set_loglevel(level_argument level, bool) { return level.converted(); }

}  // namespace set_loglevel
