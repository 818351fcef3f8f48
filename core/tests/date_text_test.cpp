/*
 * Checks the conversion of time stamps to text and back. Tables of stamps drive the formatters,
 * which fill a buffer given by the caller and return the text; tables of texts drive the parsers,
 * which return 0 or 25 and change only their own half of the stamp. The last test sends stamps
 * through both directions. Years are stored as an offset from 1960, so 44 stands for 2004.
 */
#include "core/date_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/tests/stamp_maker.h"

namespace {

// The long year is 1960 plus the field, so 255 gives 2215. The short year is the remainder by 100
// without a leading zero: 39 gives 99, 40 gives 0 and 44 gives 4.
TEST(DateText, DayMonthNameAndYear) {
  char text[32];
  const struct {
    sTimeStamp stamp;
    bool four;
    char sep;
    const char* expected;
  } cases[] = {
      {Stamp(7, 3, 44), true, '-', "7-MAR-2004"},
      {Stamp(7, 3, 44), false, '-', "7-MAR-4"},
      {Stamp(31, 12, 0), true, ' ', "31 DEC 1960"},
      {Stamp(31, 12, 0), false, ' ', "31 DEC 60"},
      {Stamp(1, 1, 39), false, '/', "1/JAN/99"},
      {Stamp(1, 1, 40), false, '/', "1/JAN/0"},
      {Stamp(1, 0, 44), true, '-', "1-JAN-2004"},    // month 0 is written as JAN
      {Stamp(1, 13, 44), true, '-', "1-JAN-2004"},   // never read past the month names
      {Stamp(1, 255, 44), true, '-', "1-JAN-2004"},
      {Stamp(1, 1, 255), true, '-', "1-JAN-2215"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(FormatDate(c.stamp, text, sizeof(text), c.four, c.sep), c.expected);
  // The numeric form puts the month first and, unlike the short year above, pads the year to two
  // digits.
  EXPECT_STREQ(FormatDateNumeric(Stamp(7, 3, 44), text, sizeof(text)), "3/7/04");
  // Six bytes hold five characters and the terminating zero, so the text is cut after 7-MAR and
  // stays terminated.
  char small[6];
  EXPECT_STREQ(FormatDate(Stamp(7, 3, 44), small, sizeof(small), true, '-'), "7-MAR");
}

// The hour takes two places, filled with a blank or, on request, a zero. AM or PM is written only
// in the 12-hour form without seconds, so 13:05:09 becomes 1:05:09 with no mark for the afternoon.
TEST(DateText, TimeForms) {
  char text[32];
  const sTimeStamp t = Stamp(1, 1, 44, 13, 5, 9, 42);
  const struct {
    sTimeStamp stamp;
    bool seconds, hundredths, h24, zero;
    const char* expected;
  } cases[] = {
      {t, true, false, false, false, " 1:05:09"},
      {t, false, false, false, false, " 1:05 PM"},
      {t, false, false, false, true, "01:05 PM"},
      {t, false, false, true, false, "13:05"},
      {t, true, true, true, false, "13:05:09:42"},
      {Stamp(1, 1, 0, 0, 0), false, false, false, false, "12:00 AM"},   // hour 0 is 12
      {Stamp(1, 1, 0, 12, 30), false, false, false, false, "12:30 PM"}, // PM from 12 on
      {Stamp(1, 1, 0, 11, 59), false, false, false, false, "11:59 AM"},
      {Stamp(1, 1, 0, 0, 7), false, false, true, true, "00:07"},
      {Stamp(1, 1, 0, 9, 7), false, false, true, false, " 9:07"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(FormatTime(c.stamp, text, sizeof(text), c.seconds, c.hundredths, c.h24, c.zero),
                 c.expected);
  EXPECT_STREQ(FormatTimeHms(Stamp(1, 1, 0, 1, 2, 3), text, sizeof(text)), "01:02:03");
  EXPECT_STREQ(FormatTimeHm(Stamp(1, 1, 0, 1, 2, 3), text, sizeof(text)), "01:02");
}

TEST(DateText, DateTimeOrUnknown) {
  char text[40];
  const sTimeStamp t = Stamp(29, 2, 44, 23, 59, 58);
  EXPECT_STREQ(FormatDateTime(&t, text, sizeof(text)), "29 FEB 2004 23:59:58");
  EXPECT_STREQ(FormatDateTime(nullptr, text, sizeof(text)), "Date unknown");
  // FormatDate writes months 0 and 13 as JAN, but the combined form refuses both and says that the
  // date is unknown.
  const sTimeStamp bad = Stamp(1, 13, 44);
  EXPECT_STREQ(FormatDateTime(&bad, text, sizeof(text)), "Date unknown");
  const sTimeStamp zero = Stamp(1, 0, 44);
  EXPECT_STREQ(FormatDateTime(&zero, text, sizeof(text)), "Date unknown");
}

// The accepted years run from 1960 to 2059, stored as 0 to 99. A refused text sets the date to 1
// January 1960, which is also what a bare terminator gives, so only the result tells the two
// apart.
TEST(DateText, ParseDate) {
  const struct {
    const char* text;
    char terminator;
    int result, day, month, years;
  } cases[] = {
      {"12 feb 2004", '\0', 0, 12, 2, 44},
      {"  1 Jan 1960", '\0', 0, 1, 1, 0},
      {"31 DEC 2059", '\0', 0, 31, 12, 99},
      {"7-MAR-2004", '-', 0, 7, 3, 44},
      {"7 -MAR -2004", '-', 0, 7, 3, 44},
      {"7 MAR 2004,", ',', 0, 7, 3, 44},      // the terminator ends the text
      {"7 MAR 2004  ", '\0', 0, 7, 3, 44},
      {",anything", ',', 0, 1, 1, 0},         // starts with the terminator: accepted as it is
      {"32 JAN 2004", '\0', 25, 1, 1, 0},
      {"0 JAN 2004", '\0', 25, 1, 1, 0},
      {"12 FEX 2004", '\0', 25, 1, 1, 0},
      {"12 FEB 1959", '\0', 25, 1, 1, 0},
      {"12 FEB 2060", '\0', 25, 1, 1, 0},
      {"12 FEB 204", '\0', 25, 1, 1, 0},
      {"12 FEB 20045", '\0', 25, 1, 1, 0},
      {"123 FEB 2004", '\0', 25, 1, 1, 0},
      {"12 FE", '\0', 25, 1, 1, 0},            // a short text never reads past its end
      {"12", '\0', 25, 1, 1, 0},
      {"", ',', 25, 1, 1, 0},
      {"12 FEBRUARY 2004", '\0', 25, 1, 1, 0},
      {"7--MAR-2004", '-', 25, 1, 1, 0},       // one terminator at most
  };
  for (const auto& c : cases) {
    // Nines everywhere show which fields the parser wrote and which it left alone.
    sTimeStamp s = Stamp(9, 9, 9, 9, 9, 9, 9);
    EXPECT_EQ(ParseDate(c.text, s, c.terminator), c.result) << c.text;
    EXPECT_EQ(s.day, c.day) << c.text;
    EXPECT_EQ(s.month, c.month) << c.text;
    EXPECT_EQ(s.years, c.years) << c.text;
    EXPECT_EQ(s.hours, 9) << c.text;  // the time is left alone
  }
  sTimeStamp s{};
  EXPECT_EQ(ParseDate(nullptr, s, '\0'), 25);
}

// Hours, minutes and seconds are required; hundredths are optional, with at most two digits, and
// become 0 when absent. A refused text sets the whole time to 0, the same as a valid midnight, so
// callers have to look at the result.
TEST(DateText, ParseTime) {
  const struct {
    const char* text;
    char terminator;
    int result, h, m, s, cs;
  } cases[] = {
      {"13:05:09", '\0', 0, 13, 5, 9, 0},
      {" 1 : 2 : 3 ", '\0', 0, 1, 2, 3, 0},
      {"23:59:59:99", '\0', 0, 23, 59, 59, 99},
      {"0:0:0,", ',', 0, 0, 0, 0, 0},
      {",", ',', 0, 0, 0, 0, 0},
      {"24:00:00", '\0', 25, 0, 0, 0, 0},
      {"12:60:00", '\0', 25, 0, 0, 0, 0},
      {"12:00:60", '\0', 25, 0, 0, 0, 0},
      {"12:00", '\0', 25, 0, 0, 0, 0},
      {"12:00:00:", '\0', 25, 0, 0, 0, 0},
      {"12:00:00:123", '\0', 25, 0, 0, 0, 0},
      {"12:00:00 x", '\0', 25, 0, 0, 0, 0},
      {"1a:00:00", '\0', 25, 0, 0, 0, 0},
      {"", ',', 25, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    sTimeStamp s = Stamp(9, 9, 9, 9, 9, 9, 9);
    EXPECT_EQ(ParseTime(c.text, s, c.terminator), c.result) << c.text;
    EXPECT_EQ(s.hours, c.h) << c.text;
    EXPECT_EQ(s.minutes, c.m) << c.text;
    EXPECT_EQ(s.seconds, c.s) << c.text;
    EXPECT_EQ(s.hundredths, c.cs) << c.text;
    EXPECT_EQ(s.day, 9) << c.text;  // the date is left alone
  }
}

TEST(DateText, FormattedDateAndTimeParseBack) {
  char date[32], time[32];
  // The first and last year that ParseDate accepts, and one between them.
  for (int years : {0, 44, 99}) {
    for (int month = 1; month <= 12; ++month) {
      // Day 28 exists in every month, so one day serves the whole loop.
      const sTimeStamp t = Stamp(28, month, years, 17, 4, 33);
      FormatDate(t, date, sizeof(date), true, ' ');
      FormatTimeHms(t, time, sizeof(time));
      sTimeStamp back{};
      ASSERT_EQ(ParseDate(date, back, '\0'), 0) << date;
      ASSERT_EQ(ParseTime(time, back, '\0'), 0) << time;
      EXPECT_EQ(std::memcmp(&back, &t, 7), 0) << date << " " << time;
    }
  }
}

}  // namespace
