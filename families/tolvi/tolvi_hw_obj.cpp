/*
 * Brings up, publishes and takes down the objects that work the Tolvi board. MapRegisters gives
 * them a register window, real or in memory, Init builds the register map over it, and
 * CreateObjects then makes the chips, managers and calibration in order of dependence. Many are
 * also reached through global pointers, set when the object is made and withdrawn in
 * DeleteObjects. An object that cannot be made is recorded and left null, and bring-up goes on, so
 * users test for null. The NVRAM objects have their own create and delete calls, apart from the
 * rest.
 */
#include "families/tolvi/tolvi_hw_obj.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>

#include "acquisition/board_id.h"
#include "acquisition/board_timer.h"
#include "acquisition/dac.h"
#include "acquisition/hs/hs_inner_loop.h"
#include "acquisition/hs_nvram.h"
#include "acquisition/meas_adc.h"
#include "acquisition/nvram.h"
#include "acquisition/pll_latch.h"
#include "acquisition/scope_timer.h"
#include "acquisition/serial_out.h"
#include "acquisition/shift_reg.h"
#include "acquisition/temp_sensor.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/startup_trace.h"
#include "drivers/scope_device.h"
#include "calibration/cal_mgr.h"
#include "families/tolvi/tolvi_acq_hw_vars.h"
#include "families/tolvi/tolvi_cal_block.h"
#include "families/tolvi/tolvi_cal_mgr.h"
#include "families/tolvi/tolvi_channel_hw.h"
#include "families/tolvi/tolvi_front_end.h"
#include "families/tolvi/tolvi_ftend_driver.h"
#include "families/tolvi/tolvi_offset_driver.h"
#include "families/velmar/hs_channel_outputs.h"
#include "hardware/chips/pellow/pellow_chip.h"
#include "probes/probe_manager.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "families/tolvi/tolvi_calibrator.h"
#include "families/tolvi/tolvi_ostrel_mgr.h"
#include "acquisition/front_end.h"
#include "hardware/memctl/quillon_chip.h"
#include "families/tolvi/tolvi_probe_mgr.h"
#include "families/tolvi/tolvi_quillon_hw_vars.h"
#include "families/tolvi/tolvi_quillon_util.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_probe_mgr.h"
#include "families/velmar/velmar_trigger.h"
#include "calibration/test_instruments.h"
#include "hardware/chips/ostrel/cal/ostrel_cal_init.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"
#include "hardware/memctl/quillon_mgr.h"
#include "trigger/trigger_latch.h"

