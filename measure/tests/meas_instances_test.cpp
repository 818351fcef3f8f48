// Measurement instances: creation in prerequisite order, sharing, recursive removal, pairs, owners,
// edge requests and the fixed pools.
#include "measure/meas_instances.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/pool_list.h"
#include "core/user_messages.h"
#include "measure/analysis_tables.h"
#include "measure/meas_result_fields.h"
#include "measure/measurement_settings.h"
#include "measure/result_units.h"
#include "measure/serial_results.h"

namespace meas_instances_test {

// Collects reported message numbers in a vector that the fixture owns, so a test can check
// afterwards which messages were shown and how often. It holds just a pointer, so it must be
// uninstalled before that vector goes away.
struct MessageLog : cUserMessageNeighbours {
  std::vector<int32_t>* shown;
  explicit MessageLog(std::vector<int32_t>* s) : shown(s) {}
  void ReportShownMessage(int32_t n) override { shown->push_back(n); }
};

// The two kinds of list hold different records behind the same void pointer: a signal's list holds
// nodes that point at instances, the global list holds the instances themselves. The flag must
// match the list, as nothing checks the cast.
std::vector<int32_t> Types(const cPoolList& list, bool nodes) {
  std::vector<int32_t> out;
  for (void* p = list.First(); p != nullptr; p = list.Next(p))
    out.push_back(nodes ? static_cast<sMeasListNode*>(p)->instance->type
                        : static_cast<sMeasInstance*>(p)->type);
  return out;
}

// Gives each test a newly initialised set of instances. The count taken at the end of SetUp
// separates the permanent instances from those a test creates.
class MeasInstances : public ::testing::Test {
 protected:
  // Puts settings and flags back to their defaults before the instances are built. The rise time
  // test calls it again in mid-test to start over; the message vector is not emptied by that.
  void SetUp() override {
    g_MeasurementSettings = sMeasurementSettings{};
    g_MeasAnalysisFlags = sMeasAnalysisFlags{};
    InitUserMessages();
    InstallUserMessageNeighbours(std::make_unique<MessageLog>(&shown));
    InitAnalysis();
    // Has to follow InitAnalysis, which leaves just the permanent instances in the global list.
    permanent = static_cast<int32_t>(GlobalInstanceList().Count());
  }
  // The installed log points at a member of this fixture, which is destroyed after the test, so it
  // must not stay installed.
  void TearDown() override { InstallUserMessageNeighbours(nullptr); }
  // The types created after the permanent instances, in creation order.
  std::vector<int32_t> Created() const {
    // Skipping by count works because the permanent instances are at the front of the global list
    // and stay there while tests add and remove others.
    std::vector<int32_t> all = Types(GlobalInstanceList(), false);
    return std::vector<int32_t>(all.begin() + permanent, all.end());
  }
  std::vector<int32_t> shown;
  int32_t permanent = 0;
};

TEST_F(MeasInstances, EverySignalStartsWithItsCompletionInstance) {
  // Context 0 of all 56 signals, context 1 of the 24 that are not digital channels.
  EXPECT_EQ(permanent, 56 + 24);
  EXPECT_EQ(Types(*InstanceList(0, 0), true), std::vector<int32_t>{19});
  EXPECT_EQ(Types(*InstanceList(0, 1), true), std::vector<int32_t>{19});
  // Signal 4 is one of the 56 - 24 = 32 signals that have a permanent instance in context 0 alone.
  EXPECT_TRUE(InstanceList(4, 1)->IsEmpty());
}

TEST_F(MeasInstances, RiseTimeCreatesItsPrerequisitesFirst) {
  for (int32_t absolute : {0, 1}) {
    // The framework has already run SetUp once. Running it for each setting drops the instances of
    // the previous pass, which would otherwise be shared and missing from the expected creation
    // order.
    SetUp();
    // Must come after SetUp, which resets the settings, and before the request, because the
    // setting decides which threshold type becomes a prerequisite: 25 for 0, 26 for 1.
    g_MeasurementSettings.absolute[0] = absolute;
    const int32_t threshold = absolute ? 26 : 25;
    sMeasInstance* rise = AddMeasurementInstance(0, 0, 28, 1);
    ASSERT_NE(rise, nullptr);
    // Creation order puts what is needed before what needs it, so the requested type 28 comes
    // last.
    EXPECT_EQ(Created(), (std::vector<int32_t>{21, 22, 23, threshold, 115, 28}));
    // The list is in evaluation order: the permanent MeasCompl (120) after MeasHist (100).
    EXPECT_EQ(Types(*InstanceList(0, 0), true),
              (std::vector<int32_t>{21, 19, 22, 23, threshold, 115, 28}));
    ASSERT_NE(rise->params, nullptr);
    // A new instance starts with status -3 in its parameter record, one reference, and its setup
    // still to be done.
    EXPECT_EQ(rise->params->status, -3);
    EXPECT_EQ(rise->references, 1);
    EXPECT_EQ(rise->reSetup, 1);
  }
}

TEST_F(MeasInstances, SharingAndRecursiveRemoval) {
  sMeasInstance* first = AddMeasurementInstance(0, 0, 28, 1);
  sMeasInstance* second = AddMeasurementInstance(0, 0, 28, 1);
  // Rise time keeps a parameter record of its own: a new record each time; the prerequisites
  // are shared with one more reference.
  EXPECT_NE(first, second);
  // Both rise times need type 115, hence 2. Sharing it does not request its own prerequisites
  // again, so type 21 below it stays at 1.
  EXPECT_EQ(FindInstanceOnSignal(0, 0, 115)->references, 2);
  EXPECT_EQ(FindInstanceOnSignal(0, 0, 21)->references, 1);  // held by MeasMinMax alone
  // Takes the instance itself and so can pick out one of two with the same type;
  // RemoveMeasurementInstance looks its target up by signal, context and type.
  DropInstanceReference(second);
  EXPECT_EQ(FindInstanceOnSignal(0, 0, 115)->references, 1);
  // This was the last user of the prerequisites, so the removal runs down the chain: 28 goes, the
  // counts below it reach 0, and nothing but the permanent instance is left on the signal.
  RemoveMeasurementInstance(0, 0, 28);
  EXPECT_TRUE(Created().empty());
  EXPECT_EQ(Types(*InstanceList(0, 0), true), std::vector<int32_t>{19});
  // The permanent instance is never removed; removing what is not there does nothing.
  RemoveMeasurementInstance(0, 0, 19);
  RemoveMeasurementInstance(0, 0, 34);
  RemoveMeasurementInstance(70, 0, 34);
  EXPECT_EQ(Types(*InstanceList(0, 0), true), std::vector<int32_t>{19});
  // A shared type (flag 0x2) gives the same instance without a reference.
  sMeasInstance* ens = AddMeasurementInstance(1, 0, 20, 1);
  // Getting the same pointer back without a further reference means that a single removal would
  // end it for both requesters.
  EXPECT_EQ(AddMeasurementInstance(1, 0, 20, 1), ens);
  EXPECT_EQ(ens->references, 1);
}

// Requests just outside the limits: signals run from 0 to 55, contexts are 0 and 1, and 194 is the
// first type number refused. A refusal gives null or -1, creates nothing and shows no message.
TEST_F(MeasInstances, RefusedRequests) {
  EXPECT_EQ(AddMeasurementInstance(-1, 0, 34, 1), nullptr);
  EXPECT_EQ(AddMeasurementInstance(56, 0, 34, 1), nullptr);
  EXPECT_EQ(AddMeasurementInstance(0, 2, 34, 1), nullptr);
  EXPECT_EQ(AddMeasurementInstance(0, 0, 194, 1), nullptr);
  // In the first set source 0 is valid and 77 is not, so this also checks that no first half is
  // left behind when the second source is refused. In the other sets the first source is refused,
  // as 55 or as a negative number.
  for (const auto& sources :
       {std::vector<int32_t>{0, 77, 55, 55}, std::vector<int32_t>{55, 1, 55, 55},
        std::vector<int32_t>{-2, 1, 55, 55}})
    EXPECT_EQ(AddMeasurement(sources.data(), 0, 43, 1, 1, 0, 0, -1, 2, 2, 3, nullptr, nullptr,
                             nullptr, nullptr),
              -1);
  EXPECT_TRUE(Created().empty());
  EXPECT_TRUE(shown.empty());
}

TEST_F(MeasInstances, DeltaTimeLinksTwoHalves) {
  const int32_t sources[4] = {0, 1, 55, 55};
  const int32_t registered = AddMeasurement(sources, 0, 43, 1, kMeasOwnedBySlot, 0, 2, -1, 2, 2, 3,
                                            nullptr, nullptr, nullptr, nullptr);
  // The result is not the requested type 43, so callers can compare it with -1 for a refusal but
  // must not take it for the type they passed.
  EXPECT_EQ(registered, 44);
  // One request makes two instances of different types, 135 on the first source and 137 on the
  // second, which find each other through the partner pointers in their parameter records.
  sMeasInstance* a = FindInstanceOnSignal(0, 0, 135);
  sMeasInstance* b = FindInstanceOnSignal(1, 0, 137);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->params->partner, b);
  EXPECT_EQ(b->params->partner, a);
  EXPECT_EQ(a->ownerKind, kMeasOwnedBySlot);
  EXPECT_EQ(a->slotKey, 2);
  EXPECT_EQ(a->statisticsOutputs, 3u);
  // Removing the owner removes both halves and everything under them.
  RemoveMeasurementOwner(kMeasOwnedBySlot, 2, nullptr, 0);
  EXPECT_TRUE(Created().empty());
}

