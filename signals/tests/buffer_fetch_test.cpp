#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/options.h"
#include "signals/buffer_mgr.h"
#include "signals/buffer_pool.h"
#include "signals/common_buffer.h"
#include "signals/data_strategy.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/tests/data_strategy_test_util.h"
#include "signals/window_sig.h"

namespace buffer_fetch_test {

using datatest::Signal;

// A record of known samples with its geometry, served by a manager of the given kind.
struct Channel {
  Signal signal;
  std::vector<int16_t> record;
  Channel(int32_t id, int32_t category, int32_t samples, bool acquired)
      : signal(id, category, samples - 1), record(samples) {
    for (int32_t i = 0; i < samples; ++i) record[i] = static_cast<int16_t>(i % 20000 - 10000);
    if (acquired) signal.AdoptNewBufferMgr(new cAcquiredSignalBufferMgr(&signal, nullptr));
    signal.BindRecord(record);
    signal.SetGeometry(1e-9, -2e-6);
    signal.SetHorizontalSpan(samples * 1e-9, kContextCurrent);
    signal.SetAcquiredDataCount(1);
  }
  cSignalBufferMgr& mgr() { return *signal.GetBufferMgr(); }
};

class BufferFetchTest : public testing::Test {
 protected:
  void TearDown() override {
    g_BufferMgrSettings.simulatedData = 0;
    g_CmdSwitches.noDataReduction = 0;
    g_BufferMgrSettings.rollDisplay = 0;
    DeleteCommonBufferMgr();
    DeleteBufferPool();
  }
};

TEST_F(BufferFetchTest, SimulatedChannelGivesTheDisplayFetchItsSamples) {
  EnableSimulatedData();
  Channel ch(0, kCategoryAnalog, 4001, true);
  ch.mgr().InitStrategy();
  EXPECT_EQ(ch.mgr().SourceIsRecord(), 0);
  EXPECT_EQ(ch.mgr().OutputLength(), 4001);
  const sSignalDataDesc* d = ch.mgr().FetchType8(0, 4000, kCountReduced, 1);
  ASSERT_EQ(d->count, 4001);
  EXPECT_DOUBLE_EQ(d->xIncrement, 1e-9);
  EXPECT_DOUBLE_EQ(d->xFirst, -2e-6);
  const auto* samples = static_cast<const int16_t*>(d->data);
  ASSERT_NE(samples, nullptr);
  for (int32_t i : {0, 1, 2000, 4000}) EXPECT_EQ(samples[i], ch.record[i]) << i;

  // A longer record is reduced to the output length: 2 samples per point.
  Channel deep(1, kCategoryAnalog, 10000, true);
  deep.mgr().InitStrategy();
  d = deep.mgr().FetchType10(0, 9999, kCountReduced, 1);
  EXPECT_EQ(d->count, 5000);
  EXPECT_DOUBLE_EQ(d->xIncrement, 2e-9);
  EXPECT_EQ(static_cast<const int16_t*>(d->data)[100], deep.record[200]);
  // The window that fetched knows what it will draw.
  deep.signal.CreateWindowSigs();
  deep.mgr().ReleaseBuffers();
  deep.mgr().FetchType10(0, 9999, kCountReduced, 1);
  cWindowSig* w = deep.signal.GetWindowSig(deep.signal.GetCurrentContext());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->DataCount(), 5000);
  EXPECT_DOUBLE_EQ(w->DataIncrement(), 2e-9);
  EXPECT_DOUBLE_EQ(w->DataFirstX(), -2e-6);
  // "nodatareduction": every point.
  g_CmdSwitches.noDataReduction = 1;
  d = deep.mgr().FetchType10(0, 9999, kCountReduced, 1);
  EXPECT_EQ(d->count, 10000);
}

