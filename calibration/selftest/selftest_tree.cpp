/*
 * Builds the nodes of the self-test tree from specs and runs them recursively. Run asks the
 * current manager which index the selection holds for its level, then runs that one function or
 * child, or all of them when there is none. Results travel up as return values, while log lines
 * come mainly from the selected node, so that a nested group does not repeat them. A manager must
 * be current before Run, which fails without one.
 */
#include "calibration/selftest/selftest_tree.h"

#include <atomic>

#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_mgr.h"
#include "calibration/selftest/selftest_neighbours.h"

namespace selftest_tree {

std::atomic<int32_t> g_nextId{0};

const char* const kStatusSeparator = " --- ";

void ShowStatusPair(const char* a, const char* b) {
  // A null name becomes an empty string because a string_view must not be built from a null
  // pointer; without a log nothing is shown.
  if (cSelfTestLog* log = CurrentSelfTestLog()) log->SetStatusPair(a ? a : "", b ? b : "");
}
void Testing(const char* name) {
  if (cSelfTestLog* log = CurrentSelfTestLog()) log->WriteTesting(name ? name : "");
}
void Result(const char* name, int32_t code) {
  if (cSelfTestLog* log = CurrentSelfTestLog()) log->WriteResult(name ? name : "", code);
}

}  // namespace selftest_tree

// Stops at the first -1, so stale entries behind the path's end are not carried over: of {1, -1,
// 3} only the 1 is copied.
sSelfTestPath CopyPath(const sSelfTestPath& from) {
  sSelfTestPath p;
  for (int32_t i = 0; i < kPathEntries && from.at[i] != -1; ++i) p.at[i] = from.at[i];
  return p;
}

int32_t NextSelfTestId() { return selftest_tree::g_nextId.fetch_add(1); }
// Nodes are compared by id during a run, so restarting the numbers while older nodes are in use
// could make two nodes look the same.
void ResetSelfTestIds() { selftest_tree::g_nextId.store(0); }

int32_t cSelfTestGroup::Run() {
  cSelfTestMgr* mgr = CurrentSelfTestMgr();
  if (!mgr) return kSelfTestFailed;
  mgr->EnterGroup();
  // A group of level 0 reads path entry 1, its child of level 1 reads entry 2, and so on; a
  // negative value means run everything below.
  const int32_t selected = mgr->SelectedIndexAt(desc_->level);
  const int32_t result = HasFuncs() ? RunFunctions(selected) : RunChildren(selected);
  const cSelfTestGroup* current = mgr->CurrentNode();
  const bool isSelected = current && current->Desc().id == desc_->id;
  // When looping, only the last requested pass writes here: with three loops that is the pass that
  // still sees 2 completed.
  const bool logged =
      !mgr->LoopingOn() || mgr->LoopsRequested() == mgr->GetLoopsCompleted() + 1;
  if (logged && !desc_->IsInteractive() && isSelected) {
    if (cSelfTestLog* log = CurrentSelfTestLog()) {
      log->FlushWarnings();
      if (!mgr->LoopingOn()) log->WriteFinalResult(result);
    }
  }
  mgr->LeaveGroup();
  return result;
}

int32_t cSelfTestGroup::RunFunctions(int32_t selected) {
  using namespace selftest_tree;
  cSelfTestMgr& mgr = *CurrentSelfTestMgr();
  if (selected >= 0) {
    cSelfTestFunc* f = Func(static_cast<uint32_t>(selected));
    if (!f) return kSelfTestFailed;
    mgr.BeginFunctionProgress(desc_->progressStep);
    // A stop is not checked here; RunLoops checks it after the node returns and replaces the
    // result.
    const int32_t r = f->Run();
    mgr.EndFunctionProgress();
    Result(f->Desc().name, r);
    return r;
  }
  const cSelfTestGroup* current = mgr.CurrentNode();
  // A leaf run as part of a larger selection stays quiet here, and the selected parent writes the
  // lines for its children in RunChildren.
  const bool currentLeaf = current && current->HasFuncs() && !mgr.IsWholeTest();
  const bool firstLoop = !mgr.LoopingOn() || mgr.GetLoopsCompleted() == 0;
  int32_t result = kSelfTestPassed;
  int32_t last = kSelfTestPassed;
  for (auto& f : funcs_) {
    if (currentLeaf) {
      ShowStatusPair(mgr.CurrentName(), f->Desc().name);
      if (firstLoop) Testing(f->Desc().name);
    }
    mgr.BeginFunctionProgress(desc_->progressStep);
    last = f->Run();
    mgr.EndFunctionProgress();
    if (cSelfTestMgr::StopRequested()) {
      // Both are set, so the line written for the node after the loop reports the cancel as well
      // as the return value.
      result = last = kSelfTestCancelled;
      break;
    }
    if (last == kSelfTestFailed) result = kSelfTestFailed;
  }
  if (currentLeaf && !desc_->IsInteractive()) Result(desc_->name, last);
  return result;
}

