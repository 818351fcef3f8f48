/*
 * Checks what CopyData carries from a channel into function signal 48: the sample origin, pad
 * count and flags, and for an empty versus source the filling of the x codes. Both tests copy from
 * an eight-sample record on channel 1.
 */
#include "signals/function_signal.h"

#include <gtest/gtest.h>

#include <vector>

#include "derived_fixture.h"
#include "signals/data_format.h"

namespace function_signal_test {

using FunctionSignalCopy = cDerivedTest;

constexpr int32_t kF1Signal = 48;

TEST_F(FunctionSignalCopy, ACopyStartsAtTheFirstCopiedSample) {
  cScopeSignal* src = Record(0, {1, 2, 3, 4, 5, 6, 7, 8});
  for (int32_t w = 0; w < 2; ++w) src->SetSampleOrigin(-2e-6, w);
  auto* f = static_cast<cFuncBaseSignal*>(Sig(kF1Signal));
  // Both flags are set beforehand: the copy has to clear 0x800 and keep 0x20.
  f->SetSignalFlags(0x20 | 0x800, kContextCurrent);
  f->CopyData(*src, 0);
  const uint32_t flags = f->GetSignalFlags(kContextCurrent);
  EXPECT_EQ(flags & 0x800u, 0u);
  EXPECT_EQ(flags & 0x20u, 0x20u);
  const int32_t first = src->FirstPoint(*src);
  for (int32_t w = 0; w < 2; ++w) {
    // Samples lie 1 us apart from -2 us, so a copy that began at sample 3 would start at 1 us.
    EXPECT_DOUBLE_EQ(f->GetSampleOrigin(w), first * 1e-6 - 2e-6) << w;
    EXPECT_EQ(f->GetPadCount(w), 0);
  }
  // Flag 0x20 clear stays clear.
  f->SetSignalFlags(0, kContextCurrent);
  f->CopyData(*src, 0);
  EXPECT_EQ(f->GetSignalFlags(kContextCurrent) & 0x20u, 0u);
}

TEST_F(FunctionSignalCopy, AVersusCopyOfAnEmptySourceFillsExactlyTheCopiedPoints) {
  cScopeSignal* src = Record(0, {1, 2, 3, 4, 5, 6, 7, 8});
  const int32_t n = src->PointCount(*src);
  ASSERT_GT(n, 0);
  src->SetAcquiredDataCount(0);
  auto* f = static_cast<cFuncBaseSignal*>(Sig(kF1Signal));
  cSignalBufferMgr* mgr = f->GetBufferMgr();
  // Room for four 16-bit codes more than the source has points.
  ASSERT_TRUE(mgr->AllocTypedBuffer(2, (n + 4) * 2));
  mgr->AliasTypedBuffer(2, kMainRecord);
  auto* codes = reinterpret_cast<int16_t*>(mgr->GetTypedBuffer(kMainRecord));
  // The 7 in the extra places is a marker: if codes[n] still holds it afterwards, the fill stopped
  // at the last copied point.
  for (int32_t i = 0; i < n + 4; ++i) codes[i] = 7;
  // A versus record with 16-bit x codes.
  for (sContext w : {sContext(0), sContext(1)}) {
    src->SetKind(4, w);
    f->SetKind(4, w);
  }
  src->SetHorizontalFormat(kFormatSigned16);
  f->SetHorizontalFormat(kFormatSigned16);
  f->CopyData(*src, 0);
  ASSERT_EQ(f->GetKind(kContextCurrent), 4);
  codes = reinterpret_cast<int16_t*>(mgr->GetTypedBuffer(kMainRecord));
  const int16_t noData = static_cast<int16_t>(NoDataCode(FormatDescriptorForType(kFormatSigned16)));
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ(codes[i], noData) << i;
  EXPECT_EQ(codes[n], 7);
}

}  // namespace function_signal_test
