/*
 * Calibrates one probe input by driving the built-in calibrator to known levels and comparing them
 * with the averages the channel reads. The base class fits the gain over eight levels, takes the
 * offset gain from two levels and leaves the skew to the hardware interface; derived classes
 * replace the prompts or, for the Q4821A, the whole gain procedure. Steps return 0 to go on, and
 * the first nonzero result ends the procedure and goes back to the caller. The gain calibration
 * empties the log while the offset-gain and skew calibrations append to it, so the gain has to run
 * first if one log is to hold a full calibration.
 */
#include "probes/probe_cal.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "calibration/numeric/xy_data.h"
#include "core/contract.h"
#include "core/message_dialog.h"
#include "core/step_sequences.h"
#include "core/user_messages.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"
#include "probes/probe.h"
#include "probes/probe_chip.h"
#include "probes/probe_controls.h"
#include "probes/probe_globals.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"
#include "settings/acquisition_settings.h"
#include "settings/channel_groups.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/timebase.h"
#include "trigger/model/trig_services.h"

namespace probe_cal {

constexpr char kLogFolder[] = "C:\\scope\\temp\\";
constexpr char kLogExtension[] = ".txt";
constexpr char kPromptTitle[] = "Calibration";
constexpr char kCalOk[] = "OK", kCalCancel[] = "Cancel";
constexpr int32_t kHelpOn = 1;
constexpr int32_t kSmaHelpConnect = 2410, kSmaHelpTerminated = 2411;
constexpr int32_t kCalUpdateGroups = 44;
// The measurements' sizes.
constexpr uint32_t kOffsetAverages = 4, kLevelAverages = 8;
// Channel set-ups: their offsets are the screen centre's level, the offset measurement's range,
// and the level steps across the screen.
constexpr int32_t kOffsetAtCentre = 1;
constexpr float kOffsetRange = 0.08f, kSmallGain = 0.9f;
constexpr float kScreenSteps = 8.0f, kSpanMargin = 1.1f, kOffsetLevelFraction = 0.05f;
// The slope and offset-gain ratio limits.
constexpr double kMaxRatio = 10.0, kMinRatio = 0.1;
// Levels closer together than kEqualLevels give no usable quotient. OffsetGainOf then returns
// kUnmeasurableGain, which is far beyond kMaxRatio for an ordinary nominal gain, so the
// calibration fails its ratio check.
constexpr float kEqualLevels = 1e-5f, kUnmeasurableGain = 1000000.0f;
// The acquisition state of the level measurements: depth, averaging, count, completion,
// sampling, rate.
void MeasurementAcquisition() { SetAcquisitionState(0, 0, 1, 100, 1, 2e9); }

// Prompt replaces every percent sign in these texts with the channel digit, so none of them can
// contain a literal percent sign or a printf format.
const char* const kConnect =
    "Please connect Channel % probe tip to calibrator output, Aux Out BNC, or Q4855A PV/Deskew "
    "fixture.\n\nFor differential probes connect the positive input to the signal and the "
    "negative input to ground.";
const char* const kConnectSma =
    "Please connect the +input of channel % probe amp to one side of the SMA probe head.  Do not "
    "connect the -input of the probe amp to the SMA probe head.  Connect the input of the SMA "
    "probe head that is connected to the probe amp to the Aux Out of the scope.  See Help for "
    "more information.";
const char* const kTerminated =
    "Please connect Channel % probe to Aux Out via a 50 ohm terminated Q4855A calibration "
    "fixture.\n\nFor differential probes connect the positive input to the signal and the "
    "negative input to ground.";
const char* const kTerminatedSma =
    "Please connect both outputs of the SMA probe head to the channel % probe amp inputs.  "
    "Remove the semi-rigid coax from -input of the probe head.  Move the 50 ohm terminator from "
    "the center input to the -input.  Connect the +input to the Aux Out of the scope.  See Help "
    "for more information.";
const char* const kQ4822Connect =
    "Please connect Q4822A probe from Channel % to Aux Out BNC using a short 50 ohm cable.";
const char* const kQ4897Connect =
    "Please connect Q4897A input from Channel % to Aux Out BNC using a 50 ohm cable.";
const char* const kQ4897Terminated =
    "Please connect Q4897A input from Channel % to Aux Out BNC using a 50 ohm cable and 50 ohm "
    "feed-through terminator.";
// Unlike the prompts above, this is a real printf format. It must not go through Prompt, which
// would overwrite its percent signs with the channel digit.
const char* const kOutOfLimits =
    "Probe Calibtration Error found!\nProbe Attenuation exceeds limits.\n\nNominal value: "
    "%.3f\nCalculated value: %.3f\n\nWould you like to proceed with this value?";

cContract<cProbeCalNeighbours> g_calNeighbours;

// Both values are passed on every call; a format with a single %g simply ignores b. Text beyond
// 159 characters is cut off, and a null log makes the call do nothing.
void CalLogf(cProbeCalLog* log, const char* format, double a, double b = 0.0) {
  if (!log) return;
  char line[160];
  std::snprintf(line, sizeof line, format, a, b);
  log->WriteLine(line);
}

bool SmaHeadSelected(int32_t input) {
  const cProbeHead* head = GetSelectedHead(input, -1);
  return head && head->GetKind() == kAccessorySmaHead;
}

}  // namespace probe_cal