namespace Tolvi {

// These pointers own nothing. They are null before bring-up and after DeleteObjects, and also when
// the object could not be made.
cTolviHwObj* g_pTolviHwObj = nullptr;
cTolviAcqHwVars* g_pTolviAcqHwVars = nullptr;
cTolviQuillonHwVars* g_pTolviQuillonHwVars = nullptr;
cTolviInterp* g_pTolviInterp = nullptr;
// Holds the unread mark until MapRegisters runs; the field and DAC layout, the channel hardware
// and the clock-fault interrupt depend on it.
int32_t g_TolviBoardRevision = kRevisionUnread;

namespace tolvi_hw_obj {

// The register window of the hardware: the first window the driver maps.
constexpr int32_t kRegisterSlot = 0;
// The 21-bit synthesizer register, highest bit first.
constexpr int32_t kSynthBits = 21, kSynthOrder = 1;
// The sensor whose reading is the board temperature.
constexpr int32_t kBoardTempSensor = 4;
// The muxing configuration's depth of one unpaired channel.
constexpr int32_t kMuxingDepth = 0x100400;
// The display board's NVRAM records this board keeps besides the shared ones: two cells, the
// clock calibration record (16 bytes, 0x8DC100-0x8DC13F, its data cell at 0x8DC140) and its check
// cell, and the termination record in 128 cells of its own after the check cell.
constexpr size_t kSpareNvCells[2] = {0x8C003C, 0x8C0040};
constexpr size_t kClockRecordStart = 0x8DC100, kClockRecordEnd = 0x8DC140;
constexpr size_t kClockCheckCell = 0x8DC144;
// The display board's NVRAM holds one byte in every fourth byte of its window.
constexpr size_t kNvCellBytes = 4;
// The record starts right after the check cell's four bytes and takes 128 x 4 = 0x200 addresses,
// so it ends at 0x8DC348.
constexpr size_t kTerminationStart = 0x8DC148, kTerminationCells = 128;
// The board's own NVRAM cell of the termination record.
constexpr uint32_t kBoardNvramCell = 0x8DCA04;

// Every object of a row was made: a row with one missing is named missing as a whole.
template <class T, size_t N>
bool AllMade(const std::unique_ptr<T> (&row)[N]) {
  return std::all_of(std::begin(row), std::end(row), [](const auto& p) { return p != nullptr; });
}

}  // namespace tolvi_hw_obj

cTolviHwObj::cTolviHwObj() { g_pTolviHwObj = this; }

// After Exit this DeleteObjects returns at once, since the lists are empty. The objects must go
// before the map because they hold pointers to its registers.
cTolviHwObj::~cTolviHwObj() {
  DeleteObjects();
  map_.Clear();
  // Cleared only while it still points here, so a later object that has taken over the global
  // keeps it.
  if (g_pTolviHwObj == this) g_pTolviHwObj = nullptr;
}

// Called from both CreateNvRam and Init; the window base marks the work as done, so whichever
// comes second changes nothing.
void cTolviHwObj::MapRegisters() {
  if (GetWindowBase()) return;
  g_TolviBoardRevision = GetAcqBoardRevision();
  const bool hardware = g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent);
  // The window can be null even when the hardware is reported present, so the test below covers
  // both cases.
  volatile void* base = hardware ? g_pSlotWindows[tolvi_hw_obj::kRegisterSlot] : nullptr;
  if (!base) {
    // Without the board every register is plain memory: it reads back what was last written.
    heapWindow_ = std::make_unique<uint32_t[]>(kRegWindowBytes / sizeof(uint32_t));
    // The array starts zeroed, so registers read 0 until first written. heapWindow_ keeps the
    // memory alive for the map that points into it.
    base = heapWindow_.get();
  }
  SetWindowBase(base);
  map_.BuildRegisters(GetWindowBase(), g_pBoardWindow, *this);
}

// The pointer is only tested for null and never used as an object; steps that make a whole row
// pass this or null to report the row. The two lists also tell DeleteObjects whether there is
// anything to delete.
void cTolviHwObj::Built(const char* name, const void* object) {
  if (object) {
    built_.push_back(name);
    TraceStartupCall(name);
    return;
  }
  // Whoever uses the object skips it from now on; the trace says what is missing.
  missing_.push_back(name);
  char line[128];
  std::snprintf(line, sizeof line, "%s: not made", name);
  TraceStartupCall(line);
}

// The order is fixed: fields, DACs and serial outputs are built over the mapped registers, and
// CreateObjects passes pointers to them into the objects it makes.
void cTolviHwObj::Init() {
  TraceStartupCall("cHwObj::Init");
  MapRegisters();
  map_.BuildFields(g_TolviBoardRevision);
  map_.BuildDacs(g_TolviBoardRevision);
  map_.BuildSerialOuts();
  Built("Tolvi: register map");
  CreateObjects();
}