TEST_F(BufferFetchTest, RepeatedRequestsComeFromTheCache) {
  Channel fn(44, kCategoryFunction, 1000, false);
  const sSignalDataDesc* a = fn.mgr().FetchType10(10, 99, kCountReduced, 1);
  EXPECT_EQ(a->count, 90);  // the standard strategy: every point
  EXPECT_EQ(a->data, fn.record.data() + 10);
  const int32_t record = kRecordLarge;
  EXPECT_EQ(fn.mgr().Record(record).valid, 1);
  // The cached answer stays, even when the record changes underneath, until released.
  const_cast<sSignalDataDesc*>(a)->count = 77;
  EXPECT_EQ(fn.mgr().FetchType10(10, 99, kCountReduced, 1)->count, 77);
  EXPECT_EQ(fn.mgr().FetchType10(10, 98, kCountReduced, 1)->count, 89);  // another range refills
  fn.mgr().ReleaseBuffers();
  EXPECT_EQ(fn.mgr().Record(record).valid, 0);
  // A transient fetch leaves the cache alone.
  const sSignalDataDesc* t = fn.mgr().FetchType10(0, 9, 5, 0);
  EXPECT_EQ(t->count, 10);
  EXPECT_EQ(fn.mgr().Record(record).valid, 0);
}

TEST_F(BufferFetchTest, BadRangesAndCounts) {
  Channel fn(44, kCategoryFunction, 1000, false);
  EXPECT_EQ(fn.mgr().FetchType10(0, 99, 0, 1)->count, 0);           // no points asked
  EXPECT_EQ(fn.mgr().FetchType10(-50, 5000, -2, 1)->count, 1000);   // clamped to the record
  const sSignalDataDesc* past = fn.mgr().FetchType10(2000, 3000, -2, 1);
  EXPECT_EQ(past->count, 0);
  EXPECT_EQ(past->format, 0);  // the empty answer
  EXPECT_EQ(fn.mgr().FetchRaw(990, 5000)->count, 10);
  fn.signal.SetAcquiredDataCount(0);
  EXPECT_EQ(fn.mgr().FetchType10(0, 99, -2, 1)->count, 0);  // a signal without data
}

TEST_F(BufferFetchTest, SinglePointOfTheHardwareLayout) {
  EnableSimulatedData();
  Channel ch(0, kCategoryAnalog, 100, true);
  ch.mgr().InitStrategy();
  const sSignalDataDesc* d = ch.mgr().FetchType10(5, 5, kCountAllPoints, 1);
  EXPECT_EQ(d->count, 1);
  EXPECT_EQ(*static_cast<const int16_t*>(d->data), ch.record[5]);
  d = ch.mgr().FetchType10(99, 99, kCountAllPoints, 1);  // the last index: the point before is fetched too
  EXPECT_EQ(d->count, 1);
  EXPECT_EQ(*static_cast<const int16_t*>(d->data), ch.record[99]);
}

TEST_F(BufferFetchTest, OversizeFetchBorrowsTheCommonBuffer) {
  Channel fn(44, kCategoryFunction, 300000, false);
  // 300000 display codes do not fit the 512 KiB display buffer.
  const sSignalDataDesc* d = fn.mgr().FetchType1(0, 299999, kCountAllPoints, 1);
  EXPECT_EQ(d->count, 300000);
  EXPECT_EQ(fn.mgr().Record(kRecordCommon).valid, 1);
  EXPECT_EQ(GetCommonBufferMgr()->IsNotCached(44, 600004, 1), 0);
  EXPECT_EQ(fn.mgr().FetchType1(0, 299999, kCountAllPoints, 1), d);  // cached while the loan holds
  fn.mgr().ReleaseBuffers();
  EXPECT_EQ(GetCommonBufferMgr()->IsNotCached(44, 600004, 1), 1);
  EXPECT_EQ(fn.mgr().Record(kRecordCommon).valid, 0);
}

TEST_F(BufferFetchTest, GrowableRecordCapacity) {
  Signal fn(44, kCategoryFunction);
  fn.AdoptNewBufferMgr(new cNonAcquiredSignalBufferMgr(&fn, nullptr));
  cSignalBufferMgr& m = *fn.GetBufferMgr();
  EXPECT_EQ(m.EnsureCapacity(2, 10), 1);
  EXPECT_EQ(m.GetTypedCapacity(2), 100000);
  EXPECT_EQ(m.GetTypedBuffer(kMainRecord), m.GetTypedBuffer(2));
  EXPECT_EQ(m.EnsureCapacity(2, 10), 2);
  EXPECT_EQ(m.EnsureCapacity(2, 60000), 1);
  EXPECT_EQ(m.GetTypedCapacity(2), 240000);
  EXPECT_EQ(m.EnsureCapacity(2, 1000), 1);
  EXPECT_EQ(m.GetTypedCapacity(2), 120000);
  EXPECT_EQ(m.GetTypedBuffer(kMainRecord), m.GetTypedBuffer(2));
  EXPECT_EQ(m.EnsureCapacity(3, 10), 1);
  EXPECT_EQ(m.GetTypedCapacity(3), 200000);
  EXPECT_EQ(m.EnsureCapacity(4, 10), 0);  // not a growable type
  EXPECT_EQ(m.EnsureCapacity(2, 0), 0);
  // The records count against the pool: 120000 + 200000 bytes.
  EXPECT_EQ(GetBufferPool()->Used(), 320000);
  // Over the pool's limit: no buffer, the signal marked as failed.
  ClearFailedAllocationSet();
  GetBufferPool()->SetLimit(400000);
  EXPECT_EQ(m.EnsureCapacity(5, 60000), 0);
  EXPECT_EQ(m.GetTypedBuffer(5), nullptr);
  EXPECT_TRUE(GetFailedAllocationSet().Contains(44));
  EXPECT_EQ(GetBufferPool()->Used(), 320000);
}

