/*
 * Checks the probe calibrations at two levels: the measuring arithmetic of cProbeCal, and the runs
 * that a control press starts and that store results in the probe's record. For the arithmetic,
 * FakeHw turns the calibrator level last set into a reading on a straight line, so the expected
 * gain follows from its slope. For the runs, a ManagerBench detects a simulated probe, and
 * ScriptedRunCal can replace the measuring so that only the handling of results is left. CalBoxes
 * answers the message boxes and keeps their texts, and must exist before anything prompts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/message_dialog.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"
#include "platform/ui/message_box.h"
#include "probes/probe_cal.h"
#include "probes/probe_cal_runs.h"
#include "probes/probe_controls.h"
#include "probes/tests/probe_bench.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "testing/temp_root.h"

using probe_test::ManagerBench;
using sim::eSimProbe;

namespace probe_cal_test {

// The message boxes the test answers, with their texts and titles.
struct CalBoxes {
  // The responder captures `this`, so the object has to stay where it was built. A box is recorded
  // before it is answered, which makes its index the size less one; boxes beyond the scripted
  // answers get IDOK.
  CalBoxes() {
    CreateMessageDlg();
    previous = ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
      texts.push_back(r.text);
      titles.push_back(r.caption);
      const size_t i = texts.size() - 1;
      return i < answers.size() ? answers[i] : IDOK;
    });
  }
  // The earlier responder comes back first, because the one installed here refers to members about
  // to be destroyed.
  ~CalBoxes() {
    ui::SetMessageBoxResponder(previous);
    DeleteMessageDlg();
  }
  bool Shown(const std::string& part) const {
    for (const std::string& t : texts)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<int> answers;
  std::vector<std::string> texts, titles;
  ui::MessageBoxResponder previous;
};

// The instrument's side of a calibration: the calibrator's level reaches the input through a
// probe whose reading is `slope` x level + `offset`.
struct FakeHw : cProbeHwIF {
  // Keeps the last level set and answers a measurement from it, so a calibration sees a linear
  // probe only if it sets the level before it measures. With slope 0.97 and offset 0.002, a level
  // of 0.5 reads 0.487. A failing measurement leaves the result untouched.
  int32_t PrepareMeasurement(int32_t) override { return 1; }
  void SetChannelRange(int32_t, int32_t reference, float range, float, int32_t) override {
    ranges.push_back(range);
    references.push_back(reference);
  }
  double SetCalibratorLevel(float volts) override {
    level = volts;
    levels.push_back(volts);
    return volts;
  }
  int32_t MeasureAverage(int32_t, int32_t, uint32_t, float* result, cProbeCalLog*) override {
    if (failMeasurement) return 0;
    *result = static_cast<float>(level * slope + offset);
    return 1;
  }
  double level = 0, slope = 1, offset = 0;
  bool failMeasurement = false;
  std::vector<float> levels, ranges;
  std::vector<int32_t> references;
};

class ProbeCalTest : public vantor::testing::TempRootTest {
 protected:
  // The logs are written to the temp folder, so it has to exist before a calibration starts.
  void SetUp() override {
    ASSERT_TRUE(plat::vfs::CreateDirectories("C:\\scope\\temp"));
    ASSERT_TRUE(plat::vfs::CreateDirectories("C:\\scope\\probes"));
  }
  // A log that cannot be opened gives an empty string, so a search for a line in it simply finds
  // nothing. Carriage returns are dropped so that the checks can look for plain "\n" line ends.
  static std::string ReadLog(const std::string& path) {
    plat::crt::File f;
    if (!f.Open(path, "rb")) return "";
    std::string text;
    char buffer[512];
    for (size_t n; (n = f.Read(buffer, 1, sizeof buffer)) > 0;) text.append(buffer, n);
    // A text file's lines may end in CR LF.
    std::string lines;
    for (char c : text)
      if (c != '\r') lines += c;
    return lines;
  }
};

TEST(ProbeCalLevels, TheLevelStepFollowsTheRangesOfProbeAndCalibrator) {
  const sProbeRange calibrator{-2.4f, 2.4f, 0.01f};
  struct Case {
    sProbeRange probe;
    float step;
  };
  // Both unsnapped figures are 0.1375 of the span used: 2 V gives 0.275 and the calibrator's 4.8 V
  // gives 0.66. A range that leaves the calibrator's on one side only gets step 0, whichever side
  // it is.
  const Case cases[] = {
      {{-1.0f, 1.0f, 0}, 0.2f},    // inside: its own span, 0.275 snapped below
      {{-10.0f, 10.0f, 0}, 0.5f},  // outside on both sides: the calibrator's, 0.66 snapped below
      {{-1.0f, 5.0f, 0}, 0.0f},    // outside on one side only
      {{-5.0f, 1.0f, 0}, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(cProbeCal::GainLevelStep(c.probe, calibrator), c.step)
        << c.probe.min << " .. " << c.probe.max;
  // Equal levels give no slope to divide by, so the result is the fixed value 1000000, however the
  // readings differ.
  EXPECT_FLOAT_EQ(cProbeCal::OffsetGainOf(1.0f, 1.0f, 0.3f, 0.1f, 1.0f), 1000000.0f);
  // The readings differ by 0.02 over 2 V, a slope of 0.01, and the nominal 2 is scaled by 1 + 0.01
  // to 2.02.
  EXPECT_FLOAT_EQ(cProbeCal::OffsetGainOf(1.0f, -1.0f, 0.01f, -0.01f, 2.0f), 2.02f);
}

TEST_F(ProbeCalTest, TheGainIsTheFittedSlopeTimesTheNominalGain) {
  struct Case {
    const char* what;
    double slope;
    bool failMeasurement;
    int answer;
    int32_t result;
    float gain;
  };
  // The expected gain is the slope times the nominal 0.1, as a magnitude: -0.97 still gives 0.097.
  // A slope that is refused is written out together with the failure, whereas a failed measurement
  // or a cancelled prompt leaves the caller's -1 in place. Callers therefore have to go by the
  // result, not by the gain.
  const Case cases[] = {
      {"a probe 3 % low", 0.97, false, IDOK, kCalObjectDone, 0.097f},
      {"a negative slope", -0.97, false, IDOK, kCalObjectFailed, 0.097f},
      {"a slope above ten", 11.0, false, IDOK, kCalObjectFailed, 1.1f},
      {"a failed measurement", 0.97, true, IDOK, kCalObjectFailed, -1.0f},
      {"the prompt cancelled", 0.97, false, IDCANCEL, kCalObjectCancelled, -1.0f},
  };
  for (const Case& c : cases) {
    FakeHw hw;
    hw.slope = c.slope;
    hw.failMeasurement = c.failMeasurement;
    cProbeCal cal(0, &hw);
    cal.SetLogName("Chan1Test");
    CalBoxes boxes;
    boxes.answers = {c.answer};
    float gain = -1.0f;
    EXPECT_EQ(cal.CalibrateGain({-1.0f, 1.0f, 0}, 0.1f, 0, &gain), c.result) << c.what;
    EXPECT_NEAR(gain, c.gain, 1e-5) << c.what;
    ASSERT_EQ(boxes.texts.size(), 1u) << c.what;
    // Searching backwards from position 0 can only match at the start, so this is a prefix check.
    // Input 0 is shown to the user as Channel 1.
    EXPECT_EQ(boxes.texts[0].rfind("Please connect Channel 1 probe tip", 0), 0u) << c.what;
    // The levels lie on both sides of 0 V: the offset is the screen centre's level.
    for (int32_t reference : hw.references) EXPECT_EQ(reference, 1) << c.what;
  }
}

TEST_F(ProbeCalTest, TheLogHoldsEveryLevelAndTheResult) {
  FakeHw hw;
  hw.slope = 0.97;
  cProbeCal cal(1, &hw);
  cal.SetLogName("Chan2Logged");
  // The log name is only the stem; the temp folder and ".txt" are added to it.
  EXPECT_EQ(cal.GetLogPath(), "C:\\scope\\temp\\Chan2Logged.txt");
  CalBoxes boxes;
  float gain = 0;
  ASSERT_EQ(cal.CalibrateGain({-1.0f, 1.0f, 0}, 0.1f, 0, &gain), kCalObjectDone);
  const std::string log = ReadLog(cal.GetLogPath());
  EXPECT_NE(log.find("\nMeasuring Gain at: -0.6\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nMeasuring Gain at: 0.15\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nProbe Cal'd Gain: 0.097       r2: 1\n"), std::string::npos) << log;
  // Counted before the second calibration, which would add its own levels to the same list.
  EXPECT_EQ(hw.levels.size(), 8u);
  // A log that cannot be written does not stop the calibration.
  cal.SetLogName("no such folder\\Chan2");
  EXPECT_EQ(cal.CalibrateGain({-1.0f, 1.0f, 0}, 0.1f, 0, &gain), kCalObjectDone);
}

// A log that cannot be written (its folder missing, or a folder where the file should be) loses
// its lines, never the calibration: both calibrations give what they give with a written log.
TEST_F(ProbeCalTest, ALogThatCannotBeWrittenDoesNotStopTheCalibrations) {
  // The directory carries the log's full file name, ".txt" included, so opening the log at that
  // path has to fail.
  ASSERT_TRUE(plat::vfs::CreateDirectories("C:\\scope\\temp\\Chan1Folder.txt"));
  struct Case {
    const char* what;
    const char* logName;
    bool written;
  };
  const Case cases[] = {
      {"a written log", "Chan1Written", true},
      {"a folder that does not exist", "no such folder\\Chan1", false},
      {"a folder in the log's place", "Chan1Folder", false},
  };
  for (const Case& c : cases) {
    FakeHw hw;
    hw.slope = 0.97;
    // The offset shifts all readings alike, so neither slope changes: the gain stays 0.97 x 0.1 =
    // 0.097 and the offset gain 1 x (1 + 0.97) = 1.97.
    hw.offset = 0.002;
    cProbeCal cal(0, &hw);
    cal.SetLogName(c.logName);
    CalBoxes boxes;
    float gain = 0, offsetGain = 0, offset = 0;
    EXPECT_EQ(cal.CalibrateGain({-1.0f, 1.0f, 0}, 0.1f, 0, &gain), kCalObjectDone) << c.what;
    EXPECT_NEAR(gain, 0.097f, 1e-5) << c.what;
    EXPECT_EQ(cal.CalibrateOffsetGain({-1.0f, 1.0f, 0}, 1.0f, 1.0f, &offsetGain, &offset),
              kCalObjectDone)
        << c.what;
    EXPECT_NEAR(offsetGain, 1.97f, 1e-4) << c.what;
    // Read after both calibrations, so in the written case the gain line also has to survive the
    // second one.
    EXPECT_EQ(ReadLog(cal.GetLogPath()).find("Probe Cal'd Gain") != std::string::npos, c.written)
        << c.what;
  }
}

TEST_F(ProbeCalTest, TheOffsetGainComesFromTwoLevels) {
  struct Case {
    const char* what;
    sProbeRange range;
    double slope;
    int32_t result;
    float offsetGain;
  };
  // The nominal gain is 1, so a slope of 0.01 gives 1 x (1 + 0.01) = 1.01. In the last row the
  // calibrator cannot reach 5 V either way, yet the slope between its own ends is the same.
  const Case cases[] = {
      {"a range inside the calibrator's", {-1.0f, 1.0f, 0}, 0.01, kCalObjectDone, 1.01f},
      {"equal levels cannot be measured", {1.0f, 1.0f, 0}, 0.01, kCalObjectFailed, 1000000.0f},
      {"a range beyond the calibrator's uses its ends", {-5.0f, 5.0f, 0}, 0.01, kCalObjectDone,
       1.01f},
  };
  for (const Case& c : cases) {
    FakeHw hw;
    hw.slope = c.slope;
    cProbeCal cal(0, &hw);
    float offsetGain = 0, offset = 0;
    EXPECT_EQ(cal.CalibrateOffsetGain(c.range, 1.0f, 1.0f, &offsetGain, &offset), c.result)
        << c.what;
    EXPECT_NEAR(offsetGain, c.offsetGain, 1e-4) << c.what;
  }
}

TEST_F(ProbeCalTest, PromptsPutTheChannelDigitForEveryPercent) {
  struct Case {
    int32_t input;
    const char* text;
    std::string shown;
  };
  // The digit is the input number plus one. There is no escape for a percent sign: "%%" on input 3
  // becomes two digits, "44".
  const Case cases[] = {
      {2, "Channel % and connect Channel %", "Channel 3 and connect Channel 3"},
      {0, "no digit", "no digit"},
      {3, "%%", "44"},
  };
  for (const Case& c : cases) {
    cProbeCal cal(c.input, nullptr);
    CalBoxes boxes;
    EXPECT_EQ(cal.Prompt(c.text, c.input, 0, 0, "OK", "Cancel"), kCalObjectDone);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], c.shown);
    EXPECT_EQ(boxes.titles[0], "Calibration");
  }
  // The probes with their own prompts.
  CalBoxes boxes;
  // These boxes are set up only after the loop, since each CalBoxes in it deletes the message
  // dialog when it goes out of scope.
  MakeProbeCal(kProbeQ4822A, 1, nullptr)->PromptConnect();
  MakeProbeCal(kProbeQ4897A, 1, nullptr)->PromptConnectTerminated();
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[0],
            "Please connect Q4822A probe from Channel 2 to Aux Out BNC using a short 50 ohm cable.");
  EXPECT_EQ(boxes.texts[1],
            "Please connect Q4897A input from Channel 2 to Aux Out BNC using a 50 ohm cable and "
            "50 ohm feed-through terminator.");
}

// ---- the calibration runs

void PressProbe(int32_t n, int32_t id) {
  // Goes through SetControl as a press of the control would, so the whole run is exercised and not
  // just the calibration object.
  sControlRequest request{};
  SetControl(ProbeControl(n, id), &request);
}

// A calibration that answers scripted results.
class ScriptedRunCal : public cProbeCal {
 public:
  // The base gets no hardware, which works because both measuring methods are overridden. They
  // fill in their outputs even when the scripted result is a failure or a cancel, so a run that
  // stored them without looking at the result would show up in the record.
  ScriptedRunCal(int32_t gainResult, float gain, int32_t offsetResult, bool accept)
      : cProbeCal(0, nullptr), gainResult_(gainResult), gain_(gain), offsetResult_(offsetResult),
        accept_(accept) {}
  int32_t CalibrateGain(const sProbeRange&, float, int32_t, float* gain) override {
    *gain = gain_;
    return gainResult_;
  }
  int32_t CalibrateOffsetGain(const sProbeRange&, float, float nominal, float* gain,
                              float* offset) override {
    *gain = nominal;
    *offset = 0.01f;
    return offsetResult_;
  }
  bool AcceptOutsideLimits(float, float) override { return accept_; }

 private:
  int32_t gainResult_;
  float gain_;
  int32_t offsetResult_;
  bool accept_;
};

TEST_F(ProbeCalTest, AttenuationRunsStoreTheirResultsAndReport) {
  struct Case {
    const char* what;
    int32_t gainResult;
    float gain;  // the nominal is 0.1
    int32_t offsetResult;
    bool accept;
    uint32_t status;
    int32_t source;
    float calGain;
    const char* message;
  };
  // In these rows result 0 is success, 1 a failure and 3 a cancel. Success stores the measured
  // gain and puts it in use, also for 0.05, half the nominal, once that is accepted. A failure
  // falls back to the nominal 0.1. A cancel puts back the earlier 0.2 with its status, even when
  // the attenuation had already been measured and only the offset was cancelled.
  const Case cases[] = {
      {"passed", 0, 0.097f, 0, false, kCalStatusDone, kUseCalibrated, 0.097f,
       "Probe calibration successful."},
      {"accepted outside the limits", 0, 0.05f, 0, true, kCalStatusAccepted, kUseCalibrated,
       0.05f, "Probe calibration successful."},
      {"failed", 1, 0.097f, 0, false, 1, kUseDefault, 0.1f, "Probe calibration failed."},
      {"attenuation cancelled", 3, 0.097f, 0, false, kCalStatusDone, kUseDefault, 0.2f,
       "Probe calibration canceled."},
      {"offset cancelled", 0, 0.097f, 3, false, kCalStatusDone, kUseDefault, 0.2f,
       "Probe calibration canceled."},
  };
  for (const Case& c : cases) {
    ManagerBench m;
    m.Plug(0, eSimProbe::kSmart);
    ASSERT_EQ(m.manager->DetectAll(), 1);
    cProbe* p = m.manager->GetProbe(0);
    // The block is copied, changed and handed back as a whole, so the fields not named here keep
    // what the smart probe's memory gave. Gain 0.1 agrees with the ratio of 10 set below.
    sProbeGainBlock block = *p->GainBlock();
    block.gain = 0.1f;
    block.offsetGainCalAllowed = 1;
    p->SetGainBlock(&block);
    p->SetCal(std::make_unique<ScriptedRunCal>(c.gainResult, c.gain, c.offsetResult, c.accept));
    // A reference into the record itself, so the checks after the press see what the run stored.
    sProbeSettings& r = ProbeCurrentRecord(0);
    r.attenRatio = 10.0f;
    // An earlier calibration: gain 0.2, status done, default values in use.
    r.calGain = 0.2f;
    r.attenStatus = kCalStatusDone;
    r.attenInUse = kUseDefault;
    r.headInUse = 0;
    CalBoxes boxes;
    PressProbe(0, probe_ctl::kCalibrateAtten);
    EXPECT_EQ(r.attenStatus, c.status) << c.what;
    EXPECT_EQ(static_cast<int32_t>(r.attenInUse), c.source) << c.what;
    EXPECT_NEAR(r.calGain, c.calGain, 1e-6) << c.what;
    ASSERT_FALSE(boxes.texts.empty()) << c.what;
    // Other boxes may come up during the run; the result is the last one.
    EXPECT_EQ(boxes.texts.back(), c.message) << c.what;
    EXPECT_EQ(boxes.titles.back(), "Probe Calibration Done") << c.what;
    // The running flag and the nesting count must be back at rest however the run ended, cancelled
    // ones included.
    EXPECT_FALSE(g_ProbeCalRunning) << c.what;
    EXPECT_EQ(ProbeCalNesting(), 0) << c.what;
  }
}

TEST(ProbeCalRunText, TheResultMessageNamesWhatWasRemoved) {
  struct Case {
    int32_t first, second;
    bool ac, adapter, extension;
    std::string text;
  };
  const std::string reattach = "calibration.  To continue using it, please reattach and enable it "
                               "in the Probe Setup dialog.";
  // One cancelled or failed part decides the headline although the other part is done. When an
  // extension is involved, the text speaks of the whole probe instead of the adapter. Two removed
  // adapters switch the sentence to the plural, "them" for "it", so those rows cannot share
  // `reattach`.
  const Case cases[] = {
      {kProbeCalAccepted, kProbeCalAccepted, false, false, false, "Probe calibration successful."},
      {kProbeCalDone, kProbeCalCancelled, false, false, false, "Probe calibration canceled."},
      {kProbeCalFailed, kProbeCalDone, false, false, false, "Probe calibration failed."},
      {kProbeCalDone, kProbeCalDone, true, false, false,
       "Probe calibration successful.\n\nThe AC coupling adapter was removed during calibration.  "
       "To continue using it, please reattach and enable it in the Probe Setup dialog."},
      {kProbeCalDone, kProbeCalDone, true, true, false,
       "Probe calibration successful.\n\nThe AC coupling and attenuator adapters were removed "
       "during calibration.  To continue using them, please reattach and enable them in the "
       "Probe Setup dialog."},
      {kProbeCalDone, kProbeCalDone, false, true, true,
       "Probe calibration successful.\n\nThe probe was removed during " + reattach},
      {kProbeCalDone, kProbeCalDone, false, true, false,
       "Probe calibration successful.\n\nThe attenuator adapter was removed during " + reattach},
  };
  for (const Case& c : cases) {
    sProbeCalChecks checks;
    checks.acRemoved = c.ac;
    checks.adapterRemoved = c.adapter;
    checks.extension = c.extension;
    EXPECT_EQ(ProbeCalResultText(c.first, c.second, checks), c.text);
  }
  EXPECT_EQ(AdapterArticle(20.0f, false), "a 20:1 ");
  // A measured ratio need not be exact: 10.2 is still named 10:1. For 50, which gets no ratio
  // text, the flag picks between "a" and "an".
  EXPECT_EQ(AdapterArticle(10.2f, false), "a 10:1 ");
  EXPECT_EQ(AdapterArticle(5.0f, true), "a 5:1 ");
  EXPECT_EQ(AdapterArticle(50.0f, true), "a ");
  EXPECT_EQ(AdapterArticle(50.0f, false), "an ");
}

TEST_F(ProbeCalTest, AProbeWithTooMuchAttenuationIsNotCalibrated) {
  ManagerBench m;
  m.Plug(0, eSimProbe::kSmart);
  ASSERT_EQ(m.manager->DetectAll(), 1);
  sProbeSettings& r = ProbeCurrentRecord(0);
  // About 66.7:1, a gain of 0.015.
  r.attenRatio = 1.0f / 0.015f;
  r.attenStatus = kCalStatusDone;
  CalBoxes boxes;
  sProbeCalChecks checks;
  EXPECT_FALSE(CheckAttenuation(0, 50.0f, &checks));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "The probe attenuation is too high to do the calibration.");
  // The run ends there: nothing changed, probe events stay on.
  ASSERT_EQ(g_pProbeInterface->EnableProbeEvents(), 1);
  PressProbe(0, probe_ctl::kCalibrateSkew);
  EXPECT_NE(m.bench.model.Control() & cProbeBreezelIF::kControlEvents, 0u);
  // The earlier calibration has to survive a run that stops at its checks.
  EXPECT_EQ(r.attenStatus, kCalStatusDone);
  EXPECT_FALSE(g_ProbeCalRunning);
  EXPECT_FALSE(g_SkewCalRunning);
}

}  // namespace probe_cal_test
