// The memory-controller utility: the operations that work on all memory-controller chips at once
// or on one chip's data path: the power-on bring-up and its checks, starting, stopping and
// pausing the ADC clocks, one acquisition run through the memory controllers and waited for, the
// read-out of a chip's acquisition memory by DMA into the common buffer, the acquisition time-out
// and post-trigger delays, saving and restoring chip states, and the bit permutation of digital
// samples. The chips are reached through the manager (g_pQuillonMgr), the board through its
// neighbours (quillon_board.h).
//
// There is one instance, reached through g_pQuillonUtil: the base instance until a board family
// installs its own subclass.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>

#include "settings/single_shot.h"
#include "signals/data_desc.h"

class cQuillonChip;

// Chip slots: four analog chips, then the two digital chips.
constexpr int32_t kQuillonSlotCount = 6;
constexpr int32_t kQuillonFirstDigitalSlot = 4;
// Texts written by the utility fit in this many bytes (terminator included).
constexpr size_t kQuillonTextSize = 64;
// An acquisition that does not end within this many status reads is aborted.
constexpr uint32_t kQuillonAcqPollLimit = 0xFFFFFF;
// The word the read-out puts where the DMA's completion write lands.
constexpr uint32_t kQuillonDmaMarker = 0x557FAA;
// Seconds a DMA wait may take: with raw reads, and without.
constexpr double kQuillonDmaRawLimit = 2.0;
constexpr double kQuillonDmaLimit = 10.0;
// Seconds per count of the time-stamp stopwatch.
constexpr double kQuillonStampSeconds = 1.1547344110854504e-9;
// Shared flags.
constexpr uint32_t kQuillonInitPending = 0x1;
constexpr uint32_t kQuillonPausePending = 0x2;

// The chip names by slot ("QUILLON_A1" ... "QUILLON_D2"); "" outside 0-5.
const char* QuillonChipName(int32_t slot);

class cQuillonUtil {
 public:
  cQuillonUtil();
  virtual ~cQuillonUtil();
  virtual bool RunInterpolatorCal(int32_t select, int16_t* shortResult, int16_t* longResult,
                                  char* text);
  virtual void Init();
  virtual void ResetAcqLogic();

  // One acquisition on all chips, polled until done, cancelled or timed out. `text` (null, or at
  // least kQuillonTextSize bytes) gets "" on success, else the reason. True when it completed.
  bool RunAcquisition(int32_t autoTrigger, int32_t cancelable, char* text, int32_t triggered);
  // count samples (rounded up to even) from start into buf by DMA. False with a text when the
  // chip cannot be read, the configuration or the window is refused, an acquisition runs, the
  // buffer is too small, or the transfer was cancelled or did not complete in time.
  bool Readout(int32_t slot, uint32_t start, uint32_t count, sBufferDesc* buf, int32_t cancelable,
               char* text, int32_t raw);
  bool ReadoutCopy(int32_t slot, uint32_t start, uint32_t count, void* dst, uint32_t dstBytes,
                   int32_t cancelable, char* text);
  // (count + 1) / 2 x 4 bytes of the common buffer for the chip's data.
  bool AllocReadoutBuffer(int32_t owner, int32_t slot, uint32_t count, sBufferDesc* out);
  static void CopySamples(const int16_t* src, void* dst, uint32_t count);
  void SetAcqTimeout(cQuillonChip* chip, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                     uint32_t e);
  void SetPostTriggerDelays(double seconds);
  void SetAllMaxSegmentSizes();
  void SetStimulus(int32_t port, int32_t on, int32_t value);
  void ResetChipBlocks();
  void ResetChips(int32_t flag);
  int32_t SaveChipStates(int32_t selector);
  int32_t RestoreChipStates(int32_t selector);
  // One acquisition of `count` samples with both ports of every chip overridden to `value`; the
  // override is taken off after it, or (keepOverride) left for the caller to take off once it
  // has read what it needs.
  bool CaptureConstant(int32_t value, uint32_t count, int32_t cancelable, char* text,
                       bool keepOverride = false);
  // Both ports of every chip back to their converters.
  void ReleasePortOverrides();
  bool StartAdcClocks(int32_t mode);
  void StopAdcClocks();
  void PauseAdcClocks();
  bool ResumeAdcClocks(int32_t mode);
  void RestartAdcClocks();
  int32_t UnInit();
  bool IsRealOrSimulatorUp(int32_t* simulated) const;
  static int32_t DataKindForType(int32_t type, int32_t alternate);
  static int32_t HighBytes(int16_t* samples, int32_t count);
  static void MergeHalves(int16_t* dst, const int16_t* src, int32_t count, int32_t order);
  void BuildBitTable(const int32_t* map);
  void MapDigitalSamples(int16_t* samples, int32_t count);
  uint32_t ReadCaptureActivity(cQuillonChip& chip);
  uint32_t ReadReadoutActivity(cQuillonChip& chip);
  // Where the board has latch 5: 2 then 0 into it, and the acquisition status read after.
  void PulseDmaErrorMarker();

  // Power-on checks: one line per finding into the stream; true when nothing was found.
  bool CheckRegisters(std::ostream& out);
  bool CheckIcal(std::ostream& out);
  bool CheckAdcClockState(std::ostream& out);
  bool CheckJogAck(std::ostream& out);
  bool CheckReadyChain(std::ostream& out);
  // A finding shown as a critical error when the hardware is present; the stream is emptied.
  void Report(std::ostringstream& out);

  bool ClocksRunning() const { return clocksRunning_ != 0; }
  bool Initialised() const { return initialised_ != 0; }
  uint32_t simTimeStep = 2000;

 protected:
  // The manager's installed live chips in slot order.
  static void ForEachLiveChip(const std::function<void(cQuillonChip&)>& f);
  cQuillonChip* MasterChip() const;
  void SetInitialised(bool on) { initialised_ = on ? 1 : 0; }

 private:
  bool CheckAqRun(bool checkChips, std::ostream& out);
  void PrintChainOrder(std::ostream& out);
  bool Probe(cQuillonChip& chip);
  bool WaitTransfer(cQuillonChip& chip, volatile uint32_t* word, uint32_t simWord, bool simulated,
                    int32_t cancelable, char* text, int32_t raw);
  bool IsTransferDone(volatile uint32_t* word, uint32_t simWord, bool simulated);
  void SyncPulse();

  // The digital samples' bit map as a table of every 16-bit word, made by its first user.
  static constexpr uint32_t kBitTableSize = 65536;
  std::unique_ptr<uint16_t[]> bitTable_;
  int32_t tableBuilt_ = 0;
  int32_t clocksRunning_ = 0;
  int32_t initialised_ = 0;
};

// The utility (never null): the base instance until a family sets its own.
extern cQuillonUtil* g_pQuillonUtil;
cQuillonUtil& QuillonBaseUtil();

// The settings model's single-shot services with the utility's acquisition as the memory
// controller's run (the other services keep their defaults).
class cQuillonSingleShot : public cSingleShotNeighbours {
 public:
  // 1 when the acquisition completed (the text of a failure is dropped), else 0.
  int32_t RunMemCtlAcquisition(int32_t autoTrigger, int32_t cancelable, void*,
                               int32_t triggered) override;
};

// Installs cQuillonSingleShot as the single-shot services (start-up).
void InstallQuillonServices();
