/*
 * Builds the whole signal manager and checks what it hands out: ids, tables, buffers, shared time
 * cells, change bits, and the histogram and database records. The manager is the single global
 * g_pSignalMgr, which EnsureSignalMgr makes once and then keeps, so the fixture deletes it after
 * each test to let the next start afresh. Failure texts go to a recording reporter that the
 * fixture installs before anything is built. Some tests build on a second thread and wait for it.
 * The tests at the end need no manager: they walk a signal set and swap the math neighbours.
 */
#include "signals/signal_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "signals/acquisition_neighbours.h"
#include "signals/data_desc.h"
#include "signals/data_format.h"
#include "signals/display_settings.h"
#include "signals/function_signal.h"
#include "signals/math_neighbours.h"
#include "signals/memory_installer.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_classes.h"
#include "signals/window_sig.h"

namespace signal_mgr_test {

// The reporter is a plain function pointer that cannot carry state, so it leaves the last text and
// the number of calls in these globals. SetUp resets them for each test.
std::string g_reported;
int g_reports = 0;
void RecordReport(const char* text) {
  g_reported = text;
  ++g_reports;
}

class SignalMgrTest : public ::testing::Test {
 protected:
  // The reporter has to be in place before a test builds the manager, because missing memory is
  // reported during the build.
  void SetUp() override {
    g_reported.clear();
    g_reports = 0;
    SetSignalFailureReporter(&RecordReport);
  }
  void TearDown() override {
    DeleteSignalMgr();
    SetSignalFailureReporter(nullptr);
  }
  // Builds the manager on a thread of its own while this one waits, as the acquisition thread
  // does at its first start while the start-up waits.
  void BuildOnAcquisitionThread(const sSignalMgrConfig& config) {
    // The flag is written and read under the mutex. The builder thread captures these locals by
    // reference, so they must outlive it, which the join ensures.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread::id builder;
    std::thread acq([&] {
      EnsureSignalMgr(config);
      builder = std::this_thread::get_id();
      std::lock_guard<std::mutex> lock(m);
      done = true;
      cv.notify_one();
    });
    {
      std::unique_lock<std::mutex> lock(m);
      // Waiting on the flag rather than on the bare signal covers both a spurious wake-up and a
      // build that finishes before the wait begins.
      cv.wait(lock, [&] { return done; });
    }
    acq.join();
    // The join also makes the builder's id safe to read here. The check proves that the build did
    // not run on the test's own thread.
    EXPECT_NE(builder, std::this_thread::get_id());
  }
};

TEST_F(SignalMgrTest, BuildsThe56SignalsInIdOrderWithTheirKindsAndCategories) {
  EXPECT_EQ(g_pSignalMgr, nullptr);
  BuildOnAcquisitionThread(sSignalMgrConfig());
  ASSERT_NE(g_pSignalMgr, nullptr);
  // Both ends are included, and the rows together cover ids 0 to 55 without a gap, so a signal
  // built in the wrong order fails by id or by category.
  struct Range {
    int32_t first, last, category, kind, classCode;
  };
  const Range ranges[] = {
      {0, 3, kCategoryAnalog, 0, 1},   {4, 35, kCategoryDigital, 2, 1},   {36, 39, kCategoryBus, 2, 1},
      {40, 43, kCategoryMemory, 0, 1}, {44, 51, kCategoryFunction, 0, 1}, {52, 52, kCategoryHistogram, 5, 5},
      {53, 53, kCategoryDatabase, 7, 5}, {54, 54, kCategoryBus, 2, 1},    {55, 55, kCategoryAnalog, 0, 1},
  };
  for (const Range& r : ranges) {
    for (int32_t id = r.first; id <= r.last; ++id) {
      cScopeSignal* s = g_pSignalMgr->Signal(id);
      ASSERT_NE(s, nullptr) << id;
      EXPECT_EQ(s->GetId(), id);
      EXPECT_EQ(s->GetCategory(), r.category) << id;
      EXPECT_EQ(s->GetKind(kContextCurrent), r.kind) << id;
      EXPECT_EQ(s->ClassCode(), r.classCode) << id;
      EXPECT_EQ(s->GetFilter(), g_pSignalMgr->Filter(id));
    }
  }
  // Ids on either side of 0 to 55 give null rather than a neighbouring table entry.
  EXPECT_EQ(g_pSignalMgr->Signal(56), nullptr);
  EXPECT_EQ(g_pSignalMgr->Signal(-1), nullptr);
  // The per-category tables name the same objects.
  for (int32_t n = 0; n < 4; ++n) {
    EXPECT_EQ(g_pSignalMgr->AnalogChannel(n), g_pSignalMgr->Signal(n));
    EXPECT_EQ(g_pSignalMgr->AnalogChannel(n)->GetIndexInCategory(), n);
    EXPECT_EQ(g_pSignalMgr->Bus(n), g_pSignalMgr->Signal(36 + n));
    // Derived numbers do not follow the ids: 0 to 7 are the functions 44 to 51, 8 to 10 are ids 52
    // to 54, and 11 to 14 go back to the buses 36 to 39.
    EXPECT_EQ(g_pSignalMgr->Derived(11 + n), g_pSignalMgr->Signal(36 + n));
    EXPECT_EQ(g_pSignalMgr->Memory(n), g_pSignalMgr->Signal(40 + n));
  }
  EXPECT_EQ(g_pSignalMgr->AnalogChannel(4), nullptr);
  EXPECT_EQ(g_pSignalMgr->AnalogChannel(5), nullptr);
  for (int32_t n = 0; n < 32; ++n) EXPECT_EQ(g_pSignalMgr->DigitalChannel(n), g_pSignalMgr->Signal(4 + n));
  for (int32_t n = 0; n < 36; ++n) EXPECT_EQ(g_pSignalMgr->Acquired(n), g_pSignalMgr->Signal(n));
  for (int32_t d = 0; d < 8; ++d) EXPECT_EQ(g_pSignalMgr->Derived(d), g_pSignalMgr->Signal(44 + d));
  EXPECT_EQ(g_pSignalMgr->Derived(8), g_pSignalMgr->Signal(52));
  EXPECT_EQ(g_pSignalMgr->Derived(9), g_pSignalMgr->Signal(53));
  EXPECT_EQ(g_pSignalMgr->Derived(10), g_pSignalMgr->Signal(54));
  // Memory labels count from one, so id 42, the third memory, is "m3".
  EXPECT_STREQ(g_pSignalMgr->Signal(42)->GetLabel(kContextCurrent), "m3");
  cDigitalMarkerSignal* marker = g_pSignalMgr->DigitalMarker();
  EXPECT_EQ(marker->word_, 4096);
  EXPECT_EQ(marker->shortBuffers_[3].size(), 262144u);
  EXPECT_EQ(marker->wordBuffers_[1].size(), 262144u);
  EXPECT_EQ(marker->descriptors_[5].format, 10);
  cBusSignal* bus = g_pSignalMgr->Bus(2);
  EXPECT_EQ(bus->clockSource_, -1);
  EXPECT_EQ(bus->clockSlope_, 1);
  EXPECT_STREQ(g_pSignalMgr->Signal(53)->GetLabel(kContextCurrent), "m1");
  // A second call keeps the manager.
  cSignalMgr* first = g_pSignalMgr;
  EnsureSignalMgr(sSignalMgrConfig());
  EXPECT_EQ(g_pSignalMgr, first);
  EXPECT_FALSE(AcquisitionRefusedBySignals());
}

TEST_F(SignalMgrTest, AcquisitionThreadStartUpBuildsTheSignalsAndSizesTheDatabase) {
  std::mutex m;
  std::condition_variable cv;
  bool started = false;
  std::thread acq([&] {
    // Nothing has built the manager yet: StartUp itself must do it, and must also give the
    // database its size of 600 by 360.
    cSignalBufferMgr::StartUp();
    std::lock_guard<std::mutex> lock(m);
    started = true;
    cv.notify_one();
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return started; });
  }
  acq.join();
  ASSERT_NE(g_pSignalMgr, nullptr);
  for (int32_t id = 0; id < kSignalCount; ++id) EXPECT_EQ(g_pSignalMgr->Signal(id)->GetId(), id);
  EXPECT_EQ(g_pSignalMgr->Database()->Columns(), 600);
  EXPECT_EQ(g_pSignalMgr->Database()->Rows(), 360);
}