// A slot and another kind of owner ask for the same measurement and get one instance. Ownership
// and output masks are kept per owner inside it, so either can leave without disturbing the other.
TEST_F(MeasInstances, OwnersShareAnInstance) {
  sMeasResultCell cells[11];
  const sMeasCallerParams block{};
  sMeasInstance* i =
      AddOwnedInstance(1, 0, 0, 34, &block, kMeasOwnedBySlot, 2, 1, -1, nullptr, nullptr);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->limitOutputs, 2u);
  EXPECT_EQ(i->limit.failMode, 2);  // the default limits
  EXPECT_EQ(AddOwnedInstance(2, 0, 0, 34, &block, kMeasOwnedByOther, 1, 5, -1, cells, nullptr), i);
  // The owner kinds are combined in one value: 3 while both hold the instance, and
  // kMeasOwnedByOther alone once the slot has left.
  EXPECT_EQ(i->ownerKind, 3);
  // The second owner's bits are put beside those of the slot: 3 | 8 = 11 for the statistics
  // outputs and 2 | 8 = 10 for the limit outputs. Its shift is 2 in the first mask and 3 in the
  // second.
  EXPECT_EQ(i->statisticsOutputs, 3u | (2u << 2));
  EXPECT_EQ(i->limitOutputs, 2u | (1u << 3));
  // A second owner is recorded in the owner kind, not as another reference.
  EXPECT_EQ(i->references, 1);
  EXPECT_EQ(FindMeasurementInstance(kMeasOwnedBySlot, 1, nullptr), i);
  // The other kind of owner is recognised by its result cells: key 0 finds the instance although
  // it was added with 5.
  EXPECT_EQ(FindMeasurementInstance(kMeasOwnedByOther, 0, cells), i);
  RemoveMeasurementOwner(kMeasOwnedBySlot, 1, nullptr, 0);
  EXPECT_EQ(i->ownerKind, kMeasOwnedByOther);
  // Leaving clears the slot's own bits, so 11 becomes 8, and the instance stays because it still
  // has an owner.
  EXPECT_EQ(i->statisticsOutputs, 2u << 2);
  EXPECT_EQ(FindInstanceOnSignal(0, 0, 34), i);
  RemoveMeasurementOwner(kMeasOwnedByOther, 5, cells, 0);
  EXPECT_TRUE(Created().empty());
}

