#include "families/velmar/velmar_hw_obj.h"

#include <algorithm>
#include <new>

#include "acquisition/acq_loop.h"
#include "acquisition/acq_status.h"
#include "acquisition/board_id.h"
#include "acquisition/board_timer.h"
#include "acquisition/calibrator.h"
#include "acquisition/dac.h"
#include "acquisition/hs/hs_chip.h"
#include "acquisition/hs/hs_inner_loop.h"
#include "acquisition/hs/hs_muxing_config.h"
#include "acquisition/hs/hs_rt_loops.h"
#include "acquisition/hs/hs_window_template.h"
#include "acquisition/hs_nvram.h"
#include "acquisition/meas_adc.h"
#include "acquisition/nvram.h"
#include "acquisition/pll_latch.h"
#include "acquisition/serial_out.h"
#include "acquisition/shift_reg.h"
#include "acquisition/temp_sensor.h"
#include "calibration/cal_progress.h"
#include "calibration/trig_cal_if.h"
#include "core/number_format.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/run_state.h"
#include "core/startup_trace.h"
#include "drivers/scope_device.h"
#include "families/velmar/velmar_acq_debug.h"
#include "families/velmar/velmar_acq_hw_vars.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_calibrator.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_channel_hw.h"
#include "families/velmar/velmar_front_end.h"
#include "families/velmar/hs_channel_outputs.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_interp.h"
#include "families/velmar/velmar_ostrel_mgr.h"
#include "families/velmar/velmar_probe_mgr.h"
#include "families/velmar/velmar_quillon_hw_vars.h"
#include "families/velmar/velmar_quillon_util.h"
#include "families/velmar/velmar_self_cal.h"
#include "families/velmar/velmar_trigger.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"
#include "hardware/chips/ostrel/ostrel_quillon_acquire.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/sim/quillon_sim_client.h"
#include "probes/probe_manager.h"
#include "settings/acquisition_records.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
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
    0x20,   0x24,   0x28,   0x2C,  0x110, kRegNvramAccess, kRegNvramData,  0x1000, 0x1004, 0x1100, 0x1104, 0x1120,
    0x1124, 0x1128, 0x4,    0x0,   0x8,   0x1200, 0x1208, 0x1204, 0x120,  0x1010, 0x28,   0x1014,
    0x1018, 0xF000, 0xFFF8, 0x130, 0x54,  0x40,   0x44,   0x128,  0xF100, 0x150,  0x114,  0x2C};
// The fixed byte register of the board memory that the poll marks.
constexpr size_t kPollDoneOffset = 0xA50000;
// Latch masks of the board-enable, switch and logic-line registers.
constexpr unsigned int kEnableMasks[] = {0x1, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200};
constexpr unsigned int kSwitchMasks[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80};
constexpr unsigned int kLogicMasks[] = {0x1, 0x2, 0x8, 0x10};
// The trigger-level paths: 0x1 the inputs' comparator path, 0x100 the main trigger latch the four
// inputs share; 0x2, 0x4 and 0x8 are made and not driven.
constexpr unsigned int kComparatorPath = 0x1, kMainTrigPath = 0x100;
// The clock synthesizer's register: 21 bits, highest first.
constexpr int32_t kSynthBits = 21, kSynthOrder = 1;
// The calibration clock record's cells in the display board's memory: the 16-byte record and its
// check byte.
constexpr size_t kClockRecordStart = 0x8DC100, kClockRecordEnd = 0x8DC140;
constexpr size_t kClockCheckCell = 0x8DC144;
constexpr size_t kSpareNvCells[2] = {0x8C003C, 0x8C0040};
// The board timer's count at bring-up: the longest.
constexpr uint32_t kLongestTimerCount = 0xFFFFFFFFu;
// The sensor whose reading is the board temperature.
constexpr int32_t kBoardTempSensor = 4;
// The muxing configuration's depth of one unpaired channel (its paired depth is twice this).
constexpr int32_t kMuxingDepth = 1049600;
constexpr unsigned int kCalSignalEnable = 0x10;
constexpr unsigned int kCalRouteA = 0x20, kCalRouteB = 0x40, kCalRouteC = 0x80;
constexpr unsigned int kBoardEnableMain = 0x200;
constexpr unsigned int kSwitchComparatorRead = 0x1;
// The logic trigger's test line: a pulse counts once into its test counter.
constexpr unsigned int kLogicTestLine = 0x8;
constexpr unsigned int kSwitchTrigReset = 0x2, kSwitchBankLoad = 0x8, kSwitchSourceSelect = 0x10;
constexpr unsigned int kLogicChipSelect = 0x1, kLogicStrobe = 0x2;
// The calibrator's routing latch (the trigger-path modes set it).
constexpr unsigned int kLogicCalRoute = 0x10;
// The calibrator: its strobed level register, its mode register and the DAC chip of its pulse
// settings.
constexpr int32_t kRegCalLevel = 0x120, kRegCalMode = 0x128;
constexpr int32_t kCalibratorDacChip = 3;
// The DAC chips: select codes (active low: chip n is selected by clearing bit n), busy bit of the
// status register, settling time per channel (channel 7 slower), the code of an unknown channel.
constexpr uint32_t kDacSelect[cVelmarHwObj::kDacChips] = {0xE, 0xD, 0xB, 0x7};
constexpr uint32_t kVelmarHwObjDacBusy = 0x10;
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
  return CreateBoardQuillonMgr(vars, vars.IsPairedMode(),
                               [](int32_t chip) { return g_InstrumentInfo.IsHwPresent(chip); });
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