TEST_F(SignalMgrTest, BuffersComeFromTheInstallerAndOneSharedDigitalManager) {
  EnsureSignalMgr(sSignalMgrConfig());
  cSigMemInstaller* inst = g_pSignalMgr->Installer();
  for (int32_t id = 0; id < 4; ++id) {
    cSignalBufferMgr* m = g_pSignalMgr->Signal(id)->GetBufferMgr();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->IsMemoryValid());
    // The installer numbers its regions differently from the buffer types: type 2 is region 0,
    // type 5 is region 1, type 3 is region 2 and type 4 is region 3.
    EXPECT_EQ(m->GetTypedBuffer(2), inst->Region(0, id));
    EXPECT_EQ(m->GetTypedCapacity(2), inst->RegionCapacity(0, id));
    EXPECT_EQ(m->GetTypedBuffer(5), inst->Region(1, id));
    EXPECT_EQ(m->GetTypedCapacity(5), 0x100000);
    EXPECT_EQ(m->GetTypedBuffer(3), inst->Region(2, id));
    EXPECT_EQ(m->GetTypedBuffer(4), inst->Region(3, id));
    EXPECT_EQ(m->Owner(), g_pSignalMgr->Signal(id));
  }
  // The 32 digital signals, the four buses and signal 54 hold the same holder object, so replacing
  // or releasing it for one must leave it alive for the other 36.
  cBufferHolder* digital = g_pSignalMgr->Signal(4)->GetBufferHolder();
  for (int32_t id = 4; id <= 39; ++id) EXPECT_EQ(g_pSignalMgr->Signal(id)->GetBufferHolder(), digital) << id;
  EXPECT_EQ(g_pSignalMgr->Signal(54)->GetBufferHolder(), digital);
  EXPECT_EQ(digital->UseCount(), 32 + 4 + 1);
  // The shared block is filed under id 4, the first digital signal.
  EXPECT_EQ(digital->Mgr()->GetTypedBuffer(2), inst->Region(0, 4));
  // Each digital signal has window states of its own x results.
  EXPECT_NE(g_pSignalMgr->Signal(4)->GetWindowSig(0), nullptr);
  // Sharing the buffers must not share the window results, or updating one digital signal's window
  // would overwrite another's.
  EXPECT_NE(&g_pSignalMgr->Signal(4)->GetWindowSig(0)->X(), &g_pSignalMgr->Signal(5)->GetWindowSig(0)->X());
  // Memories sit on the zeroed placeholder.
  cSignalBufferMgr* mem = g_pSignalMgr->Signal(40)->GetBufferMgr();
  // Both type 2 and the main record point at the one placeholder, so reading a memory finds a
  // block although nothing was stored in it.
  EXPECT_EQ(mem->GetTypedBuffer(2), MemoryPlaceholderBlock());
  EXPECT_EQ(mem->GetTypedBuffer(kMainRecord), MemoryPlaceholderBlock());
  EXPECT_EQ(g_pSignalMgr->Signal(40)->GetAcquiredDataCount(), 1);
  // The serial trigger reads its own block.
  EXPECT_EQ(g_pSignalMgr->Signal(55)->GetBufferMgr()->GetTypedBuffer(2), inst->Region(0, 55));
  EXPECT_NE(inst->Region(0, 55), nullptr);
}

