/*
 * Runs the selected node of the self-test tree and keeps what a run shares: the selection path,
 * the loop counts, the progress budget and the channel cursors. RunAll prepares the instrument,
 * hands the repeats to RunLoops and puts the setup back, while the node's own Run descends the
 * tree and calls back here for depth, progress and selected index. NextChannel and NextInput
 * honour the choice made from BuildInputChoiceList, which must run after the selection is set
 * because it reads the current node's input mode.
 */
#include "calibration/selftest/selftest_mgr.h"

#include <algorithm>
#include <iterator>

#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_neighbours.h"
#include "settings/selftest_controls.h"

namespace selftest_mgr {

cSelfTestMgr* g_current = nullptr;
constexpr int32_t kMaxChildSteps = kPathEntries - 1;
constexpr int32_t kLastChannel = 3;
// Width of the uint64_t input sets; shifting one by 64 or more would be undefined.
constexpr int32_t kInputSetBits = 64;
// Trigger-source values of the inputs.
constexpr int32_t kTriggerChannelBase = 191, kTriggerAlternateBase = 223;
constexpr int32_t kTriggerChannel3TwoChannel = 195, kTriggerAux = 196, kTriggerLine = 241;
constexpr int32_t kLoopStopOnFailure = 2;

}  // namespace selftest_mgr

cSelfTestMgr* CurrentSelfTestMgr() { return selftest_mgr::g_current; }
void SetCurrentSelfTestMgr(cSelfTestMgr* mgr) { selftest_mgr::g_current = mgr; }

cSelfTestMgr::cSelfTestMgr() = default;
cSelfTestMgr::~cSelfTestMgr() {
  if (selftest_mgr::g_current == this) selftest_mgr::g_current = nullptr;
}

bool cSelfTestMgr::StopRequested() {
  cSelfTestNeighbours& n = SelfTestNeighbours();
  return n.CancelRequested() || n.RemoteAbortRequested();
}

// Finds the deepest node the path reaches: {1, 2, -1} gives child 2 of group 1, and an index
// without a child yields the last node found, not null. The walk stops at a node with functions
// because the next entry is then a function index, which cSelfTestGroup::Run reads through
// SelectedIndexAt.
cSelfTestGroup* cSelfTestMgr::NodeAtPath(const sSelfTestPath& path) const {
  if (path[0] < 0) return nullptr;
  cSelfTestGroup* node = GetRootGroup(static_cast<uint32_t>(path[0]));
  for (int32_t i = 1; node && i <= selftest_mgr::kMaxChildSteps; ++i) {
    if (path[i] == -1 || node->HasFuncs()) break;
    cSelfTestGroup* child = node->Child(static_cast<uint32_t>(path[i]));
    if (!child) break;
    node = child;
  }
  return node;
}

int32_t cSelfTestMgr::KindAt(const sSelfTestPath& path) const {
  const cSelfTestGroup* g = NodeAtPath(path);
  return g ? g->Desc().kind : -1;
}
const char* cSelfTestMgr::NameAt(const sSelfTestPath& path) const {
  const cSelfTestGroup* g = NodeAtPath(path);
  return g && g->Desc().name ? g->Desc().name : "";
}
const char* cSelfTestMgr::ShortIdAt(const sSelfTestPath& path) const {
  const cSelfTestGroup* g = NodeAtPath(path);
  return g && g->Desc().shortId ? g->Desc().shortId : "";
}
int32_t cSelfTestMgr::InputModeAt(const sSelfTestPath& path) const {
  const cSelfTestGroup* g = NodeAtPath(path);
  return g ? g->Desc().inputMode : kInputNone;
}
bool cSelfTestMgr::IsInteractiveAt(const sSelfTestPath& path) const {
  const cSelfTestGroup* g = NodeAtPath(path);
  return g && g->Desc().IsInteractive();
}
bool cSelfTestMgr::IsInteractive() const { return selection_ && IsInteractiveAt(*selection_); }
bool cSelfTestMgr::IsWholeTest() const {
  const cSelfTestGroup* g = CurrentNode();
  return g && g->Desc().kind == kNodeWholeTest;
}
const char* cSelfTestMgr::CurrentName() const { return selection_ ? NameAt(*selection_) : ""; }

