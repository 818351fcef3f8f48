// A memory-controller double for the HS layer's tests: chips that hold a known record (sample i
// is `Sample(slot, i)`) around a trigger address, with segment, write-address and programming
// registers the tests read back.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "acquisition/hs/hs_chip.h"

namespace hsdouble {

// A ramp that starts 1000 higher on each slot and repeats every 20000 samples. Slot 2 at index
// 20005 gives 2000 + 5 - 10000 = -7995. Slots 0 to 3 stay between -10000 and 12999, which fits 16
// bits. Indices 20000 apart read the same, so a test cannot tell them from each other by value.
inline int16_t Sample(int32_t slot, uint32_t i) {
  return static_cast<int16_t>((slot * 1000 + static_cast<int32_t>(i % 20000)) - 10000);
}

// Setters store their arguments in public fields and getters return such fields, so a test sets
// the chip's answers beforehand and reads the programming afterwards. Fields that start at -1 show
// that nothing was written yet.
class Chip : public cHSChip {
 public:
  explicit Chip(int32_t slot) : slot_(slot) {}
  int32_t Slot() const override { return slot_; }
  int32_t Kind() const override { return kind; }
  int32_t PortMode() const override { return portMode; }
  void SetPortMode(int32_t m) override { portMode = m; }
  bool IsReadable() const override { return readable; }
  uint64_t MemorySize() const override { return memory; }
  int32_t ReadCoarse() const override { return coarse; }
  int32_t ReadTriggerAddress(bool partner) const override {
    return partner ? partnerTrigger : trigger;
  }
  // Plays back a list of addresses: each read takes the front entry, but the last one stays and
  // repeats. {0, 4096} reads as 0, 4096, 4096 and so on, and an empty list reads as 0. The list
  // and the counter are mutable because the interface makes this read const.
  uint32_t ReadWriteAddress(bool) const override {
    ++writeReads;
    if (writeAddresses.empty()) return 0;
    const uint32_t a = writeAddresses.front();
    if (writeAddresses.size() > 1) writeAddresses.erase(writeAddresses.begin());
    return a;
  }
  int32_t TimerResolution() const override { return timerResolution; }
  int32_t timerResolution = 0;
  int32_t CurrentSegment() const override { return current; }
  void EnableBlocks() override { channelEnable = 1; }
  int32_t ChannelEnable() const override { return channelEnable; }
  void SetChannelEnable(int32_t on) override { channelEnable = on; }
  int32_t channelEnable = 1;
  int32_t ReadSegment() const override { return readSegment; }
  int64_t ReadSegmentWords() const override { return segmentWords; }
  // Applying a window.
  void ApplyConverter(bool recompute) override { converter = recompute ? 1 : 2; }
  void WriteDivider(int32_t v) override { divider = v; }
  void RefreshTimer() override { ++timerRefreshes; }
  void SetClockLatches(int32_t a, int32_t b, int32_t c) override {
    latches[0] = a;
    // A negative second value leaves that latch as it was, while the other two are always written.
    // After (0, 1, 0), a call with (2, -1, 3) gives 2, 1, 3.
    if (b >= 0) latches[1] = b;
    latches[2] = c;
  }
  int32_t ClockState() const override { return clockState; }
  int32_t InputState() const override { return inputState; }
  void SetDitherAmount(uint8_t a) override { ditherAmount = a; }
  void RefreshReducers() override { ++reducerRefreshes; }
  uint32_t PatternSeed() const override { return patternSeed; }
  // Only the lowest bit of the set number counts, which keeps the index within the two seeds.
  uint32_t SecondSeed(int32_t set) const override { return secondSeeds[set & 1]; }
  uint32_t patternSeed = 0, secondSeeds[2] = {};
  // The converter field is 0 until ApplyConverter runs, then 1 if the call asked to recompute and
  // 2 if not.
  int32_t converter = 0, divider = -1, timerRefreshes = 0, reducerRefreshes = 0;
  int32_t latches[3] = {-1, -1, -1};
  int32_t clockState = 0, inputState = 0;
  uint8_t ditherAmount = 0;
  void SetReadSegment(int32_t s) override { readSegment = s; }
  void SetWriteSegment(int32_t s) override { writeSegment = s; }
  int32_t SegmentCount() const override { return segments; }
  // The segment size code (log2 of the segment's words, less 10) sets how many segments the
  // memory holds, as the memory controller counts them.
  void SetSegmentSize(int32_t code) override {
    sizeCode = code;
    const int32_t log2 = code + 10;
    // With the default memory of 2^24, code 4 means segments of 2^14 words and gives 1024 of them.
    // A segment larger than the memory shifts to 0 and is raised to 1. The range check keeps the
    // shift count between 0 and 62, as a negative or too large count is undefined.
    segments = log2 >= 0 && log2 < 63 ? static_cast<int32_t>(std::max<uint64_t>(memory >> log2, 1)) : 1;
  }
  int32_t sizeCode = -1;
  void SetDecimationInterval(int32_t n) override { decimationInterval = n; }
  int32_t decimationInterval = -1;
  void SetReducer(int32_t mode, int32_t interval) override {
    reducerMode = mode;
    reducerInterval = interval;
  }
  void LoadDitherSeed(uint32_t seed) override { ditherSeed = seed; }
  void SetTimeout(double s) override { timeout = s; }
  void SetFilterBypass(bool on) override { bypass = on; }
  // Register numbers wrap into the eight stored taps, so register 9 lands in entry 1.
  void WriteFilterTap(int32_t reg, int16_t value) override { taps[reg & 7] = value; }
  bool Interleaved() const override { return interleaved; }
  // The call and its start are recorded before the readable check, so refused reads count too. A
  // refused read returns false and leaves dst untouched.
  bool ReadSamples(uint32_t start, uint32_t count, int16_t* dst) override {
    ++reads;
    readStarts.push_back(start);
    if (!readable) return false;
    for (uint32_t i = 0; i < count; ++i) dst[i] = static_cast<int16_t>(Sample(slot_, start + i) + offset);
    return true;
  }
  void SelectStoredReadout(bool partner) override { storedReadouts.push_back(partner ? 1 : 0); }
  // Added to every sample read (successive acquisitions of a changing input).
  int16_t offset = 0;
  std::vector<int32_t> storedReadouts;

