#include <cstdint>
#include <cstdio>

#include "arithmetic.h"
#include "console.h"
#include "operands.h"

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv, [[maybe_unused]] char** envp) {
  ignore_sigpipe();
  // Zero is what a variable holds when its read finds no number.
  std::int32_t x = 0;
  std::int32_t y = 0;
  read_operands(&x, &y);
  std::printf("\na=%d, n=%d", x, y);
  const std::int32_t x_to_the_y = power(x, y);
  std::printf("\n%d^%d=%d", x, y, x_to_the_y);
  const std::int32_t expression = wrapping_add(power(x, y), power(x, wrapping_add(y, 1)));
  std::printf("\nizraz:%d", expression);
  pause_console();
  return 0;
}