// Gives 0 for no dialog. The showInstructions setting counts only for the page owners, and not for
// an interactive node.
int32_t cSelfTestMgr::InstructionDialogToShow() const {
  const cSelfTestGroup* g = CurrentNode();
  if (!g) return 0;
  if (OwnerIsPage() && !SelfTestNeighbours().Settings().showInstructions && !IsInteractive())
    return 0;
  return g->Desc().instructionDialog;
}

std::vector<std::string> cSelfTestMgr::GetInstructions() const {
  const cSelfTestGroup* g = CurrentNode();
  std::vector<std::string> lines;
  if (g && g->Desc().instructions)
    for (const char* const* l = g->Desc().instructions; *l; ++l) lines.emplace_back(*l);
  if (lines.empty())
    lines = {"Please disconnect all probes, cables and ESD caps",
             "from front panel BNC inputs and then press 'OK'."};
  return lines;
}

int32_t cSelfTestMgr::OnKeyCode(int32_t code) {
  // While a run is active each code is reported as taken, 1, even if the node is not interactive
  // or no handler is set.
  if (!running_) return 0;
  if (IsInteractive() && keyHandler_) keyHandler_(code);
  return 1;
}

// The run works on a local copy, so the caller's path may change meanwhile. The previous selection
// must be restored before that copy is destroyed.
int32_t cSelfTestMgr::RunPath(const sSelfTestPath& path) {
  sSelfTestPath copy = path;
  sSelfTestPath* previous = selection_;
  selection_ = &copy;
  const int32_t r = RunAll();
  selection_ = previous;
  return r;
}

int32_t cSelfTestMgr::RunAll() {
  // A start while a run is active (a remote start during a run) would nest runs over one log
  // and one saved setup: it is refused.
  if (running_ || !CurrentNode()) return kSelfTestRefused;
  cSelfTestNeighbours& n = SelfTestNeighbours();
  cSelfTestLog* log = CurrentSelfTestLog();
  running_ = true;
  depth_ = 0;
  // An abort left from before this run would otherwise make the first StopRequested check end it
  // as cancelled.
  n.ClearRemoteAbort();
  n.PrepareRun();
  ClearLoopCounts();
  const bool interactive = IsInteractive();
  if (!interactive && log) log->OpenRunLogs();
  n.ShowRunning(true, CurrentName());
  if (log) log->WriteRunHeader();
  const sSelfTestSettings settings = n.Settings();
  // Looping needs the service page as owner; with another owner one pass is made. A loop count of
  // 0 or less is raised to 1.
  looping_ = ownerMode_ == kOwnerServicePage && settings.loopSelect != 0;
  requested_ = looping_ ? std::max(1, settings.loopCount) : 1;
  if (looping_ && log) log->WriteLoopStatus();
  int32_t result = kSelfTestPassed;
  // An interactive node runs once, outside the loops and without log files, and the result stays
  // kSelfTestPassed whatever Run returns.
  if (interactive) {
    CurrentNode()->Run();
  } else {
    result = RunLoops();
    if (log) {
      log->WriteLoopStatus();
      if (IsWholeTest()) log->WriteStatusFile(result);
      log->WriteLastTestFile(result);
      // Without looping the selected group writes the final result in cSelfTestGroup::Run; with
      // looping it leaves that line to be written once here, after the last pass.
      if (looping_) {
        log->WriteFinalResult(result);
        log->WriteLoopCounts(loopsPassed_, loopsFailed_, loopsCompleted_, requested_);
      }
    }
    n.HideCancelBox();
    n.HideProgress();
    if (log) log->CloseRunLogs();
  }
  n.FinishRun();
  n.ShowRunning(false, {});
  looping_ = false;
  requested_ = 1;
  // Cleared after FinishRun, so a new start is refused until the setup is back.
  running_ = false;
  return result;
}

