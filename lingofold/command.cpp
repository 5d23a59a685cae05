#include "lingofold/command.h"

namespace lingofold {

void main(std::optional<bool>, const std::vector<std::string>&, std::optional<bool>, const std::string&,
          const unicode::whole_number&, const std::optional<std::string>&) {}

}  // namespace lingofold
