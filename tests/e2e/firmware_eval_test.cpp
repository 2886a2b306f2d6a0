// The firmware's integer arithmetic, built for the host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "firmware.h"

namespace {

// One row of the table: the text to evaluate, the code it must return, and the value, which is
// compared only when that code is EVAL_OK. The zeros in the error rows are therefore just filler.
struct Case {
  const char* text;
  int result;
  int32_t value;
};

// Swaps each '~' for the CH_NEG character one for one, so the length is unchanged. A '-' stays as
// it is and means subtraction.
std::string with_negation(const char* text) {
  std::string s(text);
  for (char& c : s)
    if (c == '~') c = static_cast<char>(CH_NEG);
  return s;
}

// The limits are tested from both sides: 46340*46340 is 2147395600 and fits, while 46341*46341 is
// 2147488281, above 2147483647. 2147483648 is accepted directly after a negation, since the result
// is INT32_MIN, but overflows alone or in parentheses.
TEST(FirmwareEval, ResultsAndErrors) {
  // '~' stands for the (-) key
  const Case cases[] = {
      {"1+2*3", EVAL_OK, 7},
      {"(1+2)*3", EVAL_OK, 9},
      {"10-4-3", EVAL_OK, 3},
      {"100/7/2", EVAL_OK, 7},
      {"~7/2", EVAL_OK, -3},
      {"7/~2", EVAL_OK, -3},
      {"~~5", EVAL_OK, 5},
      {"3*~2", EVAL_OK, -6},
      {"2(3+4)", EVAL_OK, 14},
      {"((((42))))", EVAL_OK, 42},
      {"2147483647", EVAL_OK, 2147483647},
      {"~2147483648", EVAL_OK, INT32_MIN},
      {"~2147483647-1", EVAL_OK, INT32_MIN},
      {"65536*~32768", EVAL_OK, INT32_MIN},
      {"46340*46340", EVAL_OK, 2147395600},
      {"1/0", EVAL_DIVISION_BY_ZERO, 0},
      {"5/(3-3)", EVAL_DIVISION_BY_ZERO, 0},
      {"2147483647+1", EVAL_OVERFLOW, 0},
      {"~2147483647-2", EVAL_OVERFLOW, 0},
      {"2147483648", EVAL_OVERFLOW, 0},
      {"~(2147483648)", EVAL_OVERFLOW, 0},
      {"~2147483648/~1", EVAL_OVERFLOW, 0},
      {"46341*46341", EVAL_OVERFLOW, 0},
      {"65536*32768", EVAL_OVERFLOW, 0},
      {"99999999999", EVAL_OVERFLOW, 0},
      {"1/0*99999999999", EVAL_DIVISION_BY_ZERO, 0},  // the first error counts
      {"", EVAL_SYNTAX_ERROR, 0},
      {"1+", EVAL_SYNTAX_ERROR, 0},
      {"*2", EVAL_SYNTAX_ERROR, 0},
      {"(1+2", EVAL_SYNTAX_ERROR, 0},
      {"1+2)", EVAL_SYNTAX_ERROR, 0},
      {"()", EVAL_SYNTAX_ERROR, 0},
      {"1.5", EVAL_SYNTAX_ERROR, 0},
      {"~", EVAL_SYNTAX_ERROR, 0},
      {"1/0+(", EVAL_SYNTAX_ERROR, 0},  // a syntax error outranks arithmetic
  };
  for (const Case& c : cases) {
    std::string text = with_negation(c.text);
    // No row expects 12345, so an EVAL_OK that leaves the value unwritten fails the comparison
    // below.
    int32_t value = 12345;
    int result = eval_expression(text.data(), static_cast<int>(text.size()), &value);
    EXPECT_EQ(result, c.result) << c.text;
    if (c.result == EVAL_OK) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// Both texts are well formed, and shallow ones like them evaluate in the table above, so it is the
// depth alone that must give the syntax error.
TEST(FirmwareEval, DeepNestingIsAnErrorNotACrash) {
  std::string text(5000, '(');
  text += "1";
  text += std::string(5000, ')');
  int32_t value;
  EXPECT_EQ(eval_expression(text.data(), static_cast<int>(text.size()), &value), EVAL_SYNTAX_ERROR);
  std::string negations(5000, static_cast<char>(CH_NEG));
  negations += "1";
  EXPECT_EQ(eval_expression(negations.data(), static_cast<int>(negations.size()), &value), EVAL_SYNTAX_ERROR);
}

TEST(FirmwareEval, MessagesAndDecimalText) {
  EXPECT_STREQ(eval_message(EVAL_DIVISION_BY_ZERO), "division by zero");
  EXPECT_STREQ(eval_message(EVAL_OVERFLOW), "overflow");
  EXPECT_STREQ(eval_message(EVAL_SYNTAX_ERROR), "syntax error");

  const struct {
    int32_t value;
    const char* text;
  } numbers[] = {{0, "0"}, {7, "7"}, {-7, "-7"}, {1000000000, "1000000000"},
                 {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}, {100, "100"}};
  for (const auto& n : numbers) {
    char out[16];
    // With no zero bytes left in the buffer, the string comparison depends on format_int writing
    // its own terminator. The longest text, "-2147483648", needs 12 of the 16 bytes with it.
    memset(out, 'x', sizeof out);
    int len = format_int(n.value, out);
    EXPECT_STREQ(out, n.text);
    // The returned length leaves out the terminator: -7 gives 2.
    EXPECT_EQ(len, static_cast<int>(strlen(n.text)));
  }
}

}  // namespace