// Repeats the current node until the count is reached, a stop is requested or, in mode 2, a pass
// fails. With three loops requested and a failure in the second, mode 2 ends with 1 passed, 1
// failed and 2 completed, while mode 1 goes on to the third.
int32_t cSelfTestMgr::RunLoops() {
  cSelfTestNeighbours& n = SelfTestNeighbours();
  cSelfTestLog* log = CurrentSelfTestLog();
  const int32_t mode = n.Settings().loopSelect;
  bool allPassed = true;
  for (;;) {
    StartProgress();
    n.ShowCancelBox();
    const int32_t r = CurrentNode()->Run();
    // Checked before counting, so an interrupted pass appears in none of the loop counts, and
    // earlier failures give way to kSelfTestCancelled.
    if (StopRequested()) return kSelfTestCancelled;
    if (r != kSelfTestFailed) {
      ++loopsPassed_;
    } else {
      ++loopsFailed_;
      allPassed = false;
    }
    // Raised only after Run returns: during the last pass the count is still one short of
    // requested_, which is how cSelfTestGroup::Run recognises that pass.
    ++loopsCompleted_;
    if (log) log->WriteLoopStatus();
    if (loopsCompleted_ >= requested_) break;
    if (!allPassed && looping_ && mode == selftest_mgr::kLoopStopOnFailure) break;
  }
  return allPassed ? kSelfTestPassed : kSelfTestFailed;
}

// ---- progress

int32_t cSelfTestMgr::TestUnits(const cSelfTestGroup& group) {
  if (group.HasFuncs()) return kUnitsPerTest;
  int32_t sum = 0;
  for (uint32_t i = 0; i < group.ChildCount(); ++i) sum += TestUnits(*group.Child(i));
  return sum;
}

int32_t cSelfTestMgr::TreeItemCount(const cSelfTestGroup& group) const {
  // Must count at least the items AddNode makes, since the sum sizes the item records. A listed
  // node with three functions counts 4.
  const sSelfTestNodeDesc& d = group.Desc();
  const bool serviceOnly = d.kind == kNodeServiceTest || d.kind == kNodeServiceInteractive;
  if (serviceOnly && !SelfTestNeighbours().ServiceMode()) return 0;
  if (!d.listChildren) return 1;
  if (group.HasFuncs()) return static_cast<int32_t>(group.FuncCount()) + 1;
  int32_t sum = 1;
  for (uint32_t i = 0; i < group.ChildCount(); ++i) sum += TreeItemCount(*group.Child(i));
  return sum;
}

namespace selftest_mgr_tree {

struct sTreeBuild {
  cSelfTestTreePage& page;
  int32_t index = 0;
  cSelfTestTreePage::Item wholeTest = 0;
};

// Adds a node and, depth first, what lies below it, each item with the next index and its parent's
// path extended by one entry: below {1, 2}, function 0 is {1, 2, 0}. A service-only node outside
// service mode takes its whole subtree with it.
void AddNode(sTreeBuild& b, const cSelfTestGroup& node, const sSelfTestPath& path,
             cSelfTestTreePage::Item parent, int32_t depth) {
  const sSelfTestNodeDesc& d = node.Desc();
  const bool serviceOnly = d.kind == kNodeServiceTest || d.kind == kNodeServiceInteractive;
  if (serviceOnly && !SelfTestNeighbours().ServiceMode()) return;
  const cSelfTestTreePage::Item item =
      b.page.AddTreeItem(d.name ? d.name : "", parent, d.listChildren != 0);
  b.page.SetItemRecord(item, path, b.index++);
  if (d.listChildren) b.page.ShowTreeItem(item);
  if (d.kind == kNodeWholeTest && !b.wholeTest) b.wholeTest = item;
  // A child index goes into entry depth + 1, so a node at the path's last entry gets no items
  // below it.
  if (depth + 1 >= kPathEntries || !d.listChildren) return;
  if (node.HasFuncs()) {
    for (uint32_t f = 0; f < node.FuncCount(); ++f) {
      sSelfTestPath leaf = path;
      leaf.at[static_cast<size_t>(depth + 1)] = static_cast<int32_t>(f);
      const sSelfTestFuncDesc* fd = d.funcs.size() > f ? d.funcs[f].get() : nullptr;
      const cSelfTestTreePage::Item fi =
          b.page.AddTreeItem(fd && fd->name ? fd->name : "", item, false);
      b.page.SetItemRecord(fi, leaf, b.index++);
    }
    return;
  }
  for (uint32_t c = 0; c < node.ChildCount(); ++c) {
    sSelfTestPath child = path;
    child.at[static_cast<size_t>(depth + 1)] = static_cast<int32_t>(c);
    AddNode(b, *node.Child(c), child, item, depth + 1);
  }
}

}  // namespace selftest_mgr_tree