// Later steps take pointers from earlier ones: the Pellow chips need the measurement ADC, the
// acquisition models the interpolator and the Ostrel manager, and the calibration manager nearly
// all of them. Moving a step up would hand it null pointers without an error.
void cTolviHwObj::CreateObjects() {
  if (auto* f = map_.Field(kRegSwitches, kFieldClockPath)) f->Write(1);
  // Saved before the global is replaced, so that DeleteObjects can put the former utility back.
  baseUtil_ = g_pQuillonUtil;
  quillonUtil_ = Make<cTolviQuillonUtil>();
  if (quillonUtil_) g_pQuillonUtil = quillonUtil_.get();
  Built("Tolvi: memory-controller utility", quillonUtil_.get());
  boardTimer_ = Make<cHSTimerIF>(map_.Reg(kRegTimerA), map_.Reg(kRegTimerB), map_.Reg(kRegTimerC),
                                 map_.Reg(kRegTimerD), map_.Reg(kRegControl));
  if (boardTimer_) {
    boardTimer_->Start();
    boardTimer_->Load(0xFFFFFFFFu);
    boardTimer_->ClearRun();
  }
  Built("Tolvi: board timer", boardTimer_.get());
  nvramPort_ = Make<cHSNvRamPort>(map_.Reg(kRegNvramAccess), map_.Reg(kRegNvramData));
  Built("Tolvi: NVRAM port", nvramPort_.get());
  measAdc_ = Make<cHSMeasAdc>(map_.SerialOut(Velmar::kSerialMeasAdc),
                              map_.Field(kRegMeasAdc, Velmar::kMeasAdcSelect),
                              map_.Field(kRegMeasAdc, Velmar::kMeasAdcConvert));
  Built("Tolvi: measurement ADC", measAdc_.get());
  CreatePellowChips();
  CreateCalibrator();
  CreateProbeChain();
  synthReg_ = Make<cShiftReg>(tolvi_hw_obj::kSynthBits, map_.SerialOut(Velmar::kSerialSynthesizer),
                              tolvi_hw_obj::kSynthOrder);
  // The latches work through the shift register by reference, so they are made only if it exists
  // and are deleted before it.
  if (synthReg_) synth_ = Make<cPllLatches>(*synthReg_);
  if (synth_)
    synth_->Program(cPllLatches::kBringUpR, cPllLatches::kBringUpA, cPllLatches::kBringUpB,
                    cPllLatches::kTolviFunctionWord);
  Built("Tolvi: clock synthesizer", synth_.get());
  sTolviInterpLatches latches;
  latches.debugTrigger = map_.Field(kRegSwitches, kFieldDebugTrigger);
  latches.debugArm = map_.Field(kRegSwitches, kFieldDebugArm);
  latches.calToAux = map_.Field(kRegSwitches, kFieldCalToAux);
  latches.status = g_pAcqStatus;
  interp_ = Make<cTolviInterp>(map_.Reg(kRegInterpHesitation), map_.Reg(kRegInterpAdc),
                               map_.Reg(kRegInterpCount), &g_TolviCalBlock, latches);
  g_pTolviInterp = interp_.get();
  if (interp_) interp_->RestoreHesitation();
  Built("Tolvi: interpolator", interp_.get());
  for (int32_t n = 0; n < Velmar::kBoardTempSensors; ++n)
    tempSensors_[n] = Make<cHSTempSensor>(map_.SerialOut(Velmar::kSerialFirstTempSensor + n));
  SetTemperatureSensor(tempSensors_[tolvi_hw_obj::kBoardTempSensor].get());
  Built("Tolvi: board monitors", tolvi_hw_obj::AllMade(tempSensors_) ? this : nullptr);
  // The primary trigger chip sits on the same fields as on the Velmar board.
  vexIF_ = Make<Velmar::cVelmarVexIIIF>(map_.SerialOut(Velmar::kSerialPrimaryTrigger),
                                        map_.Field(kRegSwitches, kFieldVexB),
                                        map_.Field(kRegSwitches, kFieldVexA),
                                        map_.Reg(kRegAcqControl));
  if (vexIF_) {
    PrimaryTriggerChip().SetChipIF(vexIF_.get());
    PrimaryTriggerChip().InvalidateBanks();
  }
  Built("Tolvi: trigger chip interface", vexIF_.get());
  acqHwVars_ = Make<cTolviAcqHwVars>();
  g_pTolviAcqHwVars = acqHwVars_.get();
  Built("Tolvi: acquisition variables", acqHwVars_.get());
  auto vars = Make<cTolviQuillonHwVars>();
  // The raw pointer is taken while vars still owns the object; the move into InstallQuillonHwVars
  // below leaves vars empty.
  g_pTolviQuillonHwVars = vars.get();
  Built("Tolvi: memory-controller variables", vars.get());
  InstallQuillonHwVars(std::move(vars));
  // The manager is built on a reference to the variables, so without them there is no manager.
  quillonMgr_ = g_pTolviQuillonHwVars ? Velmar::CreateVelmarQuillonMgr(*g_pTolviQuillonHwVars)
                                      : nullptr;
  if (quillonMgr_) g_pQuillonMgr = quillonMgr_.get();
  Built("Tolvi: memory-controller manager", quillonMgr_.get());
  sTolviOstrelHw ostrelHw;
  // The chip is looked up at each call, so once DeleteObjects has dropped the Pellow chips, which
  // it does before the manager, the answer is revision 0 and no stale pointer is used.
  ostrelHw.pellowRevision = [this](int32_t c) {
    cPellowChip* chip = Pellow(c);
    return chip ? chip->GetRevision() : 0;
  };
  // Goes through the global at call time because the memory-controller manager can be absent or
  // already deleted; the write is then skipped.
  ostrelHw.writeInputRegisters = [](int32_t chip, uint8_t value) {
    cQuillonChip* q = g_pQuillonMgr ? g_pQuillonMgr->GetChipForSource(chip) : nullptr;
    if (!q) return;
    for (auto* reg : q->regCtl.xorByte)
      if (reg) reg->Write(value);
  };
  // Channels with no front end, or one of another type, fail the cast and are passed over.
  ostrelHw.forceFrontEnds = [] {
    for (int32_t c = 0; c < kChannels; ++c)
      if (auto* fe = dynamic_cast<cTolviFrontEnd*>(GetFrontEnd(c))) fe->ForceUpdate();
  };
  ostrelMgr_ = Make<cTolviOstrelMgr>(ostrelHw);
  CreateOstrelChips();
  Built("Tolvi: Ostrel manager", ostrelMgr_.get());
  // The acquisition status is the factory's (made over these registers before bring-up).
  cOstrelMgrAccess* ostrel = ostrelMgr_ ? ostrelMgr_->Access() : nullptr;
  // Without the acquisition variables the depth passed on is 0.
  const int32_t maxDepth = acqHwVars_ ? acqHwVars_->GetMaxMemoryDepth(0, 0, 0) : 0;
  static constexpr Velmar::cHSBoardModels::sStepNames kSteps = {
      "Tolvi: muxing and window template", "Tolvi: Ostrel acquisition objects",
      "Tolvi: inner loops", "Tolvi: delete Ostrel acquisition objects",
      "Tolvi: delete muxing and window template"};
  // The plain function and the this pointer form a callback pair: the models report each finished
  // step through Built, so these steps appear in the same list and trace as the others.
  hsModels_.Create(acqHwVars_.get(), maxDepth, tolvi_hw_obj::kMuxingDepth, ostrel, interp_.get(),
                   kSteps,
                   [](void* self, const char* name) { static_cast<cTolviHwObj*>(self)->Built(name); },
                   this);
  // Comes last because it applies default calibration at once, through the chips, DACs and
  // managers made above.
  CreateCalMgr();
}