TEST_F(BufferFetchTest, PooledRecordsGoBackWithTheirManager) {
  {
    Signal fn(45, kCategoryFunction);
    fn.AdoptNewBufferMgr(new cNonAcquiredSignalBufferMgr(&fn, nullptr));
    EXPECT_EQ(fn.GetBufferMgr()->EnsureCapacity(2, 70000), 1);
    EXPECT_EQ(GetBufferPool()->Used(), 280000);
  }
  EXPECT_EQ(GetBufferPool()->Used(), 0);
  EXPECT_EQ(GetBufferPool()->BlockCount(), 0u);
}

TEST_F(BufferFetchTest, DataOnlyRecordsAreDescribedAsTheyAre) {
  Signal hist(52, kCategoryHistogram, 99);
  hist.SetKind(5, kContextCurrent);
  hist.SetGeometry(1e-3, 0.0);
  std::vector<int32_t> cells(100);
  auto* m = new cDataOnlySignalBufferMgr(&hist, nullptr);
  hist.AdoptNewBufferMgr(m);
  m->SetTypedBuffer(reinterpret_cast<uint8_t*>(cells.data()), 400, 2);
  m->AliasTypedBuffer(2, kMainRecord);
  EXPECT_EQ(m->GetElementSize(), 4);
  const sSignalDataDesc* d = m->FetchType10(10, 19, 10, 1);
  EXPECT_EQ(d->count, 10);
  EXPECT_EQ(d->data, cells.data() + 10);
  EXPECT_DOUBLE_EQ(d->xFirst, 10e-3);
  // The other types answer the same description, untouched.
  EXPECT_EQ(m->FetchType1(0, 99, -1, 1), d);
  EXPECT_EQ(m->FetchType0(0, 99, -1, 1)->count, 10);
  EXPECT_EQ(m->FetchRaw(0, 500)->count, 100);  // clamped to the record
}



// The display fetches each record once and keeps the reduced copy for its redraws; a record the
// acquisition hands over, new or continuing the last, must be fetched afresh, or the screen keeps
// showing the first record it drew.
TEST_F(BufferFetchTest, AnAcceptedRecordIsFetchedAfresh) {
  struct sCase {
    const char* name;
    int32_t keep;
  };
  for (const sCase& c : {sCase{"new record", 0}, sCase{"continued record", 1}}) {
    SCOPED_TRACE(c.name);
    EnableSimulatedData();
    // A record longer than the output length: the fetch reduces it into a buffer of its own.
    Channel ch(0, kCategoryAnalog, 10000, true);
    ch.mgr().InitStrategy();
    // The display's fetch, kept for its redraws: point 1000 is one of samples 2000 and 2001.
    constexpr int32_t kPoint = 1000;
    const auto fromRecord = [&] {
      const sSignalDataDesc* d = ch.mgr().FetchType10(0, 9999, kCountReduced, 1);
      if (d->count <= kPoint || d->data == nullptr) return false;
      const int16_t v = static_cast<const int16_t*>(d->data)[kPoint];
      return v == ch.record[2 * kPoint] || v == ch.record[2 * kPoint + 1];
    };
    ASSERT_TRUE(fromRecord());
    for (int16_t& v : ch.record) v = static_cast<int16_t>(v + 1234);  // the next record
    ch.signal.AcceptNewRecord(c.keep, 6);
    EXPECT_TRUE(fromRecord());
    DeleteCommonBufferMgr();
    DeleteBufferPool();
  }
}