TEST_F(MeasInstances, EdgeRequestsFoldAndCount) {
  struct Case {
    int32_t edge, direction;
    uint32_t index, code;
  } cases[] = {{3, 1, 2, 2}, {4, 1, 2, 3}, {1, 1, 1, 2}, {2, 1, 1, 3}, {5, 2, 5, 4}, {5, 3, 5, 6}};
  // With direction 1, edges of both slopes are numbered together and fold in pairs: 3 and 4 both
  // become index 2, with code 2 for the odd and 3 for the even number. With directions 2 and 3 the
  // edge number stays as it is and the code becomes 4 or 6.
  for (const Case& c : cases) {
    uint32_t index = 0, code = 0;
    FoldEdgeRequest(c.edge, c.direction, &index, &code);
    EXPECT_EQ(index, c.index) << c.edge << "/" << c.direction;
    EXPECT_EQ(code, c.code) << c.edge << "/" << c.direction;
  }
  // Five requests end in three places: the numbered ones in a sorted list, where the repeated edge
  // 3 becomes a second reference, the one with a time in a list of its own, and the last one in a
  // plain counter.
  AddEdgeRequest(0, 0, 4, 1, kMeasNoTime, 0);
  AddEdgeRequest(0, 0, 3, 1, kMeasNoTime, 0);
  AddEdgeRequest(0, 0, 3, 1, kMeasNoTime, 0);
  AddEdgeRequest(0, 0, 0, 0, 1e-6, 0);
  AddEdgeRequest(0, 0, 0, 0, kMeasNoTime, 1);
  // A reference to the live list, so the later count sees the removals without fetching the list
  // again.
  const cPoolList& edges = *EdgeRequests(0, 0);
  ASSERT_EQ(edges.Count(), 2u);
  const auto* first = static_cast<const sEdgeRequest*>(edges.First());
  EXPECT_EQ(first->code, 2u);  // (2, 2) before (2, 3)
  EXPECT_EQ(first->references, 2);
  EXPECT_EQ(EdgeTimeRequests(0, 0)->Count(), 1u);
  EXPECT_EQ(AllEdgesRequestCount(0, 0), 1);
  RemoveEdgeRequest(0, 0, 3, 1, kMeasNoTime, 0);
  RemoveEdgeRequest(0, 0, 3, 1, kMeasNoTime, 0);
  RemoveEdgeRequest(0, 0, 0, 0, 1e-6, 0);
  RemoveEdgeRequest(0, 0, 0, 0, kMeasNoTime, 1);
  RemoveEdgeRequest(0, 0, 0, 0, kMeasNoTime, 1);  // not below 0
  // Edge 3 had two references and needed both removals to go; what remains is the entry for edge
  // 4.
  EXPECT_EQ(edges.Count(), 1u);
  EXPECT_EQ(EdgeTimeRequests(0, 0)->Count(), 0u);
  EXPECT_EQ(AllEdgesRequestCount(0, 0), 0);
  // An owned Rise time registers its anchor edge and gives it back with the instance.
  sMeasCallerParams block;
  block.edgeNumber = 3;
  block.edgeDirection = 1;
  block.time = kMeasNoTime;
  sMeasInstance* rise =
      AddOwnedInstance(1, 1, 0, 28, &block, kMeasOwnedBySlot, 0, 0, -1, nullptr, nullptr);
  ASSERT_NE(rise, nullptr);
  // Signal 1 is used because signal 0 still holds the request for edge 4, which would hide a
  // missing or leftover entry.
  EXPECT_EQ(EdgeRequests(1, 0)->Count(), 1u);
  RemoveMeasurementOwner(kMeasOwnedBySlot, 0, nullptr, 0);
  EXPECT_EQ(EdgeRequests(1, 0)->Count(), 0u);
}

