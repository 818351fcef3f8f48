// A chip on the bench for the Ostrel calibration steps: the Ostrel manager with chip 0 (and its
// partner 1), an interface that acquires from the simulated converter's slices (sim/ostrel_slice
// _model.h) through a calibrator whose true equation differs from the nominal one, and a
// calibration manager that loads the block into the converter when the steps apply it.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "calibration/cal_neighbours.h"
#include "calibration/cal_step.h"
#include "display/text_win.h"
#include "hardware/chips/ostrel/cal/ostrel_cal_step.h"
#include "hardware/chips/ostrel/ostrel_acq_rec.h"
#include "hardware/chips/ostrel/ostrel_cal_block.h"
#include "hardware/chips/ostrel/ostrel_cal_mgr.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/chips/ostrel/tests/ostrel_fake_bus.h"
#include "hardware/chips/ostrel/tests/ostrel_test_env.h"
#include "sim/ostrel_slice_model.h"
#include "sim/tolvi_timing_signal.h"

namespace ostrel_cal_fixture {

// The calibrator's true equation: calibrator value = volts x kTrueScale + kTrueOffset.
constexpr double kTrueScale = 0.131;
// With these values a calibrator level of 0.135 is (0.135 - 0.004) / 0.131 = 1 V.
constexpr double kTrueOffset = 0.004;
constexpr uint64_t kBoardSeed = 0x5EEDu;

// Stands in for the acquisition hardware: the stimulus calls set one calibrator level, and the
// acquire calls fill the caller's record with the model's codes at that level. The model is held
// by reference and must outlive this object.
class cModelIF : public cOstrelIF {
 public:
  cModelIF(int32_t chip, sim::cOstrelSliceModel& model) : cOstrelIF(chip), model_(model) {}

  // What the converter really sees, worked back from the calibrator level through the true
  // equation and then scaled by the front end.
  double Volts() const { return (calibrator_ - kTrueOffset) / kTrueScale * frontEndGain; }

  // Uses the nominal scale_ and offset_, so *applied is the voltage a step believes in while
  // Volts() gives the true one. The gap between them is the calibrator error the steps have to
  // cope with.
  void SetStimulus(double volts, double* applied) override {
    calibrator_ = volts * scale_ + offset_;
    if (applied) *applied = (calibrator_ - offset_) / scale_;
  }
  // Sets the raw level without the nominal equation; the next SetStimulus replaces it.
  double SetCalibratorLevel(double value) override { return calibrator_ = value; }
  void SelectInput(int32_t kind) override { input = kind; }
  // Record r is taken at start + r * step, and each slice gets the pair of believed voltage and
  // mean code. The calibrator stays at the last level afterwards.
  int32_t AcquireSliceSweep(cOstrelAcqRec& rec, double start, double step,
                            int32_t /*interleaved*/) override {
    // 250 samples are averaged for each slice at each level, every one drawn with a new key.
    constexpr int32_t kPerSlice = 20000 / 80;
    ++acquisitions;
    for (int32_t r = 0; r < rec.Records(); ++r, start += step) {
      double applied = 0.0;
      SetStimulus(start, &applied);
      // Both limits are needed, since the record may be sized for more slices than the one model
      // has.
      for (int32_t s = 0; s < rec.Slices() && s < sim::cOstrelSliceModel::kSlices; ++s) {
        double sum = 0.0;
        for (int32_t i = 0; i < kPerSlice; ++i)
          sum += model_.DcSample(s, Volts(), ++key_, i);
        *rec.Pair(r, s) = {applied, sum / kPerSlice};
      }
    }
    return acquireResult;
  }
  // Start and step are ignored: all points are taken at the level already set. Entry j belongs to
  // slice j % 80 and is stamped j / rate, so at 20e9 entry 1 lies at 50 ps.
  int32_t AcquireSteps(cOstrelAcqRec& rec, int32_t points, double rate, double /*start*/,
                       double /*step*/, int32_t /*interleaved*/) override {
    sOstrelSampleRec* out = rec.Samples(0);
    if (!out) return 1;
    const uint64_t key = ++key_;
    for (int32_t j = 0; j < points && j < out->count; ++j)
      out->entries[j] = {j / rate, model_.DcSample(j % 80, Volts(), key, j), 0.0};
    return acquireResult;
  }
  int32_t AcquireSliceTable(sOstrelRamp& ramp, double start, double step,
                            int32_t /*interleaved*/) override {
    // One key serves the whole table, so the sample index passed below has to tell the samples
    // apart.
    const uint64_t key = ++key_;
    for (int32_t l = 0; l < sOstrelRamp::kLevels; ++l, start += step) {
      double applied = 0.0;
      SetStimulus(start, &applied);
      ramp.levels[l] = applied;
      for (int32_t s = 0; s < sim::cOstrelSliceModel::kSlices; ++s) {
        int32_t* p = ramp.Patterns(s, l);
        // Level 1, slice 2, sample 3 gets index (1 * 80 + 2) * 80 + 3 = 6563. Indexes stay
        // distinct as long as a level has at most 80 samples per slice.
        for (int32_t i = 0; i < sOstrelRamp::kSamplesPerLevel; ++i)
          p[i] = model_.DcSample(s, Volts(), key, (static_cast<int64_t>(l) * 80 + s) * 80 + i);
      }
    }
    return acquireResult;
  }
  int32_t AcquireRaw(cOstrelAcqRec& rec, int32_t /*interleaved*/) override {
    sOstrelSampleRec* out = rec.Samples(0);
    if (!out) return 1;
    ++acquisitions;
    const uint64_t key = ++key_;
    for (int32_t j = 0; j < out->count; ++j) {
      // Any input but the timing one yields the DC level, including the initial -1 before
      // SelectInput is called; tolviTiming matters only on the timing input.
      const int32_t code = input != kInputTiming ? model_.DcSample(j % 80, Volts(), key, j)
                           : tolviTiming       ? TolviTimingSample(j, key)
                                               : model_.TimingSample(j, key);
      // The stamp is the nominal instant, without the slice's time error.
      out->entries[j] = {j * sim::cOstrelSliceModel::kSamplePeriod, code, 0.0};
    }
    return acquireResult;
  }
  int32_t FindCenter() override { return centerResult; }
  // Selectors 2 and 3 read as the two halves of a differential input: at 1 V they give 0.5 and
  // -0.5, whose difference is the full voltage.
  double MeasureInput(int32_t selector) override {
    if (selector == 2) return Volts() / 2.0;
    if (selector == 3) return -Volts() / 2.0;
    return 0.0;
  }

