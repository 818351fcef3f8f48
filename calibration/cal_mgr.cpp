/*
 * Keeps a board family's calibration steps in ordered lists, runs them and judges the results.
 * Adding a step binds it to its row in the status block and gives it a log entry, so SetCalBlock
 * has to come before the lists are built. The main pass first marks steps uncalibrated and loads
 * defaults; the channel and secondary passes do not, and rely on that preparation. A failed step
 * lets its pass go on, while an abort ends it at once, and both ways out call EndCal. Pass times
 * and the mean temperature go into the header at the front of the block.
 */
#include "calibration/cal_mgr.h"

#include <cstdio>
#include <cstring>

#include "acquisition/acq_if.h"
#include "calibration/cal_layout.h"
#include "calibration/cal_neighbours.h"
#include "calibration/cal_step.h"
#include "core/instrument_info.h"
#include "core/time_stamp.h"
#include "core/user_messages.h"
#include "platform/os/clock.h"
#include "settings/control.h"

cCalMgr* g_pCalMgr = nullptr;

namespace {

constexpr int32_t kChannels = cCal::kChannels;
constexpr int32_t kCalMgrTwoChannels = 2;
constexpr uint32_t kMsPerSecond = 1000;
constexpr int32_t kSecondsPerMinute = 60;

// Whole seconds, rounded down: a step running from 1900 ms to 2100 ms counts as 1 second. Logged
// and stored times carry this rounding.
int32_t SecondsNow() { return static_cast<int32_t>(plat::GetTickCount() / kMsPerSecond); }

// In any other diagnostics mode the expected pass times in the header stay as they were.
bool KeepsPassTimes() {
  const int32_t d = CalNeighbours().Diagnostics();
  return d == kCalDiagOff || d == kCalDiagOn;
}

// Bit n of the mask stands for channel n, counted from 0: a mask of 5 selects channels 0 and 2.
bool ChannelSelected(int32_t channel) {
  return (CalNeighbours().SelectedChannels() >> channel) & 1u;
}

// Clamped to 0..kChannels, so the count can bound a channel index even if the instrument reports
// something outside that range.
int32_t InstalledChannels() {
  const int32_t n = g_InstrumentInfo.GetAnalogChannelCount();
  return n < 0 ? 0 : (n > kChannels ? kChannels : n);
}

// Every code other than passed and failed reads as ABORTED, so callers filter out unknown codes
// before they print.
const char* ResultWord(int32_t result) {
  return result == kCalPassed ? "PASSED" : (result == kCalFailed ? "FAILED" : "ABORTED");
}

}  // namespace

cCalMgr::cCalMgr() = default;

// The lists hold plain pointers: neither the steps nor the block are deleted here, so their owner
// must release them.
cCalMgr::~cCalMgr() {
  logEntries_.clear();
  selectionList_.clear();
  layout_.reset();
}

// The manager keeps the pointers without copying, so both blocks must outlive it. A null block
// always gets length 0.
void cCalMgr::SetCalBlock(void* block, size_t length, sCalStatusBlock* status) {
  block_ = block;
  blockLength_ = block ? length : 0;
  status_ = status;
}

void cCalMgr::SetDefaultHeader(const sCalHeaderDefaults& d) {
  // The status of a block that holds defaults only.
  constexpr int32_t kDefaultsStatus = 2;
  // Without a block there is nowhere to write, so a family calls SetCalBlock first.
  sFrameCalHeader* h = Header();
  if (!h) return;
  *h = {};
  h->nBytes = d.nBytes;
  h->status = kDefaultsStatus;
  h->rev = d.rev;
  std::strncpy(h->swRev, d.swRev, sizeof h->swRev);
  h->temperature = kNeverCalibratedTemperature;
  h->date = kNeverCalibratedDate;
  h->mainCalTime = d.mainCalTime;
  for (int32_t i = 0; i < 4; ++i) {
    h->slotRefTime[i] = d.slotRefTime[i];
    h->slotCalTime[i] = d.slotCalTime[i];
  }
  h->secondaryCalTime = d.secondaryCalTime;
  h->frameModel = g_InstrumentInfo.GetModelId();
}