using namespace probe_cal;

cProbeCalNeighbours& ProbeCalNeighbours() { return g_calNeighbours.Get(); }
void InstallProbeCalNeighbours(std::unique_ptr<cProbeCalNeighbours> impl) {
  g_calNeighbours.Install(std::move(impl));
}

// ---- log

cProbeCalLogFile::cProbeCalLogFile(const std::string& path, bool append) : path_(path) {
  // Opening with "w" empties the file or creates it. With append the file is left alone until the
  // first WriteLine, and with an empty path the object never touches the disk.
  if (path_.empty() || append) return;
  plat::crt::File f;
  if (f.Open(path_, "w")) f.Close();
}

// The file is opened and closed for each line, so the lines written so far are kept when a
// calibration stops half way. If the open fails, that line is dropped and the caller is not told.
void cProbeCalLogFile::WriteLine(const char* text) {
  if (path_.empty() || !text) return;
  plat::crt::File f;
  if (!f.Open(path_, "a")) return;
  const std::string line = std::string(text) + "\n";
  f.Write(line.data(), 1, line.size());
  f.Close();
}

// ---- cProbeCal

const float cProbeCal::kGainLevelTable[kGainLevels] = {-3.0f, -2.25f, -1.5f, -0.75f,
                                                      0.75f,  1.5f,   2.25f, 3.0f};

// A null or empty name clears the path, which turns logging off. The name "abc" gives
// C:\scope\temp\abc.txt. Only a file that already exists is emptied here; a missing one is not
// created.
void cProbeCal::SetLogName(const char* fileName) {
  logName_ = fileName ? fileName : "";
  logPath_ = logName_.empty() ? "" : std::string(kLogFolder) + logName_ + kLogExtension;
  if (!logPath_.empty() && plat::vfs::Exists(logPath_)) cProbeCalLogFile(logPath_, false);
}

// Shows a message built from a template and turns the pressed button into a calibration result.
// The cancel box is hidden while the message is up and returns only after OK, so after any other
// button it stays hidden.
int32_t cProbeCal::Prompt(const char* text, int32_t input, int32_t helpFlag, int32_t helpId,
                          const char* okText, const char* cancelText) {
  ProbeCalNeighbours().HideCancelBox();
  // The templates are constant, so the digit is put into a local copy, which cuts texts longer
  // than kPromptChars.
  char copy[kPromptChars + 1];
  std::snprintf(copy, sizeof copy, "%s", text ? text : "");
  // Inputs count from 0 and the user's channels from 1: input 2 puts "3" in place of each percent
  // sign. Inputs above 8 would no longer give a digit.
  for (char* c = copy; *c; ++c)
    if (*c == '%') *c = static_cast<char>('1' + input);
  const int32_t end = ShowMessageBox(ProbeCalNeighbours().MessageOwner(), copy, kPromptTitle, true,
                                     true, false, 0, 0, 0, okText, cancelText, helpFlag == kHelpOn,
                                     static_cast<uint32_t>(helpId));
  if (end == kMessageDlgOkId) {
    ProbeCalNeighbours().ShowCancelBox();
    return kCalObjectDone;
  }
  // The other buttons come back as their dialog code less one; callers treat any nonzero value as
  // a reason to stop.
  return end == kMessageDlgCancelId ? kCalObjectCancelled : end - 1;
}

