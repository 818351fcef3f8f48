// The board-family factory over test families that record what is made and deleted.
#include "acquisition/acq_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "acquisition/acq_if.h"
#include "acquisition/acq_status.h"
#include "acquisition/front_end.h"
#include "acquisition/tests/acq_test_family.h"
#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "math/filters.h"
#include "platform/ui/message_box.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace acq_factory_test {

// Installs makers that record what they build for three board families, then drives the factory by
// model id and checks what its global pointers and tables hold. The makers note their family in
// g_madeFamily, and the fakes append a line to g_log as they die, so a test can read back who was
// asked and in what order things were deleted. SetUp installs the makers before each test.
// TearDown deletes what the test left and empties the maker slots, because the factory's state is
// global and would carry over into the next test.
std::vector<std::string> g_log;
// -1 means no interface maker has run. Tests put it back before a create call, or the family left
// by an earlier case could pass for the new one.
int32_t g_madeFamily = -1;

class LogFrontEnd : public cFrontEnd {
 public:
  LogFrontEnd(int32_t input, int32_t group, const char* kind)
      : cFrontEnd(input, group, 0), kind(kind) {}
  // The base part is still alive while this destructor runs, so GetInput() can still be read here.
  ~LogFrontEnd() override { g_log.push_back("front end " + std::to_string(GetInput())); }
  // Names the maker that built the object, which is how Kind() tells a channel's front end from
  // the external trigger's.
  std::string kind;
};
class LogHwObj : public cHwObj {
 public:
  void Exit() override { g_log.push_back("exit"); }
  ~LogHwObj() override { g_log.push_back("hardware object"); }
};
class LogHooks : public cUserIntIF {
 public:
  ~LogHooks() override { g_log.push_back("hooks"); }
};
class LogCorrection : public cCorrectionFilter {
 public:
  ~LogCorrection() override { g_log.push_back("correction filter"); }
};

// The family number is a template argument, so the interface maker's lambda can use it without
// capturing anything.
template <int F>
sAcqFamilyMakers Makers() {
  sAcqFamilyMakers m;
  // The interface gets a pointer to the log because its class lives outside this file; the
  // "acquisition interface" entry of the teardown test is not pushed by any class here.
  m.makeAcqIF = [] -> cAcqIF* {
    g_madeFamily = F;
    return new testfamily::AcqIF(&g_log);
  };
  m.makeHwObj = [] -> cHwObj* { return new LogHwObj; };
  m.makeUserIntIF = [] -> cUserIntIF* { return new LogHooks; };
  m.makeFrontEnd = [](int32_t input, int32_t group) -> cFrontEnd* {
    return new LogFrontEnd(input, group, "real");
  };
  m.makeExtTrigFrontEnd = [](int32_t input, int32_t group) -> cFrontEnd* {
    return new LogFrontEnd(input, group, "external trigger");
  };
  m.makeCorrectionFilter = [](int32_t) -> cCorrectionFilter* { return new LogCorrection; };
  return m;
}

class AcqFactory : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallAcqFamily(kAcqFamilyKandor, Makers<kAcqFamilyKandor>());
    InstallAcqFamily(kAcqFamilyVelmar, Makers<kAcqFamilyVelmar>());
    InstallAcqFamily(kAcqFamilyTolvi, Makers<kAcqFamilyTolvi>());
    // The previous test's TearDown deletes logging fakes after that test has ended, so the log is
    // emptied here to hold only this test's entries.
    g_log.clear();
  }
  // A test that has already deleted its objects comes through these deletes a second time, so they
  // have to accept globals that are already empty. The forced model goes back to 0 before
  // SelectModel, so the selection is made again without it.
  void TearDown() override {
    DeleteCorrectionFilters();
    DeleteFrontEnds();
    DeleteAcqObjects();
    for (int32_t f = 0; f < kAcqFamilyCount; ++f) InstallAcqFamily(f, sAcqFamilyMakers());
    g_InstrumentInfo.SetForceTwoChannel(0);
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
  static void Select(int32_t model) {
    g_InstrumentInfo.SetForcedModelId(model);
    g_InstrumentInfo.SelectModel();
  }
  // Tells the front ends apart by their dynamic type. A null pointer fails both casts and comes
  // out as "other", so a missing front end can't pass for a "null" one.
  static std::string Kind(int32_t n) {
    cFrontEnd* fe = GetFrontEnd(n);
    if (auto* log = dynamic_cast<LogFrontEnd*>(fe)) return log->kind;
    return dynamic_cast<cNullFrontEnd*>(fe) ? "null" : "other";
  }
};

