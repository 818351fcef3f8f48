/*
 * Runs a debug page of controls for the Ostrel chips: it builds the controls over cells in the
 * page's state and turns button presses into chip or file actions. A control's callback carries no
 * page pointer, so the page is found through a registry of live pages searched by control address.
 * The chip selected on the page is the target of most actions, and board-specific work goes
 * through optional functions in the board description. The actions first pause a running
 * acquisition, and some then reload the cells from the chip so that page and hardware agree.
 */
#include "families/velmar/ostrel_debug_page.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/signal_set.h"
#include "families/velmar/velmar_debug_cells.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_quillon_acquire.h"
#include "platform/os/file.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_store.h"
#include "settings/control_values.h"

namespace Velmar {

namespace ostrel_debug_page {

constexpr int32_t kServiceGroup = 40;
constexpr uint32_t kFileNameCharSet = 32;  // letters, digits and _:\,.
// The index is what the decimation control and the chip's sample mode use; the labels in Build
// follow the same order, so both lists must change together.
constexpr int32_t kDecimationFactors[kOstrelDecimations] = {1, 2, 4, 5, 8, 10, 16, 20, 40, 80};
// "/80" is refused in two-channel mode.
constexpr int32_t kLastTwoChannelDecimation = 8;
// The cells are unsigned but the acquisition requests take int32_t, so this limit keeps the casts
// from turning negative.
constexpr uint32_t kMaxAcqValue = INT32_MAX;
constexpr int32_t kStreamSubModes = 10;

template <typename T>
using Cells = sDebugCells<T>;

// The text control works on raw pointers into these strings, so current and shadow get their full
// size here and must not be resized or reassigned later.
struct TextCells {
  TextCells(const char* text, int32_t bytes)
      : current(static_cast<size_t>(bytes), '\0'), shadow(static_cast<size_t>(bytes), '\0'),
        defaults(text) {
    current.assign(text);
    current.resize(static_cast<size_t>(bytes), '\0');
    shadow = current;
  }
  std::string current, shadow, defaults;
};

// A name longer than the field holds is refused whole: the field keeps the name it had.
uint16_t StoreWholeName(sControl* control, sControlRequest* request) {
  // The length must leave room for the terminator: with maxLength 8, a name of 7 characters is
  // stored and one of 8 is refused. A request flagged to use the stored value skips the test.
  const sTextValue& v = control->value->text;
  const char* text = request->value.text;
  if (text && !(request->flags & kReqUseStored) && v.maxLength > 0 &&
      strnlen(text, static_cast<size_t>(v.maxLength)) >= static_cast<size_t>(v.maxLength))
    return kResultTooLong;
  return StoreTextValue(control, request);
}

// The list is a function-local static, so it exists as soon as the first page registers, whatever
// the order of static initialisation.
std::vector<cOstrelDebugPage*>& Pages() {
  static std::vector<cOstrelDebugPage*> pages;
  return pages;
}

}  // namespace ostrel_debug_page

// The board is declared ahead of the text cells because their initialisers read
// board.fileNameBytes, and members are initialised in declaration order. The controls point into
// this object, so it has to stay at one address, which the page's unique pointer ensures.
struct cOstrelDebugPage::sState : sControlStore {
  explicit sState(sOstrelDebugBoard b)
      : sControlStore(ostrel_debug_page::kServiceGroup), board(std::move(b)),
        fileName("c:\\scope\\cal\\ostrel.txt", board.fileNameBytes),
        acqFileName("c:\\scope\\data\\raw.txt", board.fileNameBytes) {}
  sOstrelDebugBoard board;
  ostrel_debug_page::Cells<int32_t> chip{0}, operation{0}, displayMode{0}, decimation{0},
      twoChannel{0};
  ostrel_debug_page::Cells<uint32_t> delay{0}, acqOffset{0}, acqPoints{800};
  ostrel_debug_page::TextCells fileName, acqFileName;
  // The highest delay starts at 0, which fits the initial decimation index 0: factor 1 less 1.
  sLimitsUInt delayLimits{0, 0, 1, 1};
  // Controls keep the addresses of these limits; a deque does not move its elements when more are
  // appended, as a vector could.
  std::deque<sLimitsUInt> limits;
  sSignalSet allowedDecimations{kOstrelDecimations, 0, kOstrelDecimations - 1};
  std::vector<sControl*> terminated;

  // Null when the board gives no lookup function or the lookup finds no chip; callers test for
  // both at once.
  cOstrelChip* Chip() const { return board.chip ? board.chip(chip.current) : nullptr; }
  const char* FileName() const { return fileName.current.c_str(); }