// A function's source slots copy what fits in the fixed digital depth and point at the source
// otherwise; the caller's buffer becomes the function's data of type 3.
TEST_F(SignalMgrTest, AFunctionStoresItsSourcesInItsSlots) {
  EnsureSignalMgr(sSignalMgrConfig());
  auto* f = dynamic_cast<cFunctionSignal*>(g_pSignalMgr->Signal(44));
  ASSERT_NE(f, nullptr);
  const int32_t depth = AcquisitionNeighbours().FixedDigitalDepth();
  // One element longer than the depth, so the case of depth + 1 points describes data that really
  // exists.
  std::vector<uint32_t> source(static_cast<size_t>(depth) + 1, 0x12345678u);
  uint8_t buffer[16] = {};
  struct Case {
    int32_t count, format;
    bool copied;
    // A copied source has its count turned into bytes, four or two per point depending on the
    // format; a source that is only pointed at keeps the count it came with.
    int32_t storedCount;
  } cases[] = {
      {depth, kFmtFirstAndChanged, true, depth * 4},
      {depth, kFmtRawSamples, true, depth * 2},
      {depth + 1, kFmtFirstAndChanged, false, depth + 1},
  };
  for (const Case& c : cases) {
    sSignalDataDesc d;
    d.count = c.count;
    d.format = c.format;
    d.data = source.data();
    f->StoreSourceDescriptor(&d, 5, buffer);
    const sSignalDataDesc& stored = f->SourceSlot(5);
    // A different pointer means that the slot has its own copy; the same pointer means that the
    // source must stay alive for as long as the slot is used.
    EXPECT_EQ(stored.data != source.data(), c.copied) << c.count;
    EXPECT_EQ(stored.count, c.storedCount) << c.count;
    if (c.copied) {
      EXPECT_EQ(std::memcmp(stored.data, source.data(), 8), 0);
    }
    cSignalBufferMgr* m = f->GetBufferMgr();
    EXPECT_EQ(m->GetTypedBuffer(3), buffer);
    // The capacity given to the type 3 buffer is the stored count, so it changes with the copy
    // decision as well.
    EXPECT_EQ(m->GetTypedCapacity(3), c.storedCount);
    EXPECT_EQ(m->Owner(), f);
  }
  sSignalDataDesc d;
  d.count = 7;
  // Neither call may store anything: slot 6 is past the last one, and the second call has no
  // descriptor.
  f->StoreSourceDescriptor(&d, 6, buffer);
  f->StoreSourceDescriptor(nullptr, 0, buffer);
  EXPECT_NE(f->SourceSlot(5).count, 7) << "a slot outside 0-5 changes nothing";
}