// Anything but Proceed counts as cancelled. The nominal value comes first here, while
// AcceptOutsideLimits takes the measured value first and swaps the two. The input parameter is not
// used.
int32_t cProbeCal::ConfirmOutOfLimits(float nominal, float calculated, int32_t) {
  ProbeCalNeighbours().HideCancelBox();
  char text[256];
  std::snprintf(text, sizeof text, kOutOfLimits, nominal, calculated);
  const int32_t end = ShowMessageBox(ProbeCalNeighbours().MessageOwner(), text,
                                     "Probe Attenuation Out of Range", true, true, false, 0, 0, 0,
                                     "Proceed", kCalCancel);
  if (end != kMessageDlgOkId) return kCalObjectCancelled;
  ProbeCalNeighbours().ShowCancelBox();
  return kCalObjectDone;
}

// An SMA head is wired differently, so it has its own text and its own help topic. The general
// text passes a help flag of 0, which asks for no help.
int32_t cProbeCal::PromptConnect() {
  if (SmaHeadSelected(input_)) return Prompt(kConnectSma, input_, kHelpOn, kSmaHelpConnect, kCalOk, kCalCancel);
  return Prompt(kConnect, input_, 0, 0, kCalOk, kCalCancel);
}

// The counterpart of PromptConnect for the skew calibration, which needs the signal terminated in
// 50 ohms.
int32_t cProbeCal::PromptConnectTerminated() {
  if (SmaHeadSelected(input_))
    return Prompt(kTerminatedSma, input_, kHelpOn, kSmaHelpTerminated, kCalOk, kCalCancel);
  return Prompt(kTerminated, input_, 0, 0, kCalOk, kCalCancel);
}

// Translates between two conventions: MeasureAverage reports success as 1, while the calibration
// results use 0 for done and 1 for failed. Returning its value directly would turn success into
// failure.
int32_t cProbeCal::Measure(int32_t type, uint32_t count, float* value, cProbeCalLog* log) {
  if (!hw_) return kCalObjectFailed;
  return hw_->MeasureAverage(type, input_, count, value, log) == 1 ? kCalObjectDone
                                                                   : kCalObjectFailed;
}

// Reads what the channel shows with the calibrator at zero and the probe offset at zero, so the
// average that remains is the offset error itself. Here g is the probe's nominal gain and must be
// above zero, because the range is divided by it.
int32_t cProbeCal::MeasureOffset(float g, float* offset, cProbeCalLog* log) {
  if (!hw_) return kCalObjectFailed;
  hw_->SetCalibratorLevel(0.0f);
  if (g_ProbeManager)
    if (cProbe* p = g_ProbeManager->GetProbe(input_)) p->ResetI2COffsetModel();
  // An attenuating probe magnifies its own error at the tip, so the range grows with the
  // attenuation: a gain of 0.1 gives 0.08 / 0.1 = 0.8, while gains from 0.9 up keep 0.08.
  hw_->SetChannelRange(input_, kOffsetAtCentre, g < kSmallGain ? kOffsetRange / g : kOffsetRange,
                       0.0f, 1);
  if (g_pProbeInterface) g_pProbeInterface->SetProbeOffset(input_, 0.0f);
  if (log) log->WriteLine("\nMeasuring Offset");
  float v = 0.0f;
  if (const int32_t r = Measure(kMeasVAvg, kOffsetAverages, &v, log)) return r;
  CalLogf(log, "Offset Error: %g", v);
  // The reading is scaled to the probe tip; multiplying by g takes it to the probe's output: 0.02
  // at a gain of 0.1 is an offset of 0.002. The value is written before the cancel check, so
  // callers must look at the result first.
  if (offset) *offset = g * v;
  return Cancelled() ? kCalObjectCancelled : kCalObjectDone;
}