// Both instances work on signal 0, context 0, and so on the same request list. The count must go
// 1, 1, 0: a removal that released edges without checking who registered them would already empty
// the list at the Period.
TEST_F(MeasInstances, AnInstanceGivesBackOnlyTheEdgesItRegistered) {
  sMeasCallerParams block;
  block.edgeNumber = 1;
  block.edgeDirection = 1;
  block.time = kMeasNoTime;
  ASSERT_NE(AddOwnedInstance(1, 0, 0, 28, &block, kMeasOwnedBySlot, 0, 0, -1, nullptr, nullptr),
            nullptr);
  ASSERT_EQ(EdgeRequests(0, 0)->Count(), 1u);  // edge 1: (1, rising)
  // A Period made without an owner asked for nothing; removing it leaves the slot's request.
  ASSERT_NE(AddMeasurementInstance(0, 0, 116, 1), nullptr);
  RemoveMeasurementInstance(0, 0, 116);
  EXPECT_EQ(EdgeRequests(0, 0)->Count(), 1u);
  RemoveMeasurementOwner(kMeasOwnedBySlot, 0, nullptr, 0);
  EXPECT_EQ(EdgeRequests(0, 0)->Count(), 0u);
}

// The source's reference record counts the instances that number their edges from the reference
// edge, each use given back with its instance even when the word changed meanwhile.
TEST_F(MeasInstances, TheReferenceRecordCountsTheInstancesCountingFromIt) {
  constexpr int32_t kRiseTime = 28, kFallTime = 29;
  sMeasCallerParams fromReference;
  fromReference.edgeNumber = 1;
  fromReference.time = kMeasNoTime;
  fromReference.words[meas_fields::kFromReferenceWord] = 1;
  sMeasCallerParams fromStart = fromReference;
  fromStart.words[meas_fields::kFromReferenceWord] = 0;
  // The expected uses are running totals over the cases: 1, then 2, then still 2, because the
  // third instance counts from the start of the record.
  struct Case {
    int32_t type, slot;
    const sMeasCallerParams* block;
    int32_t uses;
  } cases[] = {{kRiseTime, 0, &fromReference, 1}, {kFallTime, 1, &fromReference, 2},
               {kRiseTime, 2, &fromStart, 2}};
  for (const Case& c : cases) {
    sMeasInstance* i = AddOwnedInstance(1, 0, 0, c.type, c.block, kMeasOwnedBySlot, 0, c.slot, -1,
                                        nullptr, nullptr);
    ASSERT_NE(i, nullptr) << c.slot;
    EXPECT_EQ(EdgeReference(0, 0).uses, c.uses) << c.slot;
    // A routine that clears the word for a pass takes nothing away.
    if (c.slot == 0) i->params->words[meas_fields::kFromReferenceWord] = 0;
  }
  // The count belongs to one signal and one context, so the neighbours stay at 0.
  EXPECT_EQ(EdgeReference(1, 0).uses, 0);
  EXPECT_EQ(EdgeReference(0, 1).uses, 0);
  SetEdgeReference(0, 0, 2e-6, 2);
  EXPECT_EQ(EdgeReference(0, 0).time, 2e-6);
  EXPECT_EQ(EdgeReference(0, 0).slope, 2);
  // Slot 0 had its word cleared after it was counted. A removal that looked at the word again
  // would skip it and leave the count at 1 instead of 0.
  for (int32_t slot : {0, 1, 2}) RemoveMeasurementOwner(kMeasOwnedBySlot, slot, nullptr, 0);
  EXPECT_EQ(EdgeReference(0, 0).uses, 0);
  // Out of range: nothing kept, nothing answered.
  SetEdgeReference(-1, 0, 1.0, 2);
  SetEdgeReference(kSignalCount, 0, 1.0, 2);
  // Reading out of range is allowed and answers with zeros, so callers need no range check of
  // their own.
  EXPECT_EQ(EdgeReference(-1, 0).uses, 0);
  EXPECT_EQ(EdgeReference(0, 2).slope, 0);
}

