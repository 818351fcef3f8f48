/*
 * Builds the board's objects as a chain of named steps, each free to use what earlier ones made,
 * and takes them down again from the last to the first. Init picks the register window and then
 * runs the pieces through Step, which records each name or, when memory runs out, ends the chain.
 * Steps publish their objects in globals, while members of the hardware object own most of them.
 * ResetBeforeAcquisition and PollStatus work later through those globals and test them for null,
 * since the bring-up can stop early.
 */
#include "families/kandor/kandor_hw_obj.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "acquisition/board_id.h"
#include "acquisition/front_end.h"
#include "acquisition/muxing_config.h"
#include "acquisition/timer_if.h"
#include "calibration/trig_cal_if.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/startup_trace.h"
#include "core/user_messages.h"
#include "drivers/scope_device.h"
#include "families/kandor/kandor_acq_hw_vars.h"
#include "families/kandor/kandor_acq_if.h"
#include "families/kandor/kandor_cal_mgr.h"
#include "families/kandor/kandor_cal_values.h"
#include "families/kandor/kandor_dacs.h"
#include "families/kandor/kandor_inner_loops.h"
#include "families/kandor/kandor_muxing_config.h"
#include "families/kandor/kandor_probe_mgr.h"
#include "families/kandor/kandor_quillon_board.h"
#include "families/kandor/kandor_relays.h"
#include "families/kandor/kandor_self_cal.h"
#include "families/kandor/kandor_timer_if.h"
#include "families/kandor/kandor_trigger_if.h"
#include "families/kandor/kandor_window_template.h"
#include "hardware/memctl/quillon_acq_mem.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_util.h"
#include "platform/ui/winuser.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_script.h"
#include "trigger/drivers/logic_trig.h"
#include "trigger/drivers/vex_krn_trigger.h"
#include "trigger/drivers/vex_lt_trigger.h"
#include "trigger/trig_driver.h"

namespace Kandor {

// None of these pointers owns its object. The hardware object enters itself in the first, and its
// members own what the others point to, except the memory-controller variables, which are handed
// to InstallQuillonHwVars.
cKandorHwObj* g_pKandorHwObj = nullptr;
cKandorAcqHwVars* gKandorAcqHwVars = nullptr;
cKandorQuillonHwVars* gKandorQuillonHwVars = nullptr;
cKandorVexIIIF* gKandorVexIIIF = nullptr;
cKandorKrnIF* gKandorKrnIF = nullptr;
cKandorLogicTrigIF* gKandorLogicTrigIF = nullptr;

namespace kandor_hw_obj {

// The driver's slot of the acquisition board's window.
constexpr int32_t kAcquisitionSlot = 0;
// The low field of the acquisition control register on revision-0 boards.
constexpr unsigned int kRevision0LowControl = 2;
// The timer's count halves start at their longest.
constexpr unsigned short kLongestHalf = 0xFFFF;
// The unnamed 16-bit DAC's default, the converters' reference code.
constexpr int32_t kSarrowVrefCode = 64;
// The delay tables of the primary chip: one per range.
constexpr int32_t kDelayRanges = 4;
constexpr float kProtectionFactor = 2.0f;

// Null until something is installed; KandorEventNeighbours then answers with its own defaults
// object.
std::unique_ptr<cKandorEventNeighbours> g_neighbours;

// Every controller of the board is real with the board's hardware, simulated without it.
bool ControllerHardware(int32_t /*controller*/) {
  return g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent);
}

// Uses the throwing new, so a failed allocation leaves as std::bad_alloc and reaches the handler
// in Step, which ends the bring-up.
template <class T, class... Args>
std::unique_ptr<T> Make(Args&&... args) {
  std::unique_ptr<T> made(new T(std::forward<Args>(args)...));
  return made;
}

}  // namespace kandor_hw_obj

// ---- events above the family

void cKandorEventNeighbours::OnProbeEvent() {
  if (g_ProbeManager) g_ProbeManager->OnProbeEvent();
}

