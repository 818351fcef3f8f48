// The serial data measurements through the analyzer's pass on NRZ records whose bits, unit
// interval and edge positions the test knows: edges are straight ramps of 4 samples between
// -1 V and 1 V (or scripted levels), so an edge's middle crossing is its scripted position. The
// serial data settings come from a fake the test changes.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/user_messages.h"
#include "measure/recovered_clock.h"
#include "measure/serial_analysis_options.h"
#include "measure/serial_data_neighbours.h"
#include "measure/serial_results.h"
#include "measure/tests/time_meas_fixture.h"

class cSerialDataTest : public cTimeMeasTest {
 protected:
  static constexpr uint16_t kCodeBits = 0x3FF;
  static constexpr uint16_t kCommaMinus = 0x0FA;  // 0011111010
  static constexpr uint16_t kCommaPlus = 0x305;   // 1100000101

  struct sWorld {
    sSerialDataSettings settings;
    bool realTime = true;
    std::vector<uint16_t> commas;
    std::vector<tOrderedSetRow> orderedSets;
    sSerialPattern pattern;
  };
  class cFake : public cSerialDataNeighbours {
   public:
    explicit cFake(sWorld* w) : w_(w) {}
    sSerialDataSettings Settings() override { return w_->settings; }
    bool RealTimeSamples(int32_t) override { return w_->realTime; }
    bool IsValidCode(uint16_t code) override { return code != 0 && code != kCodeBits; }
    bool IsCommaCode(uint16_t code) override {
      return std::find(w_->commas.begin(), w_->commas.end(), code) != w_->commas.end();
    }
    // Data character c is coded c | 0x100 or c | 0x200, control character 0 as the comma pair.
    bool CharacterCodes(uint16_t c, uint16_t* a, uint16_t* b) override {
      if (c == kSetControlBase) {
        *a = kCommaMinus;
        *b = kCommaPlus;
        return true;
      }
      if (c >= kSetControlBase) return false;
      *a = static_cast<uint16_t>(c | 0x100);
      *b = static_cast<uint16_t>(c | 0x200);
      return true;
    }
    std::vector<tOrderedSetRow> OrderedSets(int32_t) override { return w_->orderedSets; }
    sSerialPattern SearchPattern() override { return w_->pattern; }

   private:
    sWorld* w_;
  };

  void SetUp() override {
    cTimeMeasTest::SetUp();
    InitUserMessages();
    g_MeasAnalysisFlags.measureAllEdges = 1;
    ForgetSharedList();
    InstallSerialDataNeighbours(std::make_unique<cFake>(&world_));
    ResetSerialAnalysisOptions();
    g_LastClockRecoveryStatus = 4;
    g_ClockPhase = sClockPhase{};
  }
  void TearDown() override {
    InstallSerialDataNeighbours(nullptr);
    ResetSerialAnalysisOptions();
    ClearSerialResults();
    ForgetSharedList();
    cTimeMeasTest::TearDown();
  }
  static void ForgetSharedList() {
    if (sEdgeList* l = ActiveEdgeList()) {
      l->risingCount = l->fallingCount = 0;
      l->source = -1;
    }
  }

  // The edges of an NRZ stream: bit k spans start + k ui .. start + (k + 1) ui; `shift` moves
  // edge positions (indexed by bit) by a number of samples.
  static std::vector<double> NrzEdges(const std::vector<int>& bits, double ui, double start,
                                      const std::vector<double>& shift = {}) {
    std::vector<double> e;
    for (size_t k = 1; k < bits.size(); ++k)
      if (bits[k] != bits[k - 1])
        e.push_back(start + ui * static_cast<double>(k) + (k < shift.size() ? shift[k] : 0.0));
    return e;
  }
  static std::vector<int> Prbs(int n, uint32_t seed = 0x5A) {
    std::vector<int> b;
    uint32_t s = seed;
    for (int k = 0; k < n; ++k) {
      const uint32_t bit = ((s >> 6) ^ (s >> 5)) & 1u;
      s = ((s << 1) | bit) & 0x7Fu;
      b.push_back(static_cast<int>(bit));
    }
    return b;
  }
  static std::vector<int> Alternating(int n) {
    std::vector<int> b;
    for (int k = 0; k < n; ++k) b.push_back(k % 2);
    return b;
  }
  // An NRZ record of the bits at `ui` samples a bit from `start`, ending one bit after them.
  static std::vector<int16_t> Nrz(const std::vector<int>& bits, double ui, double start,
                                  const std::vector<double>& shift = {}) {
    const int32_t points = static_cast<int32_t>(start + ui * static_cast<double>(bits.size() + 1));
    return EdgesAt(NrzEdges(bits, ui, start, shift), points, bits[0] != 0);
  }

  sMeasInstance* Place(int32_t source, int32_t type, const std::vector<int16_t>& record,
                       double dt, const sMeasCallerParams& block) {
    EXPECT_NE(Channel(source, record, dt), nullptr);
    Shown(source, 0, static_cast<int32_t>(record.size()) - 1);
    sMeasInstance* i = Owned(source, type, block);
    EXPECT_NE(i, nullptr);
    if (i != nullptr) {
      i->functionUsers = 1;
      i->markerTracking = 1;
    }
    return i;
  }
  static std::vector<float> Values() {
    return std::vector<float>(PerEdgeResults().value, PerEdgeResults().value + g_EdgeValueCount);
  }
  static const std::vector<double>& Recovered(int32_t source) {
    return SerialResultsOf(FindClockRecoveryInstance(source)).edges;
  }
  // How far a time lies from the nearest bit centre, in unit intervals.
  static double OffCentre(double time, double dt, double ui, double start) {
    const double bits = (time / dt - start) / ui - 0.5;
    return std::fabs(bits - std::round(bits));
  }

  sWorld world_;
};