// Each chip has its own DAC and index, while all of them share the two Pellow registers. The row
// is reported as one step and counts as missing if a single chip is.
void cTolviHwObj::CreatePellowChips() {
  for (int32_t n = 0; n < kChannels; ++n) {
    pellow_[n] = Make<cPellowChip>(map_.Dac(n), map_.Reg(kRegPellowA),
                                                 map_.Reg(kRegPellowB), n);
    if (pellow_[n]) pellow_[n]->SetMeasAdc(measAdc_.get());
  }
  Built("Tolvi: Pellow chips", tolvi_hw_obj::AllMade(pellow_) ? this : nullptr);
}

void cTolviHwObj::CreateCalibrator() {
  sTolviCalibratorHw hw;
  hw.levelDac = map_.CalLevelReg();
  hw.select = map_.Reg(kRegCalibrator);
  hw.riseTime = map_.DacChannel(kDacCalLevel1);
  hw.amplitude = map_.DacChannel(kDacCalLevel2);
  hw.dutyCycle = map_.DacChannel(kDacCalibratorCal);
  hw.block = &g_TolviCalBlock;
  calibrator_ = Make<cTolviCalibrator>(hw);
  g_pTolviCalibrator = calibrator_.get();
  // The general calibrator pointer is replaced only by a calibrator that exists, whereas the Tolvi
  // pointer above also takes the null.
  if (calibrator_) g_pCalibrator = calibrator_.get();
  Built("Tolvi: calibrator", calibrator_.get());
}

// Out-of-range numbers give null, the same answer as a chip that was not made, so callers need one
// test.
cPellowChip* cTolviHwObj::Pellow(int32_t n) const {
  return n >= 0 && n < kChannels ? pellow_[n].get() : nullptr;
}

