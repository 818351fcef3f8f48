// The classes of the signal family: acquired channels (analog, digital), waveform memories, the
// colour-grade database, the buses and the digital marker. They differ in the category they set,
// in how their attribute cells are shared (the sharing mode), in the buffer manager they create
// and in a few overrides.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/os/zeroed_memory.h"
#include "signals/data_desc.h"
#include "signals/function_signal.h"
#include "signals/scope_signal.h"

// The 64,000-byte zeroed block every memory signal's sample buffer starts on.
constexpr int32_t kMemoryPlaceholderBytes = 64000;
uint8_t* MemoryPlaceholderBlock();

class cAcquiredSignal : public cScopeSignal {
 public:
  cAcquiredSignal(int32_t id, int32_t index, int32_t category, const sSignalTemplate& st, const sAxisTemplate& h,
                  const sAxisTemplate& v, int32_t sharingMode, cBaseFilter* filter)
      : cScopeSignal(id, index, category, st, h, v, sharingMode, filter) {}
  ~cAcquiredSignal() override = 0;
  // The acquisition regions of the signal through a cAcquiredSignalBufferMgr.
  void CreateBufferMgr(const cBaseSigMemInstaller* installer) override;

  int32_t words_[2][2] = {{0, 0}, {0, 0}};
};

class cAnalogSignal : public cAcquiredSignal {
 public:
  cAnalogSignal(int32_t id, int32_t index, const sSignalTemplate& st, const sAxisTemplate& h, const sAxisTemplate& v,
                int32_t sharingMode, cBaseFilter* filter)
      : cAcquiredSignal(id, index, kCategoryAnalog, st, h, v, sharingMode, filter) {}
  ~cAnalogSignal() override = default;
};

// Digital channels share one buffer manager (given through ShareBufferMgr); they only make their
// display here.
class cBaseDigitalSignal : public cAcquiredSignal {
 public:
  cBaseDigitalSignal(int32_t id, int32_t index, int32_t category, const sSignalTemplate& st, const sAxisTemplate& h,
                     const sAxisTemplate& v, cBaseFilter* filter)
      : cAcquiredSignal(id, index, category, st, h, v, 2, filter) {}
  // Lets go of the shared manager first, so that the last digital signal deletes it before any
  // display or window state goes.
  ~cBaseDigitalSignal() override;
  void CreateBufferMgr(const cBaseSigMemInstaller* installer) override;
};

class cDigitalSignal : public cBaseDigitalSignal {
 public:
  cDigitalSignal(int32_t id, int32_t index, const sSignalTemplate& st, const sAxisTemplate& h, const sAxisTemplate& v,
                 cBaseFilter* filter)
      : cBaseDigitalSignal(id, index, kCategoryDigital, st, h, v, filter) {}
};

class cMemorySignal : public cDerivedSignal {
 public:
  // index 0-3: memories 1-4 (label "m1" to "m4").
  cMemorySignal(int32_t id, int32_t index, const sSignalTemplate& st, const sAxisTemplate& h, const sAxisTemplate& v,
                cBaseFilter* filter);
  // The base manager, its main sample buffer on the shared placeholder block.
  void CreateBufferMgr(const cBaseSigMemInstaller* installer) override;
  // The whole record, whatever the windows show.
  int32_t PointCount(const cScopeSignal& signal) const override;
  int32_t FirstPoint(const cScopeSignal&) const override { return 0; }
};

class cDatabaseSignal : public cFuncBaseSignal {
 public:
  cDatabaseSignal(int32_t id, int32_t index, const sSignalTemplate& st, const sAxisTemplate& h,
                  const sAxisTemplate& v, cBaseFilter* filter);
  void CreateBufferMgr(const cBaseSigMemInstaller* installer) override;
  int32_t ClassCode() const override { return 5; }

