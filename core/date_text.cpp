/*
 * Converts time stamps to text and typed text back to time stamps. The writers refuse a null or
 * empty buffer, print with snprintf, so long text is cut rather than overrunning, and hand the
 * buffer back; FormatDateTime joins two of them. The parsers first put defaults in the stamp, then
 * walk the text with a Reader, collecting the fields in local variables. The stamp receives them
 * only once the whole text is accepted, so a failed parse leaves the defaults.
 */
#include "core/date_text.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// A month outside the table is named like month 0, "JAN".
const char* MonthName(int month) { return (month >= 1 && month <= 12) ? kMonthNames[month - 1] : kMonthNames[0]; }

char* Terminated(char* buffer, size_t size) {
  if (buffer != nullptr && size > 0) buffer[size - 1] = '\0';
  return buffer;
}

// Cursor over a text being parsed.
struct Reader {
  // Moves forward only and stops at the terminating null, so the text must be null-terminated.
  const char* p;
  void SkipBlanks() {
    while (*p == ' ') ++p;
  }
  // One or two decimal digits.
  bool Number(int& value) {
    // Without a digit here, value and cursor stay as they were. A third digit is left in the text:
    // "123" gives 12, and the caller's next check meets the "3".
    if (*p < '0' || *p > '9') return false;
    value = *p++ - '0';
    if (*p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
    return true;
  }
  bool Take(char c) {
    if (*p != c) return false;
    ++p;
    return true;
  }
  // The text ends here, or goes on after the terminator.
  bool AtEnd(char terminator) { return *p == '\0' || *p == terminator; }
};

int ToUpper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

}  // namespace

char* FormatDate(const sTimeStamp& stamp, char* buffer, size_t size, bool fourDigitYear,
                 char separator) {
  if (buffer == nullptr || size == 0) return buffer;
  // With years = 44 this is 2004, or 104 % 100 = 4, which prints as "4" without a leading zero.
  const int year = fourDigitYear ? 1960 + stamp.years : (stamp.years + 60) % 100;
  std::snprintf(buffer, size, "%u%c%s%c%d", static_cast<unsigned>(stamp.day), separator,
                MonthName(stamp.month), separator, year);
  return Terminated(buffer, size);
}

char* FormatDateNumeric(const sTimeStamp& stamp, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return buffer;
  // Here the year is padded to two digits: 7 March with years = 44 gives "3/7/04".
  std::snprintf(buffer, size, "%u/%u/%02d", static_cast<unsigned>(stamp.month),
                static_cast<unsigned>(stamp.day), (stamp.years + 60) % 100);
  return Terminated(buffer, size);
}

char* FormatTime(const sTimeStamp& stamp, char* buffer, size_t size, bool withSeconds,
                 bool withHundredths, bool hours24, bool leadingZero) {
  if (buffer == nullptr || size == 0) return buffer;
  unsigned hour = stamp.hours;
  if (!hours24) {
    // Hour 13 becomes 1 and hour 0 becomes 12, while 12 stays as it is, so noon and midnight both
    // read 12.
    if (hour > 12) hour -= 12;
    if (hour == 0) hour = 12;
  }
  // The pieces are joined here, not in the caller's buffer: snprintf returns the untruncated
  // length, so with a short buffer n could run past its end and size - n would wrap.
  char text[48];
  size_t n;
  if (hour < 10)
    n = std::snprintf(text, sizeof(text), "%c%u:%02u", leadingZero ? '0' : ' ', hour,
                      static_cast<unsigned>(stamp.minutes));
  else
    n = std::snprintf(text, sizeof(text), "%u:%02u", hour, static_cast<unsigned>(stamp.minutes));
  if (withSeconds)
    n += std::snprintf(text + n, sizeof(text) - n, ":%02u", static_cast<unsigned>(stamp.seconds));
  if (withHundredths)
    n += std::snprintf(text + n, sizeof(text) - n, ":%02u",
                       static_cast<unsigned>(stamp.hundredths));
  // AM or PM comes from the stamp's own hour, since the local one has already been folded to 1-12:
  // hour 0 gives "12:05 AM", hour 12 gives "12:05 PM".
  if (!withSeconds && !hours24)
    std::snprintf(text + n, sizeof(text) - n, "%s", stamp.hours >= 12 ? " PM" : " AM");
  std::snprintf(buffer, size, "%s", text);
  return Terminated(buffer, size);
}

char* FormatTimeHms(const sTimeStamp& stamp, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return buffer;
  std::snprintf(buffer, size, "%02u:%02u:%02u", static_cast<unsigned>(stamp.hours),
                static_cast<unsigned>(stamp.minutes), static_cast<unsigned>(stamp.seconds));
  return Terminated(buffer, size);
}

