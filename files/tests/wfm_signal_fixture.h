// A signal manager over a scratch root with scripted records, for the file and memory tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/units.h"
#include "core/user_messages.h"
#include "files/tests/wfm_test_util.h"
#include "platform/os/vfs.h"
#include "signals/data_format.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"
#include "testing/temp_root.h"

// The shape of a scripted record: code i is first + i x step, `interval` seconds apart.
struct sRecordShape {
  // Script narrows each code to 16 bits, so first + i * step must stay within that range for the
  // whole record. With the defaults, 1000 points run from -1000 to 3995.
  int32_t first = -1000;
  int32_t step = 5;
  double interval = 1e-6;
};

class WfmSignalTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    // The known model is selected before any file is written or read, since the check word refuses
    // unknown ones.
    InitUserMessages();
    wfmtest::SelectKnownModel();
    EnsureSignalMgr(sSignalMgrConfig());
    // Writing a placeholder creates the folder, which must exist before a save into it can
    // succeed.
    root.WriteFile("drives/c/scope/data/.keep", "");
    root.WriteFile("drives/c/scope/memories/.keep", "");
  }
  void TearDown() override {
    // The hook may refer to locals of a test that has already ended, so it is removed before
    // anything else is torn down.
    plat::vfs::testhooks::SetFreeSpace(nullptr);
    DeleteSignalMgr();
  }

  // A scripted 16-bit record of `points` codes at 1 mV a code, volts over seconds.
  cScopeSignal* Script(int32_t id, int32_t points, sRecordShape shape = sRecordShape()) {
    cScopeSignal* s = g_pSignalMgr->Signal(id);
    cSignalBufferMgr* mgr = s->GetBufferMgr();
    EXPECT_TRUE(mgr->AllocTypedBuffer(2, points * 2));
    // The samples live in typed buffer 2; the alias makes them reachable as the main record, so it
    // must follow the allocation and precede the pointer fetch below.
    mgr->AliasTypedBuffer(2, kMainRecord);
    auto* codes = reinterpret_cast<int16_t*>(mgr->GetTypedBuffer(kMainRecord));
    for (int32_t i = 0; i < points; ++i) codes[i] = static_cast<int16_t>(shape.first + i * shape.step);
    const sContext c = kContextCurrent;
    s->SetSourceModel(7, c);
    s->SetKind(0, c);
    s->SetValidFlag(1);
    s->SetAcquiredDataCount(1);
    s->SetVerticalFormat(kFormatSigned16);
    s->SetHorizontalFormat(kFormatSigned16);
    s->SetLastIndex(points - 1, c);
    s->SetLastIndex(points - 1, kContextStored);
    s->SetLastIndex(points - 1, kContextWindow1);
    s->SetSampleInterval(shape.interval, c);
    s->SetSampleOrigin(0.0, c);
    s->SetSampleInterval(shape.interval, kContextWindow1);
    s->SetVerticalIncrement(0.001, c);
    s->SetVerticalOffset(0.0, c);
    s->SetVerticalUnits(sUnits{kUnitVolt, kUnitConstant, 1, 0}, c);
    s->SetRecordStamp(sTimeStamp{12, 34, 56, 7, 8, 9, 66, 3});
    return s;
  }

  // Window 1 of the signal shows indices first..last.
  void Show(cScopeSignal* s, int32_t first, int32_t last) {
    // Positions assume one microsecond per point and an origin of zero, so this only fits records
    // with the default interval. The span counts intervals: 100..199 is 99 microseconds but 100
    // points.
    s->SetHorizontalStart(first * 1e-6, kContextWindow1);
    s->SetHorizontalSpan((last - first) * 1e-6, kContextWindow1);
    // The window derives its shown points here, so this must follow the new start and span.
    s->GetWindowSig(0)->UpdateX();
    ASSERT_EQ(s->GetWindowSig(0)->FirstShown(), first);
    ASSERT_EQ(s->GetWindowSig(0)->ShownPointCount(), last - first + 1);
  }

  static std::vector<int16_t> Samples(const cScopeSignal* s) {
    const auto* codes = reinterpret_cast<const int16_t*>(s->GetBufferMgr()->GetTypedBuffer(kMainRecord));
    const int32_t n = s->GetLastIndex(kContextCurrent) + 1;
    return std::vector<int16_t>(codes, codes + n);
  }
};