namespace {

// The timebase control that the calibration bracket turns off and on, and the update pass's
// last group.
constexpr int32_t kJitterFreeControl = 19, kAllControlGroups = 44;

// The input's volts at sample code 0, with the memory controllers' vertical dither.
void SetTolviSignalOffset(int32_t channel) {
  Velmar::SetHsSignalOffset(channel,
                            g_pTolviQuillonHwVars ? g_pTolviQuillonHwVars->GetVertDither() : 0);
}

}  // namespace

// Bundles what a channel's gain and offset drivers need: borrowed pointers and callbacks, copied
// by value. The bundle reflects the objects present at the call, and its pointers must not be used
// after DeleteObjects.
sTolviChannelHw cTolviHwObj::ChannelHw(int32_t input) const {
  sTolviChannelHw hw;
  hw.pellow = Pellow(input);
  hw.dac = map_.Dac(input);
  hw.rangeDac = map_.RangeDac(input);
  hw.block = &g_TolviCalBlock;
  hw.ostrel = ostrelMgr_.get();
  hw.boardRevision = g_TolviBoardRevision;
  hw.setCorrectionTable = &Velmar::WriteHsCorrectionTable;
  hw.setVerticalIncrement = &Velmar::SetHsSignalIncrement;
  hw.setVerticalOffset = &SetTolviSignalOffset;
  hw.acquireMean = &Velmar::AcquireRawMean;
  hw.acquireMinMax = &Velmar::AcquireRawMinMax;
  hw.adcInputOffset = [](int32_t channel, double* volts) {
    // On failure the caller's value is left untouched, here and in the meter callback below.
    if (!g_pOstrelMgr || !g_pOstrelMgr->GetChip(channel)) return false;
    *volts = cOstrelInitCalStep::MeasureChipDc(channel);
    return true;
  };
  hw.readDmm = [](double* volts) {
    float v = 0;
    // The meter is looked up on each reading, so one connected or removed after this bundle was
    // made is taken into account.
    if (!g_pTolviDmm || !g_pTolviDmm->MeasureVoltsFine(&v)) return false;
    *volts = v;
    return true;
  };
  hw.setProbeOffset = [](int32_t channel, float offset) {
    if (cProbeInterfaceIF* chip = Velmar::VelmarProbeChip()) chip->SetProbeOffset(channel, offset);
  };
  return hw;
}

void cTolviHwObj::CreateCalMgr() {
  sTolviCalHw hw;
  hw.interp = interp_.get();
  // The NVRAM pointers come from CreateNvRam, so they are null here unless it has run before Init.
  hw.clockNvram = clockRecord_.get();
  hw.clockCheck = clockCheck_.get();
  hw.termNvram = termination_.get();
  hw.termCheck = hsNvram_.get();
  hw.boardRevision = g_TolviBoardRevision;
  hw.boardStatus = [this]() { return ReadStatusRegister(); };
  hw.pellowRevision = [this](int32_t c) {
    cPellowChip* chip = Pellow(c);
    return chip ? chip->GetRevision() : 0;
  };
  // Works through temporary drivers whose results stay in the calibration block. The block
  // argument is unused because ChannelHw already points the drivers at the global block.
  hw.setChannelDefaults = [this](sTolviCalBlock& /*block*/, int32_t c) {
    const sTolviChannelHw channel = ChannelHw(c);
    cTolviFtEndDriver gain(c, channel);
    gain.SetGainDefaults(cTolviFtEndDriver::kSet20);
    gain.SetGainDefaults(cTolviFtEndDriver::kSet40);
    gain.LoadScaleList();
    // The offset driver keeps to the gain driver it is given, so gain must be declared first and
    // live as long.
    cTolviOffsetDriver offset(c, channel, &gain);
    offset.SetOffsetDefaults();
    offset.Set10PDefault();
  };
  // The control value is set first, then an update pass over the control groups puts it into
  // effect.
  hw.setJitterFree = [](int32_t on) {
    SetControlValueById(kGroupTimebase, kJitterFreeControl, on);
    UpdateControls(0, kAllControlGroups);
  };
  calMgr_ = Make<cTolviCalMgr>(&g_TolviCalBlock, hw);
  if (calMgr_) {
    // No stored block is read yet: the defaults, applied.
    calMgr_->LoadFrameCal(nullptr, 0);
    // Published only after the defaults are loaded, so nobody finds a manager without calibration
    // through the global.
    g_pCalMgr = calMgr_.get();
  }
  Built("Tolvi: calibration manager", calMgr_.get());
}

