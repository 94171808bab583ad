#include "operands.h"

namespace {

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::int32_t> read_number(std::FILE* input) {
  int c = std::getc(input);
  while (is_space(c)) {
    c = std::getc(input);
  }
  const bool negative = c == '-';
  if (c == '-' || c == '+') {
    c = std::getc(input);
  }
  if (!is_digit(c)) {
    // Like fscanf, push back only the last character read, so a sign before it stays consumed.
    // For the end of input ungetc leaves the stream as it is.
    std::ungetc(c, input);
    return std::nullopt;
  }
  std::uint32_t magnitude = 0;
  for (; is_digit(c); c = std::getc(input)) {
    magnitude = magnitude * 10 + static_cast<std::uint32_t>(c - '0');
  }
  std::ungetc(c, input);
  return static_cast<std::int32_t>(negative ? 0 - magnitude : magnitude);
}

void read_operands(std::int32_t* a, std::int32_t* n) {
  // Each prompt is flushed so that it is on screen while the read waits for its answer.
  std::printf("\na= ");
  std::fflush(stdout);
  if (const auto number = read_number(stdin)) {
    *a = *number;
  }
  std::printf("\nn= ");
  std::fflush(stdout);
  if (const auto number = read_number(stdin)) {
    *n = *number;
  }
}