char* FormatTimeHm(const sTimeStamp& stamp, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return buffer;
  std::snprintf(buffer, size, "%02u:%02u", static_cast<unsigned>(stamp.hours),
                static_cast<unsigned>(stamp.minutes));
  return Terminated(buffer, size);
}

char* FormatDateTime(const sTimeStamp* stamp, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return buffer;
  // The month is tested here because FormatDate would print an invalid one as "JAN", which looks
  // like a real date.
  if (stamp == nullptr || stamp->month < 1 || stamp->month > 12) {
    std::snprintf(buffer, size, "%s", "Date unknown");
    return Terminated(buffer, size);
  }
  char date[32], time[32];
  FormatDate(*stamp, date, sizeof(date), true, ' ');
  FormatTimeHms(*stamp, time, sizeof(time));
  std::snprintf(buffer, size, "%s %s", date, time);
  return Terminated(buffer, size);
}

int ParseDate(const char* text, sTimeStamp& stamp, char terminator) {
  stamp.day = 1;
  stamp.month = 1;
  stamp.years = 0;
  if (text == nullptr) return kDateTimeSyntaxError;
  Reader r{text};
  r.SkipBlanks();
  // Blanks are already skipped, so a blank text also counts as empty when the terminator is the
  // null character.
  if (*r.p == terminator) return 0;

  int day = 0;
  if (!r.Number(day) || day < 1 || day > 31) return kDateTimeSyntaxError;
  r.SkipBlanks();
  // The separator is optional, so the result of Take is ignored. A null terminator must not be
  // taken, as that would move the cursor past the end of the text.
  if (terminator != '\0') r.Take(terminator);

  int month = 0;
  for (int m = 0; m < 12 && month == 0; ++m) {
    const char* name = kMonthNames[m];
    // The comparisons stop at the first mismatch, and a null matches no letter, so a text that
    // ends early is not read beyond its end.
    if (ToUpper(static_cast<unsigned char>(r.p[0])) == name[0] &&
        ToUpper(static_cast<unsigned char>(r.p[1])) == name[1] &&
        ToUpper(static_cast<unsigned char>(r.p[2])) == name[2])
      month = m + 1;
  }
  if (month == 0) return kDateTimeSyntaxError;
  // A match proves that three characters are there to skip.
  r.p += 3;
  r.SkipBlanks();
  if (terminator != '\0') r.Take(terminator);

  int year = 0;
  // Exactly four digits are needed: "04" fails here, and the extra digit of "20045" fails at the
  // end test below.
  for (int i = 0; i < 4; ++i) {
    if (*r.p < '0' || *r.p > '9') return kDateTimeSyntaxError;
    year = year * 10 + (*r.p++ - '0');
  }
  // This range also keeps year - 1960 within 0-99, which fits the byte it is stored in.
  if (year < 1960 || year > 2059) return kDateTimeSyntaxError;
  r.SkipBlanks();
  if (!r.AtEnd(terminator)) return kDateTimeSyntaxError;

  stamp.day = static_cast<uint8_t>(day);
  stamp.month = static_cast<uint8_t>(month);
  stamp.years = static_cast<uint8_t>(year - 1960);
  return 0;
}

int ParseTime(const char* text, sTimeStamp& stamp, char terminator) {
  stamp.hours = stamp.minutes = stamp.seconds = stamp.hundredths = 0;
  if (text == nullptr) return kDateTimeSyntaxError;
  Reader r{text};
  r.SkipBlanks();
  if (*r.p == terminator) return 0;

  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
  // Number cannot return a negative value, so the upper limit is the only range check needed.
  if (!r.Number(hours) || hours > 23) return kDateTimeSyntaxError;
  r.SkipBlanks();
  if (!r.Take(':')) return kDateTimeSyntaxError;
  r.SkipBlanks();
  if (!r.Number(minutes) || minutes > 59) return kDateTimeSyntaxError;
  r.SkipBlanks();
  if (!r.Take(':')) return kDateTimeSyntaxError;
  r.SkipBlanks();
  if (!r.Number(seconds) || seconds > 59) return kDateTimeSyntaxError;
  r.SkipBlanks();
  // Hundredths are read as a plain number, not as a decimal fraction: "13:05:09:5" gives 5
  // hundredths, not 50.
  if (!r.AtEnd(terminator)) {
    if (!r.Take(':')) return kDateTimeSyntaxError;
    r.SkipBlanks();
    if (!r.Number(hundredths)) return kDateTimeSyntaxError;
    r.SkipBlanks();
    if (!r.AtEnd(terminator)) return kDateTimeSyntaxError;
  }
  stamp.hours = static_cast<uint8_t>(hours);
  stamp.minutes = static_cast<uint8_t>(minutes);
  stamp.seconds = static_cast<uint8_t>(seconds);
  stamp.hundredths = static_cast<uint8_t>(hundredths);
  return 0;
}
