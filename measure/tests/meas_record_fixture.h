// A signal manager with scripted records for the measurement kernel tests: a channel's main
// record holds the given codes at 1 us a sample and 1 mV a code, the screen spans 8 V centred on
// 0 V (codes -4000 .. 4000), and the main window's measurement range covers the whole record.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "measure/meas_kernel_table.h"
#include "measure/statistic_kernels.h"
#include "measure/top_base.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_classes.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

class cMeasRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureSignalMgr(sSignalMgrConfig());
    InstallIterFactoryTable();
    // The kernels start with the stand-in cycle finder, whatever an engine test installed.
    InstallOneCycleFinder(nullptr);
    g_MeasScratch = sMeasScratch();
    g_MarkerRequest = sMarkerRequest();
    census_.assign(kCodeCensusSize, 0);
    g_MeasScratch.census = census_.data();
  }
  void TearDown() override {
    DeleteSignalMgr();
    g_MeasScratch = sMeasScratch();
    g_MarkerRequest = sMarkerRequest();
    InstallOneCycleFinder(nullptr);
  }

  // Channel `id` holding the 16-bit codes.
  cScopeSignal* Record(int32_t id, const std::vector<int16_t>& codes) {
    return RecordBytes(id, codes.data(), static_cast<int32_t>(codes.size()), 2);
  }
  // Channel `id` holding 32-bit cells (format type `formatType`, kind `kind`).
  cScopeSignal* Record32(int32_t id, const std::vector<int32_t>& cells, int32_t formatType,
                         int32_t kind) {
    cScopeSignal* s = RecordBytes(id, cells.data(), static_cast<int32_t>(cells.size()), 4);
    if (s == nullptr) return nullptr;
    for (int32_t w = 0; w < 2; ++w) s->SetKind(kind, w);
    s->SetVerticalFormat(formatType);
    return s;
  }

  // A fresh pass state whose lower, middle and upper levels are -level, 0 and +level codes, with
  // good thresholds.
  static void SymmetricPassLevels(int16_t level) {
    sMeasPassState& p = g_MeasPassState;
    p = sMeasPassState{};
    p.codes.lowerHi = p.codes.lowerLo = static_cast<int16_t>(-level);
    p.codes.middleHi = p.codes.middleLo = 0;
    p.codes.upperHi = p.codes.upperLo = level;
    p.lowerLevel = -level;
    p.middleLevel = 0;
    p.upperLevel = level;
    p.thresholdStatus = 0;
  }

  cWindowSig& Window(cScopeSignal* s) { return *s->GetWindowSig(0); }

  // The database signal as an eye of `columns` x `rows` cells (kind 7), scaled alike in both
  // windows, current context 0; null when it cannot be sized.
  struct sEyeScale {
    double increment, offset, interval, origin;
  };
  cDatabaseSignal* EyeDatabase(int32_t columns, int32_t rows, const sEyeScale& scale) {
    cDatabaseSignal* db = g_pSignalMgr->Database();
    if (db == nullptr || !db->SetDatabaseSize(columns, rows)) return nullptr;
    for (int32_t w = 0; w < 2; ++w) {
      db->SetKind(7, w);
      db->SetVerticalIncrement(scale.increment, w);
      db->SetVerticalOffset(scale.offset, w);
      db->SetSampleInterval(scale.interval, w);
      db->SetSampleOrigin(scale.origin, w);
    }
    db->SetCurrentContext(0);
    return db;
  }
  void SetFlags(cScopeSignal* s, uint32_t flags) { s->SetSignalFlags(flags, kContextCurrent); }

 private:
  cScopeSignal* RecordBytes(int32_t id, const void* samples, int32_t points, int32_t width) {
    cScopeSignal* s = g_pSignalMgr->Signal(id);
    cSignalBufferMgr* mgr = s ? s->GetBufferMgr() : nullptr;
    if (mgr == nullptr || points <= 0) return nullptr;
    mgr->InitStrategy();
    if (mgr->GetTypedCapacity(2) < points * width && !mgr->AllocTypedBuffer(2, points * width))
      return nullptr;
    mgr->AliasTypedBuffer(2, kMainRecord);
    std::memcpy(mgr->GetTypedBuffer(kMainRecord), samples, static_cast<size_t>(points) * width);
    for (int32_t w = 0; w < 2; ++w) {
      s->SetKind(0, w);
      s->SetSampleInterval(1e-6, w);
      s->SetSampleOrigin(0.0, w);
      s->SetLastIndex(points - 1, w);
      s->SetDisplayedLastIndex(points - 1, w);
      s->SetHorizontalSpan(points * 1e-6, w);
      s->SetHorizontalStart(0.0, w);
      s->SetVerticalIncrement(1e-3, w);
      s->SetVerticalOffset(0.0, w);
      s->SetVerticalRange(8.0, w);
      s->SetVerticalCentre(0.0, w);
      s->SetSignalFlags(0, w);
    }
    s->SetValidFlag(1);
    s->SetAcquiredDataCount(1);
    s->SetCurrentContext(0);
    s->SetVerticalFormat(kFormatSigned16);
    mgr->ReleaseBuffers();
    cWindowSig& ws = *s->GetWindowSig(0);
    ws.X().status = kWindowValid;
    ws.X().measureFirst = 0;
    ws.X().measureLast = points - 1;
    ws.X().attribute.first = 0;
    ws.X().attribute.last = points - 1;
    ws.X().codeShift = 0;
    ws.yStatus = kWindowValid;
    ws.firstCode = -4000;
    ws.lastCode = 4000;
    return s;
  }

  std::vector<int32_t> census_;
};
