// Feeds arbitrary bytes to the reader, two reads in a row as the program makes them, and checks
// each read against the C library's fscanf "%d" and, for numbers out of range, against a
// reduction of the full decimal value modulo 2^32.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "operands.h"

namespace {

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// The number that the bytes consumed by a successful read spell: white space, a sign, digits.
struct Number {
  bool negative = false;
  std::vector<std::uint8_t> digits;  // without leading zeros
};

Number parse_consumed(const std::uint8_t* begin, const std::uint8_t* end) {
  Number number;
  const std::uint8_t* p = begin;
  while (p != end && !is_digit(*p) && *p != '-' && *p != '+') {
    ++p;
  }
  if (p != end && (*p == '-' || *p == '+')) {
    number.negative = *p == '-';
    ++p;
  }
  while (p != end && *p == '0') {
    ++p;
  }
  number.digits.assign(p, end);
  return number;
}

// The exact value, where it fits in 32 bits.
std::optional<std::int32_t> exact_value(const Number& number) {
  if (number.digits.size() > 10) {
    return std::nullopt;
  }
  std::int64_t magnitude = 0;
  for (const std::uint8_t digit : number.digits) {
    magnitude = magnitude * 10 + (digit - '0');
  }
  const std::int64_t value = number.negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// The value modulo 2^32. As 10^32 is a multiple of 2^32, only the last 32 digits count, and they
// fit in 128 bits.
std::int32_t value_modulo_2_to_32(const Number& number) {
  const std::size_t first = number.digits.size() > 32 ? number.digits.size() - 32 : 0;
  unsigned __int128 last_digits = 0;
  for (std::size_t i = first; i < number.digits.size(); ++i) {
    last_digits = last_digits * 10 + (number.digits[i] - '0');
  }
  const auto low_bits = static_cast<std::uint32_t>(last_digits);
  return static_cast<std::int32_t>(number.negative ? 0U - low_bits : low_bits);
}

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "mismatch: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // fmemopen takes a mutable buffer, which must not be null even for empty input.
  std::vector<std::uint8_t> bytes(data, data + size);
  bytes.push_back(0);
  std::FILE* ours = fmemopen(bytes.data(), size, "r");
  std::FILE* theirs = fmemopen(bytes.data(), size, "r");
  check(ours != nullptr && theirs != nullptr, "fmemopen failed");

  for (int read = 0; read < 2; ++read) {
    const long start = std::ftell(ours);
    const std::optional<std::int32_t> number = read_number(ours);
    int their_value = 0;
    const bool their_success = std::fscanf(theirs, "%d", &their_value) == 1;
    const long end = std::ftell(ours);

    check(end == std::ftell(theirs), "position after the read");
    check(number.has_value() == their_success, "success or failure");
    if (number) {
      const Number consumed = parse_consumed(data + start, data + end);
      const std::optional<std::int32_t> exact = exact_value(consumed);
      if (exact) {
        check(*number == their_value && *number == *exact, "value in range");
      } else {
        check(*number == value_modulo_2_to_32(consumed), "value out of range");
      }
    }
  }
  std::fclose(ours);
  std::fclose(theirs);
  return 0;
}