// Each control is looked up first. A group without the overload control gets neither the message
// nor the impedance change, but its scale is still set if it has the scale control.
void cKandorEventNeighbours::MarkOverloaded(int32_t channel, float protection) {
  const int32_t group = ChannelGroup(channel);
  if (FindControl(group, kOverloadControl)) {
    ShowSourceMessage(channel, kOverloadMessageStyle, kMsgOverload);
    SetControlValueById(group, kOverloadControl, 1);
    // The input takes the new impedance before the scale is held to the limits it gives.
    UpdateControls(0, group);
  }
  // The scale is a number in volts per division, in the control's own number type.
  if (FindControl(group, kProtectionControl)) SetControlNumber(group, kProtectionControl, protection);
}

void cKandorEventNeighbours::ReapplyFrontEnd(int32_t channel) {
  if (cFrontEnd* fe = GetFrontEnd(channel)) fe->ApplyVertical();
}

// Input 0 supplies both numbers whichever channel overloaded. With an attenuation factor of 10 and
// a gain of 1 the result is 10 * 1 * 2 = 20 volts per division.
float cKandorEventNeighbours::ProtectionValue() {
  return GetProbeCalAttenFactor(0) * GetProbeGain(0) * kandor_hw_obj::kProtectionFactor;
}

// Fetch the reference afresh for each use rather than storing it: installing another object
// destroys the one an earlier call returned. Installing null brings the defaults back.
cKandorEventNeighbours& KandorEventNeighbours() {
  static cKandorEventNeighbours defaults;
  return kandor_hw_obj::g_neighbours ? *kandor_hw_obj::g_neighbours : defaults;
}

void InstallKandorEventNeighbours(std::unique_ptr<cKandorEventNeighbours> impl) {
  kandor_hw_obj::g_neighbours = std::move(impl);
}

// ---- bring-up

cKandorHwObj::cKandorHwObj() { g_pKandorHwObj = this; }

// After Exit both name lists are empty and DeleteAll returns at once. The global is cleared only
// while it still names this object, because a later one may have put itself there.
cKandorHwObj::~cKandorHwObj() {
  DeleteAll();
  if (g_pKandorHwObj == this) g_pKandorHwObj = nullptr;
}

// Once a step has failed, later calls return false without running their make, so at most one name
// is ever missing. Names are stored as bare pointers and must outlive the object, as string
// literals do. Only std::bad_alloc counts as a failed step; another exception passes through to
// the caller.
bool cKandorHwObj::Step(const char* name, const std::function<void()>& make) {
  if (!missing_.empty()) return false;
  try {
    BeforeStep(name);
    make();
  } catch (const std::bad_alloc&) {
    missing_.push_back(name);
    char line[160];
    std::snprintf(line, sizeof line, "%s: not made", name);
    TraceStartupCall(line);
    // Nothing after this step can work without it: say which, and stop in order.
    char text[192];
    std::snprintf(text, sizeof text,
                  "The instrument ran out of memory while making the %s of the acquisition board "
                  "and must close.",
                  name);
    ShowFatalError(text, MB_OK);
    UserMessageNeighbours().CloseMainWindow();
    return false;
  }
  // Reached only when make has returned, so a half-finished step is not listed as built. DeleteAll
  // still releases its parts, because it goes by the pointers and not by these names.
  built_.push_back(name);
  TraceStartupCall(name);
  return true;
}

int32_t cKandorHwObj::ReadRevision() { return GetAcqBoardRevision(); }

// Runs before the first step because the register base and the revision chosen here are arguments
// of later ones.
void cKandorHwObj::ChooseWindows() {
  revision_ = ReadRevision();
  const bool hardware = g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent);
  // A null acquisition window is how later steps recognise a board that cannot be reached:
  // MakeTimer then leaves the software clock alone, and the probe manager is created with false.
  windows_.acquisition = hardware ? g_pSlotWindows[kandor_hw_obj::kAcquisitionSlot] : nullptr;
  windows_.display = g_pBoardWindow;
  if (!windows_.display) {
    // Without a display board window every register is plain memory of its own.
    heapWindow_.reset(new uint8_t[kWindowBytes]());
    // DeleteAll does not free this memory, so register objects built over it stay valid throughout
    // the teardown.
    windows_.display = heapWindow_.get();
  }
  windows_.monolTimer = g_CmdSwitches.monolTimer != 0;
}