  int32_t kind = 0, portMode = 0;
  bool readable = true;
  uint64_t memory = 1u << 24;
  int32_t coarse = 1, trigger = 0, partnerTrigger = 0;
  mutable std::vector<uint32_t> writeAddresses;
  mutable int32_t writeReads = 0;
  int32_t current = 0, readSegment = -1, writeSegment = -1, segments = 1;
  int64_t segmentWords = 0;
  std::vector<uint32_t> readStarts;
  int32_t reducerMode = -1, reducerInterval = -1;
  uint32_t ditherSeed = 0;
  double timeout = -1;
  bool bypass = false;
  int16_t taps[8] = {};
  int32_t reads = 0;
  bool interleaved = false;

 private:
  int32_t slot_;
};

// Owns its chips and creates them only in the constructor, so a pointer from Get stays valid as
// long as the set lives.
class Chips : public cHSChipSet {
 public:
  explicit Chips(int32_t count = 4) {
    for (int32_t i = 0; i < count; ++i) chips_.push_back(std::make_unique<hsdouble::Chip>(i));
  }
  cHSChip* Chip(int32_t slot) override { return Get(slot); }
  // The source number serves directly as the slot number. With the default four chips, sources 4
  // and 5 therefore get null unless a test asks for more chips.
  cHSChip* ChipForSource(int32_t source) override { return Get(source); }
  int32_t MergeOrder(int32_t) const override { return mergeOrder; }
  // Saving and restoring change no chip. They only log the selectors in call order, for a test to
  // compare.
  void SaveChipStates(int32_t selector) override { saves.push_back(selector); }
  void RestoreChipStates(int32_t selector) override { restores.push_back(selector); }
  int32_t mergeOrder = 1;
  std::vector<int32_t> saves, restores;
  // Returns the concrete double, so tests can reach its fields, and null for a slot outside the
  // set.
  hsdouble::Chip* Get(int32_t slot) {
    return slot >= 0 && slot < static_cast<int32_t>(chips_.size()) ? chips_[slot].get() : nullptr;
  }

 private:
  std::vector<std::unique_ptr<hsdouble::Chip>> chips_;
};

}  // namespace hsdouble
