// The firmware's multiply and divide helpers (the 68000 has only 16-bit
// MULU/DIVU), built for the host and checked against its own arithmetic.
#include <gtest/gtest.h>

#include <cstdint>

extern "C" {
uint32_t __mulsi3(uint32_t a, uint32_t b);
uint32_t __udivsi3(uint32_t n, uint32_t d);
uint32_t __umodsi3(uint32_t n, uint32_t d);
int32_t __divsi3(int32_t n, int32_t d);
int32_t __modsi3(int32_t n, int32_t d);
}

namespace {

TEST(FirmwareArith, HelpersAgreeWithTheHost) {
  const uint32_t values[] = {0,          1,          2,          3,          7,          10,
                             100,        3600,       65535,      65536,      46341,      0x7FFFFFFE,
                             0x7FFFFFFF, 0x80000000, 0x80000001, 0xC0000000, 0xFFFFFFFE, 0xFFFFFFFF};
  for (uint32_t a : values) {
    for (uint32_t b : values) {
      EXPECT_EQ(__mulsi3(a, b), a * b) << a << " * " << b;
      if (b == 0) continue;
      EXPECT_EQ(__udivsi3(a, b), a / b) << a << " / " << b;
      EXPECT_EQ(__umodsi3(a, b), a % b) << a << " % " << b;
      int32_t n = static_cast<int32_t>(a), d = static_cast<int32_t>(b);
      if (n == INT32_MIN && d == -1) continue;  // the callers rule it out
      EXPECT_EQ(__divsi3(n, d), n / d) << n << " / " << d;
      EXPECT_EQ(__modsi3(n, d), n % d) << n << " % " << d;
    }
  }
}

}  // namespace
