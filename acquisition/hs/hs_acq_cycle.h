// The real-time and equivalent-time policies of the HS window template: wherever the two kinds of
// acquisition differ in computing a window, the template asks its current cycle object. They
// read and write the template's state and hold nothing else.
#pragma once
#include <cstdint>

class cHSWindowTemplate;

// Status bits and display kind of every acquired signal of a window (`sources`: bit n for source
// n), then change bit 32 of the window. Real time sets the record's real-time bits and shows
// analog sources as kind 0, digital as 2; equivalent time clears them and shows digital sources as
// kind 3 and analog ones as `etAnalogKind`, which each family chooses from its averaging setting.
void MarkAcquiredSignals(uint32_t sources, int32_t window, bool realTime, int32_t etAnalogKind);

class cHSAcqCycle {
 public:
  explicit cHSAcqCycle(cHSWindowTemplate* t) : t_(t) {}
  virtual ~cHSAcqCycle() = default;
  virtual void SelectRateTable() = 0;
  virtual void SetupMemorySegments() = 0;
  virtual int32_t GetMaxRecordLength(int32_t kind, int32_t divisor, int32_t flag) = 0;
  virtual int32_t GetMinRecordLength() = 0;
  virtual void StoreRate() = 0;
  virtual void ClampRecordLength() = 0;
  virtual int32_t GetMemoryLimit() = 0;
  virtual void StoreSampleInterval(int32_t kind) = 0;
  virtual void WriteSourceIntervals() = 0;
  virtual double WriteSourceDelay(int32_t source) = 0;
  // Both count parameters of the reference signal: the decade of the kind's output interval.
  virtual void WriteReferenceCounts(int32_t kind) = 0;
  virtual void AdjustTimeWindow(bool flag) = 0;
  virtual void FinishTimeWindow() = 0;
  // The acquired signals' status bits and display kinds, and change bit 32 of the window.
  virtual void MarkRecordSignals() = 0;
  virtual void SetLoopKind() = 0;
  virtual void SetupKind1() = 0;
  virtual int32_t GetPreTriggerPoints(int32_t kind, int32_t a, int32_t b) = 0;
  virtual int32_t GetPreTriggerPointsHalf(int32_t kind, int32_t b) = 0;
  virtual void ProgramChipDecimation() = 0;
  virtual bool IsFastTimebase(int32_t flag) = 0;
  virtual bool AllowsTriggerRefinement(int32_t kind) = 0;
  virtual bool NeedsInterpolation(int32_t kind) = 0;

 protected:
  cHSWindowTemplate* t_;
};

class cHSRTAcqCycle : public cHSAcqCycle {
 public:
  using cHSAcqCycle::cHSAcqCycle;
  void SelectRateTable() override;
  void SetupMemorySegments() override;
  int32_t GetMaxRecordLength(int32_t kind, int32_t divisor, int32_t flag) override;
  int32_t GetMinRecordLength() override;
  void StoreRate() override;
  void ClampRecordLength() override;
  int32_t GetMemoryLimit() override;
  void StoreSampleInterval(int32_t kind) override;
  void WriteSourceIntervals() override;
  double WriteSourceDelay(int32_t source) override;
  void WriteReferenceCounts(int32_t kind) override;
  void AdjustTimeWindow(bool flag) override;
  void FinishTimeWindow() override;
  void MarkRecordSignals() override;
  void SetLoopKind() override;
  void SetupKind1() override;
  int32_t GetPreTriggerPoints(int32_t kind, int32_t a, int32_t b) override;
  int32_t GetPreTriggerPointsHalf(int32_t kind, int32_t b) override;
  void ProgramChipDecimation() override;
  bool IsFastTimebase(int32_t flag) override;
  bool AllowsTriggerRefinement(int32_t kind) override;
  bool NeedsInterpolation(int32_t kind) override;
};

class cHSETAcqCycle : public cHSAcqCycle {
 public:
  using cHSAcqCycle::cHSAcqCycle;
  void SelectRateTable() override;
  void SetupMemorySegments() override;
  int32_t GetMaxRecordLength(int32_t kind, int32_t divisor, int32_t flag) override;
  int32_t GetMinRecordLength() override { return 0; }
  void StoreRate() override {}
  void ClampRecordLength() override;
  int32_t GetMemoryLimit() override { return 0x8000; }
  void StoreSampleInterval(int32_t kind) override;
  void WriteSourceIntervals() override;
  double WriteSourceDelay(int32_t source) override;
  void WriteReferenceCounts(int32_t kind) override;
  void AdjustTimeWindow(bool flag) override;
  void FinishTimeWindow() override;
  void MarkRecordSignals() override;
  void SetLoopKind() override;
  void SetupKind1() override;
  int32_t GetPreTriggerPoints(int32_t, int32_t, int32_t) override { return 0; }
  int32_t GetPreTriggerPointsHalf(int32_t, int32_t) override { return 0; }
  void ProgramChipDecimation() override;
  bool IsFastTimebase(int32_t) override { return false; }
  bool AllowsTriggerRefinement(int32_t) override { return false; }
  bool NeedsInterpolation(int32_t) override { return false; }
};