// The models sit on the family borders: 20 and 21 are the last Kandor and first Velmar, 24 and 25
// the last Velmar and first Tolvi, while 4 and 26 fall just outside.
TEST_F(AcqFactory, ModelIdsReachTheirFamily) {
  struct Case {
    int32_t model, family;
  } cases[] = {{5, kAcqFamilyKandor},
               {20, kAcqFamilyKandor},
               {21, kAcqFamilyVelmar},
               {24, kAcqFamilyVelmar},
               {25, kAcqFamilyTolvi},
               {4, -1},
               {26, -1},
               {-1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(AcqFamilyOfModel(c.model), c.family) << c.model;
    // Creating objects for a model of no family opens the critical-error box, which has its own
    // test below.
    if (c.family < 0) continue;
    g_madeFamily = -1;
    CreateAcqObjects(c.model);
    EXPECT_EQ(g_madeFamily, c.family) << c.model;
    EXPECT_NE(g_pHwObj, nullptr);
    EXPECT_NE(g_pUserIntIF, nullptr);
    DeleteAcqObjects();
    EXPECT_EQ(g_pAcqIF, nullptr);
  }
}

TEST_F(AcqFactory, TwoChannelKandorTakesTheExternalTriggerAsChannelFour) {
  Select(5);
  ASSERT_TRUE(g_InstrumentInfo.HasExtTriggerChannel());
  CreateFrontEnds();
  EXPECT_EQ(Kind(0), "real");
  EXPECT_EQ(Kind(1), "real");
  EXPECT_EQ(Kind(2), "null");
  EXPECT_EQ(Kind(3), "external trigger");

  // The pointer is kept across the switch to show that the real front end is set aside and put
  // back, not made again.
  cFrontEnd* channel2 = GetFrontEnd(1);
  UseNullFrontEnd(1);
  EXPECT_EQ(Kind(1), "null");
  UseRealFrontEnd(1);
  EXPECT_EQ(GetFrontEnd(1), channel2);
  cFrontEnd* channel3 = GetFrontEnd(2);
  UseRealFrontEnd(2);
  UseNullFrontEnd(2);
  EXPECT_EQ(GetFrontEnd(2), channel3) << "only channels 2 and 4 switch";
}

TEST_F(AcqFactory, TwoChannelKandorWithoutTheExternalTriggerFlagHasANullChannelFour) {
  // Every two-channel Kandor model of the table carries the flag; a four-channel one forced to
  // two channels is the two-channel Kandor without it.
  Select(9);
  g_InstrumentInfo.SetForceTwoChannel(1);
  ASSERT_FALSE(g_InstrumentInfo.HasExtTriggerChannel());
  ASSERT_FALSE(g_InstrumentInfo.IsFourChannel());
  CreateFrontEnds();
  EXPECT_EQ(Kind(0), "real");
  EXPECT_EQ(Kind(1), "real");
  EXPECT_EQ(Kind(2), "null");
  EXPECT_EQ(Kind(3), "null");
  // Channel 4's spare null front end is another object than the one it was made with.
  cFrontEnd* channel4 = GetFrontEnd(3);
  // Kind() would answer "null" for both objects, so only the pointer shows that the switch and its
  // return end on the first one.
  UseNullFrontEnd(3);
  UseRealFrontEnd(3);
  EXPECT_EQ(GetFrontEnd(3), channel4);
}

// The critical-error box is answered by the script; the main window's close is recorded.
class ClosingWindow : public cUserMessageNeighbours {
 public:
  void CloseMainWindow() override { ++closes; }
  int closes = 0;
};

TEST_F(AcqFactory, AModelOfNoFamilyMakesNothingAndStopsThroughTheCriticalErrorBox) {
  std::vector<ui::MessageBoxRequest> boxes;
  ui::MessageBoxResponder previous =
      ui::SetMessageBoxResponder([&boxes](const ui::MessageBoxRequest& r) {
        boxes.push_back(r);
        return IDOK;
      });
  auto window = std::make_unique<ClosingWindow>();
  // The raw pointer is taken before the move empties the unique_ptr, and is not used after nullptr
  // is installed in the window's place.
  ClosingWindow* closing = window.get();
  InstallUserMessageNeighbours(std::move(window));

  for (int32_t model : {0, 4, 26}) {
    // The box list and close count start afresh for each model, so the checks below mean exactly
    // one box and one close per failed create.
    boxes.clear();
    closing->closes = 0;
    g_madeFamily = -1;
    CreateAcqObjects(model);
    EXPECT_EQ(g_madeFamily, -1) << model;
    EXPECT_EQ(g_pAcqIF, nullptr) << model;
    EXPECT_EQ(g_pHwObj, nullptr) << model;
    EXPECT_EQ(g_pUserIntIF, nullptr) << model;
    EXPECT_EQ(g_pAcqStatus, nullptr) << model;
    // A fatal check, since boxes[0] is read next and must exist.
    ASSERT_EQ(boxes.size(), 1u) << model;
    EXPECT_EQ(boxes[0].caption, "Critical Error");
    EXPECT_NE(boxes[0].text.find("model " + std::to_string(model)), std::string::npos)
        << boxes[0].text;
    EXPECT_EQ(closing->closes, 1) << "the main window is asked to close";
  }
  InstallUserMessageNeighbours(nullptr);
  // The responder holds a reference to the local boxes, so it is taken out before the test
  // returns.
  ui::SetMessageBoxResponder(previous);
}

TEST_F(AcqFactory, FourChannelsForcedToTwoMakeTwoHardwareFilters) {
  Select(9);
  g_InstrumentInfo.SetForceTwoChannel(1);
  CreateCorrectionFilters();
  EXPECT_NE(g_pHwFilters[0], nullptr);
  EXPECT_NE(g_pHwFilters[1], nullptr);
  EXPECT_EQ(g_pHwFilters[2], nullptr);
  EXPECT_EQ(g_pHwFilters[3], nullptr);
  // The filter table: entries 2 and 3 keep the shared null filter.
  EXPECT_EQ(FilterTableEntry(2), &g_NullFilter);
  EXPECT_EQ(FilterTableEntry(3), &g_NullFilter);
  // The main reconstruction filter is the first entry of the table, so it must go back to null
  // when the filters are deleted.
  EXPECT_EQ(MainReconFilter(), g_pReconFilters[0]);
  DeleteCorrectionFilters();
  for (cHwFilter* f : g_pHwFilters) EXPECT_EQ(f, nullptr);
  for (int32_t id = 0; id < kFilterTableSize; ++id) EXPECT_EQ(FilterTableEntry(id), &g_NullFilter) << id;
  EXPECT_EQ(MainReconFilter(), nullptr);

  // With the two-channel force lifted the same model makes all four hardware filters, which shows
  // the count is worked out again on each create.
  g_InstrumentInfo.SetForceTwoChannel(0);
  CreateCorrectionFilters();
  for (cHwFilter* f : g_pHwFilters) EXPECT_NE(f, nullptr);
}

TEST_F(AcqFactory, FiltersFollowTheFamily) {
  struct Row {
    int32_t model;
    int32_t family;
    bool correctionFamily;
  } rows[] = {{9, kAcqFamilyKandor, false}, {21, kAcqFamilyVelmar, true}, {25, kAcqFamilyTolvi, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.model);
    Select(r.model);
    CreateCorrectionFilters();
    ASSERT_NE(g_pHwFilters[0], nullptr);
    EXPECT_EQ(g_pHwFilters[0]->IsCorrectionFamily(), r.correctionFamily);
    EXPECT_EQ(g_pReconFilters[0]->GetFamily(), r.family);
    EXPECT_EQ(g_pReconFilters[0]->GetFilterIndex(), kReconNoFilter);
    EXPECT_EQ(g_pReconFilters[1]->GetFilterIndex(), kReconEdgeFilter);
    // The two reconstruction filters take different correction filters: entry 1 the second one,
    // entry 0 the channel's.
    EXPECT_EQ(g_pReconFilters[1]->GetCorrection(), g_pSecondCorrectionFilter);
    EXPECT_EQ(g_pReconFilters[0]->GetCorrection(), g_pChannelCorrectionFilter);
    // A new filter: mode 9, interpolation 7; any real mode is a change.
    EXPECT_EQ(g_pHwFilters[0]->GetMode(), kFilterModeNew);
    EXPECT_EQ(g_pHwFilters[0]->GetInterpSetting(), kInterpNew);
    EXPECT_EQ(g_pHwFilters[0]->IsModeChange(0, 0), 1);
    DeleteCorrectionFilters();
  }
}

// The sample-rate class of a raw record: by the ratio of its interval to the family's reference
// (Velmar 50 ps; the others their fastest interval), only for a new real-time record.
TEST_F(AcqFactory, RateClassesOfRawRecords) {
  // Gives the families other than Velmar a reference of 100 ps, so a 400 ps record of model 25 has
  // ratio 4 and class 1.
  class cFastest : public cAcqIF {
   public:
    double GetMinSampleInterval() override { return 100e-12; }
  };
  EnsureSignalMgr(sSignalMgrConfig());
  cScopeSignal* s = g_pSignalMgr->Signal(1);
  cFastest acq;
  // For Velmar, 50.05 ps is ratio 1.001 and still class 3, while 50.1 ps is 1.002 and drops to
  // class 2; 200 ps is ratio 4 and class 1, and just above it class 0. Kandor differs: ratio 2
  // already gives 0. The row with flags 0x0 has the best ratio and still gets 0.
  struct Row {
    int32_t model;
    double interval;
    uint32_t flags;
    int32_t want;
  } rows[] = {
      {21, 50e-12, 0x800, 3},  {21, 50.05e-12, 0x800, 3}, {21, 50.1e-12, 0x800, 2},
      {21, 100e-12, 0x800, 2}, {21, 200e-12, 0x800, 1},   {21, 200.1e-12, 0x800, 0},
      {21, 50e-12, 0x0, 0},    {25, 100e-12, 0x800, 3},   {25, 400e-12, 0x800, 1},
      {9, 100e-12, 0x800, 3},  {9, 200e-12, 0x800, 0},    {9, 1e-9, 0x800, 0},
  };
  for (const Row& r : rows) {
    Select(r.model);
    // The interval goes into the stored context and the flags into the current one; the two are
    // set separately for each row.
    s->SetSampleInterval(r.interval, kContextStored);
    s->SetSignalFlags(r.flags, kContextCurrent);
    EXPECT_EQ(acq.SelectCorrectionFilter(1), r.want) << r.model << " " << r.interval;
  }
  EXPECT_EQ(acq.SelectCorrectionFilter(77), 0);
  EXPECT_EQ(acq.GetMemoryDepthLimit(), 33554432);
  DeleteSignalMgr();
}

TEST_F(AcqFactory, TeardownRunsInItsOrder) {
  Select(21);
  CreateAcqObjects(21);
  CreateFrontEnds();
  CreateCorrectionFilters();
  ASSERT_NE(g_pChannelCorrectionFilter, nullptr);
  // The shutdown's order.
  DeleteCorrectionFilters();
  DeleteFrontEnds();
  // This call and Exit go through the globals, so they must come before DeleteAcqObjects, which
  // clears them.
  g_pAcqIF->DeleteSelfTestObjects();
  g_pHwObj->Exit();
  DeleteAcqObjects();
  // Comparing the whole log checks counts as well as order. Four front-end entries mean all four
  // channels came from the makers, and the hardware object outlives the interface and the hooks.
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"correction filter", "front end 0", "front end 1",
                                      "front end 2", "front end 3", "self-test objects", "exit",
                                      "acquisition interface", "hooks", "hardware object"}));
}

}  // namespace acq_factory_test