void cKandorHwObj::Init() {
  TraceStartupCall("cHwObj::Init");
  ChooseWindows();
  // Has to come first: the timer, the memory-controller utility and the trigger interfaces all go
  // through g_pBoardControl without testing it.
  if (!Step("Kandor: board-control registers", [this] { CreateBoardControl(windows_); })) return;
  if (!Step("Kandor: board timer", [this] { MakeTimer(); })) return;
  if (!Step("Kandor: latch fields and hold relays", [this] { MakeLatchFields(); })) return;
  // Needed well before the trigger driver, which takes its tuning and delay converters straight
  // from g_pDacs.
  if (!Step("Kandor: DAC channels", [this] { CreateDacs(RegisterBase(), revision_); })) return;
  if (!Step("Kandor: memory-controller utility", [this] { MakeGraphStart(); })) return;
  if (!Step("Kandor: acquisition variables", [this] {
        acqHwVars_ = kandor_hw_obj::Make<cKandorAcqHwVars>();
        gKandorAcqHwVars = acqHwVars_.get();
      }))
    return;
  if (!Step("Kandor: trigger chip interfaces", [this] { MakeTriggerInterfaces(); })) return;
  // The route is made first because the calibrator is given a pointer to it. calTransfer_ is
  // passed by address too, though its offset and gain are filled later, in MakeCalMgr.
  if (!Step("Kandor: calibrator", [this] {
        calRoute_ = kandor_hw_obj::Make<cCalTriggerRoute>();
        CreateCalibrator(&calTransfer_, calRoute_.get());
      }))
    return;
  if (!Step("Kandor: pulse relays", [] { CreatePulseRelays(); })) return;
  if (!Step("Kandor: probe objects and manager",
            [this] { CreateKandorProbeManager(windows_.acquisition != nullptr); }))
    return;
  if (!Step("Kandor: memory-controller manager", [this] { MakeMemoryControllers(); })) return;
  // This step and the control latch after it both take quillonMgr_->Client(), so neither can move
  // above the memory-controller manager.
  if (!Step("Kandor: acquisition status", [this] {
        CreateAcqStatus(RegisterBase(),
                        g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent),
                        quillonMgr_->Client());
      }))
    return;
  if (!Step("Kandor: memory-controller control latch", [this] {
        CreateMemCtlLatch(RegisterBase(),
                          g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent),
                          quillonMgr_->Client());
        // Turns a null latch into the exception Step handles, so the bring-up ends here with the
        // usual message instead of going on without the latch.
        if (!g_pKandorMemCtlLatch) throw std::bad_alloc();
      }))
    return;
  if (!Step("Kandor: sample-rate model",
            [this] { sampleRate_ = kandor_hw_obj::Make<cKandorAcqSmplRate>(0); }))
    return;
  if (!Step("Kandor: muxing configuration", [this] { MakeMuxing(); })) return;
  if (!Step("Kandor: calibration manager", [this] { MakeCalMgr(); })) return;
  if (!Step("Kandor: relay tables", [] { CreateRelayTables(); })) return;
  if (!Step("Kandor: trigger driver", [this] { MakeTrigDriver(); })) return;
  // The result needs no test, as no step follows this one.
  Step("Kandor: window template and loops", [this] { MakeAcquisition(); });
}