// The 80 permanent instances leave 220 of the 300 places. With 15 types per list, signals 0 to 6
// take 210 and signal 7 the last 10, so no single list fills up before the pool does.
TEST_F(MeasInstances, TheInstancePoolHoldsThreeHundred) {
  // One-source types without prerequisites or a parameter record: each a new instance per list.
  const int32_t types[] = {1, 2, 3, 4, 5, 6, 9, 11, 14, 16, 17, 18, 164, 165, 173};
  int32_t made = permanent;
  for (int32_t source = 0; source < 55 && made < kMeasInstanceCapacity; ++source)
    for (int32_t context = 0; context < 2 && made < kMeasInstanceCapacity; ++context)
      for (int32_t t : types) {
        // The outer conditions are checked once per list, so the inner loop needs its own stop
        // when the pool fills up partway through the types.
        if (made == kMeasInstanceCapacity) break;
        ASSERT_NE(AddMeasurementInstance(source, context, t, 1), nullptr);
        ++made;
      }
  EXPECT_TRUE(shown.empty());
  // Signal 54 was not reached by the loop, so its list has room and there is no instance to share:
  // the refusal can come from the full pool alone.
  EXPECT_EQ(AddMeasurementInstance(54, 0, 1, 1), nullptr);
  EXPECT_EQ(shown, std::vector<int32_t>{kMeasFullMessage});
  EXPECT_EQ(static_cast<int32_t>(GlobalInstanceList().Count()), kMeasInstanceCapacity);
}

// The loop starts at 1 because the permanent instance already takes one place in the list.
TEST_F(MeasInstances, AFullListCreatesNothing) {
  // Mask folding halves keep a parameter record of their own: one new instance each time.
  for (int32_t k = 1; k < kMeasListCapacity; ++k)
    ASSERT_NE(AddMeasurementInstance(0, 0, 181, 1), nullptr);
  const int32_t before = static_cast<int32_t>(GlobalInstanceList().Count());
  // The pool still has room here, so an instance taken before the list refused it would show up as
  // a higher global count.
  EXPECT_EQ(AddMeasurementInstance(0, 0, 181, 1), nullptr);
  EXPECT_EQ(shown, std::vector<int32_t>{kMeasFullMessage});
  EXPECT_EQ(static_cast<int32_t>(GlobalInstanceList().Count()), before);
  // With prerequisites: the references they took are given back too.
  EXPECT_EQ(AddMeasurementInstance(0, 0, 34, 1), nullptr);
  EXPECT_EQ(static_cast<int32_t>(GlobalInstanceList().Count()), before);
}