TEST_F(SignalMgrTest, TimebaseAccessorsWorkOnTheSharedIncomingCells) {
  EnsureSignalMgr(sSignalMgrConfig());
  cSignalMgr& m = *g_pSignalMgr;
  // The manager's window numbers 0 and 1 mean the incoming contexts 1 and 2, not the displayed
  // windows.
  m.SetSampleInterval(2e-9, 0);
  m.SetLastIndex(12345, 1);
  m.SetTimeStart(-3e-6, 0);
  m.SetTimeSpan(6e-6f, 0);
  m.SetPadCount(4, 0);
  m.SetRefIntParam1(-9, 0);
  // Each value was set once through the manager, yet all 36 acquired signals see it, because they
  // refer to the same cells.
  for (int32_t id = 0; id < 36; ++id) {
    EXPECT_DOUBLE_EQ(m.Signal(id)->GetSampleInterval(kContextIncoming1), 2e-9) << id;
    EXPECT_EQ(m.Signal(id)->GetLastIndex(kContextIncoming2), 12345) << id;
    EXPECT_DOUBLE_EQ(m.Signal(id)->GetHorizontalStart(kContextIncoming1), -3e-6) << id;
  }
  // The other incoming window and the displayed window keep their own values; incoming geometry
  // does not reach the display by being set.
  EXPECT_NE(m.Signal(0)->GetSampleInterval(kContextIncoming2), 2e-9);
  EXPECT_NE(m.Signal(0)->GetSampleInterval(kContextWindow1), 2e-9);
  EXPECT_DOUBLE_EQ(m.GetSampleInterval(0), 2e-9);
  // The span passes through a float, and 6e-6f widened to double is not equal to 6e-6, so the
  // expected value is widened in the same way.
  EXPECT_DOUBLE_EQ(m.GetTimeSpan(0), static_cast<double>(6e-6f));
  EXPECT_EQ(m.GetPadCount(0), 4);
  EXPECT_EQ(m.GetRefIntParam1(0), -9);
  m.CopyTimebase(0, 1);
  EXPECT_DOUBLE_EQ(m.GetSampleInterval(1), 2e-9);
  // Window 1 held 12345 until the copy; now it has window 0's last index.
  EXPECT_EQ(m.GetLastIndex(1), m.GetLastIndex(0));
  EXPECT_EQ(m.GetPadCount(1), 4);
  EXPECT_NE(m.GetTimeStart(1), -3e-6);  // span and start are not part of the timebase copy
  // Windows other than 0 and 1 do nothing.
  m.SetSampleInterval(1.0, 2);
  EXPECT_EQ(m.GetSampleInterval(2), 0.0);
}