// The length follows the pointer: null data gives length 0. The default loaders zero this whole
// area, so the length must not exceed the buffer.
void cCalMgr::SetExtraData(void* data, uint32_t length) {
  extra_ = data;
  extraLength_ = data ? length : 0;
}

// ---- date and temperature

void cCalMgr::GetCalDate(sTimeStamp* out) const { GetHeaderDate(out); }
float cCalMgr::GetCalTemperature() const { return GetHeaderTemperature(); }

void cCalMgr::GetHeaderDate(sTimeStamp* out) const {
  *out = Header() ? Header()->date : kNeverCalibratedDate;
}

float cCalMgr::GetHeaderTemperature() const {
  return Header() ? Header()->temperature : kNeverCalibratedTemperature;
}

// Leaves the date's validity alone: until RecordDate or SetCurrentCal has run,
// GetCurrentTemperature still answers with the never-calibrated value. Without a hardware object
// the previous reading stays.
void cCalMgr::RecordTemperature() {
  if (g_pHwObj) currentTemperature_ = static_cast<float>(g_pHwObj->ReadTemperature());
}

void cCalMgr::RecordDate() {
  GetTimeStamp(currentDate_);
  dateValid_ = 1;
}

void cCalMgr::SetCurrentCal(const sTimeStamp& date, float temperature) {
  currentDate_ = date;
  currentTemperature_ = temperature;
  dateValid_ = 1;
}

void cCalMgr::ClearCurrentCal() {
  currentDate_ = kNeverCalibratedDate;
  currentTemperature_ = kNeverCalibratedTemperature;
  dateValid_ = 0;
}

void cCalMgr::GetCurrentDate(sTimeStamp* out) const {
  *out = dateValid_ ? currentDate_ : kNeverCalibratedDate;
}

float cCalMgr::GetCurrentTemperature() const {
  return dateValid_ ? currentTemperature_ : kNeverCalibratedTemperature;
}

void cCalMgr::SetLogWindowAndProgress(sTextWin* window, CalProgressFn progress) {
  logWindow_ = window;
  progress_ = progress;
}

// With no callback set the answer is 0.
int32_t cCalMgr::Progress() { return progress_ ? progress_(0) : 0; }

// ---- lists

int32_t cCalMgr::AddToList(std::vector<sCalListEntry>& list, int32_t capacity, int32_t* cells,
                           int32_t cellStride, char (*names)[sCalStatusBlock::kNameChars],
                           const sCalListEntry& entry, const char* listName) {
  // The step's position in its list is also its row in the status block, so run order fixes where
  // results are stored.
  const int32_t i = static_cast<int32_t>(list.size());
  // The log entry limit is checked before anything changes, so a step never ends up listed without
  // its log entry.
  if (!entry.step || i >= capacity || GetLogEntryCount() >= kMaxLogEntries) {
    std::fprintf(stderr, "Vantor: calibration step %s refused: the %s list holds %d steps\n",
                 entry.step ? entry.step->GetName() : "(none)", listName, capacity);
    return -1;
  }
  list.push_back(entry);
  // Without a status block the step is still listed, but it gets neither a name row nor bound
  // cells.
  if (status_) {
    std::strncpy(names[i], entry.step->GetName(), sCalStatusBlock::kNameChars - 1);
    names[i][sCalStatusBlock::kNameChars - 1] = '\0';
    // Row i starts at i * cellStride: with four cells per channel step, the third step (i = 2)
    // gets cells 8 to 11.
    entry.step->BindStatus(cells + i * cellStride);
  }
  return AddLogEntry(entry.step);
}

int32_t cCalMgr::AddMainCal(cCal* step, int32_t flags) {
  return AddToList(main_, sCalStatusBlock::kMainSteps, status_ ? status_->mainStatus : nullptr, 1,
                   status_ ? status_->mainNames : nullptr, {step, flags, 0, 0}, "main");
}

int32_t cCalMgr::AddChannelCal(cCal* step, int32_t flags, int32_t allChannels, int32_t skip) {
  return AddToList(channel_, sCalStatusBlock::kChannelSteps,
                   status_ ? &status_->channelStatus[0][0] : nullptr, kChannels,
                   status_ ? status_->channelNames : nullptr, {step, flags, allChannels, skip},
                   "channel");
}

