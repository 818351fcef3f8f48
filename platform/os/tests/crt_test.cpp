/*
 * Pins down the run-time layer's random numbers, number formatting, locale and floating-point
 * state, mostly as exact texts and values. Much of that state belongs to a thread: the random
 * seed, the rounding mode and the trap mask. So several tests repeat their check in a new thread,
 * which calls InitThreadRuntime first where it needs the layer's locale or float environment.
 * Tests that change process-wide settings put them back at their end, because later tests run in
 * the same process.
 */
#include "platform/os/crt.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>
#include <thread>
#include <vector>

#include "testing/comma_locale.h"
#include "testing/temp_root.h"

namespace crt = plat::crt;

TEST(CrtRand, SequenceOfTheOriginalRunTimePerThread) {
  const std::vector<int> expected = {41, 18467, 6334, 26500, 19169};
  std::vector<int> got;
  for (int i = 0; i < 5; ++i) got.push_back(crt::Rand());
  EXPECT_EQ(got, expected);

  // Every thread starts at seed 1, whatever other threads have drawn.
  std::vector<int> other;
  // The lambda writes to other by reference, so other may be read only after the join.
  std::thread t([&] {
    for (int i = 0; i < 5; ++i) other.push_back(crt::Rand());
  });
  t.join();
  EXPECT_EQ(other, expected);

  // Reseeding with 1 restarts the sequence: after five draws the next value is 41 again, just as
  // in a fresh thread.
  crt::Srand(1);
  EXPECT_EQ(crt::Rand(), 41);
  // The 15-bit range holds for any seed, and the state wraps in 32 bits.
  crt::Srand(0xFFFFFFFFu);
  for (int i = 0; i < 1000; ++i) {
    int r = crt::Rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, crt::kRandMax);
  }
  crt::Srand(0);
  EXPECT_EQ(crt::Rand(), 38);  // (2531011 >> 16) & 0x7FFF
}