TEST_F(SignalMgrTest, ChangeBitsOfTheAcquiredSignals) {
  EnsureSignalMgr(sSignalMgrConfig());
  cSignalMgr& m = *g_pSignalMgr;
  EXPECT_FALSE(m.AnyChangeBits(0x41, 0));
  // The extra bit 0x1000 is there to show below that it is stored like the others but not passed
  // on to the second window.
  m.SetChangeBits(0x41 | 0x1000, 0);
  for (int32_t id = 0; id < 36; ++id) EXPECT_EQ(m.Signal(id)->GetHorizontalChangeBits(kContextIncoming1), 0x1041u);
  // Signal 40 is a memory, outside the acquired ids 0 to 35, so the manager's setter leaves it
  // alone.
  EXPECT_EQ(m.Signal(40)->GetHorizontalChangeBits(kContextWindow1), 0u);
  EXPECT_TRUE(m.AnyChangeBits(0x40, 0));
  EXPECT_FALSE(m.AnyChangeBits(0x40, 1));
  m.PropagateChangeBits(0, 1);
  // Of 0x1041 only 0x41 is carried over.
  for (int32_t id = 0; id < 36; ++id) EXPECT_EQ(m.Signal(id)->GetHorizontalChangeBits(kContextIncoming2), 0x41u);
  // The argument names the bits to remove: 0x1041 without 0x01 is 0x1040.
  m.ClearChangeBits(0x01, 0);
  EXPECT_EQ(m.Signal(7)->GetHorizontalChangeBits(kContextIncoming1), 0x1040u);
  // Only the channels in use count.
  m.SetChannelsInUse(sSignalSet(36, 0, 3));
  m.ClearChangeBits(0x40, 0);
  m.Signal(10)->SetHorizontalChangeBits(0x40, kContextIncoming1);
  EXPECT_FALSE(m.AnyChangeBits(0x40, 0));
  m.Signal(2)->SetHorizontalChangeBits(0x40, kContextIncoming1);
  EXPECT_TRUE(m.AnyChangeBits(0x40, 0));
}