void cCalMgr::SetChannelStepSkipped(const cCal* step, bool skipped) {
  for (sCalListEntry& e : channel_)
    if (e.step == step) e.skip = skipped ? 1 : 0;
}

int32_t cCalMgr::AddSecondaryCal(cCal* step, int32_t flags) {
  return AddToList(secondary_, sCalStatusBlock::kSecondarySteps,
                   status_ ? status_->secondaryStatus : nullptr, 1,
                   status_ ? status_->secondaryNames : nullptr, {step, flags, 0, 0}, "secondary");
}

int32_t cCalMgr::AddLogEntry(cCal* step) {
  if (!step) return -1;
  auto entry = std::make_unique<sCalLogEntry>();
  // Copies at most 31 characters into an array that starts zeroed, so a longer name is cut and
  // still terminated.
  std::strncpy(entry->name, step->GetName(), sCalLogEntry::kNameBytes - 1);
  entry->steps.push_back(step);
  return AddLogEntryGroup(std::move(entry));
}

// Ownership passes in with the call: a refused entry is destroyed on return, and the caller cannot
// try again with it.
int32_t cCalMgr::AddLogEntryGroup(std::unique_ptr<sCalLogEntry> entry) {
  if (!entry) return -1;
  if (GetLogEntryCount() >= kMaxLogEntries) {
    std::fprintf(stderr, "Vantor: calibration log entry %.31s refused: %d entries at most\n",
                 entry->name, kMaxLogEntries);
    return -1;
  }
  entry->name[sCalLogEntry::kNameBytes - 1] = '\0';
  logEntries_.push_back(std::move(entry));
  return GetLogEntryCount() - 1;
}

const sCalLogEntry* cCalMgr::GetLogEntry(int32_t i) const {
  return i >= 0 && i < GetLogEntryCount() ? logEntries_[static_cast<size_t>(i)].get() : nullptr;
}

// Each choice points to a slot, which points to the name inside its log entry. Entries added later
// show up only after another call, and that call rebuilds the table behind the pointer returned
// here.
const sOneOfNEntry* cCalMgr::BuildSelectionList() {
  selectionList_.clear();
  for (int32_t j = 0; j < GetLogEntryCount(); ++j) {
    selectionSlots_[j] = logEntries_[static_cast<size_t>(j)]->name;
    selectionList_.push_back({j, 0, 0, &selectionSlots_[j], nullptr});
  }
  return selectionList_.data();
}

// ---- results

int32_t cCalMgr::MainPassed() const {
  // Any status but passed counts against the result, uncalibrated included. An empty list passes.
  for (const auto& e : main_)
    if (e.step->GetStatus() != kCalPassed) return 0;
  return 1;
}

int32_t cCalMgr::SecondaryPassed() const {
  for (const auto& e : secondary_)
    if (e.step->GetStatus() != kCalPassed) return 0;
  return 1;
}

// Steps without the vertical flag are ignored, so a channel with no vertical steps passes.
int32_t cCalMgr::ChannelVerticalPassed(int32_t channel) const {
  for (const auto& e : channel_)
    if ((e.flags & kCalFlagVertical) && e.step->GetChannelStatus(channel) != kCalPassed) return 0;
  return 1;
}

int32_t cCalMgr::ChannelTriggerPassed(int32_t channel) const {
  for (const auto& e : channel_)
    if ((e.flags & kCalFlagTrigger) && e.step->GetChannelStatus(channel) != kCalPassed) return 0;
  return 1;
}

int32_t cCalMgr::AllCalsPassed() const {
  if (!MainPassed() || !SecondaryPassed()) return 0;
  // A two-channel model is judged on channels 0 and 1 alone; cells of channels 2 and 3 cannot hold
  // the answer back.
  const int32_t channels = g_InstrumentInfo.IsTwoChannel() ? kCalMgrTwoChannels : kChannels;
  for (int32_t c = 0; c < channels; ++c)
    if (!ChannelVerticalPassed(c) || !ChannelTriggerPassed(c)) return 0;
  return 1;
}