// Divides the narrower of two nested ranges into eight steps. A probe range of -10 to 10 around a
// calibrator range of -1 to 1 gives 2 / 8 = 0.25, 0.275 with the margin, and 0.2 after snapping
// down. Ranges that only partly overlap leave the span at 0, and the result is then 0.
float cProbeCal::GainLevelStep(const sProbeRange& probe, const sProbeRange& c) {
  float span = 0.0f;
  if (probe.min < c.min && probe.max > c.max)
    span = (c.max - c.min) / kScreenSteps;
  else if (probe.min >= c.min && probe.max <= c.max)
    span = (probe.max - probe.min) / kScreenSteps;
  // The margin lets a span that already falls on a 1-2-5 value keep it: 0.2 becomes 0.22 and snaps
  // back to 0.2. The outermost levels, three steps from zero, still stay within a range that is
  // symmetric around zero.
  return span > 0.0f ? SnapTo125(span * kSpanMargin, kSnapBelow) : 0.0f;
}

// Fits a straight line through eight pairs of calibrator level and averaged reading; its slope
// corrects the nominal gain g. A constant offset moves the line but does not change the slope.
int32_t cProbeCal::CalibrateGain(const sProbeRange& range, float g, int32_t rangeMode,
                                 float* gain) {
  if (!hw_) return kCalObjectFailed;
  const float nominalOffsetGain = GetDefaultOffsetGain(input_);
  // The prompt comes before the log is opened, so cancelling it leaves the log file and the
  // measurement set-up as they were.
  if (const int32_t r = PromptConnect()) return r;
  cProbeCalLogFile log(logPath_, false);
  hw_->PrepareMeasurement(input_);
  // With a range mode set, the probe's offset error is measured first and compensated through the
  // nominal offset gain, so it does not push the readings off centre.
  if (rangeMode) {
    float offset = 0.0f;
    if (const int32_t r = MeasureOffset(g, &offset, &log)) return r;
    if (g_pProbeInterface) g_pProbeInterface->SetProbeOffset(input_, nominalOffsetGain * offset);
  }
  MeasurementAcquisition();
  const float step = GainLevelStep(range, hw_->GetCalibratorRange());
  // Eight steps fill the screen and the table reaches three steps either way, so one step is left
  // free at the top and bottom. A step of 0.2 gives a range of 1.6 and levels between -0.6 and
  // 0.6.
  hw_->SetChannelRange(input_, kOffsetAtCentre, kScreenSteps * step, 0.0f, 1);
  cXYData points;
  for (float t : kGainLevelTable) {
    // The fit uses the level that SetCalibratorLevel returns, not the one requested, so a
    // difference between the two does not end up in the gain.
    const double a = hw_->SetCalibratorLevel(step * t);
    CalLogf(&log, "\nMeasuring Gain at: %g", a);
    float v = 0.0f;
    if (const int32_t r = Measure(kMeasVAvg, kLevelAverages, &v, &log)) return r;
    if (Cancelled()) return kCalObjectCancelled;
    points.AddPoint(a, v);
  }
  double line[2] = {0.0, 0.0};
  points.FitLinear(line);
  const double slope = line[1];
  // The readings are already scaled by the nominal gain, so a perfect probe has a slope of 1. A
  // slope of 1.02 at a nominal 0.1 gives 0.102. The gain is stored before the limit check, so it
  // is also filled in when the calibration fails.
  if (gain) *gain = static_cast<float>(std::fabs(slope) * g);
  CalLogf(&log, "\nProbe Cal'd Gain: %g       r2: %g", std::fabs(slope) * g, points.RSquared());
  // The check uses the signed slope although the gain uses its magnitude, so a negative slope, as
  // from swapped connections, fails the lower limit.
  if (slope > kMaxRatio || slope < kMinRatio) return kCalObjectFailed;
  return Cancelled() ? kCalObjectCancelled : kCalObjectDone;
}

