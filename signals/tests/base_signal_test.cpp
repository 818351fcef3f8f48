/*
 * Tests the per-context storage of a signal's attributes: which contexts, windows and signals read
 * and write one common cell and which have their own. The fixture first builds the table of
 * horizontal cells that acquired channels share; signals are then made from one set of templates,
 * and a value written through one context or signal is looked for through another. Later tests
 * cover whole-context operations (geometry copies, applying the staged context, assignment) and
 * the bit tests. The last ones check the reference counts of the shared handles, also while
 * several threads copy and drop them.
 */
#include "signals/base_signal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/date_text.h"
#include "core/signal_set.h"

namespace base_signal_test {

// Adds only the inherited constructors, so the tests run cBaseSignal's own behaviour.
class TestSignal : public cBaseSignal {
 public:
  using cBaseSignal::cBaseSignal;
};

// The starting values of every test signal. Expected numbers further down that no test has written
// come from here: last index 4095, span 1e-3, start -5e-4, sample interval 1e-9 and vertical range
// 8.0.
struct Templates {
  sSignalTemplate st;
  sAxisTemplate h;
  sAxisTemplate v;
  Templates() {
    st.lastIndex = 4095;
    st.completionCount = 4095;
    st.averagingCount = 1;
    st.operatorKind = 8;
    st.verticalSettingC = 50.0f;
    st.bandwidthMax = 1e9f;
    st.label = "ch";
    h.range = 1e-3;
    h.centre = -5e-4;
    h.increment = 1e-9;
    h.format = FormatDescriptorForType(kFormatSigned16);
    v.range = 8.0;
    v.increment = 0.001;
    v.format = FormatDescriptorForType(kFormatSigned16);
  }
};

// Builds a signal whose index in its category equals its id. Ids up to 3 are analog, 4 to 35
// digital and all higher ones functions, so a signal of another category has to be constructed
// directly. The mode sets the incoming cells: with 2 the horizontal ones are shared with the other
// acquired channels, with 0 there are none.
std::unique_ptr<TestSignal> Make(int32_t id, int32_t mode, const Templates& t = Templates()) {
  const int32_t category = id <= 3 ? kCategoryAnalog : id <= 35 ? kCategoryDigital : kCategoryFunction;
  return std::make_unique<TestSignal>(id, id, category, t.st, t.h, t.v, mode);
}

class BaseSignalTest : public ::testing::Test {
 protected:
  // Mode 2 signals bind to this table, so it has to exist before Make runs. Building it anew for
  // each test also keeps a value written into a shared cell by one test out of the next.
  void SetUp() override {
    Templates t;
    BuildSharedHorizontalCells(t.st, t.h);
  }
};

TEST_F(BaseSignalTest, ConstructionTakesTheTemplates) {
  auto s = Make(2, 2);
  EXPECT_EQ(s->GetId(), 2);
  EXPECT_EQ(s->GetCategory(), kCategoryAnalog);
  EXPECT_EQ(s->GetIndexInCategory(), 2);
  EXPECT_EQ(s->GetCurrentContext(), 0);
  EXPECT_EQ(s->GetValidFlag(), 1);
  EXPECT_EQ(s->GetRecordWord(), 4);
  EXPECT_EQ(s->GetRecordParam(11), 1);
  EXPECT_EQ(s->GetLastIndex(kContextCurrent), 4095);
  EXPECT_EQ(s->GetOperatorKind(kContextWindow2), 8);
  EXPECT_FLOAT_EQ(s->GetVerticalSettingC(0), 50.0f);
  EXPECT_EQ(s->GetBandwidthLimits(0), (sFloatPair{1e9f, 0.0f}));
  EXPECT_STREQ(s->GetLabel(0), "ch");
  // The template's centre is what reads back as the horizontal start, in the incoming contexts as
  // well as in the windows.
  EXPECT_DOUBLE_EQ(s->GetHorizontalStart(kContextIncoming2), -5e-4);
  EXPECT_DOUBLE_EQ(s->GetVerticalRange(kContextStaging), 8.0);
  EXPECT_EQ(DataFormatCode(s->GetDataFormat(0)), 1);
  // Index 10 times the increment 1e-9 gives 10e-9; the start of -5e-4 does not enter. In the same
  // way raw 100 times 0.001 gives 0.1 below.
  EXPECT_DOUBLE_EQ(s->IndexToX(10, 0), 10e-9);
  EXPECT_DOUBLE_EQ(s->RawToY(100, 0), 0.1);
}

TEST_F(BaseSignalTest, InitialRecordStampIsFridayFirstOfJanuary1999) {
  auto s = Make(0, 2);
  const sTimeStamp& st = s->GetRecordStamp();
  const uint8_t expected[8] = {0, 0, 0, 0, 1, 1, 39, 5};
  // All eight bytes are compared, so this fixes the layout of the stamp as well as its date.
  EXPECT_EQ(std::memcmp(&st, expected, 8), 0);
  char text[40];
  EXPECT_STREQ(FormatDateTime(&st, text, sizeof text), "1 JAN 1999 00:00:00");
}

TEST_F(BaseSignalTest, WindowsShareVerticalRangeButNotSpan) {
  auto s = Make(0, 2);
  // The vertical range has one cell for both windows, so a write through window 1 shows in window
  // 2. The span has a cell per window, so window 2 keeps the template's 1e-3.
  s->SetVerticalRange(4.0, kContextWindow1);
  EXPECT_DOUBLE_EQ(s->GetVerticalRange(kContextWindow2), 4.0);
  s->SetHorizontalSpan(2e-3, kContextWindow1);
  EXPECT_DOUBLE_EQ(s->GetHorizontalSpan(kContextWindow2), 1e-3);
  // The staging and versus contexts have their own cells.
  EXPECT_DOUBLE_EQ(s->GetVerticalRange(kContextStaging), 8.0);
  EXPECT_DOUBLE_EQ(s->GetVerticalRange(kContextVersus), 8.0);
}

TEST_F(BaseSignalTest, AcquiredChannelsShareTheIncomingHorizontalGeometryPerWindow) {
  auto a = Make(0, 2);
  auto b = Make(1, 2);
  auto d = Make(20, 2);
  // One write by channel 0 reaches analog channel 1 and digital channel 20, because all three hold
  // the same cell. It stays within the first incoming context: the second has its own shared cell,
  // and the window contexts are separate again.
  a->SetSampleInterval(2e-9, kContextIncoming1);
  EXPECT_DOUBLE_EQ(b->GetSampleInterval(kContextIncoming1), 2e-9);
  EXPECT_DOUBLE_EQ(d->GetSampleInterval(kContextIncoming1), 2e-9);
  EXPECT_DOUBLE_EQ(b->GetSampleInterval(kContextIncoming2), 1e-9);
  EXPECT_DOUBLE_EQ(b->GetSampleInterval(kContextWindow1), 1e-9);
  EXPECT_DOUBLE_EQ(a->GetSampleInterval(kContextWindow1), 1e-9);
  // Every attribute marked shared: last index, pad count, filter flags ...
  b->SetLastIndex(99, kContextIncoming2);
  EXPECT_EQ(d->GetLastIndex(kContextIncoming2), 99);
  EXPECT_EQ(d->GetLastIndex(kContextIncoming1), 4095);
  d->SetFilterFlags(0xA0, kContextIncoming1);
  EXPECT_EQ(a->GetFilterFlags(kContextIncoming1), 0xA0u);
  // ... but not the vertical attributes: each channel has its own incoming cell, shared by its two
  // incoming contexts.
  a->SetVerticalRange(1.0, kContextIncoming1);
  EXPECT_DOUBLE_EQ(b->GetVerticalRange(kContextIncoming1), 8.0);
  EXPECT_DOUBLE_EQ(a->GetVerticalRange(kContextIncoming2), 1.0);
  // Horizontal change bits have own cells per window and are not shared between channels.
  a->SetHorizontalChangeBits(1, kContextIncoming1);
  EXPECT_EQ(b->GetHorizontalChangeBits(kContextIncoming1), 0u);
  EXPECT_EQ(a->GetHorizontalChangeBits(kContextIncoming2), 0u);
}

TEST_F(BaseSignalTest, CurrentContextRemapsWindowAndIncomingContext) {
  auto s = Make(0, 2);
  s->SetHorizontalSpan(1.0, kContextWindow1);
  s->SetHorizontalSpan(2.0, kContextWindow2);
  s->SetHorizontalSpan(8.0, kContextIncoming1);
  s->SetHorizontalSpan(9.0, kContextIncoming2);
  EXPECT_DOUBLE_EQ(s->GetHorizontalSpan(kContextCurrent), 1.0);
  EXPECT_DOUBLE_EQ(s->GetHorizontalSpan(kContextIncomingCurrent), 8.0);
  // Selecting window 1 moves two aliases together: the current context now means kContextWindow2
  // and the incoming current one kContextIncoming2. No value is copied, so the write of 3.0 below
  // lands directly in the second window's cell.
  ASSERT_TRUE(s->SetCurrentContext(1));
  EXPECT_EQ(s->GetCurrentContext(), 1);
  EXPECT_DOUBLE_EQ(s->GetHorizontalSpan(kContextCurrent), 2.0);
  EXPECT_DOUBLE_EQ(s->GetHorizontalSpan(kContextIncomingCurrent), 9.0);
  s->SetHorizontalSpan(3.0, kContextCurrent);
  EXPECT_DOUBLE_EQ(s->GetHorizontalSpan(kContextWindow2), 3.0);
  ASSERT_TRUE(s->SetCurrentContext(0));
  EXPECT_DOUBLE_EQ(s->GetHorizontalSpan(kContextCurrent), 1.0);
  EXPECT_DOUBLE_EQ(s->GetHorizontalSpan(kContextIncomingCurrent), 8.0);
  // Other numbers are not windows: nothing changes.
  EXPECT_FALSE(s->SetCurrentContext(2));
  EXPECT_FALSE(s->SetCurrentContext(-1));
  EXPECT_EQ(s->GetCurrentContext(), 0);
  for (int32_t c : {0, 2, 3, 4, 5, 6, 7, 8, 9, 11}) EXPECT_EQ(s->SlotOfContext(c), c);
}

TEST_F(BaseSignalTest, UnboundAndUnknownContextsReadDefaultsAndIgnoreWrites) {
  auto m = Make(40, 0);  // a memory: sharing mode 0, no incoming contexts
  EXPECT_FALSE(m->Cell(m->SampleIntervalCells(), kContextIncoming1)->HasValue());
  // The write goes to a slot without a cell and is dropped, so the read gives 0.0, neither 5.0 nor
  // the template's 1e-9.
  m->SetSampleInterval(5.0, kContextIncoming1);
  EXPECT_DOUBLE_EQ(m->GetSampleInterval(kContextIncoming1), 0.0);
  // Vertical range has no processing contexts.
  EXPECT_FALSE(m->Cell(m->VerticalRangeCells(), kContextStored)->HasValue());
  EXPECT_TRUE(m->Cell(m->SampleIntervalCells(), kContextStored)->HasValue());
  // Contexts 6 and 7 are never bound; numbers outside -1..11 have no slot at all.
  EXPECT_FALSE(m->Cell(m->VerticalRangeCells(), 6)->HasValue());
  // Two cases to keep apart: a known but unbound context yields a handle without a value, while a
  // number without a slot yields a null pointer, which must not be dereferenced.
  EXPECT_EQ(m->Cell(m->VerticalRangeCells(), 12), nullptr);
  m->SetVerticalRange(3.0, 12);
  m->SetVerticalRange(3.0, -2);
  EXPECT_DOUBLE_EQ(m->GetVerticalRange(12), 0.0);
  // Neither write of 3.0 strayed into a neighbouring slot; window 1 still has the template's 8.0.
  EXPECT_DOUBLE_EQ(m->GetVerticalRange(0), 8.0);
  // An unbound label reads as an empty string, not null, so callers can compare it directly.
  EXPECT_STREQ(m->GetLabel(7), "");
}

TEST_F(BaseSignalTest, HistogramHasIncomingCellsOfItsOwn) {
  auto a = Make(0, 2);
  // Constructed directly because Make would class id 52 as a function. Mode 1 gives the signal
  // incoming cells that are not those of the acquired channels.
  auto hist = std::make_unique<TestSignal>(52, 0, kCategoryHistogram, Templates().st, Templates().h,
                                           Templates().v, 1);
  hist->SetSampleInterval(7.0, kContextIncoming1);
  EXPECT_DOUBLE_EQ(a->GetSampleInterval(kContextIncoming1), 1e-9);
  EXPECT_DOUBLE_EQ(hist->GetSampleInterval(kContextIncoming2), 1e-9);  // own cell per window
  hist->SetVerticalRange(2.0, kContextIncoming1);
  EXPECT_DOUBLE_EQ(hist->GetVerticalRange(kContextIncoming2), 2.0);  // one cell for both
}

TEST_F(BaseSignalTest, DatabaseKeepsItsLastIndexThroughCopies) {
  auto src = Make(0, 2);
  Templates t;
  auto db = std::make_unique<TestSignal>(kDatabaseSignal, 0, kCategoryDatabase, t.st, t.h, t.v, 1);
  auto fn = Make(44, 0);
  src->SetLastIndex(999, 0);
  src->SetSampleInterval(4e-9, 0);
  src->SetCompletionCount(12, 0);
  // The last two arguments are the source and the destination context. The database takes the
  // sample interval and the completion count but keeps its own last index of 4095, whereas the
  // function below takes 999 into context 2 and leaves its context 0 alone.
  db->CopyGeometry(*src, 0, 0);
  fn->CopyGeometry(*src, 0, 2);
  EXPECT_EQ(db->GetLastIndex(0), 4095);
  EXPECT_DOUBLE_EQ(db->GetSampleInterval(0), 4e-9);
  EXPECT_EQ(db->GetCompletionCount(0), 12);
  EXPECT_EQ(fn->GetLastIndex(2), 999);
  EXPECT_EQ(fn->GetLastIndex(0), 4095);

  // The staged path makes the same exception: the staged last index 5 is not applied, the staged
  // increment 0.5 is.
  db->SetLastIndex(5, kContextStaging);
  db->SetVerticalIncrement(0.5, kContextStaging);
  db->ApplyStagedContext();
  EXPECT_EQ(db->GetLastIndex(0), 4095);
  EXPECT_DOUBLE_EQ(db->GetVerticalIncrement(0), 0.5);
}

TEST_F(BaseSignalTest, ApplyStagedContextWritesTheCurrentWindow) {
  auto s = Make(44, 0);
  // The staged values go to whichever window is current when they are applied, so this has to come
  // first. Last index and span have a cell per window, which is why window 1 still reads 4095 and
  // 1e-3 at the end.
  s->SetCurrentContext(1);
  s->SetLabel("F1", kContextStaging);
  s->SetSourceSerial("SN123", kContextStaging);
  s->SetKind(4, kContextStaging);
  s->SetLastIndex(77, kContextStaging);
  s->SetHorizontalSpan(3.0, kContextStaging);
  s->SetBandwidthLimits({2e8f, 1.0f}, kContextStaging);
  s->SetSignalFlags(0x400, kContextStaging);
  s->ApplyStagedContext();
  EXPECT_STREQ(s->GetLabel(kContextWindow2), "F1");
  EXPECT_STREQ(s->GetSourceSerial(kContextCurrent), "SN123");
  EXPECT_EQ(s->GetKind(kContextWindow2), 4);
  EXPECT_EQ(s->GetLastIndex(kContextWindow2), 77);
  EXPECT_EQ(s->GetLastIndex(kContextWindow1), 4095);
  EXPECT_DOUBLE_EQ(s->GetHorizontalSpan(kContextWindow2), 3.0);
  EXPECT_DOUBLE_EQ(s->GetHorizontalSpan(kContextWindow1), 1e-3);
  EXPECT_EQ(s->GetBandwidthLimits(kContextCurrent), (sFloatPair{2e8f, 1.0f}));
  EXPECT_TRUE(s->TestSignalFlags(0x400, kContextCurrent));
}

TEST_F(BaseSignalTest, AssignmentCopiesTheRecordFieldsNotTheIdentity) {
  auto a = Make(0, 2);
  auto b = Make(44, 0);
  a->SetRecordParam(1, 11);
  a->SetRecordParam(4, 44);   // not carried
  a->SetRecordParam(14, 0x1FF);  // one byte
  a->SetRecordWord(9);
  a->SetAcquiredDataCount(1);
  a->SetAcquisitionCount(17);
  a->SetValidFlag(0);
  a->SetCurrentContext(1);
  *b = *a;
  EXPECT_EQ(b->GetId(), 44);
  EXPECT_EQ(b->GetCategory(), kCategoryFunction);
  EXPECT_EQ(b->GetRecordParam(1), 11);
  EXPECT_EQ(b->GetRecordParam(4), 0);
  // Only the low eight bits of 0x1FF arrive, which leaves 0xFF.
  EXPECT_EQ(b->GetRecordParam(14), 0xFF);
  EXPECT_TRUE(b->RecordWordIs(9));
  EXPECT_EQ(b->GetAcquisitionCount(), 17);
  EXPECT_EQ(b->GetValidFlag(), 0);
  // The selected window is carried along with the record, so the target's current context now
  // means its second window.
  EXPECT_EQ(b->GetCurrentContext(), 1);
  *b = *b;
  // Assigning a signal to itself must leave its fields as they were.
  EXPECT_EQ(b->GetAcquisitionCount(), 17);
}

TEST_F(BaseSignalTest, BitFormsAndKindTests) {
  auto s = Make(0, 2);
  s->SetSignalFlagBits(0x10, 0);
  EXPECT_FALSE(s->IsFlagSetUsable(0));
  // Bit 0x10 alone did not make the flag set usable; with 0x8 added it is.
  s->SetSignalFlagBits(0x8, 0);
  EXPECT_TRUE(s->IsFlagSetUsable(0));
  s->ClearSignalFlagBits(0x18, 0);
  EXPECT_EQ(s->GetSignalFlags(0), 0u);
  s->SetVerticalChangeBitsOr(0x80, 0);
  // Only 0x80 is set, yet testing 0x81 succeeds: one matching bit is enough, not all of them.
  EXPECT_TRUE(s->TestVerticalChangeBits(0x81, 0));
  s->SetFilterFlagBits(0x60, 0);
  // 0x60 without 0x20 leaves 0x40, so clearing touches only the bits named.
  s->ClearFilterFlagBits(0x20, 0);
  EXPECT_EQ(s->GetFilterFlags(0), 0x40u);
  s->CopyFilterFlagsBetween(0, 1);
  EXPECT_EQ(s->GetFilterFlags(1), 0x40u);
  EXPECT_FALSE(s->IsAveraged(0));
  // The template's averaging count of 1 does not count as averaged; 8 does, and it is asked of the
  // context it was written to.
  s->SetAveragingCount(8, kContextAveraging);
  EXPECT_TRUE(s->IsAveraged(kContextAveraging));
  s->SetKind(5, 0);
  EXPECT_TRUE(s->IsKind5Or6(1));  // the kind has one cell for both windows
  EXPECT_TRUE(s->IsKind5(0));
  EXPECT_FALSE(s->IsKind4(0));
  EXPECT_STREQ(KindName(5), "VERT_HIST_WAV");
  // An unknown kind gives an empty string rather than null.
  EXPECT_STREQ(KindName(9), "");
}

TEST_F(BaseSignalTest, SharedCellsOutliveTheSignalsThatBindThem) {
  auto a = Make(0, 2);
  {
    auto b = Make(1, 2);
    b->SetSampleOrigin(-1.0, kContextIncoming1);
    EXPECT_EQ(a->Cell(a->SampleIntervalCells(), kContextIncoming1)->UseCount(), 3);  // table, a, b
  }
  // The value written by the destroyed signal is still there, because the table and the remaining
  // channel hold the cell. The count below is those two.
  EXPECT_DOUBLE_EQ(a->GetSampleOrigin(kContextIncoming1), -1.0);
  EXPECT_EQ(a->Cell(a->SampleIntervalCells(), kContextIncoming1)->UseCount(), 2);
  // Vertical cells are not in the shared table; both holders here are slots of the same signal.
  EXPECT_EQ(a->Cell(a->VerticalRangeCells(), kContextWindow1)->UseCount(), 2);  // windows 1 and 2
}

TEST_F(BaseSignalTest, ReferenceCountsStayExactUnderConcurrentUse) {
  // The 36 acquired channels share the incoming cells; tearing them down on several threads at
  // once must neither lose a count (leak) nor free a cell early.
  auto keeper = Make(0, 2);
  std::vector<std::unique_ptr<TestSignal>> signals;
  for (int32_t id = 1; id < 36; ++id) signals.push_back(Make(id, 2));
  const cSharedValue<double>* cell = keeper->Cell(keeper->SampleIntervalCells(), kContextIncoming1);
  // 36 channels (the keeper and ids 1 to 35) plus the table make 37.
  EXPECT_EQ(cell->UseCount(), 37);
  std::vector<std::thread> threads;
  for (int t = 0; t < 5; ++t) {
    threads.emplace_back([&signals, t] {
      // Thread t takes entries t, t + 5, t + 10 and so on, so no two threads touch the same
      // pointer. What they contend for is the counts of the shared cells.
      for (size_t i = t; i < signals.size(); i += 5) signals[i].reset();
    });
  }
  for (auto& th : threads) th.join();
  // Read only after all threads are joined. The table and the keeper remain, and the keeper's
  // handle is what keeps the cell pointer valid.
  EXPECT_EQ(cell->UseCount(), 2);

  // Handles copied and dropped on many threads at once.
  cSharedValue<int32_t> root(new int32_t(42));
  std::vector<std::thread> copiers;
  for (int t = 0; t < 8; ++t) {
    copiers.emplace_back([&root] {
      // Each round raises the count by two and drops it by two. Over 8 times 20000 rounds a lost
      // update would leave a count other than 1, or free the cell while the root still holds it.
      for (int i = 0; i < 20000; ++i) {
        cSharedValue<int32_t> copy(root);
        cSharedValue<int32_t> other;
        other = copy;
      }
    });
  }
  for (auto& th : copiers) th.join();
  EXPECT_EQ(root.UseCount(), 1);
  EXPECT_EQ(*root.Get(), 42);
}

TEST_F(BaseSignalTest, SharedValueAssignmentReleasesAndShares) {
  cSharedValue<int32_t> a(new int32_t(1));
  cSharedValue<int32_t> b(new int32_t(2));
  cSharedValue<int32_t> c(a);
  EXPECT_EQ(a.UseCount(), 2);
  c = b;  // releases a's cell once
  EXPECT_EQ(a.UseCount(), 1);
  EXPECT_EQ(b.UseCount(), 2);
  c = b;  // already shared: nothing
  EXPECT_EQ(b.UseCount(), 2);
  // Self-assignment must not release the cell before taking it again; the value 2 stays readable.
  c = c;
  EXPECT_EQ(*c.Get(), 2);
  cSharedValue<int32_t> empty;
  EXPECT_FALSE(empty.HasValue());
}

// Unbound handles (most slots of most signals) hold no cell: copying, assigning and dropping
// them counts nothing, and a bound cell handed to or taken from one keeps its count exact.
TEST_F(BaseSignalTest, UnboundHandlesHoldNoCellAndKeepBoundCountsExact) {
  cSharedValue<int32_t> empty;
  cSharedValue<int32_t> other(nullptr);
  cSharedValue<int32_t> copy(empty);
  EXPECT_FALSE(empty.HasValue());
  EXPECT_EQ(copy.Get(), nullptr);
  EXPECT_EQ(empty.UseCount(), 0);
  // Sharing means holding the same real cell, so two unbound handles do not share although both
  // pointers are null.
  EXPECT_FALSE(empty.Shares(other));
  EXPECT_FALSE(copy.Shares(empty));
  cSharedValue<int32_t> bound(new int32_t(7));
  copy = bound;  // an unbound handle takes a cell
  EXPECT_EQ(bound.UseCount(), 2);
  EXPECT_TRUE(copy.Shares(bound));
  copy = empty;  // and gives it back
  EXPECT_EQ(bound.UseCount(), 1);
  EXPECT_FALSE(copy.HasValue());
  {
    cSharedValue<int32_t> last(new int32_t(8));
    last = other;  // the last handle of a cell lets it go (the sanitizers see a leak otherwise)
    EXPECT_FALSE(last.HasValue());
  }
  // Taking the cell and giving it back through the other handle left the original holder's value
  // intact.
  EXPECT_EQ(*bound.Get(), 7);
}

}  // namespace base_signal_test
