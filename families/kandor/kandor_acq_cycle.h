// The steps of the Kandor window computation that differ between real-time and equivalent-time
// acquisition. The window template owns one cycle of each kind and picks one for every
// computation by the sampling mode; a cycle keeps nothing of its own and works on the template's
// state (the stored inputs, the per-kind values and the window record).
//
// Kind 0 is analog, kind 1 digital.
#pragma once
#include <cstdint>

namespace Kandor {

class cKandorWindowTemplate;

// Points of acquisition memory a record cannot use (the chip's write pipeline and its margins).
constexpr int32_t kMemoryReserve = 515;
// Equivalent time's finest output interval (seconds) and the real-time hardware averaging's
// coarsest sample interval.
constexpr double kEtMinInterval = 4e-12;
constexpr double kHwAveragingInterval = 5e-10;
// Equivalent time's record with depth mode 2.
constexpr int32_t kEtCommRecord = 1200;

class cKandorAcqCycle {
 public:
  explicit cKandorAcqCycle(cKandorWindowTemplate* owner) : t_(owner) {}
  virtual ~cKandorAcqCycle() = default;
  virtual void SelectDecimationTypes() = 0;
  virtual void SetDivisors() = 0;
  virtual int32_t GetMaxPoints(int32_t kind, int32_t a) = 0;
  virtual int32_t GetMinPoints(int32_t kind) = 0;
  virtual void ReportRate() = 0;
  virtual void LimitDepth() = 0;
  virtual void SetOutputInterval(int32_t kind) = 0;
  virtual void StoreIntervals() = 0;
  virtual void SetRecordStart(int32_t source) = 0;
  virtual void SetReferenceParams(int32_t kind) = 0;
  virtual void AdjustSpan(int32_t flag) = 0;
  virtual void FitWindow() = 0;
  virtual void MarkSignals() = 0;
  virtual void MarkKind() = 0;
  virtual void SetupDigital() = 0;
  virtual int32_t GetMarginCount(int32_t kind, int32_t flag, int32_t hwAveraging) = 0;
  virtual int32_t GetMarginPoints(int32_t kind, int32_t hwAveraging) = 0;
  virtual void SetReducerEntries() = 0;
  virtual int32_t UsePingPong(int32_t kind, int32_t rateIndex) = 0;
  virtual int32_t UseHwAveraging(int32_t kind) = 0;

 protected:
  cKandorWindowTemplate* t_;
};

class cKandorRTAcqCycle final : public cKandorAcqCycle {
 public:
  using cKandorAcqCycle::cKandorAcqCycle;
  void SelectDecimationTypes() override;
  void SetDivisors() override;
  int32_t GetMaxPoints(int32_t kind, int32_t a) override;
  int32_t GetMinPoints(int32_t kind) override;
  void ReportRate() override;
  void LimitDepth() override;
  void SetOutputInterval(int32_t kind) override;
  void StoreIntervals() override;
  void SetRecordStart(int32_t source) override;
  void SetReferenceParams(int32_t kind) override;
  void AdjustSpan(int32_t flag) override;
  void FitWindow() override;
  void MarkSignals() override;
  void MarkKind() override;
  void SetupDigital() override;
  int32_t GetMarginCount(int32_t kind, int32_t flag, int32_t hwAveraging) override;
  int32_t GetMarginPoints(int32_t kind, int32_t hwAveraging) override;
  void SetReducerEntries() override;
  int32_t UsePingPong(int32_t kind, int32_t rateIndex) override;
  int32_t UseHwAveraging(int32_t kind) override;
};

class cKandorETAcqCycle final : public cKandorAcqCycle {
 public:
  using cKandorAcqCycle::cKandorAcqCycle;
  void SelectDecimationTypes() override;
  void SetDivisors() override;
  int32_t GetMaxPoints(int32_t kind, int32_t a) override;
  int32_t GetMinPoints(int32_t) override { return 0; }
  void ReportRate() override {}
  void LimitDepth() override;
  void SetOutputInterval(int32_t kind) override;
  void StoreIntervals() override;
  void SetRecordStart(int32_t source) override;
  void SetReferenceParams(int32_t kind) override;
  void AdjustSpan(int32_t flag) override;
  void FitWindow() override;
  void MarkSignals() override;
  void MarkKind() override;
  void SetupDigital() override;
  int32_t GetMarginCount(int32_t, int32_t, int32_t) override { return 0; }
  int32_t GetMarginPoints(int32_t, int32_t) override { return 0; }
  void SetReducerEntries() override;
  int32_t UsePingPong(int32_t, int32_t) override { return 0; }
  int32_t UseHwAveraging(int32_t) override { return 0; }
};

}  // namespace Kandor
