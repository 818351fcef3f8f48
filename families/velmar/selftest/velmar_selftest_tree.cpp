/*
 * Builds the self-test tree, wraps it in the manager that runs it, and owns the global objects the
 * tests share. Tables of leaves become descriptors, and the manager's constructor moves the
 * top-level ones into group objects, which build their own children recursively down to the test
 * functions. Selections are paths of positions in this tree, so the order of groups and leaves is
 * part of the contract. The manager's panel hooks forward to the front-panel test object, whose
 * absence they tolerate. Creating the objects first deletes earlier ones, and deletion unregisters
 * each object before freeing it.
 */
#include "families/velmar/selftest/velmar_selftest_tree.h"

#include "calibration/selftest/monol_diagnostics.h"
#include "calibration/selftest/selftest_log.h"
#include "families/velmar/selftest/velmar_acq_selftest.h"
#include "families/velmar/selftest/velmar_adc_selftest.h"
#include "families/velmar/selftest/velmar_misc_selftest.h"
#include "families/velmar/selftest/velmar_panel_test.h"
#include "families/velmar/selftest/velmar_trigger_selftest.h"
#include "families/velmar/selftest/velmar_vertical_selftest.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_interp.h"

namespace Velmar {

namespace velmar_selftest_tree {

constexpr int32_t kKnobKeyDialog = 227, kLedDialog = 331, kScreenDialog = 512;
// Position of the whole self test among the root groups; it must match the order in which
// BuildVelmarSelfTestTree adds them.
constexpr int32_t kWholeTestGroup = 1;

// These four pointers own the objects. The setters called in CreateVelmarSelfTestObjects make the
// same objects reachable from the rest of the program.
cVelmarSelfTestMgr* g_mgr = nullptr;
cSelfTestLog* g_log = nullptr;
cVelmarPanelTest* g_panel = nullptr;
cVelmarAcqSelfTestUtils* g_acq = nullptr;

// A leaf bound to this reports a pass without touching the hardware, the Screen Test among them.
int32_t PassesAtOnce() { return kSelfTestPassed; }

int32_t InterpolatorTest() {
  cVelmarInterp* interp = g_pVelmarHwObj ? g_pVelmarHwObj->Interp() : nullptr;
  // A missing hardware object or interpolator counts as a failure, not as a skipped test.
  return interp && interp->CheckInterpolator() ? kSelfTestPassed : kSelfTestFailed;
}

// One table row for a leaf. The routine takes no arguments, so a test that depends on the selected
// input has to ask the current manager for it, as SelfTestChannels does.
struct sLeaf {
  const char* name;
  const char* shortId;
  int32_t kind, step, dialog, input;
  const char* funcName;
  int32_t (*routine)();
};

std::unique_ptr<sSelfTestNodeDesc> Leaf(const sLeaf& l, int32_t level) {
  return MakeSelfTestLeafDesc({l.name, l.shortId, level, l.kind, l.step, l.dialog, l.input, 0, 1},
                              l.funcName, l.routine);
}

std::unique_ptr<sSelfTestNodeDesc> Group(const sSelfTestNodeSpec& spec,
                                         std::initializer_list<sLeaf> leaves) {
  std::vector<std::unique_ptr<sSelfTestNodeDesc>> children;
  // A leaf's level comes from its group, so the rows don't carry one: the interactive group at
  // level 0 gets leaves at 1, the vertical group at level 1 gets leaves at 2.
  for (const sLeaf& l : leaves) children.push_back(Leaf(l, spec.level + 1));
  return MakeSelfTestGroupDesc(spec, std::move(children));
}

}  // namespace velmar_selftest_tree

std::unique_ptr<sSelfTestRootDesc> BuildVelmarSelfTestTree() {
  using namespace velmar_selftest_tree;
  constexpr int32_t T = kNodeTest, I = kNodeInteractive, D = kInstructionDialog;
  constexpr int32_t C = kInputChannel, A = kInputAny, N = kInputNone;
  // The leaf order matters here: ResetKeyTestSelection picks path 0, 0 and ResetLedTestSelection
  // path 0, 1, so a leaf inserted before either would redirect those selections.
  auto interactive = Group(
      {"Interactive Tests Group", "InterGrp", 0, I, 0, 0, N, 1, 0},
      {{"Knob and Key Test", nullptr, I, 0, kKnobKeyDialog, N, "Knob and Key Subtest",
        cVelmarPanelTest::StartKnobKeyTest},
       {"LED Test", nullptr, I, 0, kLedDialog, N, "LED Subtest", cVelmarPanelTest::StartLedTest},
       {"Screen Test", nullptr, I, 0, kScreenDialog, N, "Screen Subtest", PassesAtOnce}});
  // Filled by push_back because the unique pointers can't be copied out of an initializer list.
  std::vector<std::unique_ptr<sSelfTestNodeDesc>> scope;
  scope.push_back(Group(
      {"Vertical Test Group", "VertGrp", 1, T, 0, D, C, 1, 0},
      {{"Front End Dac Linearity Test", "VFEDLinST", T, 24, D, C, "Front End Dac Linearity",
        cVelmarVerticalSelfTestUtils::DacLinearityTest},
       {"Front End Dac MaxMin Test", "VFEDMaxST", T, 190, D, C, "Front End Dac MaxMin",
        cVelmarVerticalSelfTestUtils::DacMaxMinTest},
       {"Preamp Gain Test", "VGainST", T, 10, D, C, "Preamp Gain",
        cVelmarVerticalSelfTestUtils::PreampGainTest}}));
  scope.push_back(Group(
      {"Trigger Test Group", "TrigGrp", 1, T, 0, D, A, 1, 1},
      {{"Trigger Lvl DAC Test", "TLvlCal", T, 1000, D, A, "Trigger Lvl DAC", PassesAtOnce},
       {"Trigger Lvl Comparator Tests", "TLvlComp", T, 100, D, A,
        "Trigger Lvl Comparator Subtest", PassesAtOnce},
       {"Pattern Trigger Test", "PatTrgST", T, 80, D, A, "Pattern Trigger Subtest",
        cVelmarTriggerSelfTest::PatternTriggerTest}}));
  scope.push_back(Group({"Timebase Test Group", "TBGrp", 1, T, 0, D, N, 1, 1},
                        {{"Timebase Interpolator Test", "TBInterp", T, 1000, D, N,
                          "Timebase Interpolator", InterpolatorTest}}));
  scope.push_back(Group(
      {"ADC Test Group", "ADCGrp", 1, T, 0, D, C, 1, 0},
      {{"ADC Register Tests", "ADCRegST", T, 200, D, C, "ADC Register",
        cVelmarADCSelfTestUtils::RegisterTest},
       {"ADC Interface Test ", "ADCIFST", T, 300, D, C, "ADC Interface",
        cVelmarADCSelfTestUtils::InterfaceTest},
       {"ADC Analog Test ", "ADCAnaST", T, 160, D, C, "ADC Analog",
        cVelmarADCSelfTestUtils::AnalogTest},
       {"ADC Output MUX Test ", "ADCMuxST", T, 240, D, C, "ADC Output MUX",
        cVelmarADCSelfTestUtils::OutputMuxTest},
       {"ADC Gain Dac Test", "ADCGainST", T, 15, D, C, "ADC Gain Dac", PassesAtOnce},
       {"ADC Offset Dac Test", "ADCOffsetST", T, 240, D, C, "ADC Offset Dac", PassesAtOnce},
       {"ADC BIST Test ", "ADCBISTST", T, 480, D, C, "ADC BIST", cVelmarADCSelfTestUtils::BistTest},
       {"ADC Voltage Test Points ", "ADCVTP", T, 100, D, C, "ADC Voltage Test Points",
        PassesAtOnce}}));
  scope.push_back(Group(
      {"Acq Memory Test Group", "AcqMemGrp", 1, T, 0, D, C, 1, 0},
      {{"Quillon Register Tests", "AcqQuillonST", T, 250, D, C, "Quillon Register",
        cVelmarAcqSelfTestUtils::QuillonRegisterTest},
       {"Acq Memory Data Tests", "AcqDataST", T, 100, D, C, "Acq Memory Data",
        cVelmarAcqSelfTestUtils::DataTest},
       {"Acq Mem MinMax Tests", "AcqMinMaxST", T, 7, D, C, "Acq Mem MinMax",
        cVelmarAcqSelfTestUtils::MinMaxTest},
       {"Acq Mem Persistance Tests", "AcqPersST", T, 140, D, C, "Acq Mem Persistance",
        cVelmarAcqSelfTestUtils::PersistenceTest},
       {"Acq Mem Address Tests", "AcqAddrST", T, 125, D, C, "Acq Mem Address",
        cVelmarAcqSelfTestUtils::AddressTest}}));
  // This group comes ready made from the monolith diagnostics; the argument 1 matches the level of
  // the groups around it.
  scope.push_back(BuildMonolTestGroup(1));
  scope.push_back(Group(
      {"Misc Scope Test Group", "MiscGrp", 1, T, 0, 0, N, 1, 0},
      {{"Temp Sensor Tests", "TmpSnsST", T, 195, 0, N, "Temp Sensor",
        cVelmarMiscSelfTest::TempSensorTest},
       {"Fan Status Tests", "FanST", T, 195, 0, N, "Fan Status", cVelmarMiscSelfTest::FanTest},
       {"NVRam Tests", "NVRamST", T, 195, 0, N, "NVRam Status", PassesAtOnce}}));
  auto whole = MakeSelfTestGroupDesc({"Scope SelfTest", "ScopeTest", 0, kNodeWholeTest, 0, D, N, 1, 1},
                                     std::move(scope));
  auto root = std::make_unique<sSelfTestRootDesc>();
  root->name = "SelfTest Manager";
  root->shortId = "SelfTestMgr";
  // Interactive tests first, then the whole self test: the selection paths start with 0 and
  // kWholeTestGroup for these two.
  root->groups.push_back(std::move(interactive));
  root->groups.push_back(std::move(whole));
  return root;
}

cVelmarSelfTestGroup::cVelmarSelfTestGroup(std::unique_ptr<sSelfTestNodeDesc> desc)
    : cSelfTestGroup(std::move(desc)) {
  BuildChildren();
}

void cVelmarSelfTestGroup::BuildChildren() {
  if (Desc().hasFuncs) {
    // The function descriptors are copied, so this node's own descriptor keeps its list. A node
    // with functions is a leaf and ends the recursion, even if it had children.
    for (auto& f : Desc().funcs)
      funcs_.push_back(
          std::make_unique<cPlainSelfTestFunc>(std::make_unique<sSelfTestFuncDesc>(*f)));
    return;
  }
  // The child descriptors are moved into the new groups. Desc().children keeps its length but
  // holds null pointers afterwards, so walk children_ instead.
  for (auto& c : Desc().children)
    children_.push_back(std::make_unique<cVelmarSelfTestGroup>(std::move(c)));
}

cVelmarSelfTestMgr::cVelmarSelfTestMgr() {
  std::unique_ptr<sSelfTestRootDesc> root = BuildVelmarSelfTestTree();
  // The groups must be built while root still holds the tree, since SetRoot takes the pointer
  // away. The root handed over then has null entries in its groups list.
  BuildRootGroups(*root);
  SetRoot(std::move(root));
  ResetKeyTestSelection();
  ResetLedTestSelection();
  ResetDefaultSelection();
  // Comes after ResetDefaultSelection, so that the manager starts with the whole self test
  // selected.
  SetSelection(&GetDefaultSelection());
}

// The top-level descriptors move into the groups built over them, which own them from then on.
void cVelmarSelfTestMgr::BuildRootGroups(sSelfTestRootDesc& root) {
  std::vector<std::unique_ptr<cSelfTestGroup>> groups;
  for (auto& g : root.groups) groups.push_back(std::make_unique<cVelmarSelfTestGroup>(std::move(g)));
  SetRootGroups(std::move(groups));
}

sSelfTestPath& cVelmarSelfTestMgr::ResetKeyTestSelection() {
  GetKeyTestSelection().at[0] = 0;
  GetKeyTestSelection().at[1] = 0;
  return GetKeyTestSelection();
}
sSelfTestPath& cVelmarSelfTestMgr::ResetLedTestSelection() {
  GetLedTestSelection().at[0] = 0;
  GetLedTestSelection().at[1] = 1;
  return GetLedTestSelection();
}
sSelfTestPath& cVelmarSelfTestMgr::ResetDefaultSelection() {
  // Writes only the first position; at[1] keeps whatever value it had.
  GetDefaultSelection().at[0] = velmar_selftest_tree::kWholeTestGroup;
  return GetDefaultSelection();
}

std::vector<sKeyTestEntry> cVelmarSelfTestMgr::ShowKeyTestPanel() {
  cVelmarPanelTest* t = VelmarPanelTest();
  // Without a panel test object the dialog gets an empty list; the LED hook below does the same.
  return t ? t->InitKnobKeyTestDlg() : std::vector<sKeyTestEntry>{};
}

std::vector<sKeyTestEntry> cVelmarSelfTestMgr::ShowLedTestPanel() {
  cVelmarPanelTest* t = VelmarPanelTest();
  return t ? t->InitLedTestDlg() : std::vector<sKeyTestEntry>{};
}

// The two LED lookups are static, so they work even when no panel test object exists.
int32_t cVelmarSelfTestMgr::KeyIndexOf(int32_t led) const { return cVelmarPanelTest::LedButton(led); }

int32_t cVelmarSelfTestMgr::LedCodeOf(int32_t led) const {
  return cVelmarPanelTest::LedControlCode(led);
}

int32_t cVelmarSelfTestMgr::CalSignalModeOf(int32_t led) const {
  // The position is the mode and the value is the LED. LED 0 misses at modes 0 and 1 and matches
  // at mode 2; LED 5 matches none and gives -1.
  constexpr int32_t kCalSignalLeds[] = {2, 1, 0};  // modes 0, 1, 2
  for (int32_t mode = 0; mode < static_cast<int32_t>(std::size(kCalSignalLeds)); ++mode)
    if (kCalSignalLeds[mode] == led) return mode;
  return -1;
}

bool cVelmarSelfTestMgr::PanelTestSawInvalidCode() const {
  const cVelmarPanelTest* t = VelmarPanelTest();
  return t && t->InvalidCodeSeen();
}

void CreateVelmarSelfTestObjects() {
  using namespace velmar_selftest_tree;
  // Makes a repeated call replace the objects instead of leaking them. On the first call the
  // pointers are null and deleting them does nothing, but DeleteMonolTestObjects also runs then,
  // so it must accept having nothing to delete.
  DeleteVelmarSelfTestObjects();
  g_mgr = new cVelmarSelfTestMgr;
  SetCurrentSelfTestMgr(g_mgr);
  g_log = new cSelfTestLog;
  SetCurrentSelfTestLog(g_log);
  CreateMonolTestObjects();
  g_panel = new cVelmarPanelTest;
  SetVelmarPanelTest(g_panel);
  g_acq = new cVelmarAcqSelfTestUtils;
  SetVelmarAcqSelfTest(g_acq);
}

void DeleteVelmarSelfTestObjects() {
  using namespace velmar_selftest_tree;
  // Each object is unregistered before it is deleted, so the global accessors never hand out a
  // freed pointer. Setting the owning pointer to null afterwards lets this function run twice
  // without a double delete.
  SetCurrentSelfTestMgr(nullptr);
  delete g_mgr;
  g_mgr = nullptr;
  SetCurrentSelfTestLog(nullptr);
  delete g_log;
  g_log = nullptr;
  DeleteMonolTestObjects();
  SetVelmarPanelTest(nullptr);
  delete g_panel;
  g_panel = nullptr;
  // A new object added to CreateVelmarSelfTestObjects needs the same three steps here: unregister,
  // delete, set to null.
  SetVelmarAcqSelfTest(nullptr);
  delete g_acq;
  g_acq = nullptr;
}

}  // namespace Velmar
