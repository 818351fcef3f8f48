// The self-test manager: the tree's top-level groups, the selection of the node to run, the run
// loop with its loop counts, the progress accounting and the iteration over channels and inputs
// that the families' test bodies use. One manager exists at a time (CurrentSelfTestMgr).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calibration/selftest/panel_test_dialogs.h"
#include "calibration/selftest/selftest_tree.h"

// Owner of a run: the user self-test dialog, the service test page, the log page.
inline constexpr int32_t kOwnerUserDialog = 0;
inline constexpr int32_t kOwnerServicePage = 1;
inline constexpr int32_t kOwnerLogPage = 2;

// Inputs that are not channels.
inline constexpr int32_t kAuxTriggerInput = 36;
inline constexpr int32_t kLineTriggerInput = 37;
// Name-table indexes of the input choice.
inline constexpr int32_t kInputNameAll = 11;
inline constexpr int32_t kInputNameEnd = 12;
inline constexpr int32_t kInputNameExternal = 10;
inline constexpr int32_t kBoardIdNeverTwoChannel = 63;

class cSelfTestUtils {
 public:
  virtual ~cSelfTestUtils() = default;

  // The input choice of the current node: name indexes (first 11, all) and {index, input}.
  struct sInputPair {
    int32_t name, input;
  };
  std::vector<int32_t> inputCodes;
  std::vector<sInputPair> inputMap;

 protected:
  int32_t progressStep_ = 0;
  int32_t budget_ = kUnitsPerTest;
};

// The tree of the service page that BuildTestTree fills: items by their parent (null for the
// top), each item's record {path, index}, the item scrolled into view and the one selected.
class cSelfTestTreePage {
 public:
  using Item = int32_t;  // 0: none (the top's parent)
  virtual ~cSelfTestTreePage() = default;
  // Room for n + 1 item records.
  virtual void AllocItemRecords(int32_t n) = 0;
  virtual Item AddTreeItem(const std::string& name, Item parent, bool hasChildren) = 0;
  virtual void SetItemRecord(Item item, const sSelfTestPath& path, int32_t index) = 0;
  virtual void ShowTreeItem(Item item) = 0;
  // Also makes the item's path the selection.
  virtual void SelectTreeItem(Item item) = 0;
};

class cSelfTestMgr : public cSelfTestUtils {
 public:
  cSelfTestMgr();
  ~cSelfTestMgr() override;

  virtual int32_t RunAll();
  virtual int32_t RunPath(const sSelfTestPath& path);
  // While a run is active and the current node is interactive: the code goes to the key
  // handler, 1. Else 0.
  virtual int32_t OnKeyCode(int32_t code);
  virtual sSelfTestPath& ResetKeyTestSelection() = 0;
  virtual sSelfTestPath& ResetLedTestSelection() = 0;
  virtual sSelfTestPath& ResetDefaultSelection() = 0;

  // ---- the front-panel test dialogs (knob and key, LEDs): what the family gives them
  // The keys and knobs this model has, registered by the knob and key dialog as it opens.
  virtual std::vector<sKeyTestEntry> ShowKeyTestPanel() { return {}; }
  // The LEDs this model has, registered by the LED dialog as it opens.
  virtual std::vector<sKeyTestEntry> ShowLedTestPanel() { return {}; }
  // LED n: the dialog code that pictures it, the board control bit that lights it, or the
  // calibration-signal mode (0-2) that lights it instead of a bit (-1: a bit).
  virtual int32_t KeyIndexOf(int32_t led) const { return led; }
  virtual int32_t LedCodeOf(int32_t led) const { return led; }
  virtual int32_t CalSignalModeOf(int32_t /*led*/) const { return -1; }
  // The knob and key test met a code the panel cannot send.
  virtual bool PanelTestSawInvalidCode() const { return false; }

  sSelfTestPath& GetKeyTestSelection() { return keyPath_; }
  sSelfTestPath& GetLedTestSelection() { return ledPath_; }
  sSelfTestPath& GetDefaultSelection() { return defaultPath_; }

  // ---- tree
  void SetRoot(std::unique_ptr<sSelfTestRootDesc> root) { root_ = std::move(root); }
  const sSelfTestRootDesc* Root() const { return root_.get(); }
  void SetRootGroups(std::vector<std::unique_ptr<cSelfTestGroup>> groups) {
    groups_ = std::move(groups);
  }
  uint32_t GetRootGroupCount() const { return static_cast<uint32_t>(groups_.size()); }
  cSelfTestGroup* GetRootGroup(uint32_t i) const {
    return i < groups_.size() ? groups_[i].get() : nullptr;
  }
  cSelfTestGroup* NodeAtPath(const sSelfTestPath& path) const;
  cSelfTestGroup* CurrentNode() const { return selection_ ? NodeAtPath(*selection_) : nullptr; }

