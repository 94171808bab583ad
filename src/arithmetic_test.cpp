/*
 * Checks power and wrapping_add against results found by other means. Power goes through a table
 * of edge cases, then through random operands compared with repeated_multiplication, the plain
 * loop that defines the right answer. The sums include ones that cross either end of the 32-bit
 * range.
 */
#include "arithmetic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "repeated_multiplication.h"

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct PowerCase {
  std::int32_t base;
  std::int32_t exponent;
  std::int32_t expected;
};

TEST(Power, EdgeCases) {
  // Products are reduced modulo 2^32 and read back as signed: 2^31 becomes kMin, and kMax squared
  // is 2^62 - 2^32 + 1, which leaves 1.
  const PowerCase cases[] = {
      {2, 3, 8},
      {5, 0, 1},
      {0, 0, 1},
      {0, 3, 0},
      {5, -2, 1},
      {0, -1, 1},
      {-2, 3, -8},
      {-1, 5, -1},
      {-1, 4, 1},
      {2, 30, 1 << 30},
      {2, 31, kMin},
      {2, 32, 0},
      {kMin, 1, kMin},
      {kMin, 2, 0},
      {kMax, 2, 1},
      {7, kMin, 1},
      {0, kMax, 0},
      {1, kMax, 1},
      {-1, kMax, -1},
      {-1, kMax - 1, 1},
      // Known independently: Python's pow(base, 2**31 - 1, 2**32), read back as signed.
      {3, kMax, -1431655765},
      {7, kMax, -1227133513},
      {12345, kMax, 1440005641},
  };
  for (const PowerCase& c : cases) {
    EXPECT_EQ(c.expected, power(c.base, c.exponent)) << c.base << "^" << c.exponent;
  }
}

TEST(Power, MatchesRepeatedMultiplication) {
  std::mt19937 random(20261218);
  std::uniform_int_distribution<std::int32_t> any_base(kMin, kMax);
  std::uniform_int_distribution<std::int32_t> small_base(-3, 3);
  // The reference loop multiplies once per unit of exponent, so the cap of 4096 keeps 20000 rounds
  // quick.
  std::uniform_int_distribution<std::int32_t> exponent(-16, 4096);
  for (int i = 0; i < 20000; ++i) {
    // Small bases bring up 0, 1 and -1 often; the full range would hardly ever draw them.
    const std::int32_t base = i % 2 == 0 ? any_base(random) : small_base(random);
    const std::int32_t e = exponent(random);
    ASSERT_EQ(repeated_multiplication(base, e), power(base, e)) << base << "^" << e;
  }
}

TEST(WrappingAdd, WrapsModulo2To32) {
  EXPECT_EQ(5, wrapping_add(2, 3));
  EXPECT_EQ(kMin, wrapping_add(kMax, 1));
  EXPECT_EQ(kMax, wrapping_add(kMin, -1));
  EXPECT_EQ(0, wrapping_add(kMin, kMin));
  EXPECT_EQ(-2, wrapping_add(kMax, kMax));
}

}  // namespace
