// The Tolvi board's hardware object: builds the board's register map and the family's object
// graph at bring-up (each object behind its pointer, null when it could not be made), owns the
// Tolvi NVRAM records, puts the board into a known state before every acquisition run, polls the
// board status (probe events, clock faults, input overloads, fans) and deletes the graph in
// reverse order at shutdown.
#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "acquisition/acq_if.h"
#include "families/tolvi/tolvi_interp.h"
#include "families/tolvi/tolvi_reg_map.h"
#include "families/velmar/hs_board_models.h"

class cHSMeasAdc;
class cHSNvRamPort;
class cHSHwNvRam;
class cHSTempSensor;
class cHSTimerIF;
class cHwQuillonMgr;
class cMonolNvRam;
class cMonolNvRamStream;
class cOstrelChip;
class cPllLatches;
class cQuillonUtil;
class cPellowChip;
class cShiftReg;

namespace Velmar {
class cVelmarVexIIIF;
}  // namespace Velmar

namespace Tolvi {

class cTolviAcqHwVars;
class cTolviCalMgr;
class cTolviCalibrator;
struct sTolviChannelHw;
class cTolviOstrelMgr;
class cTolviQuillonHwVars;
class cTolviQuillonUtil;

// Board status bits.
constexpr uint32_t kStatusProbeEvent = 0x8;
constexpr uint32_t kStatusOverloads = 0xF0;
constexpr uint32_t kStatusOneFan = 0x100;
constexpr uint32_t kStatusFanFailure = 0x200;
constexpr uint32_t kStatusClockFault = 0x10000;
// Control register bits: the probe events, the two fan interrupts and the clock-fault interrupt.
constexpr int32_t kControlProbeEventBit = 3, kControlOneFanBit = 8, kControlFanFailureBit = 9, kControlClockFaultBit = 16;
// Clock status: no external clock seen, the external reference taken.
constexpr uint32_t kClockNoExternal = 0x100000, kClockExternalTaken = 0x200000;
// The interrupt-enable bit the poll sets again when it is done.
constexpr int32_t kIntEnablePollBit = 5;
// The first board revision whose clock-fault interrupt can be enabled.
constexpr int32_t kRevisionWithClockFault = 3;
// User messages: one fan stopped, the external reference lost, an internal clock error.
constexpr int32_t kMsgOneFan = 62, kMsgReferenceLost = 98, kMsgClockError = 99;
extern const char kOneFanBoxText[];
extern const char kFanFailureBoxText[];
// The calibration-signal path codes: kinds 0-2, and off.
constexpr int32_t kCalPathOff = 7;

class cTolviHwObj : public cHwObj {
 public:
  static constexpr int32_t kChannels = 4;

  cTolviHwObj();
  ~cTolviHwObj() override;

  // Reads the board revision, chooses the register window and makes the plain registers; runs
  // once (the factory calls it so that the status can be made over them before bring-up).
  void MapRegisters();
  void Init() override;
  void Exit() override;
  // The display board's records, the two further cells, the clock record and its check cell,
  // the termination record, and the board's own NVRAM cell; DeleteNvRam deletes all of them.
  void CreateNvRam() override;
  void DeleteNvRam() override;
  void FlushNvRam() override;
  void ResetBeforeAcquisition() override;
  void PollStatus() override;

  // Control register bit 16, on only when asked and the board is of revision 3 or later.
  void SetClockFaultInterrupt(int32_t on);
  // The calibration signal on, then its path by code (1, 2, 4, 7; any other: none).
  void SetCalSignalPath(int32_t code);
  void SetControlBit(int32_t bit, bool on);
  uint32_t ReadStatusRegister();
  int32_t GetOverloadSeen() const { return overloadSeen_; }
  void ClearOverloadSeen() { overloadSeen_ = 0; }
  void SetOverloadAcknowledge(int32_t value) { overloadAcknowledge_ = value; }