void cKandorHwObj::MakeMuxing() {
  // The deepest analog memory of the hardware variables and the controllers' memory size.
  const int32_t deepest = acqHwVars_->GetMaxMemoryDepth(0, 0, 0);
  const uint64_t words = QuillonMemGeometry().words;
  // The word count is 64 bits wide and is capped before the cast. A count of 4294967296 becomes
  // 2147483647, where a bare cast would give 0.
  const int32_t memory = static_cast<int32_t>(std::min<uint64_t>(words, INT32_MAX));
  muxing_ = kandor_hw_obj::Make<cKandorMuxingConfig>(sampleRate_.get(), acqHwVars_.get(), deepest,
                                                     memory);
  if (!muxing_) throw std::bad_alloc();
  // The earlier configuration is only set aside, so that DeleteAll can put it back when this one
  // goes.
  baseMuxing_ = g_pMuxingConfig;
  g_pMuxingConfig = muxing_.get();
  gKandorMuxingConfig = muxing_.get();
}

void cKandorHwObj::MakeAcquisition() {
  timing_ = kandor_hw_obj::Make<cSourceTimingTable>();
  template_ = kandor_hw_obj::Make<cKandorWindowTemplate>(timing_.get());
  if (!timing_ || !template_) throw std::bad_alloc();
  // Both new objects exist by now, so a failed allocation leaves the earlier template in force.
  // That template is deleted here, unlike the muxing configuration, which is why DeleteAll leaves
  // the global null instead of restoring it.
  if (g_pWindowTemplate != template_.get()) delete g_pWindowTemplate;
  g_pWindowTemplate = template_.get();
  gKandorWindowTemplate = template_.get();
  InstallKandorLoops();
}

void cKandorHwObj::MakeTimer() {
  using kandor_hw_obj::kLongestHalf;
  sBoardControl& regs = *g_pBoardControl;
  // The control register is cleared and both count halves are loaded, together 0xFFFFFFFF, before
  // StartTimer is called.
  regs.timerControl.Write(0);
  regs.timerCountLow.Write(kLongestHalf);
  regs.timerCountHigh.Write(kLongestHalf);
  timer_ = kandor_hw_obj::Make<cKandorTimerIF>(g_pBoardControl);
  timer_->StartTimer();
  // The software timers run on this board's counter; without the board its registers are plain
  // memory that never counts, and the timers keep the clock they have.
  if (!windows_.acquisition) return;
  // DeleteAll puts this timer back only if g_pTimerIF still points to the board's own. After the
  // early return above it never did, so the clock in use is left alone.
  baseTimer_ = g_pTimerIF;
  g_pTimerIF = timer_.get();
}

void cKandorHwObj::MakeLatchFields() {
  CreateLatchFields(RegisterBase(), revision_);
  CreateHoldRelays();
}

void cKandorHwObj::MakeGraphStart() {
  baseUtil_ = g_pQuillonUtil;
  quillonUtil_ = kandor_hw_obj::Make<cQuillonUtil>();
  g_pQuillonUtil = quillonUtil_.get();
  // Only revision 0 gets the value 2 in this field; other revisions get 0. The revision was read
  // in ChooseWindows, before any step.
  g_pAcqControlFields->lowControl.Write(revision_ == 0 ? kandor_hw_obj::kRevision0LowControl : 0);
  // The acquisition board's control byte: the bring-up bit, and the overload event unless the
  // overloads are switched off.
  auto& control = g_pBoardControl->acqControl;
  // The byte is read back so that its other bits survive: 0x01 becomes 0x11, and 0x51 when the
  // overload event is enabled.
  uint8_t bits = static_cast<uint8_t>(control.Read() | kControlBringUp);
  if (!g_CmdSwitches.disableOverload) bits |= kControlOverloadEnable;
  control.Write(bits);
}

