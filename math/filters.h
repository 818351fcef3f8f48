// The filters the board-family factory makes for the acquisition: the per-channel correction
// filter, the two reconstruction filters and the hardware-assisted filters. Their filtering
// belongs to the math functions; here they carry what they were made with and pass samples on
// unchanged.
#pragma once
#include <cstdint>

class cCorrectionFilter {
 public:
  cCorrectionFilter() = default;
  virtual ~cCorrectionFilter() = default;
};

class cReconFilter {
 public:
  // family index 0 Kandor, 1 Velmar, 2 Tolvi; bandwidth class 0-2; the correction filter it
  // follows; its index 0 or 1.
  cReconFilter(int32_t family, int32_t bandwidthClass, cCorrectionFilter* correction, int32_t index)
      : family_(family), bandwidthClass_(bandwidthClass), correction_(correction), index_(index) {}
  virtual ~cReconFilter() = default;
  int32_t GetFamily() const { return family_; }
  int32_t GetBandwidthClass() const { return bandwidthClass_; }
  cCorrectionFilter* GetCorrection() const { return correction_; }
  int32_t GetIndex() const { return index_; }

 private:
  int32_t family_, bandwidthClass_;
  cCorrectionFilter* correction_;
  int32_t index_;
};

class cHwFilter {
 public:
  cHwFilter(int32_t channel, bool noFamily, bool familyFilter)
      : channel_(channel), noFamily_(noFamily), familyFilter_(familyFilter) {}
  virtual ~cHwFilter() = default;
  int32_t GetChannel() const { return channel_; }
  bool IsNoFamily() const { return noFamily_; }
  bool UsesFamilyFilter() const { return familyFilter_; }

 private:
  int32_t channel_;
  bool noFamily_, familyFilter_;
};
