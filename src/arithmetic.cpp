#include "arithmetic.h"

std::int32_t power(std::int32_t base, std::int32_t exponent) {
  // Squaring gives the same wrapped product as multiplying exponent factors one by one, because
  // multiplication modulo 2^32 is associative, in at most 62 steps instead of up to 2^31.
  std::uint32_t result = 1;
  auto square = static_cast<std::uint32_t>(base);
  for (auto bits = exponent > 0 ? static_cast<std::uint32_t>(exponent) : 0U; bits != 0;
       bits >>= 1) {
    if ((bits & 1U) != 0) {
      result *= square;
    }
    square *= square;
  }
  return static_cast<std::int32_t>(result);
}
