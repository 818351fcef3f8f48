/*
 * Exercises a scope signal without a signal manager: packing its fields into a waveform header
 * block and back, the check word over data, second block and header, and the windowing, copying
 * and filling of records. MakeFunction builds a signal from the Templates, Fill gives it chosen
 * values, and the tests then read the block by byte offset or apply it to a second signal. Window
 * results come from UpdateX, so the tests call it after changing start, span or last index and
 * before they count or copy shown points. The checksum tests first select an instrument model in
 * the global g_InstrumentInfo.
 */
#include "signals/scope_signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/instrument_info.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_classes.h"
#include "signals/window_sig.h"

namespace scope_signal_test {

// Passes the templates straight through to cScopeSignal, so the tests can choose id, category and
// geometry directly. Tests that touch samples call CreateBufferMgr on it themselves.
class TestSignal : public cScopeSignal {
 public:
  TestSignal(int32_t id, int32_t category, int32_t mode, const sSignalTemplate& st, const sAxisTemplate& h,
             const sAxisTemplate& v)
      : cScopeSignal(id, 0, category, st, h, v, mode, nullptr) {}
};

// Describes a record whose window fits it exactly: a range of 1e-3 at an increment of 1e-6 is 1000
// steps, and last index 999 means 1000 points. The expected indexes in the copy and window tests
// are worked out from these numbers.
struct Templates {
  sSignalTemplate st;
  sAxisTemplate h;
  sAxisTemplate v;
  Templates() {
    // An index, not a count: n points have last index n - 1, so an empty record has -1.
    st.lastIndex = 999;
    st.averagingCount = 1;
    h.range = 1e-3;
    h.centre = 0.0;
    h.increment = 1e-6;
    h.format = FormatDescriptorForType(kFormatSigned16);
    h.units = sUnits{kUnitSecond, kUnitConstant, 1, 0};
    v.range = 8.0;
    v.increment = 0.001;
    v.format = FormatDescriptorForType(kFormatSigned16);
    v.units = sUnits{kUnitVolt, kUnitConstant, 1, 0};
  }
};

// Makes the window signals at once, because the tests reach for GetWindowSig(0) and (1). It makes
// no buffer manager, so the result suits header, checksum and window tests but not those that read
// samples. Callers pass another id when they need a second signal or an id out of range.
std::unique_ptr<TestSignal> MakeFunction(int32_t id = 44) {
  Templates t;
  auto s = std::make_unique<TestSignal>(id, kCategoryFunction, 0, t.st, t.h, t.v);
  s->CreateWindowSigs();
  return s;
}

// A signal with every header field set to something distinct.
void Fill(cScopeSignal& s) {
  // Values set through c go to the current context only. The horizontal geometry is set for window
  // 1 and window 2 by name, because the header carries one horizontal part for each.
  const sContext c = kContextCurrent;
  s.SetSourceModel(7, c);
  s.SetKind(1, c);
  s.SetValidFlag(1);
  s.SetVerticalSettingC(1e6f, c);
  s.SetCompletionCount(900, c);
  s.SetAcquiredDataCount(1);
  s.SetAveragingCount(16, c);
  s.SetBandwidthLimits({5e8f, 2.0f}, c);
  s.SetRecordStamp(sTimeStamp{12, 34, 56, 7, 8, 9, 50, 2});
  s.SetRecordWord(4);
  s.SetSignalFlags(0x120, c);
  s.SetOperatorKind(5, c);
  s.SetDisplayedLastIndex(499, c);
  s.SetFilterFlags(0x60, c);
  s.SetLastIndex(499, kContextWindow1);
  s.SetLastIndex(499, kContextWindow2);
  s.SetVerticalRange(4.0, c);
  s.SetVerticalCentre(-0.25, c);
  s.SetVerticalIncrement(2.5e-4, c);
  s.SetVerticalOffset(0.125, c);
  s.SetVerticalUnits(sUnits{kUnitAmpere, kUnitConstant, 1, 0}, c);
  // Window 1 spans 2e-3 / 4e-6 = 500 steps from the sample origin, the whole record; window 2
  // spans 5e-4 / 4e-6 = 125 steps in its middle. The spans differ so that swapped horizontal parts
  // would show.
  s.SetHorizontalSpan(2e-3, kContextWindow1);
  s.SetHorizontalSpan(5e-4, kContextWindow2);
  s.SetHorizontalStart(-1e-3, kContextWindow1);
  s.SetHorizontalStart(-2.5e-4, kContextWindow2);
  s.SetSampleInterval(4e-6, kContextWindow1);
  s.SetSampleInterval(4e-6, kContextWindow2);
  s.SetSampleOrigin(-1e-3, kContextWindow1);
  s.SetSampleOrigin(-1e-3, kContextWindow2);
  s.SetHorizontalUnits(sUnits{kUnitSecond, kUnitConstant, 1, 0}, c);
}

// Reads the block as raw bytes rather than through its members, so a reordered, resized or padded
// member fails here even when building and applying still agree with each other.
TEST(WfmHeaderTest, BuildPlacesEveryFieldAtItsOffset) {
  auto s = MakeFunction();
  Fill(*s);
  sWfmHeaderBlock h;
  s->BuildWfmHeader(h, 0);
  const auto* b = reinterpret_cast<const uint8_t*>(&h);
  auto i32 = [b](int off) {
    int32_t v;
    std::memcpy(&v, b + off, 4);
    return v;
  };
  auto f32 = [b](int off) {
    float v;
    std::memcpy(&v, b + off, 4);
    return v;
  };
  // Copied with memcpy because the doubles at 84, 92 and 100 are not on 8-byte boundaries, so
  // reading them through a cast pointer would be undefined.
  auto f64 = [b](int off) {
    double v;
    std::memcpy(&v, b + off, 8);
    return v;
  };
  EXPECT_EQ(i32(0), 7);
  EXPECT_EQ(i32(4), 0);
  EXPECT_EQ(i32(8), 1);
  EXPECT_EQ(i32(12), 1);
  EXPECT_FLOAT_EQ(f32(16), 1e6f);
  EXPECT_EQ(i32(20), 900);
  EXPECT_EQ(i32(24), 1);
  EXPECT_EQ(i32(28), 16);
  EXPECT_EQ(i32(32), 0);
  EXPECT_EQ(i32(36), 2);
  EXPECT_FLOAT_EQ(f32(40), 5e8f);
  EXPECT_FLOAT_EQ(f32(44), 2.0f);
  // The stamp is stored one byte to a value: its first, 12, is at 48 and its seventh, 50, at 54.
  EXPECT_EQ(b[48], 12);
  EXPECT_EQ(b[54], 50);
  EXPECT_EQ(i32(56), 4);
  EXPECT_EQ(i32(60), 0x120);
  EXPECT_EQ(i32(64), 5);
  EXPECT_EQ(i32(68), 499);
  EXPECT_EQ(i32(72), 0x60);
  EXPECT_EQ(i32(76), 499);
  // The range is held as a double in the signal but as a 4-byte float in the block, which is why
  // the next double starts at 84. The horizontal spans at 132 and 184 are narrowed the same way.
  EXPECT_FLOAT_EQ(f32(80), 4.0f);
  EXPECT_DOUBLE_EQ(f64(84), -0.25);
  EXPECT_DOUBLE_EQ(f64(92), 2.5e-4);
  EXPECT_DOUBLE_EQ(f64(100), 0.125);
  EXPECT_EQ(i32(108), 1);
  EXPECT_EQ(i32(112), kUnitAmpere);
  EXPECT_EQ(i32(128), 499);
  EXPECT_FLOAT_EQ(f32(132), 2e-3f);
  EXPECT_DOUBLE_EQ(f64(136), -1e-3);
  EXPECT_DOUBLE_EQ(f64(144), 4e-6);
  EXPECT_DOUBLE_EQ(f64(152), -1e-3);
  EXPECT_EQ(i32(160), 1);
  EXPECT_EQ(i32(164), kUnitSecond);
  // The second horizontal part repeats the first one 52 bytes later: 128 and 180, 132 and 184, 136
  // and 188.
  EXPECT_EQ(i32(180), 499);
  EXPECT_FLOAT_EQ(f32(184), 5e-4f);
  EXPECT_DOUBLE_EQ(f64(188), -2.5e-4);
}

// Takes a header from one signal to another and checks what arrives. The receiver has id 45 and
// still builds the same bytes for part 0, so the block must not depend on the id.
TEST(WfmHeaderTest, AppliedHeaderBuildsTheSameBytes) {
  auto a = MakeFunction(44);
  Fill(*a);
  for (int32_t part : {0, 1, 2}) {
    // Each round starts from window 1 with fresh x results, so the header depends only on the part
    // asked for and not on the round before.
    a->SetCurrentContext(0);
    a->GetWindowSig(0)->UpdateX();
    a->GetWindowSig(1)->UpdateX();
    sWfmHeaderBlock h1;
    a->BuildWfmHeader(h1, part);
    auto b = MakeFunction(45);
    ASSERT_EQ(b->ApplyWfmHeader(h1), kWfmHeaderOk) << part;
    b->GetWindowSig(0)->UpdateX();
    b->GetWindowSig(1)->UpdateX();
    // Only the whole-record header is compared byte for byte. Spans survive the trip although they
    // are narrowed, since a float widened to double and narrowed again keeps its value.
    if (part == 0) {
      sWfmHeaderBlock h2;
      b->BuildWfmHeader(h2, 0);
      EXPECT_EQ(std::memcmp(&h1, &h2, sizeof h1), 0) << part;
    }
    // A part 2 header has window index 1, and applying it makes that window the current context;
    // parts 0 and 1 leave context 0.
    EXPECT_EQ(b->GetCurrentContext(), part == 2 ? 1 : 0);
    EXPECT_EQ(b->GetKind(kContextCurrent), 1);
    EXPECT_EQ(b->GetLastIndex(kContextStored), h1.verticalCount);
    // The exponent is rounded down, not to the nearest: log10(2.5e-4) is about -3.6, which gives
    // -4, and log10(4e-9) is about -8.4, which gives -9.
    EXPECT_EQ(b->GetVerticalExponent1(kContextCurrent), -4);  // decade of 2.5e-4
    EXPECT_EQ(b->GetHorizontalExponent1(kContextWindow1), -9);  // decade of 4e-6 x 0.001
  }
}

TEST(WfmHeaderTest, WindowPartsCountTheShownPoints) {
  auto s = MakeFunction();
  Fill(*s);
  // Window 2 shows 5e-4 s from -2.5e-4 at 4 us: indexes 188 to 312.
  s->GetWindowSig(0)->UpdateX();
  // Window 2 starts at (-2.5e-4 + 1e-3) / 4e-6 = 187.5 and ends at 312.5, so the whole indexes
  // inside it run from 188 to 312.
  s->GetWindowSig(1)->UpdateX();
  sWfmHeaderBlock h;
  s->BuildWfmHeader(h, 2);
  EXPECT_EQ(h.windowIndex, 1);
  // The count is the difference of the indexes, 124, although 125 points are shown: like 499 for
  // the full record, it works as a last index.
  EXPECT_EQ(h.verticalCount, 312 - 188);
  EXPECT_EQ(h.horizontal[1].pointCount, 312 - 188);
  EXPECT_EQ(h.horizontal[0].pointCount, 499);
  // This is the x of the first sample shown, -2.48e-4, not the left edge of the window at -2.5e-4.
  EXPECT_DOUBLE_EQ(h.horizontal[1].firstX, 188 * 4e-6 - 1e-3);
}

TEST(WfmHeaderTest, VersusRecordCarriesTheVersusLastIndexAsBothCounts) {
  auto s = MakeFunction();
  Fill(*s);
  // Kind 4 makes the header take its counts from the versus context, so the 499 that Fill gave
  // both windows must not appear below.
  s->SetKind(4, kContextCurrent);
  s->SetLastIndex(77, kContextVersus);
  sWfmHeaderBlock h;
  s->BuildWfmHeader(h, 0);
  EXPECT_EQ(h.verticalCount, 77);
  EXPECT_EQ(h.horizontal[0].pointCount, 77);
  EXPECT_EQ(h.horizontal[1].pointCount, 77);
  auto b = MakeFunction(45);
  ASSERT_EQ(b->ApplyWfmHeader(h), kWfmHeaderOk);
  EXPECT_EQ(b->GetLastIndex(kContextVersus), 77);
  EXPECT_EQ(b->GetLastIndex(kContextCurrent), 77);
  EXPECT_EQ(b->GetCompletionCount(kContextVersus), 900);
}

TEST(WfmHeaderTest, BadHeadersFromFilesAreRefusedWithoutChange) {
  auto good = MakeFunction();
  Fill(*good);
  sWfmHeaderBlock base;
  good->BuildWfmHeader(base, 0);
  struct Case {
    // Spoils one field of a copy of the good header, so the error returned can only come from that
    // field. Lambdas without captures convert to this plain function pointer.
    void (*mutate)(sWfmHeaderBlock&);
    eWfmHeaderError error;
  };
  const Case cases[] = {
      {[](sWfmHeaderBlock& h) { h.kind = 9; }, kWfmHeaderBadKind},
      {[](sWfmHeaderBlock& h) { h.kind = -1; }, kWfmHeaderBadKind},
      {[](sWfmHeaderBlock& h) { h.windowIndex = 2; }, kWfmHeaderBadWindow},
      {[](sWfmHeaderBlock& h) { h.windowIndex = -1; }, kWfmHeaderBadWindow},
      {[](sWfmHeaderBlock& h) { h.verticalUnits.firstUnit = 45; }, kWfmHeaderBadUnits},
      {[](sWfmHeaderBlock& h) { h.horizontal[1].units.secondUnit = -3; }, kWfmHeaderBadUnits},
      {[](sWfmHeaderBlock& h) { h.horizontal[0].units.firstPower = 1000; }, kWfmHeaderBadUnits},
      {[](sWfmHeaderBlock& h) { h.verticalCount = -2; }, kWfmHeaderBadCount},
      {[](sWfmHeaderBlock& h) { h.horizontal[1].pointCount = 0x7FFFFFFF; }, kWfmHeaderBadCount},
      {[](sWfmHeaderBlock& h) { h.completionCount = -100; }, kWfmHeaderBadCount},
      {[](sWfmHeaderBlock& h) { h.averagingCount = -1; }, kWfmHeaderBadCount},
      {[](sWfmHeaderBlock& h) { h.verticalFormat = 7; }, kWfmHeaderBadFormat},
      {[](sWfmHeaderBlock& h) { h.horizontal[0].formatCode = -1; }, kWfmHeaderBadFormat},
      {[](sWfmHeaderBlock& h) { h.verticalIncrement = std::nan(""); }, kWfmHeaderBadValue},
      {[](sWfmHeaderBlock& h) { h.horizontal[1].interval = INFINITY; }, kWfmHeaderBadValue},
  };
  for (const Case& c : cases) {
    sWfmHeaderBlock h = base;
    c.mutate(h);
    auto target = MakeFunction(45);
    // Building the target's header before and after shows whether a refused one had already
    // changed something, which would happen if fields were stored before all of the checks were
    // done.
    sWfmHeaderBlock before, after;
    target->BuildWfmHeader(before, 0);
    EXPECT_EQ(target->ApplyWfmHeader(h), c.error);
    target->BuildWfmHeader(after, 0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  }
  // A signal outside the ids 0-55 takes no header.
  auto stray = MakeFunction(56);
  // The header is the unspoiled one, so the id alone causes the refusal.
  EXPECT_EQ(stray->ApplyWfmHeader(base), kWfmHeaderBadSignal);
}

TEST(WfmChecksumTest, CheckWordsCoverDataSecondBlockAndHeader) {
  g_InstrumentInfo.SetForcedModelId(cInstrumentInfo::kTolviModelId);
  g_InstrumentInfo.SelectModel();
  auto s = MakeFunction();
  Fill(*s);  // kind 1: explicit x, last index 499 in window 1
  sWfmHeaderBlock h;
  s->BuildWfmHeader(h, 0);
  // Each block has room for 500 points of two bytes, one more than the header counts. Bytes 998
  // and 999 are therefore present but not covered, which the change to data[999] below relies on.
  std::vector<uint8_t> data(500 * 2), second(500 * 2);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<uint8_t>(i * 3 + 1);
  EXPECT_EQ(BlockCheckWord(nullptr, 0), 0x0001);
  const uint8_t block[] = {1, 2, 3};
  // Both fixed words fit a low byte of 0x01 and a high byte holding the negated byte sum: 1 + 2 +
  // 3 = 6 gives 0x100 - 6 = 0xFA, and no bytes at all give 0.
  EXPECT_EQ(BlockCheckWord(block, 3), 0xFA01);

  // The header counts 499 points: the data word covers 998 bytes.
  const uint16_t word = MakeWfmChecksum(*s, h, data.data(), data.size(), second.data(), second.size());
  EXPECT_EQ(word & 0xFF, 0x01);
  EXPECT_EQ(VerifyWfmChecksum(word, *s, h, data.data(), data.size(), second.data(), second.size()), 1);
  EXPECT_EQ(VerifyWfmChecksum(word ^ 0x0100, *s, h, data.data(), data.size(), second.data(), second.size()), 0);
  // A changed byte in any block breaks it; bytes past the counted ones do not.
  data[10] ^= 0x40;
  EXPECT_EQ(VerifyWfmChecksum(word, *s, h, data.data(), data.size(), second.data(), second.size()), 0);
  // Each change is undone before the next, so every check sees a single difference.
  data[10] ^= 0x40;
  data[999] ^= 0x40;
  EXPECT_EQ(VerifyWfmChecksum(word, *s, h, data.data(), data.size(), second.data(), second.size()), 1);
  second[0] ^= 1;
  EXPECT_EQ(VerifyWfmChecksum(word, *s, h, data.data(), data.size(), second.data(), second.size()), 0);
  second[0] ^= 1;
  sWfmHeaderBlock changed = h;
  changed.averagingCount = 17;
  EXPECT_EQ(VerifyWfmChecksum(word, *s, changed, data.data(), data.size(), second.data(), second.size()), 0);
  // A record that claims more data than the file holds fails instead of reading past it.
  EXPECT_EQ(VerifyWfmChecksum(word, *s, h, data.data(), 100, second.data(), second.size()), 0);
  // Models outside 5-25 fail even with right sums.
  s->SetSourceModel(26, kContextCurrent);
  sWfmHeaderBlock h26;
  s->BuildWfmHeader(h26, 0);
  // The word is made from the very header it is checked against, so the sums agree and only the
  // model number can cause the refusal.
  const uint16_t w26 = MakeWfmChecksum(*s, h26, data.data(), data.size(), second.data(), second.size());
  EXPECT_EQ(VerifyWfmChecksum(w26, *s, h26, data.data(), data.size(), second.data(), second.size()), 0);
  s->SetSourceModel(4, kContextCurrent);
  EXPECT_EQ(VerifyWfmChecksum(w26, *s, h26, data.data(), data.size(), second.data(), second.size()), 0);
  // A valid flag other than 0 or 1 fails.
  s->SetSourceModel(7, kContextCurrent);
  // The header h and its word are unchanged and passed above with model 7, so the failure comes
  // from the flag in the signal itself.
  s->SetValidFlag(2);
  EXPECT_EQ(VerifyWfmChecksum(word, *s, h, data.data(), data.size(), second.data(), second.size()), 0);
}

TEST(WfmChecksumTest, BlockSizesFollowFormatAndKind) {
  g_InstrumentInfo.SetForcedModelId(cInstrumentInfo::kTolviModelId);
  g_InstrumentInfo.SelectModel();
  auto s = MakeFunction();
  Fill(*s);
  s->SetKind(0, kContextCurrent);  // no second block
  s->SetDataFormat(FormatDescriptorForType(kFormatSigned8), kContextCurrent);
  sWfmHeaderBlock h;
  s->BuildWfmHeader(h, 0);
  // 499 points at two bytes are 998 bytes. One byte per point would need only 499, and then the
  // 997-byte check below would pass.
  std::vector<uint8_t> data(998, 1);
  // An 8-bit record is still summed over two bytes a point.
  const uint16_t w = MakeWfmChecksum(*s, h, data.data(), data.size(), nullptr, 0);
  EXPECT_EQ(VerifyWfmChecksum(w, *s, h, data.data(), data.size(), nullptr, 0), 1);
  EXPECT_EQ(VerifyWfmChecksum(w, *s, h, data.data(), 997, nullptr, 0), 0);
  // Versus: the second block is AuxRecordBytes of context 5; a 32-bit x format doubles it.
  s->SetKind(4, kContextCurrent);
  // Last index 9 means ten x values: 10 x 4 = 40 bytes in the 32-bit format and 10 x 2 = 20 in the
  // 16-bit one.
  s->SetLastIndex(9, kContextVersus);
  s->SetHorizontalDataFormat(FormatDescriptorForType(kFormatSigned32), kContextVersus);
  EXPECT_EQ(AuxRecordBytes(*s, kContextVersus), 40);
  s->SetHorizontalDataFormat(FormatDescriptorForType(kFormatSigned16), kContextVersus);
  EXPECT_EQ(AuxRecordBytes(*s, kContextVersus), 20);
  // Without acquired data the data block does not count.
  s->SetAcquiredDataCount(0);
  s->SetKind(0, kContextCurrent);
  s->BuildWfmHeader(h, 0);
  // A null block of size 0 is accepted here only because no data counts; with acquired data, a
  // size smaller than the header's count fails.
  const uint16_t w0 = MakeWfmChecksum(*s, h, nullptr, 0, nullptr, 0);
  EXPECT_EQ(VerifyWfmChecksum(w0, *s, h, nullptr, 0, nullptr, 0), 1);
}

TEST(ScopeSignalTest, EmptyWindowShowsNoPoints) {
  auto s = MakeFunction();
  s->SetHorizontalStart(1.0, kContextWindow1);  // far right of the record
  s->GetWindowSig(0)->UpdateX();
  EXPECT_NE(s->GetWindowSig(0)->X().status, kWindowValid);
  EXPECT_EQ(s->PointCount(*s), 0);
  s->SetHorizontalStart(0.0, kContextWindow1);
  s->GetWindowSig(0)->UpdateX();
  // With both ends included, 1000 steps would give 1001 points; the last index of 999 cuts that to
  // 1000.
  EXPECT_EQ(s->PointCount(*s), 1000);  // 1 ms at 1 us, within the 1000 points
  // An empty record shows nothing either.
  s->SetLastIndex(-1, kContextWindow1);
  s->GetWindowSig(0)->UpdateX();
  EXPECT_EQ(s->PointCount(*s), 0);
}

TEST(ScopeSignalTest, CopyDataCopiesTheShownPointsWithinTheBuffers) {
  Templates t;
  auto src = std::make_unique<TestSignal>(44, kCategoryFunction, 0, t.st, t.h, t.v);
  auto dst = std::make_unique<TestSignal>(45, kCategoryFunction, 0, t.st, t.h, t.v);
  src->CreateBufferMgr(nullptr);
  dst->CreateBufferMgr(nullptr);
  // Capacities are in bytes: 2000 hold the 1000 samples of the source, 200 only 100 samples in the
  // destination.
  ASSERT_TRUE(src->GetBufferMgr()->AllocTypedBuffer(2, 2000));
  ASSERT_TRUE(dst->GetBufferMgr()->AllocTypedBuffer(2, 200));
  // The main record is made to share the type 2 block, so samples written through type 2 are what
  // the copy reads, and the copy's result can be read back through kMainRecord.
  src->GetBufferMgr()->AliasTypedBuffer(2, kMainRecord);
  dst->GetBufferMgr()->AliasTypedBuffer(2, kMainRecord);
  auto* samples = reinterpret_cast<int16_t*>(src->GetBufferMgr()->GetTypedBuffer(2));
  for (int i = 0; i < 1000; ++i) samples[i] = static_cast<int16_t>(i);
  src->SetAcquiredDataCount(1);
  src->SetHorizontalStart(100e-6, kContextWindow1);
  src->SetHorizontalSpan(50e-6, kContextWindow1);
  src->GetWindowSig(0)->UpdateX();
  // 100 us to 150 us at 1 us covers indexes 100 to 150, both included.
  EXPECT_EQ(src->PointCount(*src), 51);
  // Size 0 asks for all shown points. They land from index 0 of the destination, so source sample
  // 100 becomes out[0] and the last index becomes 50.
  dst->CopyData(*src, 0);
  auto* out = reinterpret_cast<int16_t*>(dst->GetBufferMgr()->GetTypedBuffer(kMainRecord));
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[50], 150);
  EXPECT_EQ(dst->GetLastIndex(kContextCurrent), 50);
  EXPECT_EQ(dst->GetValidFlag(), 1);
  dst->CopyData(*src, 10);
  EXPECT_EQ(dst->GetLastIndex(kContextCurrent), 9);
  dst->CopyData(*src, 5000);  // larger than shown: the shown count
  EXPECT_EQ(dst->GetLastIndex(kContextCurrent), 50);
  // The whole record does not fit the 100-sample destination: only what fits is written.
  src->SetHorizontalStart(0.0, kContextWindow1);
  src->SetHorizontalSpan(1e-3, kContextWindow1);
  src->GetWindowSig(0)->UpdateX();
  dst->CopyData(*src, 0);
  // 1000 points are shown, but index 99 is the last that fits in 200 bytes; writing further would
  // run off the buffer.
  EXPECT_EQ(out[99], 99);
  // Without acquired data the destination holds no stale samples.
  src->SetAcquiredDataCount(0);
  dst->CopyData(*src, 20);
  // The fill value replaces the samples of the previous copy in the 20 points asked for, indexes 0
  // to 19.
  EXPECT_EQ(out[0], 0x7A00);
  EXPECT_EQ(out[19], 0x7A00);
}

TEST(ScopeSignalTest, FillRecordWritesTheStoredLength) {
  Templates t;
  auto s = std::make_unique<TestSignal>(44, kCategoryFunction, 0, t.st, t.h, t.v);
  s->CreateBufferMgr(nullptr);
  // 64 bytes are 32 samples, so index 31 is the last one a fill may write.
  ASSERT_TRUE(s->GetBufferMgr()->AllocTypedBuffer(2, 64));
  ASSERT_TRUE(s->GetBufferMgr()->AllocTypedBuffer(5, 64));
  s->SetLastIndex(9, kContextStored);
  s->SetPadCount(2, kContextStored);
  s->FillRecord(0x7A00);
  auto* main = reinterpret_cast<int16_t*>(s->GetBufferMgr()->GetTypedBuffer(kMainRecord));
  auto* aux = reinterpret_cast<int16_t*>(s->GetBufferMgr()->GetTypedBuffer(5));
  EXPECT_EQ(main[13], 0x7A00);  // 9 + 2 x 2 + 1 = 14 points
  EXPECT_EQ(main[14], 0);
  EXPECT_EQ(aux[0], 0);
  // The block of type 5 is filled only for this kind; it was still zero after the first fill.
  s->SetKind(4, kContextCurrent);
  s->FillRecord(5);
  EXPECT_EQ(aux[13], 5);
  // A stored length beyond the buffer stops at its capacity.
  s->SetLastIndex(100000, kContextStored);
  s->FillRecord(1);
  EXPECT_EQ(main[31], 1);
}

TEST(ScopeSignalTest, WindowCountsFollowTheMaskAndKind) {
  auto s = MakeFunction(46);
  sSignalAnalysisRecord* r = SignalAnalysisRecord(46);
  // Bit n of the mask stands for window n, so 2 shows only the second window and 3 shows both.
  r->windowMask = 2;
  EXPECT_EQ(s->FirstShownWindow(), 1);
  EXPECT_EQ(s->ShownWindowCount(), 1);
  r->windowMask = 3;
  EXPECT_EQ(s->FirstShownWindow(), 0);
  EXPECT_EQ(s->ShownWindowCount(), 2);
  // This kind is counted in one window even though the mask still names two.
  s->SetKind(5, kContextCurrent);
  EXPECT_EQ(s->ShownWindowCount(), 1);
  r->displayWord[0] = 3;
  s->SetAcquiredDataCount(1);
  s->ClearDisplay();
  // Clearing drops bit 0 and keeps bit 1, so 3 becomes 2; the acquired data is marked as gone as
  // well.
  EXPECT_EQ(r->displayWord[0], 2u);
  EXPECT_EQ(s->GetAcquiredDataCount(), 0);
}

TEST(ScopeSignalTest, SharedHolderDeletesTheManagerWithItsLastUser) {
  Templates t;
  BuildSharedHorizontalCells(t.st, t.h);
  // The creator holds a use of its own, which is why four signals bring the count to 5. It must be
  // released, or the manager would outlive the last signal.
  auto* holder = new cBufferHolder(new cAcquiredSignalBufferMgr(nullptr, nullptr));
  std::vector<std::unique_ptr<cDigitalSignal>> digital;
  for (int32_t id = 4; id < 8; ++id) {
    digital.push_back(std::make_unique<cDigitalSignal>(id, id - 4, t.st, t.h, t.v, nullptr));
    // The signals share buffers but not window results: each is given its own pair of x windows.
    const std::shared_ptr<sXWindow> x[2] = {std::make_shared<sXWindow>(), std::make_shared<sXWindow>()};
    digital.back()->ShareBufferMgr(holder, x);
  }
  EXPECT_EQ(holder->UseCount(), 5);
  holder->Release();
  EXPECT_EQ(digital[0]->GetBufferMgr(), digital[3]->GetBufferMgr());
  digital[0].reset();
  digital[1].reset();
  // Four signals less the two just deleted. The holder pointer may be used only while a signal
  // remains, since the last one takes it along.
  EXPECT_EQ(digital[2]->GetBufferHolder()->UseCount(), 2);
  digital.clear();  // the last one deletes the manager (the sanitizer sees a leak otherwise)
}

}  // namespace scope_signal_test