void cVelmarHwObj::CreateNvRam() {
  cHwObj::CreateNvRam();
  for (size_t i = 0; i < std::size(spareCells_); ++i)
    spareCells_[i] =
        g_pBoardWindow ? Make<cMonolNvRam>(g_pBoardWindow + kSpareNvCells[i]) : nullptr;
}

void cVelmarHwObj::DeleteNvRam() {
  cHwObj::DeleteNvRam();
  for (auto& cell : spareCells_) cell.reset();
}

void cVelmarHwObj::FlushNvRam() {
  cHwNvRam* const firstCells[] = {g_pNvBank1Valid,     g_pNvBank2Valid,   g_pNvBankSelect,
                                  g_pNvStartupMarker,  g_pNvAcqCycleByte, spareCells_[0].get(),
                                  spareCells_[1].get()};
  cHwNvRamStream* const streams[] = {g_pNvSerialStream, g_pNvRamStream, clockNvram_.get()};
  for (cHwNvRam* cell : firstCells)
    if (cell) cell->Flush();
  for (cHwNvRamStream* stream : streams)
    if (stream) stream->Flush();
  if (clockCheck_) clockCheck_->Flush();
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
  make(kRegMeasAdc, &measAdcShadow_, kMeasAdcMasks, std::size(kMeasAdcMasks), measAdcLatches_);
  make(kRegTrigPath, &trigPathShadow_, kTrigPathMasks, std::size(kTrigPathMasks), trigPathLatches_);
  make(kRegOstrelLines, &ostrelLineShadow_, kOstrelLineMasks, std::size(kOstrelLineMasks),
       ostrelLineLatches_);
  make(kRegOstrelBus, &ostrelBusShadow_, kOstrelBusMasks, std::size(kOstrelBusMasks),
       ostrelBusLatches_);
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
  // One plain and one addressed output per Ostrel chip on the Ostrel bus.
  auto bus = [&](unsigned int mask) {
    return FindLatch(ostrelBusLatches_, kOstrelBusMasks, std::size(kOstrelBusMasks), mask);
  };
  cHwReg<unsigned int>* data = FindReg(kRegOstrelData);
  cHwReg<unsigned int>* capture = FindReg(kRegOstrelCapture);
  cHwReg<unsigned int>* status = FindReg(kRegOstrelStatus);
  for (int32_t n = 0; n < kChannels; ++n) {
    cLatchBits<unsigned int>* select = bus(kOstrelFirstSelect << n);
    ostrelOuts_[n] = Make<cOstrelSerialOut>(data, capture, status, bus(kOstrelBitCount),
                                            bus(kOstrelStart), select);
    ostrelAddrOuts_[n] =
        Make<cOstrelAddrSerialOut>(data, capture, status, bus(kOstrelBitCount), bus(kOstrelStart),
                                   select, bus(kOstrelAddressLine));
  }
  TraceStartupCall("Velmar: serial outputs");
}

