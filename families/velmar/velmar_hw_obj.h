// The Velmar board's hardware object: maps the board registers, builds the latch fields and the
// family's object graph at bring-up (each object behind its global), puts the board into a known
// state before every acquisition run, polls the board status (probe events, input overloads, fan
// failures) and deletes the graph in reverse order at shutdown.
#pragma once
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "acquisition/acq_if.h"
#include "acquisition/hw_reg.h"
#include "families/velmar/hs_board_models.h"
#include "families/velmar/hs_channel_outputs.h"
#include "families/velmar/velmar_board_fields.h"

class cAD5532Dac;
class cMonolNvRam;
class cMonolNvRamStream;
class cAD5532DacChan;
class cHSMeasAdc;
class cHSMuxingConfig;
class cHSNvRamPort;
class cHSSerialOut;
class cHSTimerIF;
class cHSTempSensor;
class cHSWindowTemplate;
class cOstrelQuillonAcquire;
class cOstrelQuillonAcquireAvg;
class cOstrelQuillonAcquireAvgAdcSlices;
class cOstrelQuillonAcquireStream;
class cOstrelQuillonDump;
class cHwQuillonMgr;
class cOstrelAddrSerialOut;
class cOstrelChip;
class cOstrelSerialOut;
class cPllLatches;
class cQuillonUtil;
class cShiftReg;
class cStrobedDacReg;
class cSourceTimingTable;

namespace Velmar {

class cVelmarAcqHwVars;
class cVelmarCalMgr;
class cVelmarCalibrator;
class cVelmarChanDacs;
class cVelmarFtEndDriver;
class cVelmarInterp;
class cVelmarLogicTrigIF;
class cVelmarTrigDriver;
class cVelmarVexIIIF;
struct sVelmarChannelHw;
struct sVelmarCalBlock;
class cVelmarOstrelMgr;
class cVelmarQuillonHwVars;
class cVelmarQuillonUtil;
class cVelmarSelfCal;

// Board registers by key (byte offset from the register base).
constexpr int32_t kRegControl = 0x0;
constexpr int32_t kRegStatus = 0x8;
constexpr int32_t kRegTimerA = 0x20;
constexpr int32_t kRegTimerB = 0x24;
constexpr int32_t kRegTimerC = 0x28;
constexpr int32_t kRegTimerD = 0x2C;
constexpr int32_t kRegDacData = 0x110;
constexpr int32_t kRegOstrelLines = 0x1100;
constexpr int32_t kRegOstrelBus = 0x1110;
constexpr int32_t kRegOstrelData = 0x1120;
constexpr int32_t kRegOstrelCapture = 0x1124;
constexpr int32_t kRegOstrelStatus = 0x1128;
constexpr int32_t kRegOverload = 0x114;  // also the DAC chips' status (busy bit 4)
constexpr int32_t kRegAcqStatus = 0x1000;
constexpr int32_t kRegAcqControl = 0x1004;
constexpr int32_t kRegInterpHesitation = 0x1010;
constexpr int32_t kRegInterpFine = 0x1014;
constexpr int32_t kRegInterpCoarse = 0x1018;
constexpr int32_t kRegSerialSelect = 0x1200;
constexpr int32_t kRegSerialIn = 0x1204;
constexpr int32_t kRegSerialOut = 0x1208;
constexpr int32_t kRegSwitches = 0x1160;
constexpr int32_t kRegLogicLines = 0x1150;
constexpr int32_t kRegBoardEnables = 0xF000;
constexpr int32_t kRegBoardStatusWord = 0xF100;
constexpr int32_t kRegTrigPath = 0x150;
constexpr int32_t kRegMeasAdc = 0x130;
// The acquisition board's NVRAM port: the access word and the data of the last read cycle.
constexpr int32_t kRegNvramAccess = 0x140;
constexpr int32_t kRegNvramData = 0x144;
// The bytes of register window the board uses; without hardware a heap block of this size.
constexpr size_t kRegWindowBytes = 0x10000;

// Board status bits.
constexpr uint32_t kStatusProbeEvent = 0x8;
constexpr uint32_t kStatusOverloads = 0xF0;
constexpr uint32_t kStatusFirstOverload = 0x10;  // channel n's overload: this bit << n
constexpr uint32_t kStatusOneFanFailed = 0x100;
constexpr uint32_t kStatusFanFailure = 0x200;
// Board control bits: channel n's overload detection, the two interrupt enables.
constexpr uint32_t kControlOverloadEnable0 = 0x10;
constexpr uint32_t kControlInterrupts = 0x300;
constexpr uint32_t kControlOneFanInterrupt = 0x100;
// The board-event interrupt: the interrupt path switches it off with each event, the status poll
// switches it on again once it has handled the event.
constexpr uint32_t kControlEventInterrupt = 0x200;
// Bit 5 of the poll-done register, set at the end of every poll.
constexpr uint8_t kPollDoneBit = 0x20;

// The serial outputs of the board bus: families/velmar/velmar_board_fields.h.
constexpr int32_t kVelmarTempSensors = kBoardTempSensors;
using eVelmarSerialOut = eBoardSerialOut;

// Latch fields the service tools drive by name: the board switches' (0x1160) auxiliary-trigger
// route (0 puts the calibration signal on the auxiliary trigger), the interpolator's hold and
// start lines (the two trigger debug latches), and the board-enable register's (0xF000) external
// 1 GHz clock.
constexpr unsigned int kSwitchAuxTrigRoute = 0x4;
constexpr unsigned int kSwitchInterpHold = 0x20, kSwitchInterpStart = 0x40;
constexpr unsigned int kBoardEnableClock = 0x1;

// Calibration-signal routing codes.
constexpr int32_t kCalRouteOff = 7;

// Texts of the fan conditions.
extern const char kFanFailureText[];
extern const char kFanFailureTitle[];
extern const char kOneFanText[];
// The user message of one failed fan.
constexpr int32_t kOneFanMessage = 62;

class cVelmarHwObj : public cHwObj {
 public:
  static constexpr int32_t kChannels = 4;
  // The DAC chips: chip n serves input n.
  static constexpr int32_t kDacChips = 4;
  // Chip 2's channel 31: the auxiliary trigger level; channel 30 of chips 1 and 0: the trigger
  // driver's timers A and B.
  static constexpr int32_t kAuxTrigDacChip = 2, kAuxTrigDacChannel = 31;
  static constexpr int32_t kTimerADacChip = 1, kTimerBDacChip = 0, kTimerDacChannel = 30;
  // Channel 31 of the first chip tunes the logic trigger's oscillator, of the second the 10 MHz
  // reference clock.
  static constexpr int32_t kOscTuneDacChip = 0, kRefClockDacChip = 1, kClockDacChannel = 31;
  // The named channels of every chip.
  static constexpr int32_t kNamedDacChannels[] = {28, 30, 31};