// The parameter pool has to run out before the others: ten instances per signal keep the lists
// short, and the instance pool still has a place for the last request.
TEST_F(MeasInstances, AFullParameterPoolLeavesTheInstanceWithoutParameters) {
  int32_t made = 0;
  for (int32_t source = 0; source < 55 && made < kMeasParamsCapacity; ++source)
    for (int32_t k = 0; k < 10 && made < kMeasParamsCapacity; ++k, ++made)
      ASSERT_NE(AddMeasurementInstance(source, 0, 181, 1), nullptr);
  sMeasInstance* last = AddMeasurementInstance(54, 0, 181, 1);
  ASSERT_NE(last, nullptr);
  // Unlike a full list or instance pool, this does not refuse the request: the instance is
  // returned with a null parameter pointer, which its users must be ready for.
  EXPECT_EQ(last->params, nullptr);
  EXPECT_EQ(shown, std::vector<int32_t>{kMeasFullMessage});
}

TEST_F(MeasInstances, StatisticsAndLimitRestarts) {
  sMeasInstance* i = AddMeasurementInstance(2, 0, 33, 1);
  // The flags are cleared first because a new instance can start with them set; a 1 seen later
  // then comes from the call under test.
  i->statistics.restart = 0;
  i->reSetup = 0;
  i->limit.restart = 0;
  i->statistics.lastMinimum = 1.0;
  // With 1 the stored extremes are forgotten but no restart is asked for; with 0 the instance is
  // told to restart its statistics and to set itself up again.
  ResetMeasurementStatistics(1);
  EXPECT_EQ(i->statistics.restart, 0);
  EXPECT_EQ(i->statistics.lastMinimum, kMeasNoTime);
  ResetMeasurementStatistics(0);
  EXPECT_EQ(i->statistics.restart, 1);
  EXPECT_EQ(i->reSetup, 1);
  RestartAllLimitTests();
  EXPECT_EQ(i->limit.restart, 1);
}

// The setters are given an owner, not an instance. They must carry each change over to the
// partner, or the two halves of one measurement would drift apart, so most checks look at the
// second half.
TEST_F(MeasInstances, OwnerSettersReachBothHalves) {
  const int32_t sources[4] = {0, 1, 55, 55};
  AddMeasurement(sources, 0, 43, 1, kMeasOwnedBySlot, 1, 3, -1, 2, 2, 3, nullptr, nullptr, nullptr,
                 nullptr);
  sMeasInstance* a = FindInstanceOnSignal(0, 0, 135);
  sMeasInstance* b = FindInstanceOnSignal(1, 0, 137);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  struct Case {
    int32_t sel;
    uint32_t mask;
    int32_t restart;
  } cases[] = {{4, 0x10u, 0}, {2, 3u, 0}, {0, 0u, 1}};
  // Selection 4 gives mask 0x10 and 2 gives 3, both without a restart; selection 0 clears the mask
  // and asks for a restart.
  for (const Case& c : cases) {
    a->statistics.restart = b->statistics.restart = 0;
    SetStatisticsOutputs(kMeasOwnedBySlot, 3, nullptr, c.sel, 0);
    for (const sMeasInstance* i : {a, b}) {
      EXPECT_EQ(i->statisticsOutputs, c.mask) << c.sel;
      EXPECT_EQ(i->statistics.restart, c.restart) << c.sel;
    }
  }
  SetLimitOutputs(kMeasOwnedBySlot, 3, nullptr, 3, 0);
  EXPECT_EQ(b->limitOutputs, 4u);
  SetLimitSettings(kMeasOwnedBySlot, 3, nullptr, sLimitSettings{2.0, 1.0, 1});
  EXPECT_EQ(b->limit.upper, 2.0);
  EXPECT_EQ(b->limit.failMode, 1);
  // Cleared first, so that the 1 checked below comes from RestartLimitTest and not from creation
  // or the new settings.
  b->limit.restart = 0;
  RestartLimitTest(kMeasOwnedBySlot, 3, nullptr);
  EXPECT_EQ(b->limit.restart, 1);
  // A first argument of 1 adds a user and 0 takes one away; the result is the count before the
  // change. The three calls answer 0, 1, 0 while the count goes to 1, 0 and stays 0.
  EXPECT_EQ(AdjustFunctionUsers(1, kMeasOwnedBySlot, 3, nullptr), 0);
  EXPECT_EQ(AdjustFunctionUsers(0, kMeasOwnedBySlot, 3, nullptr), 1);
  EXPECT_EQ(AdjustFunctionUsers(0, kMeasOwnedBySlot, 3, nullptr), 0);
  EXPECT_EQ(b->functionUsers, 0);  // never below 0
  RenameSlotKey(3, 4, -1);
  EXPECT_EQ(FindMeasurementInstance(kMeasOwnedBySlot, 3, nullptr), nullptr);
  // For a measurement with two halves, the look-up by owner gives the half on the first source.
  EXPECT_EQ(FindMeasurementInstance(kMeasOwnedBySlot, 4, nullptr), a);
  EXPECT_EQ(b->slotKey, 4);
  // Setters for an owner that has no instance do nothing.
  SetStatisticsOutputs(kMeasOwnedBySlot, 2, nullptr, 1, 0);
  EXPECT_EQ(AdjustFunctionUsers(1, kMeasOwnedBySlot, 2, nullptr), 0);
}