void cVelmarHwObj::DeleteSerialOuts() {
  for (auto& s : serialOuts_) s.reset();
  for (auto& s : ostrelOuts_) s.reset();
  for (auto& s : ostrelAddrOuts_) s.reset();
}

void cVelmarHwObj::CreateOstrelChips() {
  if (!ostrelMgr_) return;
  g_pOstrelMgr = ostrelMgr_.get();
  auto line = [&](unsigned int mask) {
    return FindLatch(ostrelLineLatches_, kOstrelLineMasks, std::size(kOstrelLineMasks), mask);
  };
  // Ostrel chip n serves channel n.
  for (int32_t n = 0; n < kChannels; ++n)
    ostrelChips_[n] = ostrelMgr_->CreateChip(
        n, g_InstrumentInfo.GetSpareFlagB(), ostrelOuts_[n].get(), ostrelAddrOuts_[n].get(),
        nullptr, line(kOstrelToggleLine << n), line(kOstrelBistLine << n),
        line(kOstrelPtestLine << n), nullptr, nullptr);
}

cOstrelChip* cVelmarHwObj::OstrelChip(int32_t n) const {
  return n >= 0 && n < kChannels ? ostrelChips_[n] : nullptr;
}

namespace {
constexpr cHSBoardModels::sStepNames kHSModelSteps = {
    "Velmar: muxing and window template", "Velmar: Ostrel acquisition objects",
    "Velmar: inner loops", "Velmar: delete Ostrel acquisition objects",
    "Velmar: delete muxing and window template"};
}  // namespace

void cVelmarHwObj::CreateHSModels() {
  cOstrelMgrAccess* ostrel = ostrelMgr_ ? ostrelMgr_->Access() : nullptr;
  const int32_t maxDepth = acqHwVars_ ? acqHwVars_->GetMaxDepth(0, 0, 0) : 0;
  hsModels_.Create(acqHwVars_.get(), maxDepth, kMuxingDepth, ostrel, interp_.get(), kHSModelSteps,
                   [](void* self, const char* name) { static_cast<cVelmarHwObj*>(self)->Built(name); },
                   this);
}

void cVelmarHwObj::DeleteHSModels() { hsModels_.Delete(kHSModelSteps); }

cHSSerialOut* cVelmarHwObj::SerialOut(int32_t which) const {
  return which >= 0 && which < kSerialOutCount ? serialOuts_[which].get() : nullptr;
}

void cVelmarHwObj::CreateDacs() {
  cHwReg<unsigned int>* data = FindReg(kRegDacData);
  cHwReg<unsigned int>* status = FindReg(kRegOverload);
  for (int32_t n = 0; n < kDacChips; ++n) {
    dacChips_[n] =
        Make<cAD5532Dac>(sSignalSet(), kDacSettleSeconds, data, kDacSelect[n], kDacDefaultCode,
                         status, kVelmarHwObjDacBusy, kDacDefaultOffset, kDacDefaultSlope);
    if (dacChips_[n]) dacChips_[n]->SetSettleTime(kDacSlowChannel, kDacSlowSettleSeconds);
  }
  for (int32_t n = 0; n < kDacChips; ++n)
    for (size_t i = 0; i < std::size(kNamedDacChannels); ++i)
      namedDacs_[n][i] =
          Make<cAD5532DacChan>(dacChips_[n].get(), kNamedDacChannels[i], kDacSettleSeconds);
}

cAD5532DacChan* cVelmarHwObj::NamedDac(int32_t chip, int32_t channel) const {
  if (chip < 0 || chip >= kDacChips) return nullptr;
  for (size_t i = 0; i < std::size(kNamedDacChannels); ++i)
    if (kNamedDacChannels[i] == channel) return namedDacs_[chip][i].get();
  return nullptr;
}

cAD5532Dac* cVelmarHwObj::DacChip(int32_t n) const {
  return n >= 0 && n < kDacChips ? dacChips_[n].get() : nullptr;
}

cVelmarChanDacs* cVelmarHwObj::ChanDacs(int32_t n) const {
  return n >= 0 && n < kChannels ? chanDacs_[n].get() : nullptr;
}