void cSelfTestMgr::BuildTestTree(cSelfTestTreePage& page) const {
  using namespace selftest_mgr_tree;
  int32_t items = 0;
  for (const auto& g : groups_) items += TreeItemCount(*g);
  page.AllocItemRecords(items);
  sTreeBuild b{page};
  for (uint32_t i = 0; i < groups_.size(); ++i)
    AddNode(b, *groups_[i], sSelfTestPath{static_cast<int32_t>(i)}, 0, 0);
  if (b.wholeTest) page.SelectTreeItem(b.wholeTest);
}

void cSelfTestMgr::StartProgress() {
  int32_t units = 0;
  if (IsWholeTest()) {
    for (auto& g : groups_) units += TestUnits(*g);
  } else if (const cSelfTestGroup* g = CurrentNode()) {
    units = TestUnits(*g);
  }
  // A selection without tests sums to 0, so the range is raised to at least 1.
  SelfTestNeighbours().SetProgressRange(std::max(1, units));
}

// Gives the function about to run a fresh budget. StepProgress spends no more than remains and
// EndFunctionProgress spends the rest, so the total does not depend on how often the body calls
// StepProgress. Were the budget 10 and the step 4, three calls would advance 4, 4 and 2.
void cSelfTestMgr::BeginFunctionProgress(int32_t step) {
  progressStep_ = step;
  budget_ = kUnitsPerTest;
}

void cSelfTestMgr::StepProgress() {
  if (budget_ == 0) return;
  const int32_t advance = std::min(budget_, progressStep_);
  SelfTestNeighbours().AdvanceProgress(advance);
  budget_ -= advance;
}

void cSelfTestMgr::EndFunctionProgress() {
  if (budget_ > 0) SelfTestNeighbours().AdvanceProgress(budget_);
  budget_ = kUnitsPerTest;
}

void cSelfTestMgr::StepProgressByOne() { SelfTestNeighbours().AdvanceProgress(1); }

// ---- inputs

int32_t cSelfTestMgr::InputNameIndex(int32_t input) {
  switch (input) {
    case 0: return 4;
    case 1: return 5;
    case 2: return 6;
    case 3: return 7;
    case kLineTriggerInput: return 9;
    case kAuxTriggerInput: return 8;
    default: return -1;
  }
}

// False means that no single input is chosen. The position goes through inputCodes and then
// inputMap: with channels 0 and 2 available the codes are {11, 0, 1}, so position 2 gives code 1,
// which maps to input 2.
bool cSelfTestMgr::GetSelectedInput(int32_t* input) const {
  const cSelfTestGroup* g = CurrentNode();
  if (!g || g->Desc().inputMode == kInputNone || !OwnerIsPage()) return false;
  const int32_t position = SelfTestNeighbours().Settings().channelSelect;
  if (position < 0 || position >= static_cast<int32_t>(inputCodes.size())) return false;
  const int32_t code = inputCodes[static_cast<size_t>(position)];
  if (code == kInputNameAll) return false;
  for (const sInputPair& p : inputMap) {
    if (p.name == code) {
      *input = p.input;
      return true;
    }
  }
  return false;
}

// A restart of 0 begins the walk and another value continues it. A chosen input is the whole walk:
// it is returned at the start, without a look at the set, and the next call ends.
bool cSelfTestMgr::NextMember(int32_t restart, uint64_t set, int32_t* out, int32_t* cursor,
                              bool inputs) {
  int32_t selected = 0;
  if (GetSelectedInput(&selected)) {
    if (restart) return false;
    *out = selected;
    return true;
  }
  if (!restart) *cursor = 0;
  while (*cursor < selftest_mgr::kInputSetBits) {
    const int32_t m = (*cursor)++;
    if (!(set >> m & 1u)) continue;
    if (m <= selftest_mgr::kLastChannel) {
      *out = m;
      return true;
    }
    // A member above channel 3 that is not an accepted trigger input ends the walk; the cursor
    // goes to the end so that continuing calls stay false.
    if (inputs && (m == kAuxTriggerInput || m == kLineTriggerInput)) {
      *out = m;
      return true;
    }
    *cursor = selftest_mgr::kInputSetBits;
    return false;
  }
  return false;
}

