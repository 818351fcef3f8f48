// Date and time text of the instrument's time stamps ("7-MAR-2004", " 1:05 PM", "13:05:09") and
// the parsers of the forms the user and remote clients type. Every writer takes a sized buffer
// (always terminated) and returns it.
#pragma once
#include <cstddef>

#include "core/time_stamp.h"

// Result of the parsers for a malformed text (the number of the user message that says so).
constexpr int kDateTimeSyntaxError = 25;

// Day, separator, month name, separator, year: 1960 + years with `fourDigitYear`, else
// (years + 60) mod 100, both plain decimal. A month outside 1-12 is written as "JAN".
char* FormatDate(const sTimeStamp& stamp, char* buffer, size_t size, bool fourDigitYear,
                 char separator);
// month "/" day "/" two-digit year.
char* FormatDateNumeric(const sTimeStamp& stamp, char* buffer, size_t size);
// Hours and minutes, then seconds and hundredths when asked, separated by colons. Without
// `hours24` hours above 12 lose 12 and hour 0 is 12, and without seconds the text ends in " AM"
// or " PM". The tens digit of the hour is "0" with `leadingZero`, else a blank.
char* FormatTime(const sTimeStamp& stamp, char* buffer, size_t size, bool withSeconds,
                 bool withHundredths, bool hours24, bool leadingZero);
char* FormatTimeHms(const sTimeStamp& stamp, char* buffer, size_t size);  // "hh:mm:ss"
char* FormatTimeHm(const sTimeStamp& stamp, char* buffer, size_t size);   // "hh:mm"
// FormatDate (four-digit year, blank separator), a blank and FormatTimeHms; "Date unknown" for a
// missing stamp or a month outside 1-12.
char* FormatDateTime(const sTimeStamp* stamp, char* buffer, size_t size);

// Reads "day [t] MON [t] year" (blanks between the fields, t the terminator character once at
// most, the month name in any case, a year 1960-2059) into day, month and years; the other fields
// are left alone. A text that starts with the terminator is accepted as day 1, month 1, 1960.
// 0 on success, kDateTimeSyntaxError otherwise (the stamp then holds day 1, month 1, 1960).
int ParseDate(const char* text, sTimeStamp& stamp, char terminator);
// Reads "hh:mm:ss" and an optional ":cc" (blanks may stand around the numbers) into hours,
// minutes, seconds and hundredths; the text ends there or with the terminator. A text that starts
// with the terminator is accepted as 00:00:00. 0 on success, kDateTimeSyntaxError otherwise (the
// time fields then are 0).
int ParseTime(const char* text, sTimeStamp& stamp, char terminator);