  cVelmarHwObj();
  ~cVelmarHwObj() override;

  // Reads the board revision, chooses the register base and adds the board registers; runs once
  // (the factory calls it so that the status can be made over the registers before bring-up).
  void MapRegisters();
  void Init() override;
  void Exit() override;
  void ResetBeforeAcquisition() override;
  // The display board's NVRAM objects, with the board's two further cells (0x8C003C, 0x8C0040).
  void CreateNvRam() override;
  void DeleteNvRam() override;
  // Flushes the cells 0x8C002C, 0x8C0030, 0x8C0028, 0x8C0034, 0x8C0038, 0x8C003C, 0x8C0040, the
  // serial-number, setup and calibration-clock streams, then the clock record's check cell (the
  // objects that exist).
  void FlushNvRam() override;
  // The board after a calibration or test: every input's DAC chip reset and the input marked for
  // reprogramming, the interpolator's hesitation and the two clock DACs from the block.
  void RestoreHwState();
  void PollStatus() override;

  // Cal-signal enable, then routing latches A, B, C by code (1, 2, 4, 7; any other code: off).
  void SetCalSignalRouting(int32_t code);
  // Board control register 0x0 bits.
  void SetControlBits(uint32_t bits, bool on);
  uint32_t ReadStatusRegister();