bool cSelfTestMgr::NextChannel(int32_t restart, int32_t* channel) {
  return NextMember(restart, SelfTestNeighbours().SelfTestChannels(), channel, &channelCursor_,
                    false);
}

bool cSelfTestMgr::NextInput(int32_t restart, int32_t* input) {
  return NextMember(restart, SelfTestNeighbours().PresentInputs(), input, &inputCursor_, true);
}

// Leaves the cursor just past channel n: with channels 0 to 3 and none chosen, SeekChannel(1)
// makes NextChannel(1) return 2. If n is not in the set, the walk is used up.
void cSelfTestMgr::SeekChannel(int32_t n) {
  int32_t c = -1;
  for (int32_t restart = 0; NextChannel(restart, &c) && c != n; restart = 1) {
  }
}

void cSelfTestMgr::SeekInput(int32_t n) {
  int32_t c = -1;
  for (int32_t restart = 0; NextInput(restart, &c) && c != n; restart = 1) {
  }
}

int32_t cSelfTestMgr::TriggerSourceOf(int32_t input, int32_t alternate) {
  using namespace selftest_mgr;
  if (input >= 0 && input < kLastChannel)
    return (alternate ? kTriggerAlternateBase : kTriggerChannelBase) + input;
  if (input == kLastChannel) {
    // In a two-channel configuration input 3 has the one source 195 and alternate is ignored;
    // otherwise it gives 191 + 3 = 194, or 223 + 3 = 226 as alternate.
    if (IsTwoChannelConfig()) return kTriggerChannel3TwoChannel;
    return (alternate ? kTriggerAlternateBase : kTriggerChannelBase) + input;
  }
  if (input == kAuxTriggerInput) return kTriggerAux;
  if (input == kLineTriggerInput) return kTriggerLine;
  return 0;
}

bool cSelfTestMgr::IsTwoChannelConfig() {
  cSelfTestNeighbours& n = SelfTestNeighbours();
  if (n.BoardId() == kBoardIdNeverTwoChannel) return false;
  return n.IsTwoChannelModel();
}

const char* cSelfTestMgr::InputName(int32_t index) {
  static const char* const kNames[] = {
      "Channel 1",         "Channel 2",          "Channel 3",         "Channel 4",
      "Channel 1 Trigger", "Channel 2 Trigger ", "Channel 3 Trigger", "Channel 4 Trigger",
      "Auxilary Trigger",  "Line Trigger",       "External Trigger",  "All"};
  return index >= 0 && index < static_cast<int32_t>(std::size(kNames)) ? kNames[index] : "";
}

void cSelfTestMgr::BuildInputChoiceList() {
  // Entry 0 is the all-inputs choice in each mode, so a channelSelect of 0 selects no single
  // input.
  inputCodes.assign(1, kInputNameAll);
  inputMap.clear();
  const cSelfTestGroup* g = CurrentNode();
  const int32_t mode = g ? g->Desc().inputMode : kInputNone;
  cSelfTestNeighbours& n = SelfTestNeighbours();
  if (mode == kInputChannel) {
    const uint64_t channels = n.SelfTestChannels();
    int32_t index = 0;
    for (int32_t c = 0; c <= selftest_mgr::kLastChannel; ++c) {
      if (!(channels >> c & 1u)) continue;
      inputCodes.push_back(index);
      inputMap.push_back({index, c});
      ++index;
    }
  } else if (mode == kInputAny) {
    const uint64_t present = n.PresentInputs();
    for (int32_t i = 0; i < selftest_mgr::kInputSetBits; ++i) {
      if (!(present >> i & 1u)) continue;
      int32_t name = InputNameIndex(i);
      // The pair still maps the external name back to input 3.
      if (i == selftest_mgr::kLastChannel && IsTwoChannelConfig()) name = kInputNameExternal;
      if (name < 0) continue;
      inputCodes.push_back(name);
      inputMap.push_back({name, i});
    }
  }
  std::vector<const char*> names;
  for (int32_t code : inputCodes) names.push_back(InputName(code));
  // The names are static strings, but the array of pointers ends with this call.
  SetSelfTestChannelChoices(names.data(), static_cast<int32_t>(names.size()));
}