cAD5532DacChan* cVelmarHwObj::TimerDac(int32_t chip) const {
  return chip == kTimerBDacChip || chip == kTimerADacChip ? NamedDac(chip, kTimerDacChannel)
                                                          : nullptr;
}

namespace {

// The input's volts at sample code 0, with the memory controllers' vertical dither.
void SetSignalOffset(int32_t channel) {
  SetHsSignalOffset(channel,
                    g_pVelmarQuillonHwVars ? g_pVelmarQuillonHwVars->GetVertDither() : 0);
}
}  // namespace

// A raw record of the input's converter through the memory controller behind it, reduced to its
// mean code. A calibration cancelled meanwhile (the user's Cancel, a device clear, the remote
// client that asked for it gone) gets no more records: its step ends at its next acquisition
// instead of sweeping on for seconds before the run can stop.
bool AcquireRawMean(int32_t channel, int32_t points, double* mean) {
  if (g_CalRunning.load() && CalProgressClock().Cancelled()) return false;
  cOstrelQuillonAcquire* acquire = g_pOstrelAcquireAvg;
  if (!acquire || !acquire->Setup(sOstrelAcqRequest{channel, points, 0, 0, 0})) return false;
  float value = 0;
  if (!acquire->AcquireMean(&value, 0)) return false;
  *mean = value;
  return true;
}

bool AcquireRawMinMax(int32_t channel, int32_t points, int32_t* low, int32_t* high) {
  if (g_CalRunning.load() && CalProgressClock().Cancelled()) return false;
  cOstrelQuillonAcquire* acquire = g_pOstrelAcquire;
  if (!acquire || !acquire->Setup(sOstrelAcqRequest{channel, points, 0, 0, 0})) return false;
  int16_t* samples = nullptr;
  if (!acquire->Acquire(&samples, 0) || !samples || acquire->Points() < 1) return false;
  const auto [lo, hi] = std::minmax_element(samples, samples + acquire->Points());
  *low = *lo;
  *high = *hi;
  return true;
}