  int32_t input = -1;
  bool tolviTiming = false;  // the Tolvi board's timing signal, not the slice model's sine
  // Returned after the record has been filled, so a test that sets a failure here still gets data
  // in the record.
  int32_t acquireResult = 0;
  int32_t centerResult = 0;
  int32_t acquisitions = 0;
  double frontEndGain = 1.0;  // the front end's span error

 private:
  // Evaluates the signal at the slice's real instant, nominal time plus time error, then converts
  // that voltage through the slice's DC path.
  int32_t TolviTimingSample(int64_t j, uint64_t key) const {
    const int32_t s = static_cast<int32_t>(j % sim::cOstrelSliceModel::kSlices);
    const long double at = j * sim::cOstrelSliceModel::kSamplePeriod + model_.SliceTimeError(s);
    return model_.DcSample(s, sim::cTolviTimingSignal::Volts(at), key, j);
  }

  sim::cOstrelSliceModel& model_;
  double calibrator_ = 0.0;
  // Raised before each use, so successive acquisitions pass different keys to the model.
  uint64_t key_ = 0;
};

// Loads the block into the simulated converter.
class cModelCalMgr : public cOstrelCalMgr {
 public:
  cModelCalMgr(cOstrelIF* i, cOstrelChip* chip, sOstrelCalBlock& block,
               sim::cOstrelSliceModel& model)
      : cOstrelCalMgr(i, chip), block_(block), model_(model) {}