// With an exact offset gain the probe offset cancels both levels, the readings m and k agree, and
// the result is x. What differs is the error over the distance d: levels 0.5 and -0.5 with
// readings 0.01 and -0.01 and x = 1 give (1 + 0.02) / 1 = 1.02.
float cProbeCal::OffsetGainOf(float hi, float lo, float m, float k, float x) {
  const float d = hi - lo;
  if (std::fabs(d) < kEqualLevels) return kUnmeasurableGain;
  return (d + (m - k)) / d * x;
}

// Applies a level and the probe offset that should cancel it, once at each end of the range, and
// derives the offset gain from what remains. Here e is the probe's expected gain and x its nominal
// offset gain.
int32_t cProbeCal::CalibrateOffsetGain(const sProbeRange& range, float e, float x,
                                       float* offsetGain, float* offset) {
  if (!hw_) return kCalObjectFailed;
  hw_->PrepareMeasurement(input_);
  // Appending keeps the lines that the gain calibration wrote.
  cProbeCalLogFile log(logPath_, true);
  float o = 0.0f;
  if (const int32_t r = MeasureOffset(e, &o, &log)) return r;
  MeasurementAcquisition();
  float hi = range.max, lo = range.min;
  const sProbeRange c = hw_->GetCalibratorRange();
  // The calibrator's limits replace the probe's only when the probe reaches beyond both of them;
  // otherwise the probe's own limits are the two levels.
  if (range.min < c.min && range.max > c.max) {
    hi = c.max;
    lo = c.min;
  }
  // The offset cancels most of the level, so the range can be much smaller than the level itself:
  // hi = 1 gives steps of 0.05 and a range of 0.4.
  hw_->SetChannelRange(input_, kOffsetAtCentre,
                       kScreenSteps * SnapTo125(hi * kOffsetLevelFraction, kSnapNearest), 0.0f, 1);
  float readings[2] = {0.0f, 0.0f};
  const float levels[2] = {hi, lo};
  const char* const names[2] = {"Probe OffsetGain Max Level: %g  Result: %g",
                                "Probe OffsetGain Min Level: %g  Result: %g"};
  for (int32_t i = 0; i < 2; ++i) {
    hw_->SetCalibratorLevel(levels[i]);
    // The offset is applied at the probe's output, hence the gain factor: a level of 1 with e =
    // 0.1 and x = 1 needs 0.1. It has to follow each level change before the measurement, or the
    // trace would leave the small range.
    if (g_pProbeInterface) g_pProbeInterface->SetProbeOffset(input_, levels[i] * e * x);
    CalLogf(&log, "\nMeasuring OffsetGain at: %g", levels[i]);
    if (const int32_t r = Measure(kMeasVAvg, kLevelAverages, &readings[i], &log)) return r;
    CalLogf(&log, names[i], levels[i], readings[i]);
  }
  const float k = OffsetGainOf(hi, lo, readings[0], readings[1], x);
  if (offsetGain) *offsetGain = k;
  CalLogf(&log, "\nProbe Cal'd OffsetGain: %g", k);
  // A nominal offset gain of 0 makes the ratio 0, which fails the lower limit instead of dividing
  // by zero. On failure offsetGain has already been written but offset has not.
  const double ratio = x != 0.0f ? k / x : 0.0;
  if (ratio > kMaxRatio || ratio < kMinRatio) return kCalObjectFailed;
  // The offset measured at the start is expressed with the new offset gain: 1.02 times 0.01 gives
  // 0.0102.
  if (offset) *offset = k * o;
  CalLogf(&log, "Probe Cal'd Offset: %g", k * o);
  return Cancelled() ? kCalObjectCancelled : kCalObjectDone;
}

