// Time measurements through the analyzer's pass: channels hold scripted records (1 us a sample
// unless a test sets another interval, 1 mV a code), the thresholds are -0.8 V, 0 V and 0.8 V
// (10 %, 50 % and 90 % of the -1 V .. 1 V records the helpers build), and each test owns its
// instances through an "other" owner with the edge settings it names. Helpers build square waves
// and pulse trains with straight ramps.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "measure/analysis_tables.h"
#include "measure/crossing_times.h"
#include "measure/edge_lists.h"
#include "measure/jitter_frame.h"
#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/meas_result_fields.h"
#include "measure/measure_engine.h"
#include "measure/measurement_settings.h"
#include "measure/settings_echo.h"
#include "measure/tests/meas_record_fixture.h"
#include "measure/time_meas_support.h"
#include "measure/top_base.h"
#include "signals/signal_analysis_record.h"

class cTimeMeasTest : public cMeasRecordTest {
 protected:
  static constexpr int16_t kLow = -1000;
  static constexpr int16_t kHigh = 1000;
  // The samples an edge takes to cross from one level to the other.
  static constexpr double kRamp = 4.0;

  // A record of `points` samples whose edges cross 0 V at `edges` (ascending), alternately rising
  // and falling (the first falling when `startHigh`), between `low` and `high` codes.
  static std::vector<int16_t> EdgesAt(const std::vector<double>& edges, int32_t points,
                                      bool startHigh = false, int16_t low = kLow,
                                      int16_t high = kHigh) {
    std::vector<int16_t> v(static_cast<size_t>(points));
    size_t next = 0;
    bool up = startHigh;
    for (int32_t x = 0; x < points; ++x) {
      while (next < edges.size() && x >= edges[next] + kRamp / 2) {
        up = !up;
        ++next;
      }
      double level = up ? high : low;
      if (next < edges.size() && x > edges[next] - kRamp / 2) {
        const double to = up ? low : high;
        level += (to - level) * (x - (edges[next] - kRamp / 2)) / kRamp;
      }
      v[static_cast<size_t>(x)] = static_cast<int16_t>(std::lround(level));
    }
    return v;
  }

  void SetUp() override {
    cMeasRecordTest::SetUp();
    g_MeasurementSettings = sMeasurementSettings{};
    g_MeasAnalysisFlags = sMeasAnalysisFlags{};
    for (int32_t n = 0; n < kMeasSignalEntries; ++n) {
      g_MeasurementSettings.absolute[n] = 1;
      g_MeasurementSettings.lower[n] = -0.8f;
      g_MeasurementSettings.middle[n] = 0.0f;
      g_MeasurementSettings.upper[n] = 0.8f;
    }
    InitAnalysis();
    g_SettingsEcho = sSettingsEcho{};
    g_EdgeValueCount = 0;
  }
  void TearDown() override {
    FreeAnalysisEngineTables();
    g_MeasurementSettings = sMeasurementSettings{};
    g_MeasAnalysisFlags = sMeasAnalysisFlags{};
    g_MeasPassState = sMeasPassState{};
    g_JitterInterpolation = 0;
    for (auto& r : g_SignalAnalysis) r = sSignalAnalysisRecord();
    cMeasRecordTest::TearDown();
  }

  // Appends `n` samples of a straight ramp from `from` to `to` (both ends excluded: the flat
  // parts hold them).
  static void Ramp(std::vector<int16_t>& v, int16_t from, int16_t to, int32_t n) {
    for (int32_t k = 1; k <= n; ++k)
      v.push_back(static_cast<int16_t>(from + (to - from) * k / (n + 1)));
  }
  // `cycles` periods: low for `low` samples, a rise of `ramp` samples, high for `high` samples, a
  // fall of `ramp` samples; starting high when `startHigh` is set. A last low (or high) stretch
  // ends the record.
  static std::vector<int16_t> Pulses(int32_t cycles, int32_t low, int32_t high, int32_t ramp,
                                     bool startHigh = false) {
    std::vector<int16_t> v;
    for (int32_t c = 0; c < cycles; ++c) {
      if (startHigh) {
        v.insert(v.end(), high, kHigh);
        Ramp(v, kHigh, kLow, ramp);
        v.insert(v.end(), low, kLow);
        Ramp(v, kLow, kHigh, ramp);
      } else {
        v.insert(v.end(), low, kLow);
        Ramp(v, kLow, kHigh, ramp);
        v.insert(v.end(), high, kHigh);
        Ramp(v, kHigh, kLow, ramp);
      }
    }
    v.insert(v.end(), startHigh ? high : low, startHigh ? kHigh : kLow);
    return v;
  }

  // One edge between two flat stretches of `flat` samples.
  static std::vector<int16_t> Step(bool rising, int32_t flat, int32_t ramp) {
    std::vector<int16_t> v(flat, rising ? kLow : kHigh);
    Ramp(v, rising ? kLow : kHigh, rising ? kHigh : kLow, ramp);
    v.insert(v.end(), flat, rising ? kHigh : kLow);
    return v;
  }

  cScopeSignal* Channel(int32_t id, const std::vector<int16_t>& codes, double interval = 1e-6) {
    cScopeSignal* s = Record(id, codes);
    if (s == nullptr) return nullptr;
    for (int32_t w = 0; w < 2; ++w) s->SetSampleInterval(interval, w);
    cWindowSig& ws = Window(s);
    ws.X().attribute.leftEdge = 0.0;
    ws.X().attribute.rightEdge = (static_cast<double>(codes.size()) - 1) * interval;
    SignalAnalysisRecord(id)->displayWord[0] |= 1;
    return s;
  }

  // The displayed samples of the channel's window.
  void Shown(int32_t id, int32_t first, int32_t last) {
    cWindowSig& ws = Window(g_pSignalMgr->Signal(id));
    ws.X().attribute.first = first;
    ws.X().attribute.last = last;
  }

  static sMeasCallerParams Block(int32_t edge, int32_t slope, int32_t level = 3,
                                 double time = kMeasNoTime, double aux1 = 0.0) {
    sMeasCallerParams b;
    b.edgeNumber = edge;
    b.edgeDirection = slope;
    b.level = level;
    b.time = time;
    sMeasParams p;
    SetAuxValue1(p, aux1);
    for (int32_t k = 0; k < 9; ++k) b.words[k] = p.words[k];
    return b;
  }
  sMeasInstance* Owned(int32_t source, int32_t type, const sMeasCallerParams& block) {
    return AddOwnedInstance(0, source, 0, type, &block, kMeasOwnedByOther, 0, 5, -1, nullptr,
                            nullptr);
  }
  void Measure(int32_t source) { analyzer_.MeasureSignal(source, 1); }

 private:
  cMeasureEngineNeighbours analyzer_;
};
