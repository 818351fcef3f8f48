// Builds time stamps field by field for the date and time-stamp tests.
#pragma once
#include <cstdint>

#include "core/time_stamp.h"

inline sTimeStamp Stamp(int day, int month, int years, int h = 0, int m = 0, int s = 0, int cs = 0) {
  sTimeStamp t{};
  t.hundredths = static_cast<uint8_t>(cs);
  t.seconds = static_cast<uint8_t>(s);
  t.minutes = static_cast<uint8_t>(m);
  t.hours = static_cast<uint8_t>(h);
  t.day = static_cast<uint8_t>(day);
  t.month = static_cast<uint8_t>(month);
  t.years = static_cast<uint8_t>(years);
  return t;
}