void cTolviHwObj::CreateProbeChain() {
  cTolviHwObj* self = this;
  // The callback holds this object's address, so the probe manager must be deleted before the
  // object goes; DeleteObjects does that.
  CreateTolviProbeManager(GetWindowBase(), [self](bool on) {
    self->SetControlBit(kControlProbeEventBit, on);
  });
  Built("Tolvi: probe manager", TolviProbeManager());
}

void cTolviHwObj::CreateOstrelChips() {
  if (!ostrelMgr_) return;
  // The manager is made public before its chips are created.
  g_pOstrelMgr = ostrelMgr_.get();
  // Each mask is channel 0's line; shifting it left by n selects the line of channel n.
  auto line = [&](unsigned int mask) { return map_.Field(kRegOstrelLines, mask); };
  for (int32_t n = 0; n < kChannels; ++n)
    ostrelChips_[n] = ostrelMgr_->CreateChip(
        n, g_InstrumentInfo.GetSpareFlagB(), map_.OstrelOut(n), map_.OstrelAddrOut(n), nullptr,
        line(Velmar::kOstrelToggleLine << n), line(Velmar::kOstrelBistLine << n),
        line(Velmar::kOstrelPtestLine << n), nullptr, nullptr);
}

// Users go before what they use: the calibration manager first, then the chips and models, the
// managers, their variables, and last the ports and the utility. A global is cleared only if it
// still points to the object being deleted.
void cTolviHwObj::DeleteObjects() {
  if (built_.empty() && missing_.empty()) return;
  if (g_pCalMgr == calMgr_.get()) g_pCalMgr = nullptr;
  calMgr_.reset();
  for (auto& chip : pellow_) chip.reset();
  if (g_pCalibrator == calibrator_.get()) g_pCalibrator = nullptr;
  calibrator_.reset();
  // Only the two deleting steps are named, in the same positions as in the table used for
  // creation.
  static constexpr Velmar::cHSBoardModels::sStepNames kSteps = {
      "", "", "", "Tolvi: delete Ostrel acquisition objects",
      "Tolvi: delete muxing and window template"};
  hsModels_.Delete(kSteps);
  if (ostrelMgr_) {
    // The chips belong to the manager and ostrelChips_ only points at them, so those pointers are
    // cleared as soon as the chips are gone.
    ostrelMgr_->DeleteChips();
    for (auto& c : ostrelChips_) c = nullptr;
    if (g_pOstrelMgr == ostrelMgr_.get()) g_pOstrelMgr = nullptr;
    ostrelMgr_.reset();
  }
  TraceStartupCall("Tolvi: delete Ostrel manager");
  if (quillonMgr_) {
    quillonMgr_->DeleteChips();
    if (g_pQuillonMgr == quillonMgr_.get()) g_pQuillonMgr = nullptr;
    quillonMgr_.reset();
  }
  TraceStartupCall("Tolvi: delete memory-controller manager");
  // The variables go only after the manager that refers to them. Installing null releases the
  // object handed over in CreateObjects.
  g_pTolviQuillonHwVars = nullptr;
  InstallQuillonHwVars(nullptr);
  g_pTolviAcqHwVars = nullptr;
  acqHwVars_.reset();
  TraceStartupCall("Tolvi: delete variables");
  // The trigger chip object stays when this board's interface goes, so it must let go of the
  // pointer, but not of an interface someone else has set since.
  if (PrimaryTriggerChip().GetChipIF() == vexIF_.get()) PrimaryTriggerChip().SetChipIF(nullptr);
  vexIF_.reset();
  TraceStartupCall("Tolvi: delete trigger chip interface");
  SetTemperatureSensor(nullptr);
  for (auto& t : tempSensors_) t.reset();
  TraceStartupCall("Tolvi: delete board monitors");
  g_pTolviInterp = nullptr;
  interp_.reset();
  TraceStartupCall("Tolvi: delete interpolator");
  // The latches refer to the shift register and therefore go first.
  synth_.reset();
  synthReg_.reset();
  TraceStartupCall("Tolvi: delete clock synthesizer");
  DeleteTolviProbeManager();
  TraceStartupCall("Tolvi: delete probe manager");
  measAdc_.reset();
  TraceStartupCall("Tolvi: delete measurement ADC");
  nvramPort_.reset();
  TraceStartupCall("Tolvi: delete NVRAM port");
  boardTimer_.reset();
  TraceStartupCall("Tolvi: delete board timer");
  // Restores the utility that was in place before CreateObjects, unless another has replaced ours
  // meanwhile.
  if (quillonUtil_ && g_pQuillonUtil == quillonUtil_.get()) g_pQuillonUtil = baseUtil_;
  quillonUtil_.reset();
  TraceStartupCall("Tolvi: delete memory-controller utility");
  // Empty lists make a second call return at the top, which is what happens when the destructor
  // follows Exit.
  built_.clear();
  missing_.clear();
}