void cCalMgr::ListFailedSteps(int32_t channel, int32_t mask, std::vector<std::string>* list) const {
  list->clear();
  for (const auto& e : main_)
    if ((mask & e.flags) && e.step->GetStatus() != kCalPassed) list->push_back(e.step->GetName());
  for (const auto& e : channel_) {
    // A step run for all channels at once is judged by its overall status, the others by this
    // channel's cell.
    const int32_t cell = e.allChannels ? e.step->GetStatus() : e.step->GetChannelStatus(channel);
    // One shared bit is enough: a mask of 6 lists steps flagged vertical (2), trigger (4) or both.
    // A step with no flags is never listed.
    if ((mask & e.flags) && cell != kCalPassed) list->push_back(e.step->GetName());
  }
  for (const auto& e : secondary_)
    if ((mask & e.flags) && e.step->GetStatus() != kCalPassed) list->push_back(e.step->GetName());
}

void cCalMgr::ListRunFailedSteps(int32_t channel, int32_t mask,
                                 std::vector<std::string>* list) const {
  // The steps keep pointers into the status block, so its content is swapped for the listing and
  // then put back. Nothing else may read or write the cells meanwhile, although the method is
  // const.
  if (!runStatus_ || !status_) {
    ListFailedSteps(channel, mask, list);
    return;
  }
  // The steps read their cells in the status block: the run's cells there for the listing.
  const sCalStatusBlock stored = *status_;
  *status_ = *runStatus_;
  ListFailedSteps(channel, mask, list);
  *status_ = stored;
}

void cCalMgr::MarkMainUncal(int32_t /*channel*/) {
  for (const auto& e : main_) e.step->MarkUncal(-1);
}

void cCalMgr::MarkChannelUncal(int32_t channel) {
  for (const auto& e : channel_) e.step->MarkUncal(channel);
}

void cCalMgr::MarkAllUncal() {
  MarkMainUncal(-1);
  for (int32_t c = 0; c < kChannels; ++c) MarkChannelUncal(c);
  for (const auto& e : secondary_) e.step->MarkUncal(-1);
}

// The channel selection narrows only the channel steps; main and secondary steps are marked
// whatever is selected.
void cCalMgr::MarkSelectedUncal() {
  MarkMainUncal(-1);
  for (int32_t c = 0; c < kChannels; ++c)
    if (ChannelSelected(c)) MarkChannelUncal(c);
  for (const auto& e : secondary_) e.step->MarkUncal(-1);
}

void cCalMgr::SetDefaultsAll() {
  MarkAllUncal();
  // Family defaults go in before the steps' own, so that a step's values stand where both write
  // the same constant.
  SetFamilyDefaults();
  for (const auto& e : main_) e.step->SetDefaults(0);
  for (const auto& e : channel_)
    for (int32_t c = 0; c < kChannels; ++c) e.step->SetDefaults(c);
  for (const auto& e : secondary_) e.step->SetDefaults(0);
  if (extra_) std::memset(extra_, 0, extraLength_);
}

// Like SetDefaultsAll, except that channel steps are marked and reset for selected channels only,
// so their cells for other channels are not touched by these loops.
void cCalMgr::PrepareMainCal() {
  MarkSelectedUncal();
  SetFamilyDefaults();
  for (const auto& e : main_) e.step->SetDefaults(0);
  for (const auto& e : channel_)
    for (int32_t c = 0; c < kChannels; ++c)
      if (ChannelSelected(c)) e.step->SetDefaults(c);
  for (const auto& e : secondary_) e.step->SetDefaults(0);
  if (extra_) std::memset(extra_, 0, extraLength_);
}

// ---- passes

int32_t cCalMgr::RunFrameList(const std::vector<sCalListEntry>& list, int32_t* timeField) {
  // Starts at 1, so a stored pass time is never 0: steps of 30 and 45 seconds give 76.
  int32_t time = 1;
  bool failed = false;
  for (const auto& e : list) {
    const int32_t t0 = SecondsNow();
    CalLogPrintf("Starting ---- %s ----", e.step->GetName());
    const int32_t result = e.step->RunStep(-1, 0, 0);
    const int32_t elapsed = SecondsNow() - t0;
    CalLogPrintf(">>Time %d Seconds", elapsed);
    if (result == kCalFailed) failed = true;
    if (result == kCalPassed || result == kCalFailed || result == kCalAborted)
      CalLogPrintf("Finished ---- %s ---- %s", e.step->GetName(), ResultWord(result));
    // An unknown result stops the pass just as an abort does, but without a "Finished" line. The
    // stored pass time stays unchanged.
    if (result != kCalPassed && result != kCalFailed) {
      EndCal();
      return kCalAborted;
    }
    time += elapsed;
    // Asked after each step, so a user's stop takes effect between steps; the finished step keeps
    // its result.
    if (Progress() == kCalAborted) {
      EndCal();
      return kCalAborted;
    }
  }
  if (KeepsPassTimes() && timeField) *timeField = time;
  EndCal();
  return failed ? kCalFailed : kCalPassed;
}