  sControl* AddChoiceList(int32_t id, const char* name,
                          const std::vector<std::pair<int32_t, const char*>>& choices,
                          ostrel_debug_page::Cells<int32_t>& cells, ControlNotifyFn notify) {
    // The list is filled completely before its data pointer goes into the control's value, since a
    // later push could move the entries and leave that pointer dangling.
    auto& e = entries.emplace_back();
    for (const auto& [value, label] : choices) e.push_back({value, 0, 0, Name(label), nullptr});
    sOneOfNValue v{static_cast<int32_t>(e.size()),
                   0,
                   0,
                   &cells.current,
                   &cells.defaults,
                   e.data(),
                   nullptr,
                   nullptr,
                   &cells.shadow};
    return Add(id, kControlOneOfN, kCtlSkip, name, &values.emplace_back(v), notify);
  }
  void AddUInt(int32_t id, const char* name, sLimitsUInt* limits,
               ostrel_debug_page::Cells<uint32_t>& cells, ControlValidateFn validate) {
    sContinuousValue v{kSubtypeUInt,   0,       10,      0,       nullptr,
                       limits,         validate, &cells.current, &cells.defaults,
                       &cells.shadow,  nullptr, nullptr};
    // The pre-validate flag is set together with a validator, so a control without one does not
    // ask for that step.
    Add(id, kControlContinuous, kCtlSkip | (validate ? kCtlPreValidate : 0u), name,
        &values.emplace_back(v), nullptr);
  }
  void AddText(int32_t id, const char* name, ostrel_debug_page::TextCells& cells) {
    sTextValue v{board.fileNameBytes, ostrel_debug_page::kFileNameCharSet, cells.current.data(),
                 cells.defaults.c_str(), cells.shadow.data()};
    // The replacement store routine is installed just for boards that refuse long names; others
    // pass null here.
    Add(id, kControlText, kCtlSkip, name, &values.emplace_back(v), nullptr,
        board.refuseLongNames ? ostrel_debug_page::StoreWholeName : nullptr);
  }
  void AddButton(int32_t id, const char* name, ControlNotifyFn notify) {
    Add(id, kControlMomentary, kCtlSkip, name, nullptr, notify);
  }
  void Build();
};

namespace ostrel_debug_page {

// Adapts a page method to the plain function pointer a control needs, with the method fixed at
// compile time. A control that belongs to no live page is ignored.
template <void (cOstrelDebugPage::*Routine)()>
void Run(sControl* c, uint32_t) {
  if (cOstrelDebugPage* page = cOstrelDebugPage::Owning(c)) (page->*Routine)();
}

// The delay's highest value follows the decimation chosen; "/80" only with one channel.
void SetDelayRange(sControl* c, sControlRequest*);
void SetDecimationChoices(sControl* c, sControlRequest*);

}  // namespace ostrel_debug_page

// Called once from the constructor. The order of the Add calls is the order of the controls in the
// list that Controls() returns.
void cOstrelDebugPage::sState::Build() {
  using namespace ostrel_debug_page;
  const sOstrelDebugIds& id = board.ids;
  const std::vector<std::pair<int32_t, const char*>> offOn = {{0, "Off"}, {1, "On"}};
  AddChoiceList(id.select, "Ostrel Select",
                {{0, "ostrel 0"}, {1, "ostrel 1"}, {2, "ostrel 2"}, {3, "ostrel 3"}}, chip,
                Run<&cOstrelDebugPage::LoadChipControls>);
  std::vector<std::pair<int32_t, const char*>> operations = {
      {0, "Gain"},      {1, "Timing"},  {2, "Power"},      {3, "Control"},
      {4, "Config"},    {5, "Test Idle"}, {6, "Test"},     {7, "Decimation"},
      {8, "Rostel"},    {9, "Acq Control"}, {10, "Mem Control"}};
  // The value and label pairs are the same in both tables and just their order on the page
  // differs, so a stored operation number means the same on either kind of board.
  if (!board.operationsByValue)
    operations = {{1, "Timing"}, {0, "Gain"},       {3, "Control"},      {4, "Config"},
                  {2, "Power"},  {6, "Test"},       {5, "Test Idle"},    {7, "Decimation"},
                  {8, "Rostel"}, {9, "Acq Control"}, {10, "Mem Control"}};
  AddChoiceList(id.operation, "Operation", operations, operation, nullptr);
  AddText(id.fileName, "Filename", fileName);
  // Without a board function the button still exists but has no action, so the page layout does
  // not depend on the board.
  AddButton(id.fileToChip, "File --> Ostrel",
            board.readFactors ? Run<&cOstrelDebugPage::ReadFactorsFile> : nullptr);
  AddButton(id.chipToFile, "Ostrel --> File",
            board.writeFactors ? Run<&cOstrelDebugPage::WriteFactorsFile> : nullptr);
  AddButton(id.selectFile, "Select File...", nullptr);
  AddButton(id.doBist, "Do BIST", Run<&cOstrelDebugPage::WriteBistReport>);
  AddButton(id.viewBist, "View BIST...", nullptr);
  AddChoiceList(id.displayMode, "Display Mode", offOn, displayMode, nullptr);
  AddChoiceList(id.twoChannels, "Two Channels", offOn, twoChannel, nullptr);
  std::vector<std::pair<int32_t, const char*>> factors;
  static const char* const kFactorNames[kOstrelDecimations] = {"/1",  "/2",  "/4",  "/5",  "/8",
                                                               "/10", "/16", "/20", "/40", "/80"};
  for (int32_t i = 0; i < kOstrelDecimations; ++i) factors.emplace_back(i, kFactorNames[i]);
  sControl* ndec = AddChoiceList(id.ndec, "Ostrel NDEC", factors, decimation, nullptr);
  // AddChoiceList has no parameters for a choice restriction, so the allowed set, its validator
  // and the flag that requests it are added afterwards; all three belong together.
  ndec->value->oneofn.allowed = &allowedDecimations;
  ndec->value->oneofn.validate = SetDecimationChoices;
  ndec->flags |= kCtlPreValidate;
  AddUInt(id.delay, "MDelay", &delayLimits, delay, SetDelayRange);
  AddButton(id.applyDecimation, nullptr, Run<&cOstrelDebugPage::ApplyDecimation>);
  AddUInt(id.acqOffset, "OstrelAcqOffset",
          &limits.emplace_back(sLimitsUInt{0, kMaxAcqValue, 1, 1}), acqOffset, nullptr);
  // The lower limit comes from the board, while the cell itself starts at 800 points.
  AddUInt(id.acqPoints, "OstrelNAcqPts",
          &limits.emplace_back(sLimitsUInt{board.leastAcqPoints, kMaxAcqValue, 1, 1}), acqPoints,
          nullptr);
  AddText(id.acqFileName, "AcqFilename", acqFileName);
  AddButton(id.doAcq, "Do Acq", Run<&cOstrelDebugPage::DumpRawAcq>);
  AddButton(id.doStream, board.streamName, Run<&cOstrelDebugPage::DumpStreamAcq>);
  AddButton(id.doDump, board.dumpName, Run<&cOstrelDebugPage::DumpDumpAcq>);
  AddButton(id.viewAcq, "View Acq...", nullptr);
  AddButton(id.reset, "Reset", Run<&cOstrelDebugPage::ResetChips>);
  AddButton(id.test, "Test", Run<&cOstrelDebugPage::RetestChip>);
  // The copy is taken after the last Add, so a control added below this point would be missing
  // from Controls().
  terminated = list;
  terminated.push_back(nullptr);
}

namespace ostrel_debug_page {

// The range is refreshed when the delay is validated rather than when the decimation changes.
// Decimation index 3 means factor 5, so delays 0 to 4 are allowed; index 0 leaves just 0.
void SetDelayRange(sControl* c, sControlRequest*) {
  if (cOstrelDebugPage* page = cOstrelDebugPage::Owning(c)) {
    cOstrelDebugPage::sState& s = page->State();
    s.delayLimits.max = static_cast<uint32_t>(OstrelDecimationFactor(s.decimation.current) - 1);
  }
}

void SetDecimationChoices(sControl* c, sControlRequest*) {
  if (cOstrelDebugPage* page = cOstrelDebugPage::Owning(c)) {
    cOstrelDebugPage::sState& s = page->State();
    // In two-channel mode the last allowed index is 8, \"/40\"; otherwise it is 9, \"/80\".
    const int32_t last = s.twoChannel.current ? kLastTwoChannelDecimation : kOstrelDecimations - 1;
    s.allowedDecimations = sSignalSet(kOstrelDecimations, 0, last);
  }
}

// The record of the acquisition file, its time step by the chosen decimation or the stream's.
void WriteRecord(const cOstrelDebugPage::sState& s, const int16_t* codes, int32_t count,
                 double step) {
  const char* path = s.acqFileName.current.c_str();
  // An empty record or file name ends here, before the file is opened, so an existing file is not
  // emptied.
  if (!codes || count <= 0 || path[0] == '\0') return;
  WriteOstrelRecord(path, codes, count, step);
}

}  // namespace ostrel_debug_page

// An index outside the table counts as factor 1, so the time step stays positive and the highest
// delay becomes 0 instead of wrapping below zero.
int32_t OstrelDecimationFactor(int32_t index) {
  return index >= 0 && index < kOstrelDecimations ? ostrel_debug_page::kDecimationFactors[index]
                                                  : 1;
}

cOstrelDebugPage::cOstrelDebugPage(sOstrelDebugBoard board)
    : s_(std::make_unique<sState>(std::move(board))) {
  // Registration comes before Build, and the destructor undoes it, so the registry holds the page
  // for as long as its controls can call back.
  ostrel_debug_page::Pages().push_back(this);
  s_->Build();
}

// This body runs before the state is destroyed, so Owning never walks the control list of a page
// that is gone.
cOstrelDebugPage::~cOstrelDebugPage() {
  auto& pages = ostrel_debug_page::Pages();
  pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
}

// Compares addresses, not ids, because two pages may use the same ids for their controls.
cOstrelDebugPage* cOstrelDebugPage::Owning(const sControl* control) {
  for (cOstrelDebugPage* page : ostrel_debug_page::Pages())
    for (const sControl* c : page->s_->list)
      if (c == control) return page;
  return nullptr;
}

// The array ends with a null pointer and stays owned by the page, so it must not be used after the
// page is deleted.
sControl* const* cOstrelDebugPage::Controls() const { return s_->terminated.data(); }

sControl* cOstrelDebugPage::Find(int32_t id) const {
  for (sControl* c : s_->list)
    if (c->id == id) return c;
  return nullptr;
}

int32_t cOstrelDebugPage::SelectedChipIndex() const { return s_->chip.current; }

void cOstrelDebugPage::LoadChipControls() {
  cOstrelChip* chip = s_->Chip();
  if (!chip) return;
  sState& s = *s_;
  // Current and shadow are set together, so the value read from the chip does not look like a
  // pending change.
  s.decimation.current = s.decimation.shadow = chip->GetSampleMode();
  s.delay.current = s.delay.shadow = static_cast<uint32_t>(chip->GetSubMode());
  s.twoChannel.current = s.twoChannel.shadow = chip->GetTwoChannel();
  // Notifications start after all three cells are loaded, so a listener never sees the new
  // decimation beside the old delay.
  for (int32_t id : {s.board.ids.ndec, s.board.ids.delay, s.board.ids.twoChannels})
    if (sControl* c = Find(id)) NotifyControlChanged(c);
}

void cOstrelDebugPage::ReadFactorsFile() {
  const char* path = s_->FileName();
  if (path[0] == '\0' || !s_->board.readFactors) return;
  PauseAcquisitionWhenRunning();
  s_->board.readFactors(s_->chip.current, path);
  // The file may have changed the chip's mode, so the page's cells are read back from the chip.
  LoadChipControls();
}

void cOstrelDebugPage::WriteFactorsFile() {
  const char* path = s_->FileName();
  if (path[0] == '\0' || !s_->board.writeFactors) return;
  PauseAcquisitionWhenRunning();
  s_->board.writeFactors(s_->chip.current, path);
  LoadChipControls();
}

void cOstrelDebugPage::WriteBistReport() {
  PauseAcquisitionWhenRunning();
  // The chip is tested before the file is opened with \"w\", so without a chip the previous report
  // survives.
  cOstrelChip* chip = s_->Chip();
  if (!chip) return;
  plat::crt::File file;
  if (!file.Open(kOstrelBistReportPath, "w")) return;
  int32_t badBits = 0;
  // The count comes first because the summary, which needs both totals, stands ahead of the
  // detailed results in the report.
  const int32_t failedGroups = chip->CountBadBits(&badBits);
  std::string out;
  cOstrelChip::WriteBistSummary(&out, failedGroups, badBits);
  chip->WriteBistResults(&out);
  file.Write(out.data(), 1, out.size());
  file.Close();
}

// Sends the three cells to the chip in one call; until this runs, choices made on the page exist
// just in the cells.
void cOstrelDebugPage::ApplyDecimation() {
  PauseAcquisitionWhenRunning();
  cOstrelChip* chip = s_->Chip();
  if (!chip) return;
  chip->SetSampleMode(s_->decimation.current, static_cast<int32_t>(s_->delay.current),
                      s_->twoChannel.current);
}

void cOstrelDebugPage::DumpRawAcq() {
  PauseAcquisitionWhenRunning();
  // The reload replaces a decimation chosen but not applied with the one the chip really uses, so
  // the time step below matches the data. Factor 10, for example, spaces the points by 10 times
  // kOstrelSampleSeconds.
  LoadChipControls();
  const sState& s = *s_;
  if (!g_pOstrelAcquire) return;
  sOstrelAcqRequest request;
  request.channel = s.chip.current;
  request.points = static_cast<int32_t>(s.acqPoints.current);
  request.startOffset = static_cast<int32_t>(s.acqOffset.current);
  if (!g_pOstrelAcquire->Setup(request)) return;
  int16_t* codes = nullptr;
  if (!g_pOstrelAcquire->Acquire(&codes, 0)) return;
  // The count comes from the acquisition rather than from the request, so the file holds the
  // points it reports.
  ostrel_debug_page::WriteRecord(s, codes, g_pOstrelAcquire->Points(),
                                 OstrelDecimationFactor(s.decimation.current) *
                                     kOstrelSampleSeconds);
}

void cOstrelDebugPage::DumpStreamAcq() {
  PauseAcquisitionWhenRunning();
  const sState& s = *s_;
  cOstrelChip* chip = s.Chip();
  if (!chip || !g_pOstrelAcquireStream) return;
  // The offset cell serves here as the mode number, folded into 0 to 9: an offset of 23 selects
  // mode 3.
  chip->SetSampleMode(static_cast<int32_t>(s.acqOffset.current %
                                           ostrel_debug_page::kStreamSubModes),
                      0);
  sOstrelStreamRequest request;
  // A board whose stream channels are numbered differently from its chips supplies the mapping;
  // otherwise the chip index is used.
  request.channel = s.board.streamChannel ? s.board.streamChannel(s.chip.current) : s.chip.current;
  request.points = static_cast<int32_t>(s.acqPoints.current);
  if (!g_pOstrelAcquireStream->Setup(request)) return;
  int16_t* codes = nullptr;
  if (!g_pOstrelAcquireStream->Acquire(&codes)) return;
  // The step is the stream's own fixed sample time, since the decimation cell plays no part in
  // this acquisition.
  ostrel_debug_page::WriteRecord(s, codes, g_pOstrelAcquireStream->Points(),
                                 kOstrelStreamSampleSeconds);
}

// Takes the same steps as DumpRawAcq but through the dump acquisition, including the reload that
// makes the time step follow the chip's decimation.
void cOstrelDebugPage::DumpDumpAcq() {
  PauseAcquisitionWhenRunning();
  LoadChipControls();
  const sState& s = *s_;
  if (!g_pOstrelDump) return;
  sOstrelAcqRequest request;
  request.channel = s.chip.current;
  request.points = static_cast<int32_t>(s.acqPoints.current);
  request.startOffset = static_cast<int32_t>(s.acqOffset.current);
  if (!g_pOstrelDump->Setup(request)) return;
  int16_t* codes = nullptr;
  if (!g_pOstrelDump->Acquire(&codes, 0)) return;
  ostrel_debug_page::WriteRecord(s, codes, g_pOstrelDump->Points(),
                                 OstrelDecimationFactor(s.decimation.current) *
                                     kOstrelSampleSeconds);
}

// Acts on the board's clocks and does not look at the selected chip.
void cOstrelDebugPage::ResetChips() {
  PauseAcquisitionWhenRunning();
  if (s_->board.restartClocks) s_->board.restartClocks();
}

void cOstrelDebugPage::RetestChip() {
  PauseAcquisitionWhenRunning();
  // The board's retest gets a chip index rather than the chip, so the lookup here makes sure that
  // index leads to one.
  if (!s_->Chip() || !s_->board.retest) return;
  s_->board.retest(s_->chip.current);
}

// Each line is a time and a code: index 3 with step 1e-9 and code -5 gives \"3.000000000e-09 -5\".
// The text is gathered in memory and written in one call, and a count of zero leaves an empty
// file.
bool WriteOstrelRecord(const char* path, const int16_t* codes, int32_t count, double step) {
  plat::crt::File file;
  if (!path || !file.Open(path, "w")) return false;
  std::string out;
  char line[64];
  for (int32_t i = 0; i < count; ++i) {
    const int n = std::snprintf(line, sizeof line, "%2.9e %d\n", i * step, codes[i]);
    if (n > 0) out.append(line, static_cast<size_t>(n));
  }
  file.Write(out.data(), 1, out.size());
  return file.Close();
}

}  // namespace Velmar