void cKandorHwObj::MakeTriggerInterfaces() {
  using kandor_hw_obj::Make;
  uint8_t* base = RegisterBase();
  serialData_ = Make<cHwReg<unsigned short>>(base + kRegSerialData, 0);
  primaryReset_ = Make<cHwReg<unsigned int>>(base + kRegPrimaryTrigReset, 0);
  krnReset_ = Make<cHwReg<unsigned int>>(base + kRegKrnTrigReset, 0);
  sTrigSerialPorts primary;
  primary.serialData = serialData_.get();
  primary.readBack = &g_pBoardControl->readBack;
  primary.reset = primaryReset_.get();
  primary.select = &g_pSelectFields->primaryStrobeA;
  primary.strobe1 = &g_pStrobeFields->primaryStrobeB;
  vexIF_ = Make<cKandorVexIIIF>(primary);
  gKandorVexIIIF = vexIF_.get();
  PrimaryTriggerChip().SetChipIF(vexIF_.get());
  PrimaryTriggerChip().InvalidateBanks();
  // The second chip starts from a copy of the primary's ports, so both share the serial data and
  // read-back registers. Reset, select and the strobes are replaced below, and must be, or its
  // transfers would address the primary chip.
  sTrigSerialPorts second = primary;
  second.reset = krnReset_.get();
  second.select = &g_pSelectFields->krnSelect;
  // Exactly one kind of second chip is set up, and the two use the strobes in opposite order, so
  // the branches cannot share that wiring. Each branch also clears the pointer the other would
  // set. A non-null krnPort_ later tells MakeTrigDriver which driver fits.
  if (g_InstrumentInfo.HasKrnTrigger()) {
    second.strobe1 = &g_pStrobeFields->trigStrobe1;  // load
    second.strobe2 = &g_pStrobeFields->trigStrobe2;  // read
    krnIF_ = Make<cKandorKrnIF>(second);
    gKandorKrnIF = krnIF_.get();
    krnPort_ = Make<cKrnRegPort>(krnIF_.get());
    krnPort_->InvalidateCache();
    g_pKrnRegPort = krnPort_.get();
    LogicTrigger().SetIF(nullptr);
  } else {
    second.strobe1 = &g_pStrobeFields->trigStrobe2;
    second.strobe2 = &g_pStrobeFields->trigStrobe1;
    second.sharedLine = &g_pProbeClockFields->probeLine0;
    logicIF_ = Make<cKandorLogicTrigIF>(second);
    gKandorLogicTrigIF = logicIF_.get();
    LogicTrigger().SetIF(logicIF_.get());
    LogicTrigger().InvalidateCache();
    g_pKrnRegPort = nullptr;
  }
}

void cKandorHwObj::MakeMemoryControllers() {
  auto vars = kandor_hw_obj::Make<cKandorQuillonHwVars>();
  // The bare pointer is taken before the move, which leaves vars empty. InstallQuillonHwVars has
  // the object from then on, so DeleteAll releases it by installing null.
  gKandorQuillonHwVars = vars.get();
  InstallQuillonHwVars(std::move(vars));
  // The Kandor board never pairs its controllers.
  quillonMgr_ = CreateBoardQuillonMgr(*gKandorQuillonHwVars, false,
                                      &kandor_hw_obj::ControllerHardware);
  if (!quillonMgr_) throw std::bad_alloc();
  g_pQuillonMgr = quillonMgr_.get();
}

void cKandorHwObj::MakeCalMgr() {
  calMgr_ = kandor_hw_obj::Make<cKandorCalMgr>(&KandorCalBlock());
  // No stored block is read yet: the defaults.
  calMgr_->LoadFrameCal(nullptr, 0);
  g_pCalMgr = calMgr_.get();
  // The time interpolator's periodic self-calibration comes with the calibration manager.
  selfCal_ = kandor_hw_obj::Make<cKandorSelfCal>();
  if (!selfCal_) throw std::bad_alloc();
  gKandorSelfCal = selfCal_.get();
  g_pSelfCal = selfCal_.get();
  // Read only after LoadFrameCal has run on the manager made over this same block, so the
  // calibrator's offset and gain come from the loaded defaults.
  const sKandorCalBlock& b = KandorCalBlock();
  calTransfer_.offset = b.calibratorDacCoefs[0];
  calTransfer_.gain = b.calibratorDacCoefs[1];
}

