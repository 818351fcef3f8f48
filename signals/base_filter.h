// The filter of one signal: turns the record as acquired into the record the analyzer measures
// and draws. Kept in the filter table (one entry per signal id) and not owned by the signal; the
// signal calls Init once when it is constructed and Apply before its data are fetched. Every
// entry starts as the shared null filter, which asks for nothing and changes nothing; the
// acquisition framework gives the analog channels their own filters at start-up.
#pragma once
#include <cstdint>

class cBaseFilter {
 public:
  virtual ~cBaseFilter() = default;
  virtual void Init() = 0;
  // Selects the filtering for a filter mode (acquisition control 12's value, 0-8) and an
  // interpolation setting (acquisition control 13's value, 0-6; 7 a new filter's).
  virtual void SetMode(int32_t mode, int32_t interp) = 0;
  // 1 unless both equal the filter's present ones.
  virtual int32_t IsModeChange(int32_t mode, int32_t interp) = 0;
  // Filters the signal's current record; argument 1 asks for the whole record.
  virtual int32_t Apply(int32_t argument) = 0;
  virtual void ResetResult() = 0;
  virtual int32_t GetMode() = 0;
  virtual int32_t GetInterpSetting() = 0;
};

class cNullFilter final : public cBaseFilter {
 public:
  void Init() override {}
  void SetMode(int32_t, int32_t) override {}
  int32_t IsModeChange(int32_t, int32_t) override { return 0; }
  int32_t Apply(int32_t) override { return 1; }
  void ResetResult() override {}
  int32_t GetMode() override { return 0; }
  int32_t GetInterpSetting() override { return 0; }
};

// The shared null filter.
inline cNullFilter g_NullFilter;

// The filter table: one entry per signal id, every one the null filter until the acquisition
// framework puts the channels' filters in; the signal manager hands each signal its entry.
constexpr int32_t kFilterTableSize = 56;
cBaseFilter*& FilterTableEntry(int32_t id);  // ids outside the table: a spare entry