TEST_F(SignalMgrTest, SyncContextsCopiesTheCurrentGeometry) {
  EnsureSignalMgr(sSignalMgrConfig());
  cScopeSignal* s = g_pSignalMgr->Signal(44);
  // Window 1 is the current context of a new signal, so it is the source that SyncContexts copies
  // from.
  s->SetSampleInterval(5e-9, kContextWindow1);
  s->SetVerticalIncrement(0.25, kContextWindow1);
  s->SetLastIndex(77, kContextWindow1);
  g_pSignalMgr->SyncContexts(44);
  for (int32_t c : {2, 3, 4, 5}) {
    EXPECT_DOUBLE_EQ(s->GetSampleInterval(c), 5e-9) << c;
    EXPECT_DOUBLE_EQ(s->GetVerticalIncrement(c), 0.25) << c;
    EXPECT_EQ(s->GetLastIndex(c), 77) << c;
  }
  EXPECT_EQ(s->GetLastIndex(kContextWindow2), 77);
  // The source follows the current context: after this switch, window 2's value 5 is carried back
  // to window 1. SyncDerived takes the derived number, and 0 is signal 44.
  s->SetCurrentContext(1);
  s->SetLastIndex(5, kContextWindow2);
  g_pSignalMgr->SyncDerived(0);
  EXPECT_EQ(s->GetLastIndex(kContextWindow1), 5);
}

// The mask-region map is made when first taken for writing after the cells were sized: read-only
// it holds no region before, and a new size starts it again cleared, at the new size.
TEST_F(SignalMgrTest, DatabaseRegionMapIsMadeClearedWhenFirstTakenForWriting) {
  EnsureSignalMgr(sSignalMgrConfig());
  cDatabaseSignal* db = g_pSignalMgr->Database();
  // The const reference selects the read-only RegionMap, which makes nothing. Calling it through
  // db would create the map and spoil the check for an empty one.
  const cDatabaseSignal& view = *db;
  struct Size {
    int32_t columns, rows;
  };
  // Shrinking and then returning to the first size checks that storage from an earlier round is
  // not taken up again with its old contents.
  for (const Size size : {Size{600, 360}, Size{300, 100}, Size{600, 360}}) {
    SCOPED_TRACE(size.columns);
    ASSERT_TRUE(db->SetDatabaseSize(size.columns, size.rows));
    EXPECT_TRUE(view.RegionMap().empty());
    EXPECT_FALSE(db->RegionsWritten());
    std::vector<uint16_t>& map = db->RegionMap();
    EXPECT_TRUE(db->RegionsWritten());
    // The map has one column more than asked for: 601 x 360 = 216360 entries for the first size.
    ASSERT_EQ(map.size(), static_cast<size_t>(size.columns + 1) * size.rows);
    EXPECT_EQ(std::count(map.begin(), map.end(), 0), static_cast<ptrdiff_t>(map.size()));
    // Leaves a mark that the zero count of the next round would notice if the map were not
    // cleared.
    map[7] = 0x5;
    // Taken again, it keeps what was written.
    EXPECT_EQ(db->RegionMap()[7], 0x5);
    EXPECT_EQ(view.RegionMap().size(), map.size());
  }
  ASSERT_TRUE(db->SetDatabaseSize(0, 0));
  EXPECT_TRUE(db->RegionMap().empty());
}

// The histogram starts as one record named "m1" in the 32-bit bin format, with its vertical step
// in every context the bins are read through and the redraw bit set, and with the count axis
// unscaled; the class code is the database's.
TEST_F(SignalMgrTest, TheHistogramSignalStartsAsOneUnscaledRecordOfBins) {
  EnsureSignalMgr(sSignalMgrConfig());
  cHistogramSignal* h = g_pSignalMgr->Histogram();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(g_pSignalMgr->Signal(52), h);
  EXPECT_EQ(h->ClassCode(), 5);
  EXPECT_EQ(h->ClassCode(), g_pSignalMgr->Database()->ClassCode());
  EXPECT_EQ(h->GetAcquiredDataCount(), 1);
  EXPECT_STREQ(h->GetLabel(kContextWindow1), "m1");
  for (const int32_t c : {kContextCurrent, kContextIncomingCurrent})
    EXPECT_EQ(h->GetDataFormat(c), FormatDescriptorForType(kFormatSigned32)) << c;
  // The step is checked in each context separately, since a reader of the bins may use any of them
  // and a missed one would scale them differently.
  for (const int32_t c : {0, 1, 2, 3, 4, 5, kContextIncomingCurrent})
    EXPECT_DOUBLE_EQ(h->GetVerticalIncrement(c), 0.000625) << c;
  EXPECT_TRUE(h->TestVerticalChangeBits(0x80, kContextCurrent));
  EXPECT_TRUE(h->TestVerticalChangeBits(0x80, kContextIncomingCurrent));
  EXPECT_FLOAT_EQ(h->ScaleFactor(), 1.0f);
  EXPECT_FLOAT_EQ(h->OffsetFactor(), 0.0f);
}