void cTolviHwObj::Exit() {
  TraceStartupCall("cHwObj::Exit");
  DeleteObjects();
  DeleteTolviDmm();
  map_.Clear();
  TraceStartupCall("Tolvi: delete register map");
}

// The registers are mapped here because the board's own NVRAM is read through two of them and this
// may run before Init. The cells in the display board's window are made only if that window is
// mapped.
void cTolviHwObj::CreateNvRam() {
  using namespace tolvi_hw_obj;
  cHwObj::CreateNvRam();
  MapRegisters();
  if (uint8_t* memory = g_pBoardWindow) {
    for (size_t i = 0; i < std::size(spareCells_); ++i)
      spareCells_[i] = Make<cMonolNvRam>(memory + kSpareNvCells[i]);
    clockRecord_ = Make<cMonolNvRamStream>(memory + kClockRecordStart, memory + kClockRecordEnd);
    clockCheck_ = Make<cMonolNvRam>(memory + kClockCheckCell);
    termination_ = Make<cMonolNvRamStream>(memory + kTerminationStart,
                                           memory + kTerminationStart +
                                               kTerminationCells * kNvCellBytes);
  }
  // A port separate from nvramPort_, which lives only from CreateObjects to DeleteObjects; this
  // one serves the termination cell until DeleteNvRam.
  nvramCellPort_ = Make<cHSNvRamPort>(map_.Reg(kRegNvramAccess), map_.Reg(kRegNvramData));
  if (nvramCellPort_) hsNvram_ = Make<cHSHwNvRam>(*nvramCellPort_, kBoardNvramCell);
}

void cTolviHwObj::DeleteNvRam() {
  cHwObj::DeleteNvRam();
  for (auto& cell : spareCells_) cell.reset();
  clockRecord_.reset();
  clockCheck_.reset();
  termination_.reset();
  // The cell holds a reference to the port, so it is released before it.
  hsNvram_.reset();
  nvramCellPort_.reset();
}

// Covers the shared cells and streams as well as this board's own. An entry is null when its cell
// was not made, and is skipped.
void cTolviHwObj::FlushNvRam() {
  cHwNvRam* const cells[] = {g_pNvBank1Valid,     g_pNvBank2Valid,   g_pNvBankSelect,
                             g_pNvStartupMarker,  g_pNvAcqCycleByte, spareCells_[0].get(),
                             spareCells_[1].get(), clockCheck_.get()};
  cHwNvRamStream* const streams[] = {g_pNvSerialStream, g_pNvRamStream, clockRecord_.get(),
                                     termination_.get()};
  for (cHwNvRam* cell : cells)
    if (cell) cell->Flush();
  for (cHwNvRamStream* stream : streams)
    if (stream) stream->Flush();
}

cHSTempSensor* cTolviHwObj::TempSensor(int32_t n) const {
  return n >= 0 && n < Velmar::kBoardTempSensors ? tempSensors_[n].get() : nullptr;
}

cOstrelChip* cTolviHwObj::OstrelChip(int32_t n) const {
  return n >= 0 && n < kChannels ? ostrelChips_[n] : nullptr;
}

// Changes one bit of the control register that the probe and clock-fault callers share, leaving
// their other bits to the register object. Does nothing before the map is built.
void cTolviHwObj::SetControlBit(int32_t bit, bool on) {
  cHwReg<unsigned int>* r = map_.Reg(kRegControl);
  if (!r) return;
  if (on) r->SetBit(bit);
  else r->ClearBit(bit);
}

