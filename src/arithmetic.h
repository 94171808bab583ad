#ifndef POWER_ARITHMETIC_H_
#define POWER_ARITHMETIC_H_

#include <cstdint>

/// Returns base raised to exponent, wrapped modulo 2^32; 1 for an exponent of 0 or below.
std::int32_t power(std::int32_t base, std::int32_t exponent);

/// Returns left + right, wrapped modulo 2^32.
constexpr std::int32_t wrapping_add(std::int32_t left, std::int32_t right) {
  // Unsigned arithmetic wraps by definition, and since C++20 the conversion back to signed does.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(left) +
                                   static_cast<std::uint32_t>(right));
}

#endif  // POWER_ARITHMETIC_H_