  // (columns + 1) x rows 32-bit hit cells, cleared; 0 columns or rows leave no record. False when
  // the record cannot be had (the signal is then left without one).
  bool SetDatabaseSize(int32_t columns, int32_t rows);
  // Zeroes every cell, the hit count and the largest count.
  void ClearDatabase();
  // Fades the database: every cell (and the largest count) keeps `factor` (0..1) of its count,
  // rounded down.
  void DecayDatabase(double factor);
  int32_t Columns() const { return columns_; }
  int32_t Rows() const { return rows_; }
  uint32_t HitCount() const { return hits_; }
  void SetHitCount(uint32_t n) { hits_ = n; }
  // The (columns + 1) x rows cells, column-major (cell = column x rows + storage row, storage
  // row 0 at the top, the last column spare); null without a record.
  uint32_t* Cells() const;
  // The largest count a cell holds (kept by whoever writes the cells).
  uint32_t LargestCount() const { return largest_; }
  void SetLargestCount(uint32_t n) { largest_ = n; }
  // The mask-region map: one word per cell, same indexing; bit k set: the cell lies in mask
  // region k. Taking it for writing marks it as possibly holding regions until the cells are
  // sized again, and makes it (cleared) when the cells were sized since: only an instrument that
  // tests a mask pays for it. Read-only it is empty until then (no cell lies in a region).
  std::vector<uint16_t>& RegionMap();
  const std::vector<uint16_t>& RegionMap() const { return regionMap_; }
  // Whether the map may hold a region: it was taken for writing since the cells were sized (the
  // accumulation looks each point's cell up only then).
  bool RegionsWritten() const { return regionsWritten_; }
  // The hits that fell in any mask region, and in each of the sixteen.
  static constexpr int32_t kMaskRegions = 16;
  struct sRegionCounters {
    uint32_t total = 0;
    uint32_t region[kMaskRegions] = {};
  };
  sRegionCounters& RegionCounters() { return regionCounters_; }

 private:
  uint16_t columns_ = 0;
  uint16_t rows_ = 0;
  uint32_t hits_ = 0;
  uint32_t largest_ = 0;
  std::vector<uint16_t> regionMap_;
  bool regionsWritten_ = false;
  // The map is made at its next taking for writing (the cells were sized since it was).
  bool regionMapDue_ = false;
  sRegionCounters regionCounters_;
};

class cBusSignal : public cFuncBaseSignal {
 public:
  cBusSignal(int32_t id, int32_t index, const sSignalTemplate& st, const sAxisTemplate& h, const sAxisTemplate& v,
             cBaseFilter* filter)
      : cFuncBaseSignal(id, index, kCategoryBus, st, h, v, 0, filter) {}
  // Buses share the digital manager; they only make their display here.
  void CreateBufferMgr(const cBaseSigMemInstaller* installer) override;

  // The bits of the pod word that belong to the bus (0: none).
  int32_t BitMask() const { return word0_ & 0xFFFF; }
  void SetBitMask(int32_t mask) { word0_ = mask & 0xFFFF; }
  // The signal that clocks the bus (-1: not clocked) and the edges that count: 0 falling, 1
  // rising, 2 both.
  int32_t ClockSource() const { return clockSource_; }
  int32_t ClockEdge() const { return clockSlope_; }

  int32_t word0_ = 0;
  int32_t clockSource_ = -1;  // signal id 0-54, -1 none
  int32_t clockSlope_ = 1;
};

class cDigitalMarkerSignal : public cBusSignal {
 public:
  // depth: the fixed digital record depth (points) of the sample buffers.
  cDigitalMarkerSignal(int32_t id, int32_t index, const sSignalTemplate& st, const sAxisTemplate& h,
                       const sAxisTemplate& v, cBaseFilter* filter, int32_t depth);
  int32_t word_ = 4096;
  // Buffers 0-3 hold 16-bit values, 4-5 32-bit values; each has its own descriptor.
  // Zero until a record is stored: the buffers take no resident memory before the first one.
  plat::ZeroedArray<int16_t> shortBuffers_[4];
  plat::ZeroedArray<int32_t> wordBuffers_[2];
  sSignalDataDesc descriptors_[6];
};