// Without a register the answer is 0, which a caller cannot tell from a status with no bits set.
uint32_t cTolviHwObj::ReadStatusRegister() {
  cHwReg<unsigned int>* r = map_.Reg(kRegStatus);
  return r ? r->Read() : 0;
}

// On boards older than the revision with this interrupt the bit is cleared even when the caller
// asks for it on.
void cTolviHwObj::SetClockFaultInterrupt(int32_t on) {
  SetControlBit(kControlClockFaultBit,
                on != 0 && g_TolviBoardRevision >= kRevisionWithClockFault);
}

// Translates a path code into three lines: 1 raises A, 2 raises B, 4 raises B and C, off raises
// all three, and a code not listed raises none. Code 4 thus writes A = 0, B = 1, C = 1.
void cTolviHwObj::SetCalSignalPath(int32_t code) {
  unsigned int a = 0, b = 0, c = 0;
  switch (code) {
    case 1: a = 1; break;
    case 2: b = 1; break;
    case 4: b = c = 1; break;
    case kCalPathOff: a = b = c = 1; break;
    default: break;
  }
  // The enable line is written as 1 for every code, the off code included; off is expressed by the
  // three path lines alone.
  if (auto* f = map_.Field(kRegCalSignal, kFieldCalEnable)) f->Write(1);
  if (auto* f = map_.Field(kRegCalSignal, kFieldCalPathA)) f->Write(a);
  if (auto* f = map_.Field(kRegCalSignal, kFieldCalPathB)) f->Write(b);
  if (auto* f = map_.Field(kRegCalSignal, kFieldCalPathC)) f->Write(c);
}

// Puts the board into a known state in a fixed order: front-end DACs, reference tuning,
// acquisition status and memory controllers, converters, and last the oscillator tunes and trigger
// levels. Each part is skipped if its object is missing.
void cTolviHwObj::ResetBeforeAcquisition() {
  for (int32_t n = 0; n < kChannels; ++n)
    if (auto* fe = dynamic_cast<cTolviFrontEnd*>(GetFrontEnd(n))) fe->ResetFrontEndDac();
  // The reference tuning and the trigger oscillators' tunes take the defaults until the
  // calibration holds their values.
  constexpr int32_t kReferenceTune = 9421, kOscillatorTune = 8192;
  if (cAD5532DacChan* dac = map_.DacChannel(kDacRefTune)) {
    dac->ForgetCode();
    dac->Write(kReferenceTune);
  }
  // Either presence report is enough to reset the chips; with neither, the status and memory
  // controllers are left alone.
  const bool hardware = g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent) ||
                        g_InstrumentInfo.IsHwPresent(0);
  if (hardware) {
    if (g_pAcqStatus) g_pAcqStatus->ResetControl();
    // The command switch leaves the memory controllers as they are, while the status reset above
    // still takes place.
    if (!g_CmdSwitches.noQuillonInit && quillonUtil_) quillonUtil_->InitChips();
  }
  if (ostrelMgr_) {
    ostrelMgr_->PowerUpAll();
    ostrelMgr_->RestartAdcClocks();
    // The converters' stored calibration (read before this reset) goes into the chips, which
    // came up with their defaults; routing alone left them uncalibrated until the next
    // calibration.
    ostrelMgr_->ApplyInputMode();
  }
  for (sTolviDacRole role : {kDacOsc1Tune, kDacOsc2Tune})
    if (cAD5532DacChan* dac = map_.DacChannel(role)) {
      dac->ForgetCode();
      dac->Write(kOscillatorTune);
    }
  // The trigger and external-trigger levels the board may have lost go out again.
  for (sTolviDacRole role : {kDacTrigA, kDacTrigB, kDacExtTrig})
    if (cAD5532Dac* chip = map_.Dac(role.chip)) {
      // A channel whose code is unknown has no level to send again and is left as it is.
      const int32_t code = chip->GetChannelCode(role.channel);
      if (code != cAD5532Dac::kUnknownCode) chip->WriteChannel(role.channel, code);
    }
  if (auto* f = map_.Field(kRegSwitches, kFieldTrigPath)) f->Write(1);
  if (auto* f = map_.Field(kRegKrnLines, kFieldKrnTest)) f->Write(0);
}

}  // namespace Tolvi