TEST_F(MeasInstances, LookUps) {
  EXPECT_FALSE(HasVerticalUnitMeasurement(0));
  AddMeasurementInstance(0, 0, 34, 1);
  EXPECT_TRUE(HasVerticalUnitMeasurement(0));
  EXPECT_FALSE(HasVerticalUnitMeasurement(1));
  EXPECT_EQ(FindClockRecoveryInstance(2), nullptr);
  sMeasInstance* clock = AddMeasurementInstance(3, 0, 193, 1);
  EXPECT_EQ(FindClockRecoveryInstance(2), clock);  // none on the source: the first of the list
  // The selector is both input and output: a failed search sets it to 0, so it has to be set again
  // before the next call.
  int32_t selector = 1;
  EXPECT_EQ(FindSerialDecodeInstance(0, &selector), nullptr);
  EXPECT_EQ(selector, 0);
  sMeasInstance* decode = AddMeasurementInstance(0, 0, 184, 1);
  selector = 1;
  EXPECT_EQ(FindSerialDecodeInstance(0, &selector), decode);
  RemoveDecodeInstance(0, 2, 184);
  EXPECT_FALSE(IsTypeOnSignal(0, 0, 184));
}

}  // namespace

namespace meas_instances_test {

// The serial measurements' outputs go with their instance: a record the pool hands out again
// starts without the outputs of the one freed before it.
TEST_F(MeasInstances, SerialOutputsGoWithTheirInstance) {
  sMeasInstance* decode = AddMeasurementInstance(0, 0, 178, 1);
  ASSERT_NE(decode, nullptr);
  sSerialResults* r = WritableSerialResults(decode);
  ASSERT_NE(r, nullptr);
  r->symbols = {0x17C, 0x2AA};
  r->firstSymbolEdge = 3;
  EXPECT_EQ(SerialResultsOf(decode).symbols.size(), 2u);
  RemoveMeasurementInstance(0, 0, 178);
  // The freed instance's pointer still works as a key here and gives empty results, so old symbols
  // cannot reach the next user of the record.
  EXPECT_TRUE(SerialResultsOf(decode).symbols.empty());
  EXPECT_EQ(SerialResultsOf(decode).firstSymbolEdge, 0.0);

  sMeasInstance* clock = AddMeasurementInstance(1, 0, kMeasTypeClockRecovery, 1);
  ASSERT_NE(clock, nullptr);
  WritableSerialResults(clock)->edges = {1e-9, 2e-9};
  PciExpressEdges() = {1e-9};
  // A new initialisation must clear the results kept per instance and also the PCI Express edge
  // list, which is reached without an instance and so would not go with one.
  InitMeasInstances();
  EXPECT_TRUE(SerialResultsOf(clock).edges.empty());
  EXPECT_TRUE(PciExpressEdges().empty());
  // Without an instance there is nothing to write to, so the writer gives null, while the reader
  // still answers with an empty record that can be used directly.
  EXPECT_EQ(WritableSerialResults(nullptr), nullptr);
  EXPECT_TRUE(SerialResultsOf(nullptr).bits.empty());
}

}  // namespace