// Marking and defaults come before the first step, so an aborted pass leaves the steps it did not
// reach uncalibrated instead of showing old results.
int32_t cCalMgr::RunMainCals() {
  PrepareMainCal();
  BeginCal();
  ShowUserMessage(-kNotCalibratedMessage);
  return RunFrameList(main_, Header() ? &Header()->mainCalTime : nullptr);
}

int32_t cCalMgr::RunSecondaryCals() {
  BeginCal();
  return RunFrameList(secondary_, Header() ? &Header()->secondaryCalTime : nullptr);
}

void cCalMgr::RunAbortStep(int32_t channel) {
  if (abortStep_) abortStep_->Run(channel);
}

int32_t cCalMgr::RunChannelCals(int32_t channel, int32_t referencePass) {
  BeginCal();
  // This reading before the first step counts as one, so the mean below never divides by zero.
  double temperatureSum = g_pHwObj ? g_pHwObj->ReadTemperature() : kNeverCalibratedTemperature;
  int32_t readings = 1;
  CalNeighbours().ResetProgressExclusion();
  int32_t time = 1;
  bool failed = false;
  const bool installed = channel >= 0 && channel < InstalledChannels();
  for (const auto& e : channel_) {
    // On a channel that is not installed no step runs, and the pass ends as passed with a time of
    // 1.
    if ((e.allChannels && !referencePass) || !installed) continue;
    const int32_t t0 = SecondsNow();
    SetCalLogWindow(logWindow_);
    CalLogPrintf("Starting ---- %s Chan %d ----", e.step->GetName(), channel + 1);
    const int32_t result = e.step->RunStep(channel, e.allChannels, e.skip);
    const int32_t elapsed = SecondsNow() - t0;
    CalLogPrintf(">>Time %d Seconds", elapsed);
    // Steps that ask for it have their seconds reported as excluded from progress; they still
    // count in the pass time.
    if (e.step->GetProgressExclusion()) CalNeighbours().AddProgressExclusion(elapsed);
    if (result == kCalPassed || result == kCalFailed) {
      // One more reading after each completed step: 30 at the start, then 32 and 34, give a mean
      // of 32.
      temperatureSum += g_pHwObj ? g_pHwObj->ReadTemperature() : kNeverCalibratedTemperature;
      ++readings;
      if (result == kCalFailed) failed = true;
      CalLogPrintf("Finished ---- %s Chan %d ---- %s", e.step->GetName(), channel + 1,
                   ResultWord(result));
    } else {
      // The abort step runs before EndCal, while the pass is still open; the stop through Progress
      // below keeps the same order.
      RunAbortStep(channel);
      EndCal();
      if (result == kCalAborted)
        CalLogPrintf("Finished ---- %s Chan %d ---- ABORTED", e.step->GetName(), channel + 1);
      return kCalAborted;
    }
    if (Progress() == kCalAborted) {
      RunAbortStep(channel);
      EndCal();
      return kCalAborted;
    }
    time += elapsed;
  }
  // Reference and ordinary passes have separate time fields. The index check protects the
  // four-element arrays, since channel comes straight from the caller.
  if (KeepsPassTimes() && Header() && channel >= 0 && channel < kChannels)
    (referencePass ? Header()->slotRefTime : Header()->slotCalTime)[channel] = time;
  // Whole minutes, rounded down: 150 seconds print as 2. The log counts channels from 1.
  CalLogPrintf(">>>> Chan %d, cal time %d min", channel + 1, time / kSecondsPerMinute);
  // Only a reference pass that ran to its end sets the header temperature; ordinary channel passes
  // leave it.
  if (referencePass && Header())
    Header()->temperature = static_cast<float>(temperatureSum / readings);
  EndCal();
  return failed ? kCalFailed : kCalPassed;
}