int32_t cSelfTestGroup::RunChildren(int32_t selected) {
  using namespace selftest_tree;
  cSelfTestMgr& mgr = *CurrentSelfTestMgr();
  if (selected >= 0) {
    cSelfTestGroup* c = Child(static_cast<uint32_t>(selected));
    // The child reads its own entry of the same path, so the selection is followed one level per
    // call.
    return c ? c->Run() : kSelfTestFailed;
  }
  const cSelfTestGroup* current = mgr.CurrentNode();
  const bool isSelected = current && current->Desc().id == desc_->id;
  const bool interactive = desc_->IsInteractive();
  int32_t result = kSelfTestPassed;
  for (auto& c : children_) {
    if (isSelected) {
      ShowStatusPair(desc_->name, c->Desc().name);
      if (mgr.OwnerIsPage() && !interactive) Testing(c->Desc().name);
    }
    const int32_t r = c->Run();
    if (cSelfTestMgr::StopRequested()) {
      result = kSelfTestCancelled;
      if (isSelected) Result(c->Desc().name, kSelfTestCancelled);
      break;
    }
    // One failure fixes the group's result, but the remaining children still run; only a stop ends
    // the loop early.
    if (r == kSelfTestFailed) result = kSelfTestFailed;
    if (!interactive && isSelected) Result(c->Desc().name, r);
  }
  return result;
}

// Function descriptors are copied, so Desc().funcs stays complete for the tree's item names. Child
// descriptors are moved into the new groups, which leaves null pointers in Desc().children; use
// children_ afterwards.
cPlainSelfTestGroup::cPlainSelfTestGroup(std::unique_ptr<sSelfTestNodeDesc> desc)
    : cSelfTestGroup(std::move(desc)) {
  if (Desc().hasFuncs) {
    for (auto& f : Desc().funcs)
      funcs_.push_back(std::make_unique<cPlainSelfTestFunc>(std::make_unique<sSelfTestFuncDesc>(*f)));
  } else {
    for (auto& c : Desc().children) children_.push_back(std::make_unique<cPlainSelfTestGroup>(std::move(c)));
  }
}

namespace selftest_tree {

std::unique_ptr<sSelfTestNodeDesc> NodeFromSpec(const sSelfTestNodeSpec& s) {
  auto d = std::make_unique<sSelfTestNodeDesc>();
  d->name = s.name;
  d->shortId = s.shortId;
  d->level = s.level;
  d->kind = s.kind;
  d->progressStep = s.progressStep;
  d->instructionDialog = s.instructionDialog;
  d->inputMode = s.inputMode;
  d->listChildren = s.listChildren;
  d->leafFlag = s.leafFlag;
  return d;
}

}  // namespace selftest_tree

std::unique_ptr<sSelfTestNodeDesc> MakeSelfTestGroupDesc(
    const sSelfTestNodeSpec& spec, std::vector<std::unique_ptr<sSelfTestNodeDesc>> children) {
  auto d = selftest_tree::NodeFromSpec(spec);
  d->children = std::move(children);
  d->id = NextSelfTestId();
  return d;
}

std::unique_ptr<sSelfTestNodeDesc> MakeSelfTestLeafDesc(const sSelfTestNodeSpec& spec,
                                                        const char* funcName,
                                                        int32_t (*routine)()) {
  auto d = selftest_tree::NodeFromSpec(spec);
  d->id = NextSelfTestId();
  // This flag makes the group constructor take the functions and ignore any children.
  d->hasFuncs = 1;
  d->funcs.push_back(std::make_unique<sSelfTestFuncDesc>(sSelfTestFuncDesc{funcName, routine}));
  return d;
}
