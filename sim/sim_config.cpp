/*
 * Turns the `sim.` keys of platform.conf into a checked sSimConfig, or into one message saying why
 * they cannot be used. ReadSimConfig goes in a fixed order: malformed lines, the board, its model,
 * revision and serial, the inputs' errors, then the board-wide values and the board id. It stops
 * at the first problem, so a caller gets a complete configuration, an error, or neither when no
 * simulation was asked for. The bounded readers share one convention: an empty string means
 * success, and an empty value leaves the default already in the destination. SimBoardId works
 * afterwards from the finished configuration alone.
 */
#include "sim/sim_config.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include <sstream>

#include "platform/os/config.h"
#include "platform/os/root.h"

namespace sim {
namespace {

constexpr std::string_view kBoardVelmar = "velmar";
constexpr std::string_view kBoardTolvi = "tolvi";
constexpr int32_t kTolviModel = 25;
constexpr std::string_view kBoardKandor = "kandor";
// The Kandor models and their default; the board's id is the model less the first.
constexpr int32_t kFirstKandorModel = 5, kLastKandorModel = 20, kDefaultKandorModel = 11;
constexpr int32_t kDefaultKandorRevision = 1;
constexpr int32_t kFirstVelmarModel = 21;
constexpr int32_t kLastVelmarModel = 24;
constexpr int32_t kMaxRevision = 15;  // four bits of the identity word
constexpr int32_t kDefaultRevision = 6;
// The Velmar boards' ids: 24 to 26 are models 21 to 23 (the model + 3), 28 model 24; 27 is the
// Tolvi board's id, which no Velmar board carries.
constexpr int32_t kFirstVelmarBoardId = 24, kLastVelmarBoardId = 28, kTolviBoardId = 27;
constexpr int32_t kModelToBoardId = 3;
constexpr int32_t kLastModelByOffset = 23, kModel24BoardId = 28;
constexpr size_t kMaxSerialLength = 10;
constexpr std::string_view kDefaultSerial = "SIM0000001";
// The front-end errors a profile may seed: within these the instrument's calibration can reach.
constexpr double kMaxGainError = 0.3, kMaxOffsetErrorCodes = 40;
// Each DAC chip's own offset (volts) and volts-per-code error, and the gain DAC's top.
constexpr double kMaxDacOffsetVolts = 0.5, kMaxDacGainError = 0.05;
constexpr double kMaxTrigOffset = 0.05, kMaxTrigGain = 0.1, kMaxHystGain = 0.3;
constexpr double kMaxAuxTrigOffsetVolts = 0.2;
// The skew keys are given in picoseconds but kept in nanoseconds; the bound applies before the
// conversion.
constexpr double kMaxSkewPs = 200, kNsPerPs = 1e-3;
constexpr double kLowestGainTop = 15360, kHighestGainTop = 16383;
constexpr double kLowestBiasNull = 1000, kHighestBiasNull = 15000;
// The interpolator's best hesitation: the calibration's fine scans reach 15 codes either side.
constexpr int32_t kLowestHesitation = 16, kHighestHesitation = 239;
constexpr int32_t kNewestPellowRevision = 2;
// Aux Out's zero code: within the calibrator calibration's sweep of 32640 to 32896.
constexpr int32_t kLowestAuxOutZero = 32660, kHighestAuxOutZero = 32876;
// Aux Out's pulses: within what the amplitude search reaches, and a duty cycle that leaves pulses
// at the lowest duty code the duty-cycle calibration sets (441, 2.9 % nominally).
constexpr double kMaxInterpGainError = 0.1;
constexpr double kMaxRefClockErrorPpm = 10;
constexpr double kMaxLogicOscError = 0.05;
constexpr double kMaxLogicDelayErrorNs = 6;
constexpr double kMaxAuxOutAmplitudeError = 0.3, kMaxAuxOutDutyError = 0.02;


// The cast to unsigned char matters here and in Lower: the ctype functions are undefined for a
// negative char, which a non-ASCII byte of the file can be.
std::string SimConfigTrim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A whole decimal number, nothing else on the line.
std::optional<int32_t> ParseDecimal(const std::string& s) {
  int32_t v = 0;
  const char* end = s.data() + s.size();
  // from_chars skips no blanks and takes no leading plus sign, so callers trim first. It stops at
  // the first character it cannot use: "12x" gives 12 with r.ptr on the x, which the test for
  // `end` refuses. A number too big for int32_t comes back as an error code rather than wrapped.
  const auto r = std::from_chars(s.data(), end, v);
  if (s.empty() || r.ec != std::errc() || r.ptr != end) return std::nullopt;
  return v;
}

// Leaves `config` empty, so a result with a message never carries a half-read configuration.
sSimConfigResult SimConfigFail(std::string message) {
  sSimConfigResult r;
  r.error = "platform.conf: " + std::move(message) + "; no simulated scope device";
  return r;
}

// A `sim.` line of platform.conf that is no "key = value" line: the configuration skips it, so
// it is named here rather than taken for an absent key.
std::string MalformedSimLine() {
  std::istringstream in(plat::config::FileText());
  std::string line;
  while (std::getline(in, line)) {
    // The comment goes before the test for "=", so that "sim.board velmar # x=1" is still
    // reported: its only equals sign is in the comment.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    const std::string t = SimConfigTrim(line);
    // Only the first four characters are lowered for the comparison, so "SIM.Board velmar" is
    // caught too, while the message quotes the line as the user wrote it.
    if (Lower(t.substr(0, 4)) == "sim." && t.find('=') == std::string::npos) return t;
  }
  return {};
}

std::string FormatBound(double bound) {
  char text[32];
  // %g drops trailing zeros, so that a message reads "from -0.3 to 0.3" and "from 15360 to 16383".
  std::snprintf(text, sizeof text, "%g", bound);
  return text;
}

// A whole finite decimal number, nothing else on the line.
std::optional<double> ParseReal(const std::string& s) {
  double v = 0;
  const char* end = s.data() + s.size();
  const auto r = std::from_chars(s.data(), end, v);
  // from_chars accepts "inf" and "nan". A NaN would pass the callers' range tests, since both
  // comparisons are false for it, so it has to be refused here.
  if (s.empty() || r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Key `key` into `out` when set; the message when it is no number from `lowest` to `highest`.
std::string ReadBoundedReal(const std::string& key, double lowest, double highest, double* out) {
  const std::string text = SimConfigTrim(plat::config::Get(key));
  // An empty value is no error: `*out` stays as the caller set it, which is how the defaults
  // survive. It is also left alone when the value is refused below.
  if (text.empty()) return {};
  const auto v = ParseReal(text);
  if (!v || *v < lowest || *v > highest)
    return key + " \"" + text + "\" is not a number from " + FormatBound(lowest) + " to " +
           FormatBound(highest);
  *out = *v;
  return {};
}

// Key `sim.ch<n>.<name>`, as ReadBoundedReal.
std::string ReadFrontEndValue(int32_t input, const char* name, double lowest, double highest,
                              double* out) {
  // Inputs count from 0 in the code and from 1 in the keys: input 0 with "gain_error" reads
  // "sim.ch1.gain_error".
  return ReadBoundedReal("sim.ch" + std::to_string(input + 1) + "." + name, lowest, highest, out);
}

// An optional whole number from `low` to `high`: an empty message, or why the value is refused.
std::string ReadBoundedInteger(const char* key, int32_t low, int32_t high, int32_t* out) {
  const std::string text = SimConfigTrim(plat::config::Get(key));
  if (text.empty()) return {};
  const auto v = ParseDecimal(text);
  // Both ends are allowed values. `v` is tested first because the comparisons read through it.
  if (!v || *v < low || *v > high)
    return std::string(key) + " \"" + text + "\" is not a code from " + std::to_string(low) +
           " to " + std::to_string(high);
  *out = *v;
  return {};
}

// For errors that may go either way by the same amount: a bound of 0.3 allows -0.3 to 0.3.
std::string ReadFrontEndError(int32_t input, const char* name, double bound, double* out) {
  return ReadFrontEndValue(input, name, -bound, bound, out);
}

}  // namespace

sSimConfigResult ReadSimConfig() {
  // Comes before any key is read, because a line such as "sim.board velmar" would otherwise look
  // like an absent sim.board and be answered with the wrong message, or none.
  if (const std::string bad = MalformedSimLine(); !bad.empty())
    return SimConfigFail("the line \"" + bad + "\" is not of the form key = value");
  const std::string board = Lower(SimConfigTrim(plat::config::Get("sim.board")));
  if (board.empty()) {
    // Returns on the first key found: one `sim.` key without a board is enough to show that a
    // simulation was meant. With no such key the loop body never runs, and the empty result below
    // says that none was asked for.
    for (const auto& [key, value] : plat::config::WithPrefix("sim.")) {
      (void)value;
      return SimConfigFail("\"" + key + "\" is set but sim.board is not");
    }
    return {};
  }
  const bool tolvi = board == kBoardTolvi;
  const bool kandor = board == kBoardKandor;
  if (board != kBoardVelmar && !tolvi && !kandor)
    return SimConfigFail("sim.board \"" + board + "\" is not a simulated board");

  sSimConfig c;
  c.board = board;
  const std::string model = SimConfigTrim(plat::config::Get("sim.model"));
  // Only Kandor has a default model. For the other boards an empty text reaches ParseDecimal,
  // which refuses it, so sim.model must be given there.
  const auto m = kandor && model.empty() ? std::optional<int32_t>(kDefaultKandorModel)
                                         : ParseDecimal(model);
  if (!m) return SimConfigFail("sim.model \"" + model + "\" is not a number");
  if (tolvi && *m != kTolviModel)
    return SimConfigFail("sim.model " + model + " is not a model of the tolvi family (25)");
  if (kandor && (*m < kFirstKandorModel || *m > kLastKandorModel))
    return SimConfigFail("sim.model " + model + " is not a model of the kandor family (5 to 20)");
  if (!tolvi && !kandor && (*m < kFirstVelmarModel || *m > kLastVelmarModel))
    return SimConfigFail("sim.model " + model + " is not a model of the velmar family (21 to 24)");
  c.model = *m;

  const std::string revision = SimConfigTrim(plat::config::Get("sim.revision"));
  if (revision.empty()) {
    // The default depends on the board: revision 1 for Kandor, 6 for Velmar and Tolvi.
    c.revision = kandor ? kDefaultKandorRevision : kDefaultRevision;
  } else {
    const auto r = ParseDecimal(revision);
    if (!r || *r < 0 || *r > kMaxRevision)
      return SimConfigFail("sim.revision \"" + revision + "\" is not a revision from 0 to 15");
    c.revision = *r;
  }

  c.serial = SimConfigTrim(plat::config::Get("sim.serial"));
  if (c.serial.empty()) c.serial = kDefaultSerial;
  // The default serial is itself exactly 10 characters long, so it just passes this test.
  if (c.serial.size() > kMaxSerialLength)
    return SimConfigFail("sim.serial \"" + c.serial + "\" is longer than 10 characters");
  for (char ch : c.serial) {
    if (!std::isalnum(static_cast<unsigned char>(ch)))
      return SimConfigFail("sim.serial \"" + c.serial +
                           "\" holds characters other than letters and digits");
  }
  for (int32_t i = 0; i < kSimInputs; ++i) {
    sFrontEndError& e = c.errors[static_cast<size_t>(i)];
    // These three keys are read as reals into locals because their fields have other types. `null`
    // starts from the field's own default so that an absent key keeps it; an absent gain_top ends
    // as 0.
    double top = 0, null = e.biasNull, converter = 0;
    // The whole list is built before the loop starts, so every key of the input is read, in the
    // order written. The loop then reports the first message in that order, even when several
    // values are wrong.
    for (const std::string& why :
         {ReadFrontEndError(i, "gain_error", kMaxGainError, &e.gain),
          ReadFrontEndError(i, "offset_error", kMaxOffsetErrorCodes, &e.offsetCodes),
          ReadFrontEndError(i, "dac_offset", kMaxDacOffsetVolts, &e.dacOffsetVolts),
          ReadFrontEndError(i, "dac_gain", kMaxDacGainError, &e.dacGain),
          ReadFrontEndValue(i, "gain_top", kLowestGainTop, kHighestGainTop, &top),
          ReadFrontEndValue(i, "bias_null", kLowestBiasNull, kHighestBiasNull, &null),
          ReadFrontEndValue(i, "ostrel_errors", 0, 1, &converter),
          ReadFrontEndError(i, "trig_offset", kMaxTrigOffset, &e.trigOffset),
          ReadFrontEndError(i, "trig_gain", kMaxTrigGain, &e.trigGain),
          ReadFrontEndError(i, "hyst_gain", kMaxHystGain, &e.hystGain),
          ReadFrontEndError(i, "analog_skew", kMaxSkewPs, &e.analogSkewNs),
          ReadFrontEndError(i, "trig_skew", kMaxSkewPs, &e.trigSkewNs)})
      if (!why.empty()) return SimConfigFail(why);
    // The conversion waits until the values have passed their bounds in picoseconds: 30 in the
    // file becomes 0.03 ns.
    e.analogSkewNs *= kNsPerPs;
    e.trigSkewNs *= kNsPerPs;
    // The cast cuts off a fraction: 15800.7 becomes 15800. The bounds checked above keep the value
    // well within int32_t.
    e.gainTop = static_cast<int32_t>(top);
    e.biasNull = static_cast<int32_t>(null);
    e.converterErrors = converter != 0;
  }
  // As with the inputs, all the values are read before the first message is looked for.
  for (const std::string& why :
       {ReadBoundedInteger("sim.board_id", kFirstVelmarBoardId, kLastVelmarBoardId, &c.boardId),
        ReadBoundedInteger("sim.interp.hesitation", kLowestHesitation, kHighestHesitation,
                           &c.interpHesitation),
        ReadBoundedInteger("sim.pellow.revision", 0, kNewestPellowRevision, &c.pellowRevision),
        ReadBoundedReal("sim.interp.gain_error", -kMaxInterpGainError, kMaxInterpGainError,
                        &c.interpGainError),
        ReadBoundedReal("sim.refclock.error_ppm", -kMaxRefClockErrorPpm, kMaxRefClockErrorPpm,
                        &c.refClockErrorPpm),
        ReadBoundedReal("sim.ltrig.osc_error", -kMaxLogicOscError, kMaxLogicOscError,
                        &c.logicOscError),
        ReadBoundedReal("sim.ltrig.delay_error_ns", -kMaxLogicDelayErrorNs, kMaxLogicDelayErrorNs,
                        &c.logicDelayErrorNs),
        ReadBoundedInteger("sim.auxout.zero_code", kLowestAuxOutZero, kHighestAuxOutZero,
                           &c.auxOutZeroCode),
        ReadBoundedReal("sim.auxtrig.offset", -kMaxAuxTrigOffsetVolts, kMaxAuxTrigOffsetVolts,
                        &c.auxTrigOffset),
        ReadBoundedReal("sim.auxout.amplitude_error", -kMaxAuxOutAmplitudeError,
                        kMaxAuxOutAmplitudeError, &c.auxOutAmplitudeError),
        ReadBoundedReal("sim.auxout.duty_error", -kMaxAuxOutDutyError, kMaxAuxOutDutyError,
                        &c.auxOutDutyError)})
    if (!why.empty()) return SimConfigFail(why);
  // 0 means that the key was not given, and it cannot be confused with a given one, since the
  // reader admits only 24 to 28.
  if (c.boardId != 0 && tolvi)
    return SimConfigFail("sim.board_id is the velmar boards' key: the tolvi board's id is 27");
  // The range check lets 27 through because it lies between the Velmar ids, so it needs a test of
  // its own.
  if (c.boardId == kTolviBoardId)
    return SimConfigFail("sim.board_id 27 is the Tolvi board's id, not a velmar board's");
  sSimConfigResult r;
  // Reached only when every check has passed; this is the one place where `config` is set.
  r.config = std::move(c);
  return r;
}

// The order of the tests decides. Kandor comes first and derives its id from the model alone:
// model 11 gives 6. Then a configured id wins over the one the model would give.
int32_t SimBoardId(const sSimConfig& config) {
  if (config.board == kBoardKandor) return config.model - kFirstKandorModel;
  if (config.boardId != 0) return config.boardId;
  if (config.board == kBoardTolvi) return kTolviBoardId;
  if (config.model == kLastVelmarModel) return kModel24BoardId;
  // Models 21 to 23 give 24 to 26. Any other model is treated as 21 and gives 24, which matters
  // only for a configuration that ReadSimConfig did not check.
  const bool inFamily = config.model >= kFirstVelmarModel && config.model <= kLastModelByOffset;
  return (inFamily ? config.model : kFirstVelmarModel) + kModelToBoardId;
}

}  // namespace sim