// Fills the destination with a mark of the kind asked for and counts the fetches of each kind.
class cMarkingStrategy final : public cStandardDataStrategy {
 public:
  static constexpr int16_t kLfdMark = 8, kPeakMark = 9, kSamplesMark = 10;
  int32_t calls[3] = {};  // reduced samples, peaks, every point

  void FetchLfd(cScopeSignal*, int32_t first, int32_t last, int32_t, int32_t, const sBufferDesc& b, int32_t,
                sSignalDataDesc& out) override {
    Mark(0, kLfdMark, first, last, b, out);
  }
  void FetchPeak(cScopeSignal*, int32_t first, int32_t last, int32_t, int32_t, const sBufferDesc& b, int32_t,
                 sSignalDataDesc& out) override {
    Mark(1, kPeakMark, first, last, b, out);
  }
  void FetchSamples(cScopeSignal*, int32_t first, int32_t last, int32_t, int32_t, const sBufferDesc& b, int32_t,
                    sSignalDataDesc& out) override {
    Mark(2, kSamplesMark, first, last, b, out);
  }

 private:
  void Mark(int32_t kind, int16_t mark, int32_t first, int32_t last, const sBufferDesc& b, sSignalDataDesc& out) {
    ++calls[kind];
    auto* dst = reinterpret_cast<int16_t*>(SoftwareDestination(b));
    const int32_t n = std::min(last - first + 1, b.size / 2);
    std::fill(dst, dst + n, mark);
    out.data = dst;
    out.count = n;
  }
};

class cMarkingMgr final : public cNonAcquiredSignalBufferMgr {
 public:
  explicit cMarkingMgr(cScopeSignal* s) : cNonAcquiredSignalBufferMgr(s, nullptr) { strategy_ = &marking; }
  cMarkingStrategy marking;
};

bool AllOf(const sSignalDataDesc* d, int16_t mark) {
  const auto* p = static_cast<const int16_t*>(d->data);
  return d->count > 0 && p != nullptr && std::all_of(p, p + d->count, [&](int16_t v) { return v == mark; });
}

// A measurement asks for the reduced samples and the peaks of one record in turn, query after
// query: each kind is read once while the record stays, each answer keeps its own data while the
// other is asked for, and a new record is read afresh.
TEST_F(BufferFetchTest, TwoKindsOfOneRecordAreEachReadOnce) {
  Signal signal(44, kCategoryFunction, 999);
  auto* mgr = new cMarkingMgr(&signal);
  signal.AdoptNewBufferMgr(mgr);
  std::vector<int16_t> record(1000);
  signal.BindRecord(record);
  signal.SetAcquiredDataCount(1);
  constexpr int kQueries = 4;
  for (int q = 0; q < kQueries; ++q) {
    const sSignalDataDesc* lfd = mgr->FetchType8(0, 999, kCountReducedScaled, 1);
    const sSignalDataDesc* peak = mgr->FetchType9(0, 999, kCountReducedScaled, 1);
    EXPECT_TRUE(AllOf(lfd, cMarkingStrategy::kLfdMark)) << q;
    EXPECT_TRUE(AllOf(peak, cMarkingStrategy::kPeakMark)) << q;
  }
  EXPECT_EQ(mgr->marking.calls[0], 1);
  EXPECT_EQ(mgr->marking.calls[1], 1);
  // A third kind takes the place of the one asked for longer ago; the other stays.
  EXPECT_TRUE(AllOf(mgr->FetchType10(0, 999, kCountAllPoints, 1), cMarkingStrategy::kSamplesMark));
  EXPECT_TRUE(AllOf(mgr->FetchType9(0, 999, kCountReducedScaled, 1), cMarkingStrategy::kPeakMark));
  EXPECT_EQ(mgr->marking.calls[1], 1);
  EXPECT_TRUE(AllOf(mgr->FetchType8(0, 999, kCountReducedScaled, 1), cMarkingStrategy::kLfdMark));
  EXPECT_EQ(mgr->marking.calls[0], 2);
  // The next record.
  mgr->ReleaseBuffers();
  EXPECT_TRUE(AllOf(mgr->FetchType9(0, 999, kCountReducedScaled, 1), cMarkingStrategy::kPeakMark));
  EXPECT_EQ(mgr->marking.calls[1], 2);
}

}  // namespace buffer_fetch_test