// The hardware interface does the whole measurement. Its CalibrateSkew reports success as 0,
// unlike MeasureAverage, and any other value becomes a plain failure. A cancel request is
// therefore reported only when the measurement itself succeeded.
int32_t cProbeCal::CalibrateSkew(float* skew) {
  if (const int32_t r = PromptConnectTerminated()) return r;
  if (!hw_) return kCalObjectFailed;
  cProbeCalLogFile log(logPath_, true);
  const int32_t r = hw_->CalibrateSkew(input_, skew, &log);
  if (r == 0 && Cancelled()) return kCalObjectCancelled;
  return r == 0 ? kCalObjectDone : kCalObjectFailed;
}

// ---- the probes with their own procedures

int32_t cQ4822ProbeCal::PromptConnect() {
  return Prompt(kQ4822Connect, GetInput(), 0, 0, kCalOk, kCalCancel);
}

// With an adapter selected in the first slot, the general prompts about a probe tip apply; without
// one, the input is cabled straight to Aux Out.
int32_t cQ4897ProbeCal::PromptConnect() {
  if (FirstAdapterSelection(GetInput())) return cProbeCal::PromptConnect();
  return Prompt(kQ4897Connect, GetInput(), 0, 0, kCalOk, kCalCancel);
}

int32_t cQ4897ProbeCal::PromptConnectTerminated() {
  if (FirstAdapterSelection(GetInput())) return cProbeCal::PromptConnectTerminated();
  return Prompt(kQ4897Terminated, GetInput(), 0, 0, kCalOk, kCalCancel);
}

namespace probe_cal {
// This one is a value of the channel's impedance control; the three below are codes that the
// probe's GetImpedanceSetting reports. None of them is a value in ohms.
constexpr int32_t kImpedanceFiftyOhm = 0;
constexpr int32_t kImpedance100 = 2, kImpedance110 = 3, kImpedance120 = 4;
// The two tolerances are relative, 3% for a termination and 10% for the gain, while kLowAmplitude
// is an absolute limit on the reference amplitude.
constexpr float kTermTolerance = 0.03f, kGainTolerance = 0.1f, kLowAmplitude = 0.05f;
constexpr double kSetupTimebase = 0.002, kMeasureTimebase = 2e-7, kMeasurePosition = 4e-8;
constexpr float kSetupRange = 4.0f, kSetupOffset = -0.25f, kRangeSteps = 7.0f;
constexpr int32_t kAttenErrorMessage = 79;
const char* const kRemoveQ4821 =
    "Please remove the Q4821A probe from Channel % and connect Channel % to AuxOut with a short "
    "50 ohm cable.";
const char* const kConnectQ4821 =
    "Connect the Q4821A probe to Channel % and to Aux Out using the Q4828A 100-ohm adaptor and a "
    "short 50-ohm cable. \n\nSelect 100 ohm input impedance on the Q4821A";
const char* const kSelect100 = "Please select 100 ohm input impedance on the Q4821A on Channel %";
const char* const kSelect110 = "Please select 110 ohm input impedance on the Q4821A on Channel %";
const char* const kSelect120 = "Please select 120 ohm input impedance on the Q4821A on Channel %";
const char* const kTerm110 = "110-ohm termination out of calibration range";
const char* const kTerm120 = "120-ohm termination out of calibration range";

void SetProbeRatio(int32_t input, float ratio) {
  SetControlDoubleById(ProbeGroup(input), probe_ctl::kAttenRatio, ratio);
  UpdateControls(0, kCalUpdateGroups);
}
}  // namespace probe_cal

// Nothing is measured: the nominal offset gain and a zero offset are handed back, so callers can
// store the results as for any other probe.
int32_t cQ4821ProbeCal::CalibrateOffsetGain(const sProbeRange&, float, float nominal,
                                            float* offsetGain, float* offset) {
  if (offsetGain) *offsetGain = nominal;
  if (offset) *offset = 0.0f;
  return kCalObjectDone;
}

// The prompt is shown at least once, and again after each OK until the input reads back the wanted
// id; kProbeNone thus waits for an unplugged probe. Without a probe interface, OK is accepted
// without a check.
int32_t cQ4821ProbeCal::PromptUntilProbeId(const char* text, int32_t id) {
  for (;;) {
    if (const int32_t r = Prompt(text, GetInput(), 0, 0, kCalOk, kCalCancel)) return r;
    if (!g_pProbeInterface || g_pProbeInterface->ReadProbeId(GetInput()) == id) return 0;
  }
}