  // ---- selection
  sSelfTestPath* SetSelection(sSelfTestPath* path) { return selection_ = path; }
  sSelfTestPath* GetSelection() const { return selection_; }
  int32_t SelectedIndexAt(int32_t level) const {
    return selection_ ? (*selection_)[level + 1] : -1;
  }
  int32_t KindAt(const sSelfTestPath& path) const;
  const char* NameAt(const sSelfTestPath& path) const;
  const char* ShortIdAt(const sSelfTestPath& path) const;
  int32_t InputModeAt(const sSelfTestPath& path) const;
  bool IsInteractiveAt(const sSelfTestPath& path) const;
  bool IsInteractive() const;
  bool IsWholeTest() const;  // the current node has kind 0
  const char* CurrentName() const;
  int32_t InstructionDialogToShow() const;
  // The lines the instruction dialog shows before the current node runs: the node's own, else
  // the two that ask for the inputs to be freed.
  std::vector<std::string> GetInstructions() const;

  // ---- run state
  bool IsRunning() const { return running_; }
  void SetRunningFlag(bool running) { running_ = running; }
  void SetOwnerMode(int32_t mode) { ownerMode_ = mode; }
  int32_t GetOwnerMode() const { return ownerMode_; }
  bool OwnerIsPage() const { return ownerMode_ != kOwnerUserDialog; }
  int32_t GetDepth() const { return depth_; }
  void EnterGroup() { ++depth_; }
  void LeaveGroup() { --depth_; }
  int32_t GetLoopsPassed() const { return loopsPassed_; }
  int32_t GetLoopsFailed() const { return loopsFailed_; }
  int32_t GetLoopsCompleted() const { return loopsCompleted_; }
  void ClearLoopCounts() { loopsPassed_ = loopsFailed_ = loopsCompleted_ = 0; }
  // Looping is on for this run (service page, "Loop Select" not 0) and the loops requested.
  bool LoopingOn() const { return looping_; }
  int32_t LoopsRequested() const { return requested_; }
  void SetKeyHandler(std::function<void(int32_t)> handler) { keyHandler_ = std::move(handler); }
  // The cancel box or the remote abort was used.
  static bool StopRequested();

  // ---- progress
  static int32_t TestUnits(const cSelfTestGroup& group);
  int32_t TreeItemCount(const cSelfTestGroup& group) const;
  // Fills the service page's tree: every top-level group and, where a node lists its children,
  // its children or functions below it, down to the path's depth; service-only nodes only in
  // service mode. The whole test's item is selected.
  void BuildTestTree(cSelfTestTreePage& page) const;
  void StartProgress();
  void BeginFunctionProgress(int32_t step);
  void StepProgress();
  void EndFunctionProgress();
  void StepProgressByOne();

  // ---- inputs
  bool GetSelectedInput(int32_t* input) const;
  bool NextChannel(int32_t restart, int32_t* channel);
  bool NextInput(int32_t restart, int32_t* input);
  void SeekChannel(int32_t n);
  void SeekInput(int32_t n);
  static int32_t TriggerSourceOf(int32_t input, int32_t alternate);
  static bool IsTwoChannelConfig();
  // The choice list of the current node's inputs, handed to "Channel Select" (back at entry 0).
  void BuildInputChoiceList();
  // The text of a name-table index (0-3 the channels, 11 all inputs).
  static const char* InputName(int32_t index);
  // The name-table index of an input, -1 when it has none.
  static int32_t InputNameIndex(int32_t input);

 private:
  int32_t RunLoops();
  bool NextMember(int32_t restart, uint64_t set, int32_t* out, int32_t* cursor, bool inputs);
  sSelfTestPath keyPath_, ledPath_, defaultPath_;
  std::unique_ptr<sSelfTestRootDesc> root_;
  std::vector<std::unique_ptr<cSelfTestGroup>> groups_;
  sSelfTestPath* selection_ = nullptr;
  std::function<void(int32_t)> keyHandler_;
  // Read by the remote cancel on a session's thread.
  std::atomic<bool> running_{false};
  int32_t ownerMode_ = kOwnerUserDialog;
  int32_t depth_ = 0;
  int32_t loopsPassed_ = 0, loopsFailed_ = 0, loopsCompleted_ = 0;
  bool looping_ = false;
  int32_t requested_ = 1;
  int32_t channelCursor_ = 0, inputCursor_ = 0;
  bool selectedGiven_ = false;
};

cSelfTestMgr* CurrentSelfTestMgr();
void SetCurrentSelfTestMgr(cSelfTestMgr* mgr);