// A second manager replaces the first; the first stays while another holder has it and goes with
// that holder's release (the sanitizer sees a leak or a double free otherwise).
TEST_F(SignalMgrTest, TheHistogramsNewBufferManagerFreesTheOldOneWithItsLastHolder) {
  EnsureSignalMgr(sSignalMgrConfig());
  cHistogramSignal* h = g_pSignalMgr->Histogram();
  cBufferHolder* shared = h->GetBufferHolder();
  ASSERT_NE(shared, nullptr);
  cSignalBufferMgr* old = h->GetBufferMgr();
  // This extra use keeps the old holder alive through the replacement, so its count and manager
  // can still be read afterwards.
  shared->AddUser();
  h->CreateBufferMgr(nullptr);
  EXPECT_NE(h->GetBufferHolder(), shared);
  EXPECT_NE(h->GetBufferMgr(), nullptr);
  // The signal has given up its use and only the test's remains; the release below is therefore
  // the one that frees the old manager.
  EXPECT_EQ(shared->UseCount(), 1);
  EXPECT_EQ(shared->Mgr(), old);
  shared->Release();
  // Held by the signal alone, the manager goes at the next replacement.
  EXPECT_EQ(h->GetBufferHolder()->UseCount(), 1);
  h->CreateBufferMgr(nullptr);
  EXPECT_NE(h->GetWindowSig(0), nullptr);
  EXPECT_NE(h->GetDisplay(), nullptr);
}

TEST_F(SignalMgrTest, DatabaseRecordSize) {
  EnsureSignalMgr(sSignalMgrConfig());
  cDatabaseSignal* db = g_pSignalMgr->Database();
  EXPECT_TRUE(db->SetDatabaseSize(600, 360));
  // One extra column and four bytes a cell: 601 x 360 x 4 = 865440 bytes.
  EXPECT_EQ(db->GetBufferMgr()->GetTypedCapacity(2), 601 * 360 * 4);
  EXPECT_EQ(db->GetBufferMgr()->GetTypedBuffer(kMainRecord), db->GetBufferMgr()->GetTypedBuffer(2));
  EXPECT_EQ(db->RegionMap().size(), 601u * 360u);
  EXPECT_EQ(db->GetAcquiredDataCount(), 0);
  EXPECT_TRUE(db->TestVerticalChangeBits(0x80, kContextCurrent));
  auto* cells = reinterpret_cast<int32_t*>(db->GetBufferMgr()->GetTypedBuffer(2));
  // The very last cell is marked, so a clear that forgets the extra column or stops short is
  // caught.
  cells[601 * 360 - 1] = 9;
  db->SetHitCount(3);
  db->ClearDatabase();
  EXPECT_EQ(cells[601 * 360 - 1], 0);
  EXPECT_EQ(db->HitCount(), 0u);
  db->SetAcquiredDataCount(1);
  // A zero dimension is a valid request that frees the record: both buffer types become null and
  // the data is marked as gone. A negative one is refused with false.
  EXPECT_TRUE(db->SetDatabaseSize(0, 360));
  EXPECT_EQ(db->GetBufferMgr()->GetTypedBuffer(2), nullptr);
  EXPECT_EQ(db->GetBufferMgr()->GetTypedBuffer(kMainRecord), nullptr);
  EXPECT_TRUE(db->RegionMap().empty());
  EXPECT_EQ(db->GetAcquiredDataCount(), 0);
  EXPECT_FALSE(db->SetDatabaseSize(-5, 10));
  EXPECT_DOUBLE_EQ(db->GetVerticalIncrement(kContextStaging), 0.000625);
}