// The setting is read before prompting, so a switch already in the right position causes no
// prompt. When there is no probe object, or it cannot report its setting, the step counts as done.
int32_t cQ4821ProbeCal::PromptUntilImpedance(const char* text, int32_t code) {
  cProbe* p = g_ProbeManager ? g_ProbeManager->GetProbe(GetInput()) : nullptr;
  for (;;) {
    int32_t now = 0;
    if (!p || !p->GetImpedanceSetting(&now) || now == code) return 0;
    if (const int32_t r = Prompt(text, GetInput(), 0, 0, kCalOk, kCalCancel)) return r;
  }
}

int32_t cQ4821ProbeCal::MeasureAmplitude(float* amplitude) {
  return Measure(kMeasVAmplitude, kLevelAverages, amplitude, nullptr);
}

// Centres the signal and fits it to the screen in two passes, then switches to the short timebase
// for the amplitude measurement. It uses the hardware interface without a check; CalibrateGain has
// already ruled out null.
int32_t cQ4821ProbeCal::SetUpAmplitude() {
  const int32_t n = GetInput();
  cProbeHwIF* hw = GetHwIF();
  hw->SetTimebase(static_cast<float>(kSetupTimebase), 0.0, 1);
  SetAcquisitionState(0, 0, 4, 100, 1, 0);
  hw->SetChannelRange(n, kOffsetAtCentre, kSetupRange, kSetupOffset, 0);
  SetEdgeTrigger(n, 1, kSetupOffset, 2, 0);
  UpdateControls(0, kCalUpdateGroups);
  // The first pass reads the signal in a fixed coarse range; the second repeats the reading in the
  // fitted range, which gives finer extremes. A top of 0 and a bottom of -0.5 give 0.5 / 7 =
  // 0.071, snapped up to 0.1, hence a range of 0.8 centred at -0.25.
  for (int32_t pass = 0; pass < 2; ++pass) {
    float top = 0.0f, bottom = 0.0f;
    if (const int32_t r = Measure(kMeasVMax, 1, &top, nullptr)) return r;
    if (const int32_t r = Measure(kMeasVMin, 1, &bottom, nullptr)) return r;
    const float mid = (top + bottom) / 2.0f;
    hw->SetChannelRange(n, kOffsetAtCentre,
                        kScreenSteps * SnapTo125((top - bottom) / kRangeSteps, kSnapAtOrAbove), mid,
                        0);
    SetEdgeTrigger(n, 1, mid, 2, 0);
    UpdateControls(0, kCalUpdateGroups);
  }
  hw->SetTimebase(static_cast<float>(kMeasureTimebase), kMeasurePosition, 1);
  SetAcquisitionState(0, 1, 4, 100, 1, 2e9);
  UpdateControls(0, kCalUpdateGroups);
  return Cancelled() ? kCalObjectCancelled : kCalObjectDone;
}