  // The names of the objects of the graph, in the order bring-up made them (empty after Exit).
  const std::vector<const char*>& BuiltObjects() const { return built_; }
  // A latch field of the board-enable register (0xF000) by mask, null for another mask.
  cLatchBits<unsigned int>* BoardEnableLatch(uint32_t mask);
  cLatchBits<unsigned int>* SwitchLatch(uint32_t mask);
  cLatchBits<unsigned int>* LogicLatch(uint32_t mask);
  // A latch of the trigger-level path register (0x150) by mask.
  cLatchBits<unsigned int>* TrigPathLatch(uint32_t mask);
  // The DAC chip n (0-3) and the DAC block of input n; null outside 0-3 or before bring-up.
  cAD5532Dac* DacChip(int32_t n) const;
  cVelmarChanDacs* ChanDacs(int32_t n) const;
  // Channel 30 of the first and the second chip (the trigger driver's timers B and A).
  cAD5532DacChan* TimerDac(int32_t chip) const;
  // A named channel (28, 30 or 31) of DAC chip 0-3; null for any other.
  cAD5532DacChan* NamedDac(int32_t chip, int32_t channel) const;
  cVelmarInterp* Interp() const { return interp_.get(); }
  cHSTimerIF* BoardTimer() const { return boardTimer_.get(); }
  cHSMeasAdc* MeasAdc() const { return measAdc_.get(); }
  cVelmarCalibrator* Calibrator() const { return calibrator_.get(); }
  // Temperature sensor n (0-4); the board temperature is sensor 4's.
  cHSTempSensor* TempSensor(int32_t n) const;
  // The acquisition board's NVRAM port (null before bring-up).
  cHSNvRamPort* BoardNvram() const { return boardNvram_.get(); }
  // Ostrel chip n (0-3) as bring-up made it; null outside 0-3 or before bring-up.
  cOstrelChip* OstrelChip(int32_t n) const;
  // Ostrel chip n takes its calibration data from the block.
  void ApplyOstrelCal(int32_t n);
  cVelmarOstrelMgr* OstrelMgr() const { return ostrelMgr_.get(); }
  // The HS layer's muxing configuration and window template (also behind g_pMuxingConfig and
  // g_pWindowTemplate while the graph lives).
  cHSMuxingConfig* Muxing() const { return hsModels_.Muxing(); }
  cHSWindowTemplate* WindowTemplate() const { return hsModels_.WindowTemplate(); }
  // The gain driver of input n's front end (null without one).
  cVelmarFtEndDriver* GainDriver(int32_t channel) const;
  // A serial output of the board bus (eVelmarSerialOut); null outside the list or before bring-up.
  cHSSerialOut* SerialOut(int32_t which) const;
  // What the drivers of input n reach (everything null before bring-up).
  sVelmarChannelHw ChannelHw(int32_t input);

 protected:
  // One channel's overload (0-3); the gain driver of the channel decides what is done.
  virtual void HandleChannelOverload(int32_t channel);
  // The fan-failure shutdown: the message, then Vantor's own shutdown through the platform's
  // shutdown request (never the host's).
  virtual void FanFailureShutdown();

 private:
  void CreateLatches();
  void CreateDacs();
  void CreateSerialOuts();
  void DeleteSerialOuts();
  void CreateOstrelChips();
  void CreateHSModels();
  void DeleteHSModels();
  void CreateTrigDriver();
  void CreateObjects();
  void DeleteObjects();
  void Built(const char* name);
  // Writes a code to a DAC chip channel through its named channel when it has one, even when
  // that channel held the code; an unknown code writes nothing.
  void WriteNamedDac(int32_t chip, int32_t channel, int32_t code);
  // Every input's DAC chip to its reset state (codes unknown, mid-scale, the block's offset);
  // with `reprogram` the input is marked for reprogramming too.
  void ResetInputDacs(bool reprogram);