TEST_F(SignalMgrTest, MissingAcquisitionMemoryWithHardwareStopsTheInstrument) {
  sSignalMgrConfig config;
  config.memoryCapacity = 0;  // the deep-memory block cannot be had
  config.hardwarePresent = true;
  BuildOnAcquisitionThread(config);
  // The manager is still built and usable when the memory is missing; the failure shows only in
  // its flag, the single report and the refusal to acquire.
  ASSERT_NE(g_pSignalMgr, nullptr);
  EXPECT_TRUE(g_pSignalMgr->MemoryCheckFailed());
  EXPECT_EQ(g_reports, 1);
  EXPECT_EQ(g_reported,
            "Physical Memory Buffer Allocation Failed.  Check Physical memory size in the control panel and reboot\n");
  EXPECT_TRUE(AcquisitionRefusedBySignals());
}

TEST_F(SignalMgrTest, WithoutHardwareTheMemoryAnswerIsIgnored) {
  sSignalMgrConfig config;
  config.memoryCapacity = 0;
  config.hardwarePresent = false;
  config.mixedSignal = true;
  EnsureSignalMgr(config);
  EXPECT_FALSE(g_pSignalMgr->MemoryCheckFailed());
  EXPECT_EQ(g_reports, 0);
  EXPECT_FALSE(AcquisitionRefusedBySignals());
  // Channels that cannot be shown are not checked at all.
  DeleteSignalMgr();
  // The first manager had to be deleted, because EnsureSignalMgr would keep it and ignore the
  // changed settings. With hardware present and still no memory, the result now depends on which
  // channels are checked.
  config.hardwarePresent = true;
  config.mixedSignal = false;
  config.displayableSources = sSignalSet(4);
  EnsureSignalMgr(config);
  EXPECT_FALSE(g_pSignalMgr->MemoryCheckFailed());
}

TEST(SignalSetIterTest, SeekToStartsTheWalkAtAnId) {
  // The count of 55 gives ids 0 to 54, so the walk ends after 54 and the serial trigger itself is
  // not in the set.
  sSignalSet all(kSerialTriggerSignal, kSerialTriggerSignal);
  sSignalSetIter it(all);
  it.SeekTo(40);
  int32_t id = -1;
  ASSERT_TRUE(it.Next(id));
  EXPECT_EQ(id, 40);
  it.SeekTo(54);
  ASSERT_TRUE(it.Next(id));
  EXPECT_EQ(id, 54);
  EXPECT_FALSE(it.Next(id));
  it.SeekTo(500);  // past every word: nothing, and nothing read outside the set
  EXPECT_FALSE(it.Next(id));
  // A negative start is treated as 0, and a walk that has already ended can be started again by
  // seeking.
  it.SeekTo(-3);
  ASSERT_TRUE(it.Next(id));
  EXPECT_EQ(id, 0);
}

// A math subsystem that has defined only the colour-grade database.
class DatabaseDefined : public cMathNeighbours {
 public:
  // Definition 9 is the database's derived number, the one under which the manager lists signal
  // 53.
  bool IsDerivedDefined(int32_t definition) override { return definition == 9; }
};

TEST(ColorGradeTest, NeedsTheFlagAndTheDatabaseDefinition) {
  // The flag alone is not enough while no database is defined, and the definition alone is not
  // enough once the flag is cleared below.
  g_ColorGradeFlag = 1;
  EXPECT_FALSE(IsColorGradeActive());
  InstallMathNeighbours(std::make_unique<DatabaseDefined>());
  EXPECT_TRUE(IsColorGradeActive());
  g_ColorGradeFlag = 0;
  EXPECT_FALSE(IsColorGradeActive());
  // Null puts the default neighbours back; they are global, so a later test would otherwise still
  // find the database defined.
  InstallMathNeighbours(nullptr);
}

}  // namespace signal_mgr_test
