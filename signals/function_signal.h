// The signals that hold the math subsystem's results: the base of the function, histogram,
// database and bus signals, the eight math functions (ids 44-51) and the histogram (id 52).
//
// This holds what the signal manager builds; the math subsystem evaluates them through
// cMathNeighbours (signals/math_neighbours.h).
#pragma once
#include <cstdint>
#include <vector>

#include "signals/derived_signal.h"
#include "signals/signal_buffer_mgr.h"

class cFuncBaseSignal : public cDerivedSignal {
 public:
  using cDerivedSignal::cDerivedSignal;
  ~cFuncBaseSignal() override = default;
  // A copy of the source's shown samples that starts at the time of the first copied sample:
  // flag 0x800 cleared, flag 0x20 kept, window 1 and 2 origins at that sample. A versus record
  // takes the source's samples (or no-data codes) at the width of its horizontal format.
  void CopyData(cScopeSignal& source, int32_t maximum) override;
};

class cFunctionSignal : public cFuncBaseSignal {
 public:
  cFunctionSignal(int32_t id, int32_t index, const sSignalTemplate& st, const sAxisTemplate& h,
                  const sAxisTemplate& v, cBaseFilter* filter)
      : cFuncBaseSignal(id, index, 3, st, h, v, 0, filter) {}

  // The sources an operator gathers, one a slot: each slot keeps the source's descriptor and,
  // when the source holds no more points than the acquisition's fixed digital depth, a copy of
  // its samples (the stored descriptor then points at the copy and counts its bytes). The
  // caller's buffer becomes the signal's data of type 3, as large as the stored count. A slot
  // outside 0-5 or a null descriptor changes nothing.
  static constexpr int32_t kSourceSlotCount = 6;
  void StoreSourceDescriptor(const sSignalDataDesc* desc, int32_t slot, void* buffer);
  const sSignalDataDesc& SourceSlot(int32_t slot) const { return slots_[slot].desc; }

 private:
  struct sSourceSlot {
    sSignalDataDesc desc;
    std::vector<uint8_t> samples;
  };
  sSourceSlot slots_[kSourceSlotCount];
};

class cHistogramSignal : public cFuncBaseSignal {
 public:
  // One record, the short name "m" + (index + 1), the 32-bit bin format of the current and the
  // incoming context, one vertical step of 0.000625 in the window, stored, averaging and versus
  // contexts and the incoming one, and the redraw bit set in both contexts.
  cHistogramSignal(int32_t id, int32_t index, const sSignalTemplate& st, const sAxisTemplate& h,
                   const sAxisTemplate& v, cBaseFilter* filter);
  // A data-only manager in place of the one held before (freed once no other holder has it); the
  // window states and the display the histogram is measured and drawn through are made when
  // missing.
  void CreateBufferMgr(const cBaseSigMemInstaller* installer) override;
  int32_t ClassCode() const override { return 5; }
  // The hits of the whole record and its largest bin, kept up to date by the histogram kinds
  // and read by the histogram measurements.
  float TotalHits() const { return totalHits_; }
  void SetTotalHits(float hits) { totalHits_ = hits; }
  int32_t PeakCount() const { return peakCount_; }
  void SetPeakCount(int32_t count) { peakCount_ = count; }
  // The count axis, as the histogram settings set it: linear, span = b x largest bin and centre =
  // a x largest bin + span / 2; logarithmic, span b and centre a x largest bin.
  float ScaleFactor() const { return scaleFactor_; }
  float OffsetFactor() const { return offsetFactor_; }
  void SetCountFactors(float offsetA, float scaleB) {
    offsetFactor_ = offsetA;
    scaleFactor_ = scaleB;
  }

 private:
  float totalHits_ = 0.0f;
  int32_t peakCount_ = 0;
  float scaleFactor_ = 1.0f;
  float offsetFactor_ = 0.0f;
};
