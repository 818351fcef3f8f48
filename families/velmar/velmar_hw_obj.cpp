#include "families/velmar/velmar_hw_obj.h"

#include <new>

#include "acquisition/acq_status.h"
#include "acquisition/board_id.h"
#include "acquisition/dac.h"
#include "acquisition/serial_out.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/startup_trace.h"
#include "drivers/scope_device.h"
#include "families/velmar/velmar_acq_hw_vars.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_channel_hw.h"
#include "families/velmar/velmar_interp.h"
#include "families/velmar/velmar_ostrel_mgr.h"
#include "families/velmar/velmar_probe_mgr.h"
#include "families/velmar/velmar_quillon_hw_vars.h"
#include "families/velmar/velmar_quillon_util.h"
#include "families/velmar/velmar_self_cal.h"
#include "families/velmar/velmar_trigger.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/sim/quillon_sim_client.h"
#include "probes/probe_manager.h"
#include "trigger/drivers/logic_trig.h"
#include "trigger/trig_driver.h"
#include "trigger/trigger_latch.h"

namespace Velmar {

cVelmarHwObj* g_pVelmarHwObj = nullptr;
cVelmarAcqHwVars* g_pVelmarAcqHwVars = nullptr;
cVelmarQuillonHwVars* g_pVelmarQuillonHwVars = nullptr;
cVelmarQuillonUtil* g_pVelmarQuillonUtil = nullptr;
cVelmarCalMgr* g_pVelmarCalMgr = nullptr;
int32_t g_VelmarBoardRevision = 0;

namespace {

// The board register list, in the order it is made (0x28 and 0x2C twice).
constexpr int32_t kRegisterList[] = {
    0x20,   0x24,   0x28,   0x2C,  0x110, 0x140,  0x144,  0x1000, 0x1004, 0x1100, 0x1104, 0x1120,
    0x1124, 0x1128, 0x4,    0x0,   0x8,   0x1200, 0x1208, 0x1204, 0x120,  0x1010, 0x28,   0x1014,
    0x1018, 0xF000, 0xFFF8, 0x130, 0x54,  0x40,   0x44,   0x128,  0xF100, 0x150,  0x114,  0x2C};
// The fixed byte register of the board memory that the poll marks.
constexpr size_t kPollDoneOffset = 0xA50000;
// Latch masks of the board-enable, switch and logic-line registers.
constexpr unsigned int kEnableMasks[] = {0x1, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200};
constexpr unsigned int kSwitchMasks[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80};
constexpr unsigned int kLogicMasks[] = {0x1, 0x2, 0x8, 0x10};
// The select latches of the board serial bus (0x1200): temperature sensors 0-4, then the
// measurement ADC, the logic trigger, the primary trigger and the clock synthesizer.
constexpr unsigned int kSerialSelectMasks[] = {0x10,  0x20,  0x40,  0x80,  0x100,
                                               0x200, 0x400, 0x800, 0x1000};
// Each serial output: its select latch, the bit of the data-in register it reads (0: none) and
// whether it samples that bit late (after the clock falls).
struct sSerialOutDef {
  unsigned int select;
  uint32_t readMask;
  int32_t lateSample;
};
constexpr unsigned int kSelectMeasAdc = 0x200, kSelectLogicTrigger = 0x400,
                       kSelectPrimaryTrigger = 0x800, kSelectSynthesizer = 0x1000,
                       kSelectFirstTempSensor = 0x10;
constexpr sSerialOutDef kSerialOutDefs[kSerialFirstTempSensor] = {
    {kSelectMeasAdc, kSelectMeasAdc, 0},
    {kSelectSynthesizer, 0, 0},
    {kSelectLogicTrigger, kSelectLogicTrigger, 1},
    {kSelectPrimaryTrigger, 0, 0}};
static_assert(kSerialMeasAdc == 0 && kSerialSynthesizer == 1 && kSerialLogicTrigger == 2 &&
              kSerialPrimaryTrigger == 3);
sSerialOutDef SerialOutDef(int32_t which) {
  if (which < kSerialFirstTempSensor) return kSerialOutDefs[which];
  const unsigned int select = kSelectFirstTempSensor << (which - kSerialFirstTempSensor);
  return {select, select, 1};
}
constexpr unsigned int kCalSignalEnable = 0x10;
constexpr unsigned int kCalRouteA = 0x20, kCalRouteB = 0x40, kCalRouteC = 0x80;
constexpr unsigned int kBoardEnableClock = 0x1, kBoardEnableMain = 0x200;
constexpr unsigned int kSwitchComparatorRead = 0x1;
constexpr unsigned int kLogicLine8 = 0x8;
constexpr unsigned int kSwitchAuxTrigRoute = 0x4;
constexpr unsigned int kSwitchTrigReset = 0x2, kSwitchBankLoad = 0x8, kSwitchSourceSelect = 0x10;
constexpr unsigned int kLogicChipSelect = 0x1, kLogicStrobe = 0x2;
constexpr unsigned int kSwitchInterpHold = 0x20, kSwitchInterpStart = 0x40;
// The DAC chips: select codes (active low: chip n is selected by clearing bit n), busy bit of the
// status register, settling time per channel (channel 7 slower), the code of an unknown channel.
constexpr uint32_t kDacSelect[cVelmarHwObj::kDacChips] = {0xE, 0xD, 0xB, 0x7};
constexpr uint32_t kDacBusy = 0x10;
constexpr double kDacSettleSeconds = 3e-05, kDacSlowSettleSeconds = 1e-04;
constexpr int32_t kDacSlowChannel = 7;
constexpr int32_t kDacDefaultCode = 8192;
// The chips' transfer (volts = offset + slope x code) until the front-end DAC calibration
// measures it: the calibration's default line.
constexpr double kDacDefaultOffset = -10.0, kDacDefaultSlope = 0.0012816;
// The register window of the hardware: the first driver-mapped window.
constexpr int32_t kRegisterSlot = 0;

template <class T, class... Args>
std::unique_ptr<T> Make(Args&&... args) {
  return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

cLatchBits<unsigned int>* FindLatch(std::vector<std::unique_ptr<cLatchBits<unsigned int>>>& v,
                                    const unsigned int* masks, size_t n, uint32_t mask) {
  for (size_t i = 0; i < n && i < v.size(); ++i)
    if (masks[i] == mask) return v[i].get();
  return nullptr;
}

}  // namespace

const char kFanFailureText[] =
    "A fan failure has been detected.  You MUST have the instrument serviced.  Lumetra will "
    "shutdown in 1 minute.";
const char kFanFailureTitle[] = "EMERGENCY SHUTDOWN: Fan Failure";
const char kOneFanText[] =
    "Warning... At least one fan isn't working. The instrument will continue to run but must be "
    "serviced.";

std::unique_ptr<cHwQuillonMgr> CreateVelmarQuillonMgr(cVelmarQuillonHwVars& vars) {
  auto mgr = Make<cHwQuillonMgr>(nullptr, &vars);
  if (!mgr) return nullptr;
  const bool four = g_InstrumentInfo.IsFourChannel();
  auto add = [&](int32_t chip) {
    mgr->CreateChip(chip, g_InstrumentInfo.IsHwPresent(chip) ? 1 : 0);
  };
  add(0);
  if (vars.IsPairedMode()) {
    if (four) add(1);
  } else {
    add(1);
    if (four) {
      add(2);
      add(3);
    }
  }
  if (g_InstrumentInfo.IsMixedSignal()) add(4);
  return mgr;
}

cVelmarHwObj::cVelmarHwObj() { g_pVelmarHwObj = this; }

cVelmarHwObj::~cVelmarHwObj() {
  DeleteObjects();
  if (g_pVelmarHwObj == this) g_pVelmarHwObj = nullptr;
}

void cVelmarHwObj::MapRegisters() {
  if (mapped_) return;
  mapped_ = true;
  g_VelmarBoardRevision = GetVelmarBoardRevision();
  const bool hardware = g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent);
  volatile void* base = hardware ? g_pSlotWindows[kRegisterSlot] : nullptr;
  if (!base) {
    // Without the board every register lives in plain memory.
    heapWindow_ = std::make_unique<uint32_t[]>(kRegWindowBytes / sizeof(uint32_t));
    base = heapWindow_.get();
  }
  SetWindowBase(base);
  for (int32_t key : kRegisterList) AddReg(key);
  uint8_t* boardMemory = g_pBoardWindow;
  pollDone_ = std::make_unique<cHwReg<uint8_t>>(
      boardMemory ? static_cast<void*>(boardMemory + kPollDoneOffset) : &heapPollDone_, 0);
}

void cVelmarHwObj::Init() {
  TraceStartupCall("cHwObj::Init");
  MapRegisters();
  if (auto* r = FindReg(kRegTimerC)) r->Write(0);
  if (auto* r = FindReg(kRegTimerA)) r->Write(0xFFFFFFFFu);
  CreateLatches();
  CreateDacs();
  CreateSerialOuts();
  CreateObjects();
  CreateNvRam();
}

void cVelmarHwObj::CreateLatches() {
  volatile uint8_t* base = GetWindowBase();
  auto make = [&](int32_t key, unsigned int* shadow, const unsigned int* masks, size_t n,
                  std::vector<std::unique_ptr<cLatchBits<unsigned int>>>& out) {
    out.clear();
    for (size_t i = 0; i < n; ++i)
      out.push_back(std::make_unique<cLatchBits<unsigned int>>(base + key, shadow, masks[i], 0));
  };
  make(kRegBoardEnables, &enableShadow_, kEnableMasks, std::size(kEnableMasks), enableLatches_);
  make(kRegSwitches, &switchShadow_, kSwitchMasks, std::size(kSwitchMasks), switchLatches_);
  make(kRegLogicLines, &logicShadow_, kLogicMasks, std::size(kLogicMasks), logicLatches_);
  make(kRegSerialSelect, &serialShadow_, kSerialSelectMasks, std::size(kSerialSelectMasks),
       serialLatches_);
}

void cVelmarHwObj::CreateSerialOuts() {
  // No chip selected before the first frame.
  serialShadow_ = 0;
  if (auto* r = FindReg(kRegSerialSelect)) r->Write(0);
  cHwReg<unsigned int>* out = FindReg(kRegSerialOut);
  cHwReg<unsigned int>* in = FindReg(kRegSerialIn);
  for (int32_t n = 0; n < kSerialOutCount; ++n) {
    const sSerialOutDef def = SerialOutDef(n);
    serialOuts_[n] = Make<cHSSerialOut>(
        out, in,
        FindLatch(serialLatches_, kSerialSelectMasks, std::size(kSerialSelectMasks), def.select),
        def.lateSample, def.readMask);
  }
  TraceStartupCall("Velmar: serial outputs");
}

void cVelmarHwObj::DeleteSerialOuts() {
  for (auto& s : serialOuts_) s.reset();
}

cHSSerialOut* cVelmarHwObj::SerialOut(int32_t which) const {
  return which >= 0 && which < kSerialOutCount ? serialOuts_[which].get() : nullptr;
}

void cVelmarHwObj::CreateDacs() {
  cHwReg<unsigned int>* data = FindReg(kRegDacData);
  cHwReg<unsigned int>* status = FindReg(kRegOverload);
  for (int32_t n = 0; n < kDacChips; ++n) {
    dacChips_[n] =
        Make<cAD5532Dac>(sSignalSet(), kDacSettleSeconds, data, kDacSelect[n], kDacDefaultCode,
                         status, kDacBusy, kDacDefaultOffset, kDacDefaultSlope);
    if (dacChips_[n]) dacChips_[n]->SetSettleTime(kDacSlowChannel, kDacSlowSettleSeconds);
  }
  timerDacs_[0] =
      Make<cAD5532DacChan>(dacChips_[kTimerBDacChip].get(), kTimerDacChannel, kDacSettleSeconds);
  timerDacs_[1] =
      Make<cAD5532DacChan>(dacChips_[kTimerADacChip].get(), kTimerDacChannel, kDacSettleSeconds);
}

cAD5532Dac* cVelmarHwObj::DacChip(int32_t n) const {
  return n >= 0 && n < kDacChips ? dacChips_[n].get() : nullptr;
}

cVelmarChanDacs* cVelmarHwObj::ChanDacs(int32_t n) const {
  return n >= 0 && n < kChannels ? chanDacs_[n].get() : nullptr;
}

cAD5532DacChan* cVelmarHwObj::TimerDac(int32_t chip) const {
  return chip == kTimerBDacChip   ? timerDacs_[0].get()
         : chip == kTimerADacChip ? timerDacs_[1].get()
                                  : nullptr;
}

sVelmarChannelHw cVelmarHwObj::ChannelHw(int32_t input) {
  sVelmarChannelHw hw;
  hw.dacs = ChanDacs(input);
  hw.block = calBlock_.get();
  hw.boardReg0 = FindReg(kRegControl);
  hw.auxTrigDac = DacChip(kAuxTrigDacChip);
  hw.auxTrigLatch = SwitchLatch(kSwitchAuxTrigRoute);
  hw.interp = interp_.get();
  return hw;
}

void cVelmarHwObj::Built(const char* name) {
  built_.push_back(name);
  TraceStartupCall(name);
}

void cVelmarHwObj::CreateObjects() {
  // A fan that failed before the start ends the program before anything is built on it.
  if (ReadStatusRegister() & kStatusFanFailure) FanFailureShutdown();
  baseUtil_ = g_pQuillonUtil;
  quillonUtil_ = Make<cVelmarQuillonUtil>();
  if (quillonUtil_) {
    g_pQuillonUtil = quillonUtil_.get();
    g_pVelmarQuillonUtil = quillonUtil_.get();
  }
  Built("Velmar: memory-controller utility");
  // The calibration block's storage: zeroed until the calibration manager gives its defaults or
  // loads the stored block; the drivers made before the manager read it.
  calBlock_ = Make<sVelmarCalBlock>();
  // Creation point: the board timer interface.
  for (int32_t n = 0; n < kChannels; ++n)
    chanDacs_[n] = Make<cVelmarChanDacs>(dacChips_[n].get(), g_VelmarBoardRevision);
  Built("Velmar: channel DAC blocks");
  // Creation point: the calibrator and the measurement ADC.
  // The probe chain: the interface chip, its DACs, the probe bus, files and manager.
  CreateVelmarProbeManager(*this);
  Built("Velmar: probe manager");
  // Creation point: the clock synthesizer.
  sVelmarInterpHw interpHw;
  interpHw.hesitation = FindReg(kRegInterpHesitation);
  interpHw.fine = FindReg(kRegInterpFine);
  interpHw.coarse = FindReg(kRegInterpCoarse);
  interpHw.hold = SwitchLatch(kSwitchInterpHold);
  interpHw.start = SwitchLatch(kSwitchInterpStart);
  interpHw.block = calBlock_.get();
  interp_ = Make<cVelmarInterp>(interpHw);
  Built("Velmar: interpolator");
  // Creation point: the temperature sensors.
  // The trigger chip interfaces on their serial outputs.
  vexIF_ = Make<cVelmarVexIIIF>(SerialOut(kSerialPrimaryTrigger), SwitchLatch(kSwitchBankLoad),
                                SwitchLatch(kSwitchTrigReset), FindReg(kRegAcqStatus));
  PrimaryTriggerChip().SetChipIF(vexIF_.get());
  PrimaryTriggerChip().InvalidateBanks();
  logicIF_ = Make<cVelmarLogicTrigIF>(SerialOut(kSerialLogicTrigger), LogicLatch(kLogicChipSelect),
                                      LogicLatch(kLogicStrobe));
  LogicTrigger().SetIF(logicIF_.get());
  LogicTrigger().InvalidateCache();
  Built("Velmar: trigger chip interfaces");
  selfCal_ = Make<cVelmarSelfCal>();
  g_pSelfCal = selfCal_.get();
  Built("Velmar: self-cal");
  acqHwVars_ = Make<cVelmarAcqHwVars>();
  g_pVelmarAcqHwVars = acqHwVars_.get();
  auto vars = Make<cVelmarQuillonHwVars>();
  g_pVelmarQuillonHwVars = vars.get();
  InstallQuillonHwVars(std::move(vars));
  Built("Velmar: variables");
  quillonMgr_ = g_pVelmarQuillonHwVars ? CreateVelmarQuillonMgr(*g_pVelmarQuillonHwVars) : nullptr;
  if (quillonMgr_) g_pQuillonMgr = quillonMgr_.get();
  Built("Velmar: memory-controller manager");
  ostrelMgr_ = Make<cVelmarOstrelMgr>();
  // Creation point: the four Ostrel chips on their serial outputs.
  Built("Velmar: Ostrel manager");
  // The acquisition status, sample rate, muxing and window template are the factory's; the
  // Ostrel acquisition objects and the inner loops come with their owners.
  // The calibration manager over the family's block, holding the defaults until a stored block
  // is loaded.
  if (calBlock_) {
    sVelmarCalHw calHw;
    calHw.boardRevision = g_VelmarBoardRevision;
    calHw.interp = interp_.get();
    calMgr_ = Make<cVelmarCalMgr>(calBlock_.get(), calHw);
  }
  if (calMgr_) {
    // No stored block is read yet: the defaults, the steps' defaults, applied.
    calMgr_->LoadFrameCal(nullptr, 0);
    g_pVelmarCalMgr = calMgr_.get();
    g_pCalMgr = calMgr_.get();
  }
  Built("Velmar: calibration manager");
  CreateTrigDriver();
  Built("Velmar: trigger driver");
}

void cVelmarHwObj::CreateTrigDriver() {
  // The family's trigger driver over the block and the timer DACs, unless a driver exists (the
  // start-up's generic one is then not made).
  sVelmarTrigHw trigHw;
  trigHw.block = calBlock_.get();
  trigHw.timerA = TimerDac(kTimerADacChip);
  trigHw.timerB = TimerDac(kTimerBDacChip);
  trigHw.sourceSelect = SwitchLatch(kSwitchSourceSelect);
  trigHw.comparatorReadEnable = SwitchLatch(kSwitchComparatorRead);
  if (cVelmarTrigDriver* made = CreateVelmarTrigDriver(trigHw)) trigDriver_ = made;
}

void cVelmarHwObj::DeleteObjects() {
  if (built_.empty()) return;
  // The trigger driver reads the block and the timer DACs: it goes first.
  if (trigDriver_ && g_pTrigDriver == trigDriver_) {
    delete g_pTrigDriver;
    g_pTrigDriver = nullptr;
  }
  trigDriver_ = nullptr;
  TraceStartupCall("Velmar: delete trigger driver");
  if (g_pCalMgr == calMgr_.get()) g_pCalMgr = nullptr;
  g_pVelmarCalMgr = nullptr;
  calMgr_.reset();
  TraceStartupCall("Velmar: delete calibration manager");
  if (ostrelMgr_) {
    ostrelMgr_->DeleteChips();
    ostrelMgr_.reset();
  }
  TraceStartupCall("Velmar: delete Ostrel manager");
  if (quillonMgr_) {
    quillonMgr_->DeleteChips();
    if (g_pQuillonMgr == quillonMgr_.get()) g_pQuillonMgr = nullptr;
    quillonMgr_.reset();
  }
  TraceStartupCall("Velmar: delete memory-controller manager");
  g_pVelmarQuillonHwVars = nullptr;
  InstallQuillonHwVars(nullptr);
  g_pVelmarAcqHwVars = nullptr;
  acqHwVars_.reset();
  TraceStartupCall("Velmar: delete variables");
  if (g_pSelfCal == selfCal_.get()) g_pSelfCal = nullptr;
  selfCal_.reset();
  TraceStartupCall("Velmar: delete self-cal");
  if (LogicTrigger().GetIF() == logicIF_.get()) LogicTrigger().SetIF(nullptr);
  logicIF_.reset();
  if (PrimaryTriggerChip().GetChipIF() == vexIF_.get()) PrimaryTriggerChip().SetChipIF(nullptr);
  vexIF_.reset();
  TraceStartupCall("Velmar: delete trigger chip interfaces");
  interp_.reset();
  TraceStartupCall("Velmar: delete interpolator");
  DeleteVelmarProbeManager();
  TraceStartupCall("Velmar: delete probe manager");
  if (quillonUtil_ && g_pQuillonUtil == quillonUtil_.get()) g_pQuillonUtil = baseUtil_;
  g_pVelmarQuillonUtil = nullptr;
  for (auto& d : chanDacs_) d.reset();
  TraceStartupCall("Velmar: delete channel DAC blocks");
  calBlock_.reset();
  quillonUtil_.reset();
  TraceStartupCall("Velmar: delete memory-controller utility");
  DeleteSerialOuts();
  TraceStartupCall("Velmar: delete serial outputs");
  built_.clear();
}

void cVelmarHwObj::Exit() {
  TraceStartupCall("cHwObj::Exit");
  DeleteObjects();
  DeleteSerialOuts();
  for (auto& t : timerDacs_) t.reset();
  for (auto& c : dacChips_) c.reset();
  enableLatches_.clear();
  switchLatches_.clear();
  logicLatches_.clear();
  serialLatches_.clear();
}

cLatchBits<unsigned int>* cVelmarHwObj::BoardEnableLatch(uint32_t mask) {
  return FindLatch(enableLatches_, kEnableMasks, std::size(kEnableMasks), mask);
}

cLatchBits<unsigned int>* cVelmarHwObj::SwitchLatch(uint32_t mask) {
  return FindLatch(switchLatches_, kSwitchMasks, std::size(kSwitchMasks), mask);
}

cLatchBits<unsigned int>* cVelmarHwObj::LogicLatch(uint32_t mask) {
  return FindLatch(logicLatches_, kLogicMasks, std::size(kLogicMasks), mask);
}

void cVelmarHwObj::SetCalSignalRouting(int32_t code) {
  int a = 0, b = 0, c = 0;
  switch (code) {
    case 1: a = 1; break;
    case 2: b = 1; break;
    case 4: b = c = 1; break;
    case kCalRouteOff: a = b = c = 1; break;
    default: break;
  }
  if (auto* l = BoardEnableLatch(kCalSignalEnable)) l->Write(1);
  if (auto* l = BoardEnableLatch(kCalRouteA)) l->Write(a);
  if (auto* l = BoardEnableLatch(kCalRouteB)) l->Write(b);
  if (auto* l = BoardEnableLatch(kCalRouteC)) l->Write(c);
}

void cVelmarHwObj::SetControlBits(uint32_t bits, bool on) {
  cHwReg<unsigned int>* r = FindReg(kRegControl);
  if (!r) return;
  const uint32_t v = r->Read();
  r->Write(on ? (v | bits) : (v & ~bits));
}

uint32_t cVelmarHwObj::ReadStatusRegister() {
  cHwReg<unsigned int>* r = FindReg(kRegStatus);
  return r ? r->Read() : 0;
}

void cVelmarHwObj::ResetBeforeAcquisition() {
  // Creation point: the channel DAC resets and the Ostrel chip resets of the front-end code.
  const bool hardware = g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent) ||
                        g_InstrumentInfo.IsHwPresent(0);
  if (hardware) {
    if (g_pAcqStatus) g_pAcqStatus->ResetControl();
    if (auto* l = BoardEnableLatch(kBoardEnableMain)) l->Write(1);
    if (g_CmdSwitches.clkKludge)
      if (auto* l = BoardEnableLatch(kBoardEnableClock)) l->Write(1);
    if (!g_CmdSwitches.noQuillonInit && g_pVelmarQuillonUtil) g_pVelmarQuillonUtil->InitChips();
  }
  if (ostrelMgr_) ostrelMgr_->RestartAdcClocks();
  if (auto* l = SwitchLatch(kSwitchComparatorRead)) l->Write(1);
  if (logicLatches_.size() > 2) logicLatches_[2]->Write(0);  // the 0x8 line
  static_assert(kLogicMasks[2] == kLogicLine8);
  // A driver deleted since bring-up is made again.
  if (!built_.empty()) CreateTrigDriver();
  // Creation point: the calibrator's reset.
}

}  // namespace Velmar
