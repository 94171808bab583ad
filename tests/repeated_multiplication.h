#ifndef POWER_REPEATED_MULTIPLICATION_H_
#define POWER_REPEATED_MULTIPLICATION_H_

#include <cstdint>

/// The literal definition of the wrapped power: exponent factors of base, multiplied one by one.
/// A reference for power, which must give the same result much faster.
inline std::int32_t repeated_multiplication(std::int32_t base, std::int32_t exponent) {
  std::uint32_t result = 1;
  // A wider counter, so that it can pass the largest exponent and end the loop.
  for (std::int64_t counter = 1; counter <= exponent; ++counter) {
    result *= static_cast<std::uint32_t>(base);
  }
  return static_cast<std::int32_t>(result);
}

#endif  // POWER_REPEATED_MULTIPLICATION_H_
