#ifndef POWER_OPERANDS_H_
#define POWER_OPERANDS_H_

#include <cstdint>
#include <cstdio>
#include <optional>

/// Reads one decimal integer as fscanf's "%d" does, keeping the low 32 bits of a number out of
/// range; nothing when no digit is found. The character after the number stays in the stream.
std::optional<std::int32_t> read_number(std::FILE* input);

/// Prompts for the base and the exponent on standard output and reads them from standard input;
/// a target whose read finds no number keeps its value.
void read_operands(std::int32_t* a, std::int32_t* n);

#endif  // POWER_OPERANDS_H_
