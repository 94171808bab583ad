/*
 * Runs strings through read_number and checks both the value and the bytes left unread, since a
 * following read starts from those. Each case gets a Stream of its own, is read once, and what
 * remains is then drained and compared. The in-range table also goes through fscanf, which ties
 * its expectations to the C library's behaviour. Numbers out of range are tested apart, because
 * the C standard leaves "%d" undefined for them.
 */
#include "operands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// A stream that holds the given bytes, as standard input would.
class Stream {
 public:
  explicit Stream(const std::string& bytes) : file_(std::tmpfile()) {
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    // A stream opened for update must be repositioned between writing and reading.
    std::rewind(file_);
  }
  ~Stream() { std::fclose(file_); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  std::FILE* get() const { return file_; }

  // Everything not read yet.
  std::string rest() const {
    // Draining uses the stream up, so a second call returns an empty string.
    std::string bytes;
    for (int c = std::getc(file_); c != EOF; c = std::getc(file_)) {
      bytes.push_back(static_cast<char>(c));
    }
    return bytes;
  }

 private:
  std::FILE* file_;
};

struct ReadCase {
  std::string input;
  std::optional<std::int32_t> expected;
  std::string rest;
};

void expect_read(const ReadCase& c) {
  Stream stream(c.input);
  EXPECT_EQ(c.expected, read_number(stream.get())) << '"' << c.input << '"';
  EXPECT_EQ(c.rest, stream.rest()) << '"' << c.input << '"';
}

// A sign with no digit after it is still consumed: "- 5" leaves " 5". The split literals keep an
// escape from swallowing the digit that follows, and the length of 2 keeps the zero byte in the
// string.
const ReadCase kInRangeOrNoNumber[] = {
    {"2", 2, ""},
    {" \t\n\v\f\r42 x", 42, " x"},
    {"-4\n", -4, "\n"},
    {"+7", 7, ""},
    {"007", 7, ""},
    {"-0", 0, ""},
    {"3.9", 3, ".9"},
    {"12abc", 12, "abc"},
    {"0x1F", 0, "x1F"},
    {"2147483647", kMax, ""},
    {"-2147483648", kMin, ""},
    {".9", std::nullopt, ".9"},
    {"+x", std::nullopt, "x"},
    {"- 5", std::nullopt, " 5"},
    {"--5", std::nullopt, "-5"},
    {"-", std::nullopt, ""},
    {"", std::nullopt, ""},
    {" \n ", std::nullopt, ""},
    {"abc", std::nullopt, "abc"},
    {std::string("\0"
                 "5",
                 2),
     std::nullopt,
     std::string("\0"
                 "5",
                 2)},
    {"\xc3\xa9"
     "1",
     std::nullopt,
     "\xc3\xa9"
     "1"},
};

TEST(ReadNumber, InRangeOrNoNumber) {
  for (const ReadCase& c : kInRangeOrNoNumber) {
    expect_read(c);
  }
}

TEST(ReadNumber, AgreesWithFscanf) {
  for (const ReadCase& c : kInRangeOrNoNumber) {
    Stream stream(c.input);
    int value = 0;
    const bool converted = std::fscanf(stream.get(), "%d", &value) == 1;
    EXPECT_EQ(c.expected.has_value(), converted) << '"' << c.input << '"';
    if (converted) {
      EXPECT_EQ(c.expected, value) << '"' << c.input << '"';
    }
    EXPECT_EQ(c.rest, stream.rest()) << '"' << c.input << '"';
  }
}

TEST(ReadNumber, OutOfRangeKeepsTheLow32Bits) {
  // For example, -2147483649 + 2^32 is 2147483647, so that input gives kMax.
  const ReadCase cases[] = {
      {"2147483648", kMin, ""},
      {"-2147483649", kMax, ""},
      {"4294967296", 0, ""},
      {"4294967297 ", 1, " "},
      {"99999999999999999999", 1661992959, ""},
      {"-99999999999999999999", -1661992959, ""},
      // 10^1000000 is a multiple of 2^32, so a million nines leave 2^32 - 1.
      {std::string(1000000, '9') + "\n", -1, "\n"},
  };
  for (const ReadCase& c : cases) {
    expect_read(c);
  }
}

}  // namespace
