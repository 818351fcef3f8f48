// The signal manager owns every signal object and is the way all other code reaches a signal by
// id. It is built once, on the acquisition thread when acquisition first starts: it makes the
// memory installer, the 56 signals in id order and their buffer managers (one shared by all
// digital channels and buses), and checks that the acquired channels have their acquisition
// memory. It also holds the timebase accessors (the geometry of the reference signal 0, whose
// incoming time cells every acquired signal shares) and the change-bit operations over the
// acquired signals.
#pragma once
#include <cstdint>

#include "core/signal_set.h"

class cScopeSignal;
class cSigMemInstaller;
class cBaseFilter;
class cBufferHolder;
class cMemorySignal;
class cBusSignal;
class cDatabaseSignal;
class cHistogramSignal;
class cDigitalMarkerSignal;

// What the manager needs of the instrument when it is built.
struct sSignalMgrConfig {
  int32_t memoryCapacity = 33554432;  // deepest acquisition memory, points
  int32_t fixedDigitalDepth = 262144; // depth of digital records, points
  bool hardwarePresent = false;       // answers of the memory check count only with hardware
  bool mixedSignal = false;           // the shared digital manager's memory is checked too
  sSignalSet displayableSources{4, 0, 3};  // analog channels whose memory is checked
};

class cBaseSignalMgr {
 public:
  virtual ~cBaseSignalMgr() = default;

  cScopeSignal* Signal(int32_t id) const { return id >= 0 && id < kSignalCount ? signals_[id] : nullptr; }

  // Copies the current context's geometry and vertical scale into contexts 2-5, then mirrors
  // the current window's geometry into the other window.
  void SyncContexts(int32_t id);
  void SyncDerived(int32_t definition);

  // The timebase of the next record: the reference signal's incoming context of the window.
  double GetTimeSpan(int32_t window) const;
  void SetTimeSpan(float value, int32_t window);
  double GetTimeStart(int32_t window) const;
  void SetTimeStart(double value, int32_t window);
  int32_t GetPadCount(int32_t window) const;
  void SetPadCount(int32_t value, int32_t window);
  int32_t GetLastIndex(int32_t window) const;
  void SetLastIndex(int32_t value, int32_t window);
  int32_t GetRefIntParam1(int32_t window) const;
  void SetRefIntParam1(int32_t value, int32_t window);
  int32_t GetRefIntParam2(int32_t window) const;
  void SetRefIntParam2(int32_t value, int32_t window);
  double GetSampleInterval(int32_t window) const;
  void SetSampleInterval(double value, int32_t window);
  double GetSampleOrigin(int32_t window) const;
  void SetSampleOrigin(double value, int32_t window);
  void CopyTimebase(int32_t fromWindow, int32_t toWindow);

  // Change bits of the incoming contexts of the acquired signals (1 new data, 64 trigger).
  bool AnyChangeBits(uint32_t bits, int32_t window) const;
  void SetChangeBits(uint32_t bits, int32_t window);
  void ClearChangeBits(uint32_t bits, int32_t window);
  void PropagateChangeBits(int32_t fromWindow, int32_t toWindow);
  // The channels the acquisition acquires, whose change bits AnyChangeBits looks at (the
  // acquisition ring sets it when it is built; every acquired signal until then).
  void SetChannelsInUse(const sSignalSet& set) { channelsInUse_ = set; }

 protected:
  cScopeSignal* Reference() const { return signals_[0]; }
  static bool WindowOk(int32_t w) { return w == 0 || w == 1; }

  cScopeSignal* signals_[kSignalCount] = {};
  cScopeSignal* acquired_[kAcquiredSignalCount] = {};
  cScopeSignal* analog_[6] = {};
  cScopeSignal* digital_[kDigitalChannelCount] = {};
  cMemorySignal* memories_[kMemoryCount] = {};
  cScopeSignal* derived_[15] = {};
  cBusSignal* buses_[kBusCount] = {};
  cHistogramSignal* histogram_ = nullptr;
  cDatabaseSignal* database_ = nullptr;
  cDigitalMarkerSignal* marker_ = nullptr;
  sSignalSet channelsInUse_{kAcquiredSignalCount, kAcquiredSignalCount};
};

class cSignalMgr : public cBaseSignalMgr {
 public:
  explicit cSignalMgr(const sSignalMgrConfig& config = sSignalMgrConfig());
  ~cSignalMgr() override;
  cSignalMgr(const cSignalMgr&) = delete;
  cSignalMgr& operator=(const cSignalMgr&) = delete;

  cScopeSignal* Acquired(int32_t id) const { return id >= 0 && id < kAcquiredSignalCount ? acquired_[id] : nullptr; }
  cScopeSignal* AnalogChannel(int32_t n) const { return n >= 0 && n < 6 ? analog_[n] : nullptr; }
  cScopeSignal* DigitalChannel(int32_t n) const { return n >= 0 && n < kDigitalChannelCount ? digital_[n] : nullptr; }
  cMemorySignal* Memory(int32_t n) const { return n >= 0 && n < kMemoryCount ? memories_[n] : nullptr; }
  cScopeSignal* Derived(int32_t definition) const { return definition >= 0 && definition < 15 ? derived_[definition] : nullptr; }
  cBusSignal* Bus(int32_t n) const { return n >= 0 && n < kBusCount ? buses_[n] : nullptr; }
  cHistogramSignal* Histogram() const { return histogram_; }
  cDatabaseSignal* Database() const { return database_; }
  cDigitalMarkerSignal* DigitalMarker() const { return marker_; }
  cSigMemInstaller* Installer() const { return installer_; }
  // The filter table (every entry starts as the shared null filter).
  cBaseFilter* Filter(int32_t id) const { return id >= 0 && id < kSignalCount ? filters_[id] : nullptr; }

  // Whether the acquisition memory of an acquired channel was missing while the hardware is
  // present: the instrument must then stop (no acquisition may run).
  bool MemoryCheckFailed() const { return memoryFailed_; }

 private:
  cSigMemInstaller* installer_ = nullptr;
  cBaseFilter* filters_[kSignalCount] = {};
  bool memoryFailed_ = false;
};

// The signal manager (null until EnsureSignalMgr has run).
extern cSignalMgr* g_pSignalMgr;

// The text of the critical error shown when the acquisition memory is missing.
extern const char kSignalMemoryFailureText[];

// Creates the manager when there is none, with the instrument's configuration (the acquisition
// thread, the first time it starts). When the acquisition memory is missing with the hardware
// present, the critical error is shown and acquisition is refused (AcquisitionRefusedBySignals).
void EnsureSignalMgr();
// Same with a given configuration (tests and the simulated instrument).
void EnsureSignalMgr(const sSignalMgrConfig& config);
// Deletes the manager and its signals (shutdown, after the threads have stopped); the refusal
// of the acquisition goes with it.
void DeleteSignalMgr();
// True once the memory check has failed: nothing may start the acquisition.
bool AcquisitionRefusedBySignals();
// How the critical error reaches the user; the default shows the critical-error box.
using SignalFailureReporter = void (*)(const char* text);
void SetSignalFailureReporter(SignalFailureReporter reporter);
// The colour-grade display is on and the database definition exists.
bool IsColorGradeActive();
// The default: the critical-error box (blocks until it is answered).
void ReportSignalMemoryFailure(const char* text);