void cKandorHwObj::MakeTrigDriver() {
  InstallTrigCalIF(kandor_hw_obj::Make<cTrigCalIF>(), g_pDacs->stOscTune1.get());
  // ownsTrigDriver_ then stays false, and DeleteAll does not delete the driver. The calibration
  // interface above is installed in either case.
  if (g_pTrigDriver) return;  // a driver made before this board's stays
  const sKandorCalBlock& b = KandorCalBlock();
  // The coefficients go into members because the driver's calibration record refers to these
  // arrays, and a local copy would be gone when this method returns.
  for (int32_t r = 0; r < kandor_hw_obj::kDelayRanges; ++r) {
    clockDelays_[r] = {b.clkDelay[r].eq[0], b.clkDelay[r].eq[1], b.clkDelay[r].offset};
    dataDelays_[r] = {b.dataDelay[r].eq[0], b.dataDelay[r].eq[1], b.dataDelay[r].offset};
  }
  const sVexCalRecord cal{clockDelays_, dataDelays_, &b.vexTrigPropDelay, &b.vexTrigThreshDelay};
  auto primary = kandor_hw_obj::Make<cKandorVexIIPrimaryTrigger>(
      &PrimaryTriggerChip(), g_pDacs->trgClkDly.get(), g_pDacs->trgDataDly.get(), cal,
      &g_pControlFields->primaryTrigOption, revision_);
  // The port exists only if MakeTriggerInterfaces found that chip, so driver and interface always
  // match. The constants are a member for the same reason as the delay tables: the record holds
  // their address.
  if (krnPort_) {
    krnConstants_ = KrnCalDefaults();
    sKrnCalRecord secondary;
    secondary.constants = &krnConstants_;
    g_pTrigDriver = new cVexKrnTrigger(std::move(primary), secondary, krnPort_.get(), nullptr,
                                       nullptr);
  } else {
    // All six entries point to one shared zero. Static storage keeps both the value and the table
    // valid after the method returns.
    static const int32_t kNoPair = 0;
    static const int32_t* const kPairs[6] = {&kNoPair, &kNoPair, &kNoPair,
                                             &kNoPair, &kNoPair, &kNoPair};
    g_pTrigDriver = new cVexLTTrigger(std::move(primary), kPairs, KandorLogicInputMap());
  }
  ownsTrigDriver_ = true;
}

// ---- exit: everything in reverse, every global cleared