  cTolviRegMap& Map() { return map_; }
  cTolviInterp* Interp() const { return interp_.get(); }
  cHSTempSensor* TempSensor(int32_t n) const;
  cOstrelChip* OstrelChip(int32_t n) const;
  cTolviOstrelMgr* OstrelMgr() const { return ostrelMgr_.get(); }
  cPellowChip* Pellow(int32_t n) const;
  cTolviCalMgr* CalMgr() const { return calMgr_.get(); }
  cTolviCalibrator* Calibrator() const { return calibrator_.get(); }
  cHSMeasAdc* MeasAdc() const { return measAdc_.get(); }
  // What input n's drivers reach (null pointers where bring-up made nothing).
  sTolviChannelHw ChannelHw(int32_t input) const;
  cHSMuxingConfig* Muxing() const { return hsModels_.Muxing(); }
  // The names of the objects of the graph, in the order bring-up made them (empty after Exit),
  // and those it could not make.
  const std::vector<const char*>& BuiltObjects() const { return built_; }
  const std::vector<const char*>& MissingObjects() const { return missing_; }
  // The board's NVRAM records (null where the board memory is missing).
  cMonolNvRamStream* ClockRecord() const { return clockRecord_.get(); }
  cMonolNvRam* ClockCheck() const { return clockCheck_.get(); }
  cMonolNvRamStream* TerminationRecord() const { return termination_.get(); }
  cHSHwNvRam* BoardNvram() const { return hsNvram_.get(); }

 protected:
  // The sound of a fan report.
  virtual void Beep(int32_t hertz, int32_t milliseconds);
  // Asked before each allocation of the bring-up and the NVRAM records: false makes that
  // allocation fail as an exhausted heap would.
  virtual bool MayAllocate() { return true; }

 private:
  template <class T, class... Args>
  std::unique_ptr<T> Make(Args&&... args) {
    if (!MayAllocate()) return nullptr;
    return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
  }
  void CreateObjects();
  void DeleteObjects();
  void CreateProbeChain();
  void CreateOstrelChips();
  void CreatePellowChips();
  void CreateCalibrator();
  void CreateCalMgr();
  // Notes a step of the graph; a null object is named in the start-up trace as missing.
  void Built(const char* name, const void* object);
  void Built(const char* name) { Built(name, this); }
  void HandleClockFault();

  std::unique_ptr<uint32_t[]> heapWindow_;
  cTolviRegMap map_;
  std::vector<const char*> built_, missing_;
  int32_t overloadSeen_ = 0;
  int32_t overloadAcknowledge_ = 1;
  // The object graph.
  cQuillonUtil* baseUtil_ = nullptr;
  std::unique_ptr<cTolviQuillonUtil> quillonUtil_;
  std::unique_ptr<cHSTimerIF> boardTimer_;
  std::unique_ptr<cHSNvRamPort> nvramPort_;
  std::unique_ptr<cHSMeasAdc> measAdc_;
  std::unique_ptr<cShiftReg> synthReg_;
  std::unique_ptr<cPllLatches> synth_;
  std::unique_ptr<cTolviInterp> interp_;
  std::unique_ptr<cHSTempSensor> tempSensors_[Velmar::kBoardTempSensors];
  std::unique_ptr<Velmar::cVelmarVexIIIF> vexIF_;
  std::unique_ptr<cTolviAcqHwVars> acqHwVars_;
  std::unique_ptr<cHwQuillonMgr> quillonMgr_;
  std::unique_ptr<cTolviOstrelMgr> ostrelMgr_;
  cOstrelChip* ostrelChips_[kChannels] = {};
  std::unique_ptr<cPellowChip> pellow_[kChannels];
  std::unique_ptr<cTolviCalibrator> calibrator_;
  std::unique_ptr<cTolviCalMgr> calMgr_;
  Velmar::cHSBoardModels hsModels_;
  // The NVRAM records of this board.
  std::unique_ptr<cMonolNvRam> spareCells_[2];
  std::unique_ptr<cMonolNvRamStream> clockRecord_;
  std::unique_ptr<cMonolNvRam> clockCheck_;
  std::unique_ptr<cMonolNvRamStream> termination_;
  std::unique_ptr<cHSNvRamPort> nvramCellPort_;
  std::unique_ptr<cHSHwNvRam> hsNvram_;
};

// Either fan condition was reported this run (the one-fan warning appears once); tests reset it.
bool TolviFanReported();
void ResetTolviFanReported();

// The family's objects (null outside bring-up and exit).
extern cTolviHwObj* g_pTolviHwObj;
extern cTolviAcqHwVars* g_pTolviAcqHwVars;
extern cTolviQuillonHwVars* g_pTolviQuillonHwVars;
extern cTolviInterp* g_pTolviInterp;
// The board revision read at bring-up (16: not read).
extern int32_t g_TolviBoardRevision;

}  // namespace Tolvi