// A third exponent digit is present even when it is zero, and the sign flag puts a plus before
// positive values and zero.
TEST(CrtFormat, ExponentsHaveThreeDigits) {
  struct Case {
    double value;
    int precision;
    bool sign;
    const char* text;
  } cases[] = {
      {1234.56789, 8, true, "+1.23456789E+003"},
      {-0.5, 8, true, "-5.00000000E-001"},
      {0.0, 8, true, "+0.00000000E+000"},
      {1e-300, 2, false, "1.00E-300"},
      {9.99999e37, 5, false, "9.99999E+037"},
      {1.5, 0, false, "2E+000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(crt::FormatE3(c.value, c.precision, c.sign), c.text) << c.value;
  // 1234.5 is exact in binary, so three decimals is a true tie between 1.234 and 1.235, and it
  // goes to the even digit. The last argument selects the lower-case e.
  EXPECT_EQ(crt::FormatE3(1234.5, 3, false, false), "1.234e+003");
}

TEST(CrtFormat, PrintfConversionsInTheOriginalForm) {
  // Widths count the longer exponent: 2.0 with %+40e gives 14 characters, hence 26 spaces. Zero
  // padding goes between sign and digits. The h sizes cut the argument first: 300 - 256 = 44 and
  // 70000 - 65536 = 4464.
  struct Case {
    std::string got;
    std::string want;
  } cases[] = {
      {crt::Format("%e", 1.5), "1.500000e+000"},
      {crt::Format("%E", -1e-10), "-1.000000E-010"},
      {crt::Format("[%12.2E]", 1.5), "[   1.50E+000]"},
      {crt::Format("[%-12.2e]", 1.5), "[1.50e+000   ]"},
      {crt::Format("[%012.3e]", -1.5), "[-01.500e+000]"},
      {crt::Format("[%+40e]", 2.0), "[" + std::string(26, ' ') + "+2.000000e+000]"},
      {crt::Format("%g", 1e20), "1e+020"},
      {crt::Format("%G", 1e-5), "1E-005"},
      {crt::Format("%g", 0.0001), "0.0001"},
      {crt::Format("%.3g", 1234567.0), "1.23e+006"},
      {crt::Format("%e", 1e200), "1.000000e+200"},
      {crt::Format("%e|%E", std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()), "inf|-INF"},
      {crt::Format("[%08.2f]", -3.14159), "[-0003.14]"},
      {crt::Format("%d %i %u %x %X %o", -5, 7, 4000000000u, 255u, 255u, 8u), "-5 7 4000000000 ff FF 10"},
      {crt::Format("[%05d][%-5d][%5.3d][%#x][%#08x]", 42, 42, 7, 255u, 255u), "[00042][42   ][  007][0xff][0x0000ff]"},
      {crt::Format("%lld %zu %ld", -9000000000LL, static_cast<size_t>(12), 123456789L), "-9000000000 12 123456789"},
      {crt::Format("[%*d][%-*d][%.*f]", 4, 1, 4, 2, 2, 3.14159), "[   1][2   ][3.14]"},
      {crt::Format("[%s][%.2s][%5s][%-5s][%c]", "abc", "abc", "ab", "ab", 'z'), "[abc][ab][   ab][ab   ][z]"},
      {crt::Format("100%%"), "100%"},
      {crt::Format("%hhd %hd", 300, 70000), "44 4464"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(CrtFormat, TruncationAlwaysTerminatesAndNeverWritesPastTheBuffer) {
  char buf[16];
  std::memset(buf, '#', sizeof buf);
  // The full text is 10 + 1 + 5 = 16 characters; a size of 8 leaves room for seven and the
  // terminator.
  int n = crt::Snprintf(buf, 8, "%s-%d", "abcdefghij", 12345);
  EXPECT_EQ(n, 16);  // the whole text's length: cut
  EXPECT_STREQ(buf, "abcdefg");
  for (size_t i = 8; i < sizeof buf; ++i) EXPECT_EQ(buf[i], '#') << i;

  EXPECT_EQ(crt::Snprintf(buf, 1, "%s", "xyz"), 3);
  EXPECT_EQ(buf[0], '\0');
  // A null buffer of size 0 only measures: 1.000000e+000 has 13 characters.
  EXPECT_EQ(crt::Snprintf(nullptr, 0, "%e", 1.0), 13);
  // The exponent's third digit counts in the cut as well.
  EXPECT_EQ(crt::Snprintf(buf, 13, "%e", 1.0), 13);
  // Size 13 holds 12 characters and the terminator, so the last exponent digit is lost while the
  // result still says 13.
  EXPECT_STREQ(buf, "1.000000e+00");

  // A long conversion does not overflow any internal buffer.
  std::string big(5000, 'q');
  EXPECT_EQ(crt::Format("%s!", big.c_str()), big + "!");
  // The number itself takes 2 + 300 + 5 = 307 characters; the width pads it to 400.
  EXPECT_EQ(crt::Format("%400.300e", 1.0).size(), 400u);
  // %n writes nothing; a dangling conversion is malformed.
  int sink = 77;
  EXPECT_EQ(crt::Format("ab%ncd", &sink), "abcd");
  EXPECT_EQ(sink, 77);
  std::memset(buf, '#', sizeof buf);
  const char* dangling = "abc%";
  // A malformed format returns -1 and still leaves an empty, terminated string.
  EXPECT_EQ(crt::Snprintf(buf, sizeof buf, dangling), -1);
  EXPECT_EQ(buf[0], '\0');
}

TEST(CrtLocale, NumbersAndDatesStayInTheCLocale) {
  vantor::testing::TempRoot root;
  if (!vantor::testing::EnterCommaLocale(root.path())) GTEST_SKIP() << "no German locale can be built here";
  char raw[32];
  std::snprintf(raw, sizeof raw, "%.1f", 1.5);
  ASSERT_STREQ(raw, "1,5");  // the process locale really is a comma one

  EXPECT_EQ(crt::Format("%.2f %e", 1.5, 2.5), "1.50 2.500000e+000");
  char* end = nullptr;
  // Under the comma locale the plain strtod would stop at the point and give 2.
  EXPECT_EQ(crt::Strtod("2.75xyz", &end), 2.75);
  EXPECT_STREQ(end, "xyz");
  std::tm tm{};
  // Years count from 1900 and months from 0, so this is 5 March 2004. The weekday is set by hand
  // because %a prints tm_wday and does not work it out from the date.
  tm.tm_year = 104;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_wday = 5;
  char date[64];
  ASSERT_GT(crt::Strftime(date, sizeof date, "%a, %d %b %Y %B", &tm), 0u);
  EXPECT_STREQ(date, "Fri, 05 Mar 2004 March");

  // A thread set up by the layer formats in "C" with the plain run-time as well.
  std::string inThread;
  std::thread t([&] {
    crt::InitThreadRuntime();
    char b[32];
    // The same plain snprintf call gave 1,5 on the main thread, so the difference comes from
    // InitThreadRuntime.
    std::snprintf(b, sizeof b, "%.1f", 1.5);
    inThread = b;
  });
  t.join();
  EXPECT_EQ(inThread, "1.5");
  vantor::testing::LeaveCommaLocale();
}

TEST(CrtFloat, MaskedByDefaultSoDivisionByZeroGivesInfinity) {
  // Starts from a wrong rounding mode, so that the check below shows the call really sets it.
  std::fesetround(FE_UPWARD);
  crt::ApplyFloatEnvironment();
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(fegetexcept(), 0);
  EXPECT_FALSE(crt::FloatTrapsEnabled());
  // volatile keeps the compiler from working out the divisions itself; they have to run under the
  // current trap mask.
  volatile double zero = 0.0;
  volatile double one = 1.0;
  EXPECT_TRUE(std::isinf(one / zero));
  EXPECT_TRUE(std::isnan(zero / zero));

  // A new thread that sets itself up gets the same environment.
  int round = -1, traps = -1;
  std::thread t([&] {
    std::fesetround(FE_DOWNWARD);
    crt::InitThreadRuntime();
    round = std::fegetround();
    traps = fegetexcept();
  });
  t.join();
  EXPECT_EQ(round, FE_TONEAREST);
  EXPECT_EQ(traps, 0);
}

TEST(CrtFloatDeathTest, TrapsAsADebugOptionStopOnDivisionByZero) {
  // In this style the death test's child runs the test binary afresh up to the death statement,
  // rather than going on from a bare fork, which matters as this test starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  crt::SetFloatTraps(true);
  EXPECT_EQ(fegetexcept(), FE_INVALID | FE_DIVBYZERO);
  int traps = -1;
  std::thread t([&] {
    crt::InitThreadRuntime();
    traps = fegetexcept();
  });
  t.join();
  EXPECT_EQ(traps, FE_INVALID | FE_DIVBYZERO);
  // The empty pattern accepts any error output; only the death itself is checked.
  EXPECT_DEATH(
      {
        volatile double zero = 0.0;
        volatile double r = 1.0 / zero;
        (void)r;
      },
      "");
  // Without this, later tests in the process that divide by zero would be killed.
  crt::SetFloatTraps(false);
  EXPECT_EQ(fegetexcept(), 0);
}