void cKandorHwObj::DeleteAll() {
  // Testing both lists makes a repeated call do nothing, yet still cleans up when the very first
  // step failed and left only a missing name.
  if (built_.empty() && missing_.empty()) return;
  // The driver goes first because it was given krnPort_ and the DAC channels, which are freed
  // further down.
  if (ownsTrigDriver_) {
    delete g_pTrigDriver;
    g_pTrigDriver = nullptr;
    ownsTrigDriver_ = false;
  }
  if (template_) {
    // The loops leave the table before the template and its timing table are destroyed.
    RemoveKandorLoops();
    if (g_pWindowTemplate == template_.get()) g_pWindowTemplate = nullptr;
    gKandorWindowTemplate = nullptr;
    template_.reset();
    timing_.reset();
    TraceStartupCall("Kandor: delete window template and loops");
  }
  // From here on much of the teardown runs even if its step was never reached, so a delete call
  // added here has to accept that nothing was made.
  InstallTrigCalIF(nullptr, nullptr);
  TraceStartupCall("Kandor: delete trigger driver");
  DeleteRelayTables();
  TraceStartupCall("Kandor: delete relay tables");
  // Comparing first leaves a global alone if another object has taken it over since.
  if (g_pSelfCal == selfCal_.get()) g_pSelfCal = nullptr;
  if (gKandorSelfCal == selfCal_.get()) gKandorSelfCal = nullptr;
  selfCal_.reset();
  if (g_pCalMgr == calMgr_.get()) g_pCalMgr = nullptr;
  calMgr_.reset();
  TraceStartupCall("Kandor: delete calibration manager");
  if (muxing_) {
    if (g_pMuxingConfig == muxing_.get()) g_pMuxingConfig = baseMuxing_;
    baseMuxing_ = nullptr;
    gKandorMuxingConfig = nullptr;
    muxing_.reset();
    TraceStartupCall("Kandor: delete muxing configuration");
  }
  sampleRate_.reset();
  TraceStartupCall("Kandor: delete sample-rate model");
  DeleteMemCtlLatch();
  TraceStartupCall("Kandor: delete memory-controller control latch");
  DeleteAcqStatus();
  TraceStartupCall("Kandor: delete acquisition status");
  if (quillonMgr_) {
    // The status and the latch, both made with this manager's client, are already gone. The chips
    // are deleted while the manager is still published in g_pQuillonMgr.
    quillonMgr_->DeleteChips();
    if (g_pQuillonMgr == quillonMgr_.get()) g_pQuillonMgr = nullptr;
    quillonMgr_.reset();
  }
  if (gKandorQuillonHwVars) InstallQuillonHwVars(nullptr);
  gKandorQuillonHwVars = nullptr;
  TraceStartupCall("Kandor: delete memory-controller manager");
  DeleteKandorProbeManager();
  TraceStartupCall("Kandor: delete probe objects and manager");
  DeletePulseRelays();
  TraceStartupCall("Kandor: delete pulse relays");
  DeleteCalibrator();
  calRoute_.reset();
  TraceStartupCall("Kandor: delete calibrator");
  // The shared chip objects outlive this board, so each drops its interface before that interface
  // is deleted.
  if (LogicTrigger().GetIF() == logicIF_.get()) LogicTrigger().SetIF(nullptr);
  if (g_pKrnRegPort == krnPort_.get()) g_pKrnRegPort = nullptr;
  if (PrimaryTriggerChip().GetChipIF() == vexIF_.get()) PrimaryTriggerChip().SetChipIF(nullptr);
  // Users go before what they use: the port was built over krnIF_, and the interfaces over the
  // serial and reset registers released below them.
  logicIF_.reset();
  krnPort_.reset();
  krnIF_.reset();
  vexIF_.reset();
  gKandorLogicTrigIF = nullptr;
  gKandorKrnIF = nullptr;
  gKandorVexIIIF = nullptr;
  serialData_.reset();
  primaryReset_.reset();
  krnReset_.reset();
  TraceStartupCall("Kandor: delete trigger chip interfaces");
  gKandorAcqHwVars = nullptr;
  acqHwVars_.reset();
  TraceStartupCall("Kandor: delete acquisition variables");
  if (quillonUtil_ && g_pQuillonUtil == quillonUtil_.get()) g_pQuillonUtil = baseUtil_;
  quillonUtil_.reset();
  TraceStartupCall("Kandor: delete memory-controller utility");
  DeleteDacs();
  TraceStartupCall("Kandor: delete DAC channels");
  DeleteHoldRelays();
  DeleteLatchFields();
  TraceStartupCall("Kandor: delete latch fields and hold relays");
  if (timer_ && g_pTimerIF == timer_.get()) g_pTimerIF = baseTimer_;
  timer_.reset();
  TraceStartupCall("Kandor: delete board timer");
  // Comes last because the timer was built over g_pBoardControl and other objects reach their
  // registers through it.
  DeleteBoardControl();
  TraceStartupCall("Kandor: delete board-control registers");
  // With both lists empty a second DeleteAll returns at once, and Step accepts work again if Init
  // is called later.
  built_.clear();
  missing_.clear();
}

void cKandorHwObj::Exit() {
  TraceStartupCall("cHwObj::Exit");
  DeleteAll();
}

void cKandorHwObj::CreateNvRam() {
  cHwObj::CreateNvRam();
  CreateRelayRecords(g_pBoardWindow);
}

void cKandorHwObj::DeleteNvRam() {
  cHwObj::DeleteNvRam();
  DeleteRelayRecords();
}

// ---- before an acquisition run