  // Changes only the block; the converter keeps its old state until ApplyCalData. The peaking DACs
  // are left as they are.
  void SetDefaults(int32_t /*interleaved*/, int32_t /*full*/) override {
    for (int32_t& g : block_.groupGainDac) g = 24;
    block_.chipGainDac = 24;
    // Entry 0 is loaded as the slice's gain DAC and entry 1 as its offset DAC.
    for (auto& p : block_.sliceDac) p[0] = 24, p[1] = 8;
    block_.twelveBitMode = 0;
    for (auto& r : block_.radix) r = kOstrelDefaultRadix;
    for (int32_t& v : block_.majorVernier) v = 0;
    for (int32_t& v : block_.minorVernier) v = 0;
  }
  // Copies the block's settings into the model's state, so a step's edits to the block have no
  // effect on the samples until this runs.
  void ApplyCalData(int32_t /*interleaved*/) override {
    ++applies;
    sim::sOstrelChipState& st = model_.state;
    for (int32_t g = 0; g < 4; ++g) st.groupGainDac[g] = block_.groupGainDac[g];
    for (int32_t s = 0; s < kOstrelCalSlices; ++s) {
      st.sliceGainDac[s] = block_.sliceDac[s][0];
      st.sliceOffsetDac[s] = block_.sliceDac[s][1];
      st.minor[s] = block_.minorVernier[s];
      for (int32_t g = 0; g < 4; ++g)
        for (int32_t j = 0; j < 8; ++j) {
          // The same coefficient goes to the model and, when there is one, to the chip object,
          // which keeps the two in agreement.
          st.coef[s][g][j] = OstrelRadixCoefficient(block_.radix[s], g, j);
          if (GetChip()) GetChip()->SetRadixCoef(s, g, j, st.coef[s][g][j]);
        }
    }
    for (int32_t m = 0; m < kOstrelMajorVerniers; ++m) st.major[m] = block_.majorVernier[m];
    st.twelveBit = block_.twelveBitMode;
    st.peak[0] = block_.peakingDacA;
    st.peak[1] = block_.peakingDacB;
  }
  int32_t applies = 0;

 private:
  sOstrelCalBlock& block_;
  sim::cOstrelSliceModel& model_;
};

// Progress answers: 0 until call `cancelAt` (1-based), then 3.
class cCancelNeighbours : public cCalNeighbours {
 public:
  // With cancelAt 3, calls 1 and 2 return 0 and call 3 and later return 3. A cancelAt of 0 never
  // cancels, yet the calls are still counted.
  int32_t CalProgress(int32_t) override { return ++calls >= cancelAt && cancelAt > 0 ? 3 : 0; }
  int32_t cancelAt = 0, calls = 0;
};

// Both chips share one block and one model, so applying either calibration manager changes what
// both interfaces sample.
class OstrelCalTest : public cOstrelTestEnv {
 protected:
  OstrelCalTest() : log(20000, 120) {}
  void SetUp() override {
    cOstrelTestEnv::SetUp();
    g_pOstrelMgr = &mgr;
    auto n = std::make_unique<cCancelNeighbours>();
    // The raw pointer has to be taken before the move, which leaves n empty; the same holds for
    // ifs and cals below.
    progress = n.get();
    InstallCalNeighbours(std::move(n));
    SetCalLogWindow(&log);
    for (int32_t n = 0; n < 2; ++n) {
      auto chip = std::make_unique<cOstrelChip>(n, &bus.data, &bus.addr, &bus.second);
      auto ostrelIf = std::make_unique<cModelIF>(n, model);
      ifs[n] = ostrelIf.get();
      auto cal = std::make_unique<cModelCalMgr>(ostrelIf.get(), chip.get(), block, model);
      cals[n] = cal.get();
      mgr.AddChip(n, std::move(chip), nullptr, nullptr, nullptr, std::move(ostrelIf),
                  std::move(cal));
    }
    // Loads the defaults into the model before a test starts. A test counting applies on cals[0]
    // therefore starts from 1.
    cals[0]->SetDefaults(0, 1);
    cals[0]->ApplyCalData(0);
    setup.block = &block;
    setup.chip = 0;
  }
  // Detaches the log window and clears the manager pointer while the members they refer to still
  // exist.
  void TearDown() override {
    UseCalLogTextWin2();
    InstallCalNeighbours(nullptr);
    g_pOstrelMgr = nullptr;
    cOstrelTestEnv::TearDown();
  }
  // Trailing spaces and NULs are trimmed and blank rows dropped, so an index here is not a window
  // row number.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> out;
    for (int32_t r = 0; r < log.Rows(); ++r) {
      std::string s = log.RowText(r);
      while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
      if (!s.empty()) out.push_back(s);
    }
    return out;
  }
  // Matches within a single row, so text that runs over two rows is not found.
  bool Logged(const std::string& text) const {
    for (const std::string& l : LogLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  sTextWin log;
  cFakeOstrelBus bus;
  // Built from the address of bus, which is therefore declared first and destroyed later.
  cTestOstrelMgr mgr{&bus};
  sim::cOstrelSliceModel model{kBoardSeed, 0};
  sOstrelCalBlock block{};
  sOstrelStepSetup setup;
  cModelIF* ifs[2] = {};
  cModelCalMgr* cals[2] = {};
  cCancelNeighbours* progress = nullptr;
};

}  // namespace ostrel_cal_fixture