// Compares the amplitude through the probe with a50, the amplitude measured over the direct cable.
// The 100 ohm reading gives the gain; the 110 and 120 ohm readings only check that the other
// terminations agree with it.
int32_t cQ4821ProbeCal::GainFromTerminations(float x, float a50, float* gain) {
  const int32_t n = GetInput();
  cProbeHwIF* hw = GetHwIF();
  if (const int32_t r = PromptUntilProbeId(kConnectQ4821, kProbeQ4821A)) return r;
  SetProbeRatio(n, 1.0f / x);
  if (const int32_t r = PromptUntilImpedance(kSelect100, kImpedance100)) return r;
  // The signal is taken to run from 0 to a50, so the offset and the trigger sit at half of it. An
  // a50 of 0.5 gives steps of 0.1, a range of 0.8 and a centre of 0.25.
  hw->SetChannelRange(n, kOffsetAtCentre, kScreenSteps * SnapTo125(a50 / 6.0f, kSnapAtOrAbove),
                      a50 / 2.0f, 0);
  SetEdgeTrigger(n, 1, a50 / 2.0f, 2, 0);
  UpdateControls(0, kCalUpdateGroups);
  float a100 = 0.0f, a110 = 0.0f, a120 = 0.0f;
  if (const int32_t r = MeasureAmplitude(&a100)) return r;
  // The ratio control already divides out the nominal gain x, so a100 / a50 is the remaining
  // correction: 0.51 / 0.5 at x = 0.1 gives 0.102. The gain is written before the terminations are
  // checked.
  const float g = a100 / a50 * x;
  if (gain) *gain = g;
  if (const int32_t r = PromptUntilImpedance(kSelect110, kImpedance110)) return r;
  if (const int32_t r = MeasureAmplitude(&a110)) return r;
  if (const int32_t r = PromptUntilImpedance(kSelect120, kImpedance120)) return r;
  if (const int32_t r = MeasureAmplitude(&a120)) return r;
  // Success needs the gain within 10% of nominal and both terminations within 3% of what that gain
  // predicts. With a50 = 0.5 and a correction of 1.02, 110 ohms should read 0.51 * 1.023247 =
  // 0.522, give or take 0.016. The first termination out of range is named, and either button then
  // leads to the failure below.
  if (std::fabs(g - x) <= kGainTolerance * std::fabs(x)) {
    const float k110 = g / x * a50 * kRatio110, k120 = g / x * a50 * kRatio120;
    if (std::fabs(a110 - k110) > kTermTolerance * k110)
      Prompt(kTerm110, n, 0, 0, kCalOk, kCalCancel);
    else if (std::fabs(a120 - k120) > kTermTolerance * k120)
      Prompt(kTerm120, n, 0, 0, kCalOk, kCalCancel);
    else
      return Cancelled() ? kCalObjectCancelled : kCalObjectDone;
  }
  ShowUserMessage(kAttenErrorMessage);
  return kCalObjectFailed;
}

// Measures the calibrator signal over a direct cable first, then has the user insert the probe and
// measures again. The probe range and the range mode play no part here.
int32_t cQ4821ProbeCal::CalibrateGain(const sProbeRange&, float x, int32_t, float* gain) {
  const int32_t n = GetInput();
  cProbeHwIF* hw = GetHwIF();
  if (!hw) return kCalObjectFailed;
  hw->CalibratorMode(1);
  SetControlIntById(ChannelGroup(n), kChImpedance, kImpedanceFiftyOhm);
  // The reference measurement runs with the probe unplugged and a ratio of 1, so the exits during
  // it put the nominal ratio back, have the input identified again and pass the result on
  // unchanged.
  const auto giveBack = [&](int32_t r) {
    SetProbeRatio(n, 1.0f / x);
    if (g_ProbeManager) g_ProbeManager->IdentifyInput(n);
    return r;
  };
  if (const int32_t r = PromptUntilProbeId(kRemoveQ4821, kProbeNone)) return giveBack(r);
  // No probe is in the path now, so the readings must not be scaled.
  SetProbeRatio(n, 1.0f);
  if (const int32_t r = SetUpAmplitude()) return giveBack(r);
  float a50 = 0.0f;
  if (const int32_t r = MeasureAmplitude(&a50)) return giveBack(r);
  // a50 is the divisor of the gain calculation, so a missing or very weak signal has to stop here.
  if (a50 < kLowAmplitude) return giveBack(kCalObjectFailed);
  return GainFromTerminations(x, a50, gain);
}

// Types without a procedure of their own get the general one. The object keeps hw as a plain
// pointer and never deletes it, so the interface must outlive it.
std::unique_ptr<cProbeCal> MakeProbeCal(int32_t type, int32_t input, cProbeHwIF* hw) {
  switch (type) {
    case kProbeQ4821A: return std::make_unique<cQ4821ProbeCal>(input, hw);
    case kProbeQ4822A: return std::make_unique<cQ4822ProbeCal>(input, hw);
    case kProbeQ4897A: return std::make_unique<cQ4897ProbeCal>(input, hw);
    default: return std::make_unique<cProbeCal>(input, hw);
  }
}
