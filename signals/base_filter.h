// The filter of one signal: kept in the signal manager's filter table and not owned by the
// signal. The acquisition framework gives the channels their filters; every entry starts as the
// shared null filter, which asks for nothing and changes nothing.
#pragma once
#include <cstdint>

class cBaseFilter {
 public:
  virtual ~cBaseFilter() = default;
  // Runs once when the signal is constructed.
  virtual int32_t Prepare() { return 1; }
  // Configures the filter of a channel.
  virtual int32_t Configure(int32_t /*mode*/, double /*level*/) { return 1; }
  // Non-zero when the filter's settings differ from these and it must be configured.
  virtual int32_t NeedsConfigure(int32_t /*mode*/, double /*level*/) { return 1; }
  // Applies the filter to the signal's current record.
  virtual int32_t Apply(int32_t /*argument*/) { return 1; }
};

// The shared null filter.
inline cBaseFilter g_NullFilter;