  bool mapped_ = false;
  std::unique_ptr<uint32_t[]> heapWindow_;
  uint8_t heapPollDone_ = 0;
  std::unique_ptr<cHwReg<uint8_t>> pollDone_;
  // Latch fields and their shadow words, one per register.
  unsigned int enableShadow_ = 0, switchShadow_ = 0, logicShadow_ = 0, serialShadow_ = 0,
               measAdcShadow_ = 0;
  std::vector<std::unique_ptr<cLatchBits<unsigned int>>> enableLatches_, switchLatches_,
      logicLatches_, serialLatches_, measAdcLatches_;
  std::unique_ptr<cHSSerialOut> serialOuts_[kSerialOutCount];
  // The Ostrel chips' three control lines each (0x1100) and their serial bus (0x1110 latches,
  // one plain and one addressed output per chip).
  unsigned int ostrelLineShadow_ = 0, ostrelBusShadow_ = 0, trigPathShadow_ = 0;
  std::vector<std::unique_ptr<cLatchBits<unsigned int>>> trigPathLatches_;
  std::vector<std::unique_ptr<cLatchBits<unsigned int>>> ostrelLineLatches_, ostrelBusLatches_;
  std::unique_ptr<cOstrelSerialOut> ostrelOuts_[kChannels];
  std::unique_ptr<cOstrelAddrSerialOut> ostrelAddrOuts_[kChannels];
  cOstrelChip* ostrelChips_[kChannels] = {};
  bool overloadBoxOpen_[kChannels] = {};
  // The overload box was shown for the channel's present overload: the detector, armed again
  // after each latch, reports a lasting overload at every poll, and the box comes back only
  // once a poll has found the input free.
  bool overloadTold_[kChannels] = {};
  std::vector<const char*> built_;
  std::unique_ptr<cAD5532Dac> dacChips_[kDacChips];
  std::unique_ptr<cAD5532DacChan> namedDacs_[kDacChips][std::size(kNamedDacChannels)];
  // The object graph.
  cQuillonUtil* baseUtil_ = nullptr;
  std::unique_ptr<cVelmarQuillonUtil> quillonUtil_;
  std::unique_ptr<cHSTimerIF> boardTimer_;
  std::unique_ptr<cVelmarChanDacs> chanDacs_[kChannels];
  std::unique_ptr<cVelmarInterp> interp_;
  std::unique_ptr<cHSMeasAdc> measAdc_;
  // The calibrator and its strobed level register.
  std::unique_ptr<cStrobedDacReg> calLevelReg_;
  std::unique_ptr<cVelmarCalibrator> calibrator_;
  // The clock synthesizer's 21-bit register and its latches.
  std::unique_ptr<cShiftReg> synthReg_;
  std::unique_ptr<cPllLatches> synth_;
  std::unique_ptr<cHSTempSensor> tempSensors_[kVelmarTempSensors];
  std::unique_ptr<cHSNvRamPort> boardNvram_;
  std::unique_ptr<cVelmarVexIIIF> vexIF_;
  std::unique_ptr<cVelmarLogicTrigIF> logicIF_;
  // The trigger driver made here; the framework's global holds it.
  cVelmarTrigDriver* trigDriver_ = nullptr;
  std::unique_ptr<cVelmarSelfCal> selfCal_;
  std::unique_ptr<cVelmarAcqHwVars> acqHwVars_;
  std::unique_ptr<cHwQuillonMgr> quillonMgr_;
  std::unique_ptr<cVelmarOstrelMgr> ostrelMgr_;
  // The HS layer's models over the family's variables, the chips and the Ostrel manager's view.
  cHSBoardModels hsModels_;
  std::unique_ptr<sVelmarCalBlock> calBlock_;
  // The calibration clock record in the display board's NVRAM and its check byte (none without
  // the board's memory).
  std::unique_ptr<cMonolNvRamStream> clockNvram_;
  std::unique_ptr<cMonolNvRam> clockCheck_;
  // The two further cells of the display board's NVRAM this board keeps.
  std::unique_ptr<cMonolNvRam> spareCells_[2];
  std::unique_ptr<cVelmarCalMgr> calMgr_;
};

// Either fan condition was reported this run (the one-fan warning appears once); tests reset it.
bool FanWarned();
void ResetFanWarned();

// The memory-controller manager with the chips of the muxing mode and model: chip 0, and chip 1
// on a four-channel model, when paired; else chips 0 and 1, and 2 and 3 on a four-channel model;
// chip 4 on a mixed-signal model.
std::unique_ptr<cHwQuillonMgr> CreateVelmarQuillonMgr(cVelmarQuillonHwVars& vars);


// The board family's objects (null outside bring-up and exit).
extern cVelmarHwObj* g_pVelmarHwObj;
extern cVelmarAcqHwVars* g_pVelmarAcqHwVars;
extern cVelmarQuillonHwVars* g_pVelmarQuillonHwVars;
extern cVelmarQuillonUtil* g_pVelmarQuillonUtil;
extern cVelmarCalMgr* g_pVelmarCalMgr;
// The board revision read at bring-up.
extern int32_t g_VelmarBoardRevision;

// A raw record of an input's converter through the Ostrel raw acquisitions: its mean 8-bit code,
// or its lowest and highest codes; false when the acquisition failed or a calibration being run
// was cancelled. The Tolvi inputs take theirs the same way.
bool AcquireRawMean(int32_t channel, int32_t points, double* mean);
bool AcquireRawMinMax(int32_t channel, int32_t points, int32_t* low, int32_t* high);

}  // namespace Velmar
