// std::source_location where the library has it; else the compiler builtins that
// it is made of (clang 14 with libstdc++ 12, which the fuzz build uses, lacks it).
#pragma once

#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
namespace platform {
using source_location = std::source_location;
}
#else
#include <cstdint>
namespace platform {
class source_location {
 public:
  static constexpr source_location current(const char* file = __builtin_FILE(),
                                           const char* function = __builtin_FUNCTION(),
                                           std::uint_least32_t line = __builtin_LINE()) noexcept {
    source_location here;
    here.file_ = file;
    here.function_ = function;
    here.line_ = line;
    return here;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }
  constexpr std::uint_least32_t column() const noexcept { return 0; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  std::uint_least32_t line_ = 0;
};
}  // namespace platform
#endif
