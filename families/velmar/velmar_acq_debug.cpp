/*
 * Ties a set of debug dialog controls to the Velmar board. A handler takes the edited value from
 * its control's cells by id and passes it to the board object, the memory controller or the
 * peek/poke tool; readings come back through Show, which fills the cells and tells the dialogs.
 * The cells, limits and id maps live in one Storage that Build fills once, on the first call to
 * AcqDebugControls; before that a lookup by id finds nothing. A separate Poller runs repeated
 * captures on its own thread, which must be stopped before the board object goes away.
 */
#include "families/velmar/velmar_acq_debug.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/dac.h"
#include "acquisition/hs_nvram.h"
#include "acquisition/hw_reg.h"
#include "acquisition/meas_adc.h"
#include "acquisition/peek_poke.h"
#include "acquisition/scope_timer.h"
#include "acquisition/temp_sensor.h"
#include "calibration/cal_mgr.h"
#include "core/startup_state.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_calibrator.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_debug_cells.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_interp.h"
#include "families/velmar/velmar_latch.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_regs.h"
#include "hardware/memctl/quillon_util.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_store.h"
#include "settings/control_values.h"
#include "settings/peek_poke_controls.h"
#include "settings/service_debug_controls.h"
#include "settings/setup_slots.h"

namespace Velmar {

namespace acq_debug {

// Upper limit of the 14-bit DAC code fields: 0 to 16383.
constexpr uint32_t k14Bits = 0x3FFF;
// Upper limit for fields that take a full 32-bit word.
constexpr uint32_t kAnyWord = 0xFFFFFFFF;
constexpr int32_t kHexDigits = 10;
constexpr int32_t kChannels = 4;
constexpr int32_t kTempReadResolution = 8;
constexpr int32_t kAdcTestPoints = 10;
constexpr int32_t kDacChannels = 32;
constexpr uint32_t kWordAlign = 4;
// Half a microsecond between pausing the acquisition and reading the interpolator in
// OnUpdateValues.
constexpr double kUpdateSettleSeconds = 5e-7;
// The board NVRAM: 32 K byte cells.
constexpr uint32_t kNvramLastCell = 0x7FFF, kByteMask = 0xFF;
// "DIRun" waits this long after it has switched the master memory controller's DI run.
constexpr double kDiRunSettleSeconds = 1e-5;
// The clocks start again in their first mode after the clock source changed.
constexpr int32_t kAdcClockMode = 0;
// Wait between two captures, counted from the end of one capture, so the real period is this plus
// the capture time.
constexpr auto kPollPeriod = std::chrono::milliseconds(100);

template <typename T>
using Cells = sDebugCells<T>;

// The cells and limits sit in deques because the controls keep their addresses: emplace_back on a
// deque leaves earlier elements where they are, while a vector could move them and leave the
// controls with dangling pointers. The maps point into the same deques.
struct Storage : sControlStore {
  Storage() : sControlStore(kAcqDebugGroup) {}
  std::deque<Cells<int32_t>> choices;
  std::deque<Cells<uint32_t>> numbers;
  std::deque<Cells<double>> reals;
  std::deque<sLimitsUInt> numberLimits;
  std::deque<sLimitsDouble> realLimits;
  std::map<int32_t, Cells<int32_t>*> choiceOf;
  std::map<int32_t, Cells<uint32_t>*> numberOf;
  std::map<int32_t, Cells<double>*> realOf;
  // Every kind of control is entered here, buttons included; the three maps above hold just the
  // controls that have a value.
  std::map<int32_t, sControl*> byId;
  // Copy of the control list with a null at its end. It is empty until Build has finished, which
  // AcqDebugControls uses as its "not built yet" test.
  std::vector<sControl*> terminated;
};

// Made on first use and kept until the program ends, so pointers into it stay good for the whole
// run.
Storage& S() {
  static Storage s;
  return s;
}

// The polling thread of "Cont Force Trig".
struct Poller {
  // Guards run: the loop, the start, the stop and the query all touch the flag with this mutex
  // held.
  std::mutex lock;
  // Cuts the wait between two captures short when run is cleared.
  std::condition_variable wake;
  bool run = false;
  // Must be joined before it is assigned again and before the program ends: std::thread calls
  // std::terminate if a joinable thread is overwritten or destroyed.
  std::thread thread;
};
Poller& P() {
  static Poller p;
  return p;
}

// An id that is not a choice gives 0, the same as the first entry, so a caller cannot tell the two
// apart.
int32_t Choice(int32_t id) {
  auto it = S().choiceOf.find(id);
  return it == S().choiceOf.end() ? 0 : it->second->current;
}
uint32_t Number(int32_t id) {
  auto it = S().numberOf.find(id);
  return it == S().numberOf.end() ? 0 : it->second->current;
}

// Stores a value in a control's cells and tells the open dialogs.
void Show(int32_t id, double value) {
  // An id is in one map at most, so the order of the tests does not matter. Both current and
  // shadow are set, but defaults is left alone, so a later reset still finds the first value.
  // Buttons and unknown ids change nothing and send no notice. A double holds every 32-bit value
  // exactly, so 0x10101010 arrives unchanged.
  Storage& s = S();
  if (auto c = s.choiceOf.find(id); c != s.choiceOf.end())
    c->second->current = c->second->shadow = static_cast<int32_t>(value);
  else if (auto n = s.numberOf.find(id); n != s.numberOf.end())
    n->second->current = n->second->shadow = static_cast<uint32_t>(value);
  else if (auto r = s.realOf.find(id); r != s.realOf.end())
    r->second->current = r->second->shadow = value;
  else
    return;
  NotifyControlChanged(s.byId[id]);
}

// Zero-based index of the chosen channel: "Channel 1" is 0 and "Channel 4" is 3. A value outside 0
// to 3 falls back to 0, which keeps it usable as an index into the calibration block.
int32_t Channel() {
  const int32_t c = Choice(kAdChannel);
  return c >= 0 && c < kChannels ? c : 0;
}
// Folds the selection to 0 or 1, as it indexes the path array of the channel's state.
int32_t Path() { return Choice(kAdTrigPath) != 0 ? 1 : 0; }
// Null while there is no board object; the callers test for that and then do nothing.
cVelmarChanDacs* Dacs() { return g_pVelmarHwObj ? g_pVelmarHwObj->ChanDacs(Channel()) : nullptr; }
cVelmarInterp* Interp() { return g_pVelmarHwObj ? g_pVelmarHwObj->Interp() : nullptr; }

// Without an interpolator the three fields keep what they last showed.
void ShowInterpolator() {
  if (cVelmarInterp* interp = Interp()) {
    Show(kAdHesitation, interp->GetHesitation());
    Show(kAdCoarseCount, interp->ReadCoarseCount());
    Show(kAdFineCount, interp->ReadFineCount());
  }
}

// The cached code of the chosen DAC chip: its offset for selection 32, else the channel's.
void ShowDac() {
  PauseAcquisitionWhenRunning();
  cAD5532Dac* chip = g_pVelmarHwObj ? g_pVelmarHwObj->DacChip(Choice(kAdDacSelect)) : nullptr;
  if (!chip) return;
  // The channel list has 32 numbered entries, 0 to 31, followed by "Offset", so index 32 is no
  // channel and has to be branched off before the code is fetched.
  const int32_t channel = Choice(kAdDacChannel);
  Show(kAdDacValue,
       channel == kAdDacOffsetSelection ? chip->GetOffsetCode() : chip->GetChannelCode(channel));
}

// Writes to the chip and channel selected at this moment, with the same split between offset and
// channel as ShowDac, so that the code shown and the code written belong to the same place.
void OnDacValue(sControl*, uint32_t) {
  PauseAcquisitionWhenRunning();
  cAD5532Dac* chip = g_pVelmarHwObj ? g_pVelmarHwObj->DacChip(Choice(kAdDacSelect)) : nullptr;
  if (!chip) return;
  const auto code = static_cast<int32_t>(Number(kAdDacValue));
  const int32_t channel = Choice(kAdDacChannel);
  if (channel == kAdDacOffsetSelection)
    chip->WriteOffset(code);
  else
    chip->WriteChannel(channel, code);
}

void OnFrontEnd(sControl* c, uint32_t) {
  cVelmarChanDacs* dacs = Dacs();
  if (!dacs || !c) return;
  // One handler serves both number fields and switches. The id is in one of the two maps, so the
  // other lookup just gives 0, and each case below uses the variable that fits its control. For
  // "User Offset" code holds the DAC code and on is 0; for "20dB Gain" it is the other way round.
  const auto code = static_cast<int32_t>(Number(c->id));
  const int32_t on = Choice(c->id);
  switch (c->id) {
    case kAd20dB: dacs->Set20dBPad(on); break;
    // Here on is not a flag but the mode index, 0 to 3.
    case kAd15dBMode: dacs->Set15dBMode(on); break;
    // The 6 dB stage is driven by a DAC code, not a bit: on means the maximum code that the active
    // calibration block holds for this channel, off means 0. RefreshAcqDebugValues turns the code
    // back into a switch by testing for nonzero.
    case kAd6dB: dacs->Set6dBGain(on ? ActiveVelmarCalBlock().vert[Channel()].maxDac6dB : 0); break;
    case kAd1dB: dacs->Set1dBGain(on); break;
    case kAd4dB: dacs->Set4dBGain(on); break;
    case kAdVernier3dB: dacs->Set3dBVernier(code); break;
    case kAdUserOffset: dacs->SetUserOffset(code); break;
    case kAdNullOffset: dacs->SetNullOffset(code); break;
    case kAdBandwidth: dacs->SetBandwidth(code); break;
    case kAdPosOverload: dacs->SetPosOverload(code); break;
    case kAdNegOverload: dacs->SetNegOverload(code); break;
    // From here on the trigger settings go to the path chosen in "Trig Sel", so one field serves
    // both paths and must be filled again when the path changes.
    case kAdThreshPos: dacs->SetThresholdPos(Path(), code); break;
    case kAdThreshNeg: dacs->SetThresholdNeg(Path(), code); break;
    case kAdHysteresis: dacs->SetHysteresis(Path(), code); break;
    case kAdHysteresisOn: dacs->SetHysteresisOn(Path(), on); break;
    case kAdTrigPolarity: dacs->SetPositiveSlope(Path(), on); break;
    case kAdTrigBypass: dacs->SetTrigBypass(Path(), on); break;
    default: break;
  }
}

cLatchBits<unsigned int>* Switch(unsigned int mask) {
  return g_pVelmarHwObj ? g_pVelmarHwObj->SwitchLatch(mask) : nullptr;
}
cLatchBits<unsigned int>* ExtClockLatch() {
  return g_pVelmarHwObj ? g_pVelmarHwObj->BoardEnableLatch(kBoardEnableClock) : nullptr;
}
// A latch that is not there reads as 0. Where 0 means "on", the caller has to test the pointer
// itself.
int32_t LatchValue(const cLatchBits<unsigned int>* latch) {
  return latch ? static_cast<int32_t>(latch->GetValue()) : 0;
}

// The ADC clocks are held while the clock source changes.
void OnExtClock(sControl*, uint32_t) {
  // The order matters: the acquisition is paused first, then the clocks are held, and they resume
  // only after the latch has switched, so they do not run across the change of source.
  PauseAcquisitionWhenRunning();
  if (g_pQuillonUtil) g_pQuillonUtil->PauseAdcClocks();
  WriteLatch(ExtClockLatch(), Choice(kAdExtClock) != 0 ? 1 : 0);
  if (g_pQuillonUtil) g_pQuillonUtil->ResumeAdcClocks(kAdcClockMode);
}

// The auxiliary trigger takes the calibration signal while the route latch is 0.
void OnTrigOnCalSig(sControl*, uint32_t) {
  // Inverted on purpose of the latch's meaning: "On" writes 0 and "Off" writes 1.
  WriteLatch(Switch(kSwitchAuxTrigRoute), Choice(kAdTrigOnCalSig) != 0 ? 0 : 1);
}

// "Vex Debug" and "Cont Trigger" drive the first trigger debug latch, "Vex Trig Arm" the second.
void OnTrigDebugLatch(sControl* c, uint32_t) {
  if (!c) return;
  // "Vex Debug" and "Cont Trigger" share one latch, so whichever of them was handled last decides
  // its level.
  const unsigned int mask = c->id == kAdVexTrigArm ? kSwitchInterpStart : kSwitchInterpHold;
  WriteLatch(Switch(mask), Choice(c->id) != 0 ? 1 : 0);
}

// The master memory controller's DI run: its run register takes the value, its status is read
// (which the chip wants after the change) and the chip is given time to settle.
void OnDiRun(sControl*, uint32_t) {
  PauseAcquisitionWhenRunning();
  // Without a live master controller or its registers the function leaves early and nothing is
  // written.
  cQuillonChip* chip = g_pQuillonMgr ? g_pQuillonMgr->Live(g_pQuillonMgr->Master()) : nullptr;
  if (!chip || !chip->regs) return;
  chip->regs->WriteReg(kQuillonRowDiRun, Choice(kAdDiRun) != 0 ? 1 : 0, kQuillonFirstBank);
  uint32_t status = 0;
  // The status value itself is not used; the read is there for its effect on the chip.
  chip->regs->ReadReg(kQuillonRowStatus, &status);
  g_ScopeTimerTable.Delay(kDiRunSettleSeconds);
}

cHSNvRamPort* Nvram() { return g_pVelmarHwObj ? g_pVelmarHwObj->BoardNvram() : nullptr; }

// Runs for the "Read" button and also when the address changes, so the value field follows the
// address. Only the low byte is shown.
void OnNvramRead(sControl*, uint32_t) {
  PauseAcquisitionWhenRunning();
  if (cHSNvRamPort* port = Nvram())
    Show(kAdNvramValue, port->ReadByte(Number(kAdNvramAddress)) & kByteMask);
}

void OnNvramValue(sControl*, uint32_t) {
  PauseAcquisitionWhenRunning();
  if (cHSNvRamPort* port = Nvram())
    port->WriteByte(Number(kAdNvramAddress), Number(kAdNvramValue) & kByteMask);
}

void OnRefreshAll(sControl*, uint32_t) { RefreshAcqDebugValues(); }
void OnTrigPath(sControl*, uint32_t) { RefreshAcqDebugTrigPath(); }

void OnTextDump(sControl*, uint32_t) {
  if (g_pCalMgr) g_pCalMgr->WriteTextDump();
}

void OnLoadCalFactors(sControl*, uint32_t) {
  PauseAcquisitionWhenRunning();
  if (g_pCalMgr) g_pCalMgr->LoadFrameCal();
  // The settings are saved and loaded again after the new calibration is in place. The load
  // depends on the save returning 0, because otherwise an older file at the same path could
  // replace the present settings.
  if (SaveSetupToFile(kAdSetupPath, 0) == 0) LoadSetupFile(kAdSetupPath, 0, 1);
}

void OnHesitation(sControl*, uint32_t) {
  PauseAcquisitionWhenRunning();
  if (cVelmarInterp* interp = Interp())
    interp->SetHesitation(static_cast<int32_t>(Number(kAdHesitation)));
}

void OnUpdateValues(sControl*, uint32_t) {
  PauseAcquisitionWhenRunning();
  // The pause and the short delay come before the reads so that the counts are taken after the
  // acquisition has been told to stop.
  g_ScopeTimerTable.Delay(kUpdateSettleSeconds);
  ShowInterpolator();
}

// One capture of the interpolator's counts (what a forced trigger measures).
void CaptureOnce() {
  if (cVelmarInterp* interp = Interp()) interp->SingleAcquisition();
}

void OnForceTrigger(sControl*, uint32_t) { CaptureOnce(); }

// The lock is held while run is tested and during the wait's bookkeeping, but released for the
// capture, so that AcqDebugPolling and StopAcqDebugPolling need not wait for the hardware. The
// predicate ignores spurious wake-ups and ends the wait at once when run is false.
void PollLoop() {
  Poller& p = P();
  std::unique_lock<std::mutex> hold(p.lock);
  while (p.run) {
    hold.unlock();
    CaptureOnce();
    hold.lock();
    p.wake.wait_for(hold, kPollPeriod, [&p] { return !p.run; });
  }
}

// Works as a toggle on the poller's real state, not on the switch's value. AcqDebugPolling and
// StopAcqDebugPolling take the mutex themselves and it is not recursive, so both calls must come
// before the lock below.
void OnContForceTrig(sControl*, uint32_t) {
  if (AcqDebugPolling()) {
    StopAcqDebugPolling();
    return;
  }
  Poller& p = P();
  std::lock_guard<std::mutex> hold(p.lock);
  // Set before the thread starts, since PollLoop ends immediately if it finds run false.
  p.run = true;
  p.thread = std::thread(PollLoop);
}

// Serves both the sensor selection and the "Read" button. If the selected sensor is absent, the
// field keeps its last value.
void OnTemperature(sControl*, uint32_t) {
  PauseAcquisitionWhenRunning();
  cHSTempSensor* sensor =
      g_pVelmarHwObj ? g_pVelmarHwObj->TempSensor(Choice(kAdTempSelect)) : nullptr;
  if (sensor) Show(kAdTempValue, sensor->ReadTemperature(kTempReadResolution));
}

void OnDacSelection(sControl*, uint32_t) { ShowDac(); }

// Measures the chosen test point for the selected channel, passed as a zero-based index. Changing
// the test point measures at once, as does "Read".
void OnAdc(sControl*, uint32_t) {
  PauseAcquisitionWhenRunning();
  cHSMeasAdc* adc = g_pVelmarHwObj ? g_pVelmarHwObj->MeasAdc() : nullptr;
  if (adc)
    Show(kAdAdcValue, adc->MeasureAvg(Choice(kAdAdcTestPoint), static_cast<uint32_t>(Channel())));
}

// A board-memory word at the address; false (nothing done) for an address off the word grid or
// outside the board's window.
bool BoardWord(int32_t operation, uint32_t* value) {
  const uint32_t address = Number(kAdMemAddress);
  // Words start at multiples of 4: 0x1004 passes, while 0x1006 leaves a remainder of 2 and is
  // refused before the tool is called.
  if (address % kWordAlign != 0) return false;
  sPeekPokeRequest r;
  r.space = sPeekPokeRequest::kHardware;
  r.operation = operation;
  r.width = sPeekPokeRequest::kWord;
  r.offset = address;
  // The value goes in for a poke and comes out for a peek, so the same request serves both. When
  // the tool refuses, the function returns before the caller's variable is touched.
  r.data = *value;
  r.region = 0;
  if (!PeekPokeTool().Execute(&r)) return false;
  *value = r.data;
  return true;
}

// The old value belongs to the previous address, so it is replaced by a marker until "Read"
// fetches the new word.
void OnMemAddress(sControl*, uint32_t) {
  PauseAcquisitionWhenRunning();
  Show(kAdMemValue, kAdNewAddressValue);
}

void OnMemValue(sControl*, uint32_t) {
  PauseAcquisitionWhenRunning();
  uint32_t value = Number(kAdMemValue);
  BoardWord(sPeekPokeRequest::kPoke, &value);
}

void OnMemRead(sControl*, uint32_t) {
  PauseAcquisitionWhenRunning();
  uint32_t value = 0;
  // A refused read leaves the field as it was, and the 0 set above is never shown.
  if (BoardWord(sPeekPokeRequest::kPeek, &value)) Show(kAdMemValue, value);
}

void OnDebugRegValue(sControl*, uint32_t) {
  PauseAcquisitionWhenRunning();
  if (cHwReg<unsigned int>* reg =
          g_pVelmarHwObj ? g_pVelmarHwObj->FindReg(kAdDebugRegKey) : nullptr)
    reg->Write(Number(kAdDebugRegValue));
}

void OnDebugRegRead(sControl*, uint32_t) {
  PauseAcquisitionWhenRunning();
  Show(kAdDebugRegValue, kAdDebugRegReadValue);
}

void OnCalPulseDac(sControl* c, uint32_t) {
  PauseAcquisitionWhenRunning();
  if (!g_pVelmarHwObj || !c) return;
  // Two controls share this handler, and the id picks the DAC channel: the swing field goes to
  // channel 30, the rise time field to channel 31, both on chip 3.
  const int32_t channel = c->id == kAdCalSwing ? kAdCalSwingChannel : kAdCalRiseChannel;
  if (cAD5532DacChan* dac = g_pVelmarHwObj->NamedDac(kAdCalDacChip, channel))
    dac->Write(static_cast<int32_t>(Number(c->id)));
}

void OnCalLevel(sControl*, uint32_t) {
  if (g_pVelmarHwObj && g_pVelmarHwObj->Calibrator())
    g_pVelmarHwObj->Calibrator()->WriteLevelCode(static_cast<int32_t>(Number(kAdCalDcLevel)));
}

// Files the control under its id for Show and AcqDebugGroupReset, and returns it so the call can
// wrap the one that adds it.
sControl* Remember(sControl* c) {
  S().byId[c->id] = c;
  return c;
}

void AddChoice(int32_t id, const char* name, const std::vector<std::string>& labels,
               ControlNotifyFn notify, int32_t initial = 0) {
  Storage& s = S();
  // The cells must be in the deque before the control is made, because the control is given the
  // addresses of current, defaults and shadow inside them.
  Cells<int32_t>& cells = s.choices.emplace_back(initial);
  s.choiceOf[id] = &cells;
  Remember(s.AddChoices(id, name, labels, &cells.current, &cells.defaults, &cells.shadow, notify))
      ->flags |= kCtlSkip;
}

void AddOffOn(int32_t id, const char* name, ControlNotifyFn notify, int32_t initial = 0) {
  AddChoice(id, name, {"Off", "On"}, notify, initial);
}

// A number field from 0 to max in steps of 1. Its limits are stored in Storage too, as the control
// keeps a pointer to them.
void AddNumber(int32_t id, const char* name, uint32_t max, ControlNotifyFn notify) {
  Storage& s = S();
  Cells<uint32_t>& cells = s.numbers.emplace_back(0u);
  s.numberOf[id] = &cells;
  sLimitsUInt* limits = &s.numberLimits.emplace_back(sLimitsUInt{0, max, 1, 1});
  sContinuousValue v{kSubtypeUInt,    0,
                     kHexDigits,      0,
                     nullptr,         limits,
                     nullptr,         &cells.current,
                     &cells.defaults, &cells.shadow,
                     nullptr,         nullptr};
  Remember(s.Add(id, kControlContinuous, kCtlSkip, name, &s.values.emplace_back(v), notify));
}

// For readings only: there is no handler, so editing such a field sends nothing to the board.
void AddReal(int32_t id, const char* name) {
  Storage& s = S();
  Cells<double>& cells = s.reals.emplace_back(0.0);
  s.realOf[id] = &cells;
  sLimitsDouble* limits = &s.realLimits.emplace_back(sLimitsDouble{-1e6, 1e6, 1e-6, 1e-3, 1e-3});
  sContinuousValue v{
      kSubtypeDouble, 0,       6,      0, nullptr, limits, nullptr, &cells.current, &cells.defaults,
      &cells.shadow,  nullptr, nullptr};
  Remember(s.Add(id, kControlContinuous, kCtlSkip, name, &s.values.emplace_back(v), nullptr));
}

// A button has no cells and is in none of the value maps, so Show ignores its id and AcqDebugValue
// gives 0 for it.
void AddButton(int32_t id, const char* name, ControlNotifyFn notify) {
  Remember(S().Add(id, kControlMomentary, kCtlSkip, name, nullptr, notify));
}

// Labels count from first, while the choice's value is still the index: Numbered("Channel ", 4, 1)
// gives "Channel 1" to "Channel 4" for the values 0 to 3.
std::vector<std::string> Numbered(const char* prefix, int32_t count, int32_t first = 0) {
  std::vector<std::string> labels;
  for (int32_t i = 0; i < count; ++i) labels.push_back(prefix + std::to_string(first + i));
  return labels;
}

// Must run once only, since a second run would add every control again and point the maps at new
// cells. AcqDebugControls sees to that.
void Build() {
  AddChoice(kAdOperation, "Operation", {"Front End", "Trigger", "Timebase", "Board"}, OnRefreshAll);
  AddChoice(kAdChannel, "Select Channel", Numbered("Channel ", kChannels, 1), OnRefreshAll);
  AddOffOn(kAdExtClock, "UseExt1GClock", OnExtClock);
  AddOffOn(kAdHexDisplay, "Display Mode", nullptr, 1);
  AddOffOn(kAd20dB, "20dB Gain", OnFrontEnd);
  AddChoice(kAd15dBMode, "15dB Gain Mode", {"Mode 0", "Mode 1", "Mode 2", "Mode 3"}, OnFrontEnd);
  AddOffOn(kAd6dB, "6dB Gain", OnFrontEnd);
  AddOffOn(kAd1dB, "1dB Gain", OnFrontEnd);
  AddOffOn(kAd4dB, "4dB Gain", OnFrontEnd);
  AddNumber(kAdVernier3dB, "3dB Gain Vernier-14b", k14Bits, OnFrontEnd);
  AddNumber(kAdNullOffset, "Offset Null", k14Bits, OnFrontEnd);
  AddNumber(kAdUserOffset, "User Offset", k14Bits, OnFrontEnd);
  AddNumber(kAdBandwidth, "Preamp BW", k14Bits, OnFrontEnd);
  AddNumber(kAdPosOverload, "Pos Overload", k14Bits, OnFrontEnd);
  AddNumber(kAdNegOverload, "Neg Overload", k14Bits, OnFrontEnd);
  AddChoice(kAdTrigPath, "Trig Sel", {"Path 0", "Path 1"}, OnTrigPath);
  AddNumber(kAdThreshPos, "Trig Thresh Pos", k14Bits, OnFrontEnd);
  AddNumber(kAdThreshNeg, "Trig Thresh Neg", k14Bits, OnFrontEnd);
  AddNumber(kAdHysteresis, "Trig Hysteresis", k14Bits, OnFrontEnd);
  AddOffOn(kAdTrigBypass, "Trig Bypass", OnFrontEnd);
  AddOffOn(kAdHysteresisOn, "Hysteresis On", OnFrontEnd, 1);
  AddOffOn(kAdTrigPolarity, "Trig Polarity", OnFrontEnd);
  AddButton(kAdCalTextDump, "Cal Text Dump", OnTextDump);
  AddButton(kAdLoadCalFactors, "Load Cal Factors", OnLoadCalFactors);
  AddNumber(kAdHesitation, "TimebaseInterpolator", kAnyWord, OnHesitation);
  AddNumber(kAdCoarseCount, "TimebaseADCResult", kAnyWord, nullptr);
  AddNumber(kAdFineCount, "TimebaseOscillatorCount", kAnyWord, nullptr);
  AddButton(kAdUpdateValues, "Update Values", OnUpdateValues);
  AddButton(kAdForceTrigger, "Force trigger", OnForceTrigger);
  AddOffOn(kAdVexDebug, "VexDebug", OnTrigDebugLatch);
  AddOffOn(kAdVexTrigArm, "VexTrigArm", OnTrigDebugLatch);
  AddOffOn(kAdDiRun, "DIRun", OnDiRun);
  AddOffOn(kAdContForceTrig, "ContForceTrig", OnContForceTrig);
  AddOffOn(kAdContTrigger, "Force Trig", OnTrigDebugLatch);
  AddOffOn(kAdTrigOnCalSig, "Trig On CalSig", OnTrigOnCalSig);
  AddChoice(kAdTempSelect, "TempSenseSelect", Numbered("Sensor ", kVelmarTempSensors),
            OnTemperature);
  AddReal(kAdTempValue, "TemperatureSenseValue");
  AddButton(kAdTempRead, "Read", OnTemperature);
  AddChoice(kAdDacSelect, "DACSelect", Numbered("DAC ", cVelmarHwObj::kDacChips), OnDacSelection);
  std::vector<std::string> dacChannels = Numbered("Ch ", kDacChannels);
  // Lands at index 32, right after "Ch 0" to "Ch 31", and so has to match kAdDacOffsetSelection. A
  // change to the number of channels needs a change to that constant.
  dacChannels.emplace_back("Offset");
  AddChoice(kAdDacChannel, "TestDACChanSelect", dacChannels, OnDacSelection);
  AddNumber(kAdDacValue, "TestDACValue", k14Bits, OnDacValue);
  AddChoice(kAdAdcTestPoint, "TestADCTestPoint", Numbered("TP ", kAdcTestPoints), OnAdc);
  AddReal(kAdAdcValue, "TestADCValue");
  AddButton(kAdAdcRead, "Read", OnAdc);
  AddNumber(kAdNvramAddress, "NVRAMAddress", kNvramLastCell, OnNvramRead);
  AddNumber(kAdNvramValue, "NVRAMValue", kByteMask, OnNvramValue);
  AddButton(kAdNvramRead, "Read", OnNvramRead);
  AddNumber(kAdMemAddress, "MemMapAddress", kAnyWord, OnMemAddress);
  AddNumber(kAdMemValue, "MemMapValue", kAnyWord, OnMemValue);
  AddButton(kAdMemRead, "Read", OnMemRead);
  AddNumber(kAdDebugRegValue, "DebugRegValue", kAnyWord, OnDebugRegValue);
  AddButton(kAdDebugRegRead, "Read", OnDebugRegRead);
  AddNumber(kAdCalSwing, "CalibratorOutputSwing", k14Bits, OnCalPulseDac);
  AddNumber(kAdCalRiseTime, "CalibratorRisetime", k14Bits, OnCalPulseDac);
  AddNumber(kAdCalDcLevel, "CalibratorDCLevel", k14Bits, OnCalLevel);
  // Done last, because a control added after this copy would be missing from what the dialog gets.
  S().terminated = S().list;
  S().terminated.push_back(nullptr);
}

}  // namespace acq_debug

// The returned array belongs to the storage and ends with a null pointer; callers must not free
// it.
sControl* const* AcqDebugControls() {
  if (acq_debug::S().terminated.empty()) acq_debug::Build();
  return acq_debug::S().terminated.data();
}

double AcqDebugValue(int32_t id) {
  using namespace acq_debug;
  // Builds the controls if needed, so the first values can be asked for before a dialog has been
  // opened.
  AcqDebugControls();
  Storage& s = S();
  if (auto c = s.choiceOf.find(id); c != s.choiceOf.end()) return c->second->current;
  if (auto n = s.numberOf.find(id); n != s.numberOf.end()) return n->second->current;
  if (auto r = s.realOf.find(id); r != s.realOf.end()) return r->second->current;
  return 0.0;
}

// Reads the stored state of the selected channel and path, so it follows changes made elsewhere
// too. Without a board the fields stay as they are.
void RefreshAcqDebugTrigPath() {
  using namespace acq_debug;
  cVelmarChanDacs* dacs = Dacs();
  if (!dacs) return;
  const sVelmarChanDacState::sPath& p = dacs->State().path[Path()];
  Show(kAdHysteresis, p.hysteresis);
  Show(kAdThreshPos, p.thresholdPos);
  Show(kAdThreshNeg, p.thresholdNeg);
  Show(kAdHysteresisOn, p.hysteresisOn);
  Show(kAdTrigPolarity, p.positiveSlope);
  Show(kAdTrigBypass, p.trigBypass);
}

void RefreshAcqDebugValues() {
  using namespace acq_debug;
  // Comes first because Show does nothing for ids that are not built yet, and the selected channel
  // is read from the cells as well.
  AcqDebugControls();
  if (cVelmarChanDacs* dacs = Dacs()) {
    const sVelmarChanDacState& st = dacs->State();
    Show(kAd20dB, st.pad20);
    Show(kAd15dBMode, st.mode15dB);
    // The state holds a DAC code here, so any nonzero code counts as on; a code of 9000, say,
    // shows as 1.
    Show(kAd6dB, st.gain6dB != 0 ? 1 : 0);
    Show(kAd1dB, st.gain1dB);
    Show(kAd4dB, st.gain4dB);
    Show(kAdVernier3dB, st.vernier3dB);
    Show(kAdUserOffset, st.userOffset);
    Show(kAdNullOffset, st.nullOffset);
    Show(kAdBandwidth, st.bandwidth);
  }
  // The overload fields go to 0 instead of being taken from the channel's state.
  Show(kAdPosOverload, 0);
  Show(kAdNegOverload, 0);
  RefreshAcqDebugTrigPath();
  ShowInterpolator();
  // The latches show what the board holds; the DI run register cannot be read back.
  Show(kAdVexDebug, LatchValue(Switch(kSwitchInterpHold)));
  Show(kAdVexTrigArm, LatchValue(Switch(kSwitchInterpStart)));
  // The latch is tested first because LatchValue gives 0 for a missing one, and 0 here would show
  // as "On".
  if (cLatchBits<unsigned int>* route = Switch(kSwitchAuxTrigRoute))
    Show(kAdTrigOnCalSig, LatchValue(route) == 0 ? 1 : 0);
  Show(kAdExtClock, LatchValue(ExtClockLatch()));
  Show(kAdDiRun, 0);
  // From here to the NVRAM value the fields get fixed placeholders, since reading them all would
  // touch the hardware on each change of channel.
  Show(kAdMemValue, kAdMemPlaceholder);
  Show(kAdDebugRegValue, kAdDebugRegPlaceholder);
  Show(kAdTempValue, kAdTempPlaceholder);
  Show(kAdDacValue, kAdDacPlaceholder);
  Show(kAdAdcValue, kAdAdcPlaceholder);
  Show(kAdNvramValue, kAdNvramPlaceholder);
  if (cAD5532Dac* chip = g_pVelmarHwObj ? g_pVelmarHwObj->DacChip(kAdCalDacChip) : nullptr) {
    Show(kAdCalSwing, chip->GetChannelCode(kAdCalSwingChannel));
    Show(kAdCalRiseTime, chip->GetChannelCode(kAdCalRiseChannel));
  }
}

namespace acq_debug {

// While the instrument starts, the group's handlers first switch the extended debug features on.
void PressExtdFeaturesWhileStarting() {
  if (g_StartupInProgress) PressControlById(kAcqDebugGroup, kExtdFeaturesControl);
}

template <typename T>
void RestoreDefaults(std::deque<Cells<T>>& all) {
  // Writes the cells directly, without calling handlers or telling the dialogs; the caller takes
  // care of what must follow.
  for (Cells<T>& cells : all) cells.current = cells.shadow = cells.defaults;
}

}  // namespace acq_debug

void AcqDebugGroupReapply(int32_t group, int32_t force) {
  acq_debug::PressExtdFeaturesWhileStarting();
  MarkGroupChanged(group, 0, force);
}

void AcqDebugGroupReset(int32_t group) {
  using namespace acq_debug;
  PressExtdFeaturesWhileStarting();
  AcqDebugControls();
  // The board's latches follow their switches back, so that none stays set behind a cleared box.
  constexpr int32_t kLatchSwitches[] = {kAdExtClock,  kAdTrigOnCalSig, kAdVexDebug,
                                        kAdVexTrigArm, kAdDiRun,        kAdContTrigger};
  // The switches that differ from their defaults are collected before the cells are restored,
  // since afterwards the comparison would find none. Their handlers run after the restore, because
  // they read the cells and must see the default. With "VexDebug" at 1, the switch is noted, its
  // cell goes to 0, and OnTrigDebugLatch then writes 0 to the latch. Switches already at their
  // default cause no hardware access.
  std::vector<sControl*> moved;
  for (int32_t id : kLatchSwitches) {
    auto it = S().choiceOf.find(id);
    if (it != S().choiceOf.end() && it->second->current != it->second->defaults)
      moved.push_back(S().byId[id]);
  }
  RestoreDefaults(S().choices);
  RestoreDefaults(S().numbers);
  RestoreDefaults(S().reals);
  for (sControl* c : moved)
    if (c && c->notify) c->notify(c, 0);
  // The group's other controls (the general service and debug-screen controls) from their own
  // defaults.
  ResetGroupDefaults(group, 0);
}

// Tells whether polling is switched on; it takes the lock, so it must not be called with the lock
// held.
bool AcqDebugPolling() {
  acq_debug::Poller& p = acq_debug::P();
  std::lock_guard<std::mutex> hold(p.lock);
  return p.run;
}

void StopAcqDebugPolling() {
  acq_debug::Poller& p = acq_debug::P();
  {
    // The flag is cleared under the lock so the loop cannot miss the change between its test and
    // its wait. The block ends before the join because PollLoop needs the same lock to leave, and
    // joining with it held would hang.
    std::lock_guard<std::mutex> hold(p.lock);
    p.run = false;
  }
  p.wake.notify_all();
  // Returns once a capture in progress has finished, after which the thread no longer uses the
  // board object. With no thread running this is skipped, so repeated calls do no harm. The
  // polling thread itself must not call it, as a thread cannot join itself.
  if (p.thread.joinable()) p.thread.join();
}

}  // namespace Velmar