void cKandorHwObj::ResetBeforeAcquisition() {
  if (g_pKandorAcqStatus) g_pKandorAcqStatus->ResetControl();
  if (!g_CmdSwitches.noQuillonInit && quillonUtil_) quillonUtil_->Init();
  if (g_pDacs) {
    sKandorDacs& d = *g_pDacs;
    // The trigger hardware's defaults: the oscillators' tunes of the chip the board carries, the
    // trigger delays and the auxiliary trigger level.
    if (d.stOscTune1) d.stOscTune1->Write(GetOscTuneCal1());
    if (d.stOscTune2) d.stOscTune2->Write(GetOscTuneCal2());
    // The casts give the three converters one common type for the loop; one that was not made is
    // skipped.
    for (cDac* dac : {static_cast<cDac*>(d.trgDataDly.get()), static_cast<cDac*>(d.trgClkDly.get()),
                      static_cast<cDac*>(d.auxTrigLvl.get())})
      if (dac) dac->Write(dac->GetDefaultCode());
  }
  if (g_pControlFields) g_pControlFields->trigPath.Write(1);
  if (g_pStrobeFields) g_pStrobeFields->calTrigRoute.Write(0);
  if (g_pKandorCalibrator) {
    g_pKandorCalibrator->SetMode(0);
    g_pKandorCalibrator->SetLevel(0.0);
  }
  if (g_pControlFields) g_pControlFields->preAcqClear.Write(0);
  if (g_pDacs) {
    if (g_pDacs->sarrowVrefVI) g_pDacs->sarrowVrefVI->Write(kandor_hw_obj::kSarrowVrefCode);
    if (g_pDacs->sarrowVrefVIB) g_pDacs->sarrowVrefVIB->Write(kandor_hw_obj::kSarrowVrefCode);
  }
  if (g_pControlFields) g_pControlFields->calRoute.Write(0);
}

// ---- board events

void cKandorHwObj::PollStatus() {
  if (!g_pBoardControl) return;
  sBoardControl& regs = *g_pBoardControl;
  cKandorEventNeighbours& n = KandorEventNeighbours();
  // The register is read once and the copy tested for both events, since one poll can carry both:
  // 0x50 runs the probe event and then the overload part.
  const uint8_t events = regs.acqEvent.Read();
  if (events & kEventProbe) n.OnProbeEvent();
  if (events & kEventOverload) {
    // Taken before any channel is changed, so every channel overloaded in this poll gets the same
    // value even if marking one alters its inputs.
    const float protection = n.ProtectionValue();
    const uint16_t bits = regs.readBack.Read();
    bool overloaded[kChannels] = {};
    for (int32_t c = 0; c < kChannels; ++c) {
      // With 0x120 read back, 0x100 marks index 0 and 0x20 marks index 3, the first and fourth
      // channels.
      overloaded[c] = (bits & kOverloadBits[c]) != 0;
      if (overloaded[c]) {
        n.MarkOverloaded(c, protection);
        n.ReportOverload(c);
      }
      // The clear bit is written for each channel that has one, whether it overloaded or not.
      if (g_pOverloadClears)
        if (cLatchBits<unsigned char>* clear = g_pOverloadClears->Channel(c)) clear->Write(1);
    }
    // A second pass, so the installed channels that did not overload are re-applied only after the
    // overloaded ones have their new settings.
    for (int32_t c = kChannels - 1; c >= 0; --c)
      if (!overloaded[c] && g_InstalledChannels.Test(c)) n.ReapplyFrontEnd(c);
    if (!g_CmdSwitches.disableOverload)
      regs.acqControl.Write(static_cast<uint8_t>(regs.acqControl.Read() | kControlOverloadEnable));
  }
  // Sets bit 5 (0x20) at the end of each poll, even one that found no event, and keeps the other
  // bits of the byte.
  regs.displayControl.Write(
      static_cast<uint8_t>(regs.displayControl.Read() | (1u << kDisplayEventDoneBit)));
}

}  // namespace Kandor