sVelmarChannelHw cVelmarHwObj::ChannelHw(int32_t input) {
  sVelmarChannelHw hw;
  hw.dacs = ChanDacs(input);
  hw.block = calBlock_.get();
  hw.boardReg0 = FindReg(kRegControl);
  hw.auxTrigDac = DacChip(kAuxTrigDacChip);
  hw.auxTrigLatch = SwitchLatch(kSwitchAuxTrigRoute);
  hw.interp = interp_.get();
  hw.pathLatch = TrigPathLatch(kComparatorPath);
  hw.mainTrigLatch = TrigPathLatch(kMainTrigPath);
  hw.setCorrectionTable = &WriteHsCorrectionTable;
  hw.setVerticalIncrement = &SetHsSignalIncrement;
  hw.setVerticalOffset = &SetSignalOffset;
  hw.acquireMean = &AcquireRawMean;
  hw.acquireMinMax = &AcquireRawMinMax;
  hw.applyOstrelCal = [this](int32_t channel) { ApplyOstrelCal(channel); };
  hw.setProbeOffset = [](int32_t channel, float offset) {
    if (cProbeInterfaceIF* chip = VelmarProbeChip()) chip->SetProbeOffset(channel, offset);
  };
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
  // The board timer over the board's own registers: stopped, the longest count, running.
  boardTimer_ = Make<cHSTimerIF>(FindReg(kRegTimerA), FindReg(kRegTimerB), FindReg(kRegTimerC),
                                 FindReg(kRegTimerD), FindReg(kRegControl));
  if (boardTimer_) {
    boardTimer_->Stop();
    boardTimer_->Load(kLongestTimerCount);
    boardTimer_->Start();
  }
  Built("Velmar: board timer");
  for (int32_t n = 0; n < kChannels; ++n)
    chanDacs_[n] = Make<cVelmarChanDacs>(dacChips_[n].get(), g_VelmarBoardRevision);
  Built("Velmar: channel DAC blocks");
  // The calibrator over the strobed level register, the mode register and the fourth DAC chip.
  calLevelReg_ = Make<cStrobedDacReg>(FindReg(kRegCalLevel));
  sVelmarCalibratorHw calHw;
  calHw.modeReg = FindReg(kRegCalMode);
  calHw.levelReg = calLevelReg_.get();
  calHw.chip = dacChips_[kCalibratorDacChip].get();
  calHw.routing = LogicLatch(kLogicCalRoute);
  calHw.block = calBlock_.get();
  calibrator_ = Make<cVelmarCalibrator>(calHw);
  if (calibrator_) g_pCalibrator = calibrator_.get();
  Built("Velmar: calibrator");
  measAdc_ = Make<cHSMeasAdc>(
      SerialOut(kSerialMeasAdc),
      FindLatch(measAdcLatches_, kMeasAdcMasks, std::size(kMeasAdcMasks), kMeasAdcSelect),
      FindLatch(measAdcLatches_, kMeasAdcMasks, std::size(kMeasAdcMasks), kMeasAdcConvert));
  Built("Velmar: measurement ADC");
  // The probe chain: the interface chip, its DACs, the probe bus, files and manager.
  CreateVelmarProbeManager(*this);
  Built("Velmar: probe manager");
  synthReg_ = Make<cShiftReg>(kSynthBits, SerialOut(kSerialSynthesizer), kSynthOrder);
  if (synthReg_) synth_ = Make<cPllLatches>(*synthReg_);
  if (synth_)
    synth_->Program(cPllLatches::kBringUpR, cPllLatches::kBringUpA, cPllLatches::kBringUpB,
                    cPllLatches::kVelmarFunctionWord);
  Built("Velmar: clock synthesizer");
  sVelmarInterpHw interpHw;
  interpHw.hesitation = FindReg(kRegInterpHesitation);
  interpHw.fine = FindReg(kRegInterpFine);
  interpHw.coarse = FindReg(kRegInterpCoarse);
  interpHw.hold = SwitchLatch(kSwitchInterpHold);
  interpHw.start = SwitchLatch(kSwitchInterpStart);
  interpHw.auxRoute = SwitchLatch(kSwitchAuxTrigRoute);
  interpHw.block = calBlock_.get();
  interp_ = Make<cVelmarInterp>(interpHw);
  if (quillonUtil_) quillonUtil_->interp = interp_.get();
  Built("Velmar: interpolator");
  for (int32_t n = 0; n < kVelmarTempSensors; ++n)
    tempSensors_[n] = Make<cHSTempSensor>(SerialOut(kSerialFirstTempSensor + n));
  SetTemperatureSensor(tempSensors_[kBoardTempSensor].get());
  // The NVRAM is the sensor bus's sixth device.
  boardNvram_ = Make<cHSNvRamPort>(FindReg(kRegNvramAccess), FindReg(kRegNvramData));
  Built("Velmar: temperature sensors");
  // The trigger chip interfaces on their serial outputs.
  vexIF_ = Make<cVelmarVexIIIF>(SerialOut(kSerialPrimaryTrigger), SwitchLatch(kSwitchBankLoad),
                                SwitchLatch(kSwitchTrigReset), FindReg(kRegAcqStatus));
  PrimaryTriggerChip().SetChipIF(vexIF_.get());
  PrimaryTriggerChip().InvalidateBanks();
  logicIF_ = Make<cVelmarLogicTrigIF>(SerialOut(kSerialLogicTrigger), LogicLatch(kLogicChipSelect),
                                      LogicLatch(kLogicStrobe), LogicLatch(kLogicTestLine));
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
  CreateOstrelChips();
  Built("Velmar: Ostrel manager");
  // The acquisition status is the factory's (made over these registers before bring-up).
  CreateHSModels();
  // The calibration manager over the family's block, holding the defaults until a stored block
  // is loaded.
  if (calBlock_) {
    sVelmarCalHw calHw;
    calHw.boardRevision = g_VelmarBoardRevision;
    calHw.boardId = GetAcqBoardId();
    calHw.interp = interp_.get();
    calHw.refClockDac = NamedDac(kRefClockDacChip, kClockDacChannel);
    calHw.oscTuneDac = NamedDac(kOscTuneDacChip, kClockDacChannel);
    calHw.applyOstrelCal = [this](int32_t chip) { ApplyOstrelCal(chip); };
    if (uint8_t* memory = g_pBoardWindow) {
      clockNvram_ = Make<cMonolNvRamStream>(memory + kClockRecordStart, memory + kClockRecordEnd);
      clockCheck_ = Make<cMonolNvRam>(memory + kClockCheckCell);
    }
    calHw.clockNvram = clockNvram_.get();
    calHw.clockCheck = clockCheck_.get();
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
  // The trigger chips' calibration toolkit with the base tuning set-up, tuning the logic
  // trigger's oscillator.
  InstallTrigCalIF(std::make_unique<cTrigCalIF>(), NamedDac(kOscTuneDacChip, kClockDacChannel));
}

void cVelmarHwObj::DeleteObjects() {
  if (built_.empty()) return;
  // The trigger driver reads the block and the timer DACs: it goes first.
  if (trigDriver_ && g_pTrigDriver == trigDriver_) {
    delete g_pTrigDriver;
    g_pTrigDriver = nullptr;
  }
  trigDriver_ = nullptr;
  InstallTrigCalIF(nullptr, nullptr);
  TraceStartupCall("Velmar: delete trigger driver");
  if (g_pCalMgr == calMgr_.get()) g_pCalMgr = nullptr;
  g_pVelmarCalMgr = nullptr;
  calMgr_.reset();
  clockCheck_.reset();
  clockNvram_.reset();
  TraceStartupCall("Velmar: delete calibration manager");
  DeleteHSModels();
  if (ostrelMgr_) {
    ostrelMgr_->DeleteChips();
    for (auto& c : ostrelChips_) c = nullptr;
    if (g_pOstrelMgr == ostrelMgr_.get()) g_pOstrelMgr = nullptr;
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
  boardNvram_.reset();
  SetTemperatureSensor(nullptr);
  for (auto& t : tempSensors_) t.reset();
  TraceStartupCall("Velmar: delete temperature sensors");
  if (quillonUtil_) quillonUtil_->interp = nullptr;
  interp_.reset();
  TraceStartupCall("Velmar: delete interpolator");
  synth_.reset();
  synthReg_.reset();
  TraceStartupCall("Velmar: delete clock synthesizer");
  DeleteVelmarProbeManager();
  TraceStartupCall("Velmar: delete probe manager");
  measAdc_.reset();
  TraceStartupCall("Velmar: delete measurement ADC");
  if (g_pCalibrator == calibrator_.get()) g_pCalibrator = nullptr;
  calibrator_.reset();
  calLevelReg_.reset();
  TraceStartupCall("Velmar: delete calibrator");
  boardTimer_.reset();
  TraceStartupCall("Velmar: delete board timer");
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
  // The debug dialog's interpolator polling ends before the interpolator goes.
  StopAcqDebugPolling();
  DeleteObjects();
  DeleteSerialOuts();
  for (auto& chip : namedDacs_)
    for (auto& d : chip) d.reset();
  for (auto& c : dacChips_) c.reset();
  enableLatches_.clear();
  switchLatches_.clear();
  logicLatches_.clear();
  serialLatches_.clear();
  ostrelLineLatches_.clear();
  ostrelBusLatches_.clear();
  trigPathLatches_.clear();
  measAdcLatches_.clear();
}

cHSTempSensor* cVelmarHwObj::TempSensor(int32_t n) const {
  return n >= 0 && n < kVelmarTempSensors ? tempSensors_[n].get() : nullptr;
}

void cVelmarHwObj::ApplyOstrelCal(int32_t n) {
  if (ostrelMgr_ && calBlock_ && n >= 0 && n < kChannels)
    ostrelMgr_->ApplyCal(n, calBlock_->vert[n]);
}

cLatchBits<unsigned int>* cVelmarHwObj::BoardEnableLatch(uint32_t mask) {
  return FindLatch(enableLatches_, kEnableMasks, std::size(kEnableMasks), mask);
}

cLatchBits<unsigned int>* cVelmarHwObj::SwitchLatch(uint32_t mask) {
  return FindLatch(switchLatches_, kSwitchMasks, std::size(kSwitchMasks), mask);
}

cLatchBits<unsigned int>* cVelmarHwObj::TrigPathLatch(uint32_t mask) {
  return FindLatch(trigPathLatches_, kTrigPathMasks, std::size(kTrigPathMasks), mask);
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

namespace {
// The channels whose codes a run start puts back after the DAC reset: the second trigger timer
// and the third chip's timer and auxiliary trigger level.
struct sHeldDacChannel {
  int32_t chip, channel;
};
constexpr sHeldDacChannel kHeldDacChannels[] = {
    {cVelmarHwObj::kTimerADacChip, cVelmarHwObj::kTimerDacChannel},
    {cVelmarHwObj::kAuxTrigDacChip, cVelmarHwObj::kTimerDacChannel},
    {cVelmarHwObj::kAuxTrigDacChip, cVelmarHwObj::kAuxTrigDacChannel}};
}  // namespace

void cVelmarHwObj::WriteNamedDac(int32_t chip, int32_t channel, int32_t code) {
  if (code == cAD5532Dac::kUnknownCode) return;
  cAD5532DacChan* dac = NamedDac(chip, channel);
  if (dac) {
    // The chip may have been reset under the channel: the code goes out whatever it held.
    dac->ForgetCode();
    dac->Write(code);
  } else if (cAD5532Dac* c = DacChip(chip)) {
    c->WriteChannel(channel, code);
  }
}

void cVelmarHwObj::ResetInputDacs(bool reprogram) {
  for (int32_t n = 0; n < kChannels; ++n)
    if (auto* fe = dynamic_cast<cVelmarFrontEnd*>(GetFrontEnd(n))) {
      fe->ResetChannelDacs();
      if (reprogram) fe->MarkForReprogram();
    }
}

void cVelmarHwObj::RestoreHwState() {
  ResetInputDacs(true);
  if (interp_) interp_->ApplyHesitation();
  if (!calBlock_) return;
  WriteNamedDac(kRefClockDacChip, kClockDacChannel, calBlock_->clock.refClockDac);
  WriteNamedDac(kOscTuneDacChip, kClockDacChannel, calBlock_->ltOscTune);
}

void cVelmarHwObj::ResetBeforeAcquisition() {
  int32_t held[std::size(kHeldDacChannels)];
  for (size_t i = 0; i < std::size(kHeldDacChannels); ++i) {
    const cAD5532Dac* chip = DacChip(kHeldDacChannels[i].chip);
    held[i] = chip ? chip->GetChannelCode(kHeldDacChannels[i].channel) : cAD5532Dac::kUnknownCode;
  }
  ResetInputDacs(false);
  if (calBlock_) WriteNamedDac(kOscTuneDacChip, kClockDacChannel, calBlock_->ltOscTune);
  if (ostrelMgr_) ostrelMgr_->ResetChips();
  const bool hardware = g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent) ||
                        g_InstrumentInfo.IsHwPresent(0);
  if (hardware) {
    if (g_pAcqStatus) g_pAcqStatus->ResetControl();
    if (auto* l = BoardEnableLatch(kBoardEnableMain)) l->Write(1);
    if (g_CmdSwitches.clkKludge)
      if (auto* l = BoardEnableLatch(kBoardEnableClock)) l->Write(1);
    if (!g_CmdSwitches.noQuillonInit && g_pVelmarQuillonUtil) g_pVelmarQuillonUtil->InitChips();
  }
  if (ostrelMgr_) {
    // The chips power up through their memory self test (test and pattern test), then take
    // their calibration.
    ostrelMgr_->PowerUpAll();
    for (int32_t n = 0; n < kChannels; ++n) ApplyOstrelCal(n);
    ostrelMgr_->RestartAdcClocks();
  }
  if (calBlock_) WriteNamedDac(kRefClockDacChip, kClockDacChannel, calBlock_->clock.refClockDac);
  // The timer and auxiliary-level channels the DAC reset put to mid-scale get their codes back.
  for (size_t i = 0; i < std::size(kHeldDacChannels); ++i)
    WriteNamedDac(kHeldDacChannels[i].chip, kHeldDacChannels[i].channel, held[i]);
  if (auto* l = SwitchLatch(kSwitchComparatorRead)) l->Write(1);
  if (auto* l = LogicLatch(kLogicTestLine)) l->Write(0);
  // A driver deleted since bring-up is made again.
  if (!built_.empty()) CreateTrigDriver();
  // The calibrator in its DC mode at 0 V.
  if (calibrator_) {
    calibrator_->SetMode(cVelmarCalibrator::kDcMode);
    calibrator_->SetLevel(0.0);
  }
}

}  // namespace Velmar
