/*
 * Turns the wizard's choices into a sample rate, a memory depth and the sentence that explains
 * them. AdviseSerialAcquisition starts one sSerialAdvice with the highest rate and passes it to
 * the helper for the chosen method, which fills in the depth and text and may lower the rate. A
 * helper returns false when its inputs cannot be divided by, and the advice then stays marked as
 * not to be written. The limits of the acquisition are asked through cSerialAdviceAcq, whose
 * virtual methods can be overridden to compute against other limits. No setting is written here.
 */
#include "gui/serial_wizard_advice.h"

#include <algorithm>
#include <cmath>

#include "acquisition/hs/hs_smpl_rate.h"
#include "analysis/serial/serial_analysis_params.h"
#include "core/instrument_info.h"
#include "core/number_format.h"
#include "settings/acquisition_settings.h"
#include "settings/serial_settings.h"
#include "signals/sample_rate_ladder.h"

namespace serial_wizard_advice {

constexpr int32_t kPciExpressSymbols = 15400;
constexpr int32_t kInfiniBandSymbols = 46100;
constexpr int32_t kOtherSymbols = 10000;
constexpr int32_t kSataUnitIntervals = 250;
// The lock takes TrackFreqToMemory / bandwidth; the record holds half as much again.
constexpr double kLockMargin = 1.5;
constexpr int32_t kTextDigits = 3;
constexpr double kTimeResolution = 1e-12;
constexpr double kRateResolution = 1.0;
constexpr double kSataRate = 1.5e9, kFc1063Rate = 1.063e9, kFc2125Rate = 2.125e9;
constexpr double kOtherRate = 2.5e9;
constexpr int32_t kConstantUnitIntervals = 1000;
// Without symbols to show, the constant method holds its record to this many points by showing
// fewer unit intervals.
constexpr double kConstantPointLimit = 10000.0;
constexpr float kGiga = 1e-9f;
constexpr int32_t kEyeUnitIntervals = 2;
constexpr double kDivisions = 10.0;

// The "@" takes the unit intervals and the "#" the depth. "20 GSa/s" is a marker too, replaced at
// the end of AdviseSerialAcquisition, so its spelling must match there.
constexpr const char* kSataText =
    "For Serial ATA, @ unit intervals must be acquired. It is recommended that you fix the sample "
    "rate to 20 GSa/s and set the memory depth to # points.";
constexpr const char* kPciText =
    "For PCI Express, @ unit intervals must be acquired. It is recommended that you fix the "
    "sample rate to 20 GSa/s and set the memory depth to # points.";
constexpr const char* kManualText = "Set the memory depth and sample rate.";
// Markers: "%" the rate in GSa/s, "@" the samples per unit interval, "#" the unit intervals and
// "$" the depth. Each occurs once, because ReplaceFirstText fills in just the first it finds.
constexpr const char* kConstantText =
    "At the maximum sample rate of % Gsa/s, @ samples per unit interval are acquired. To display "
    "# unit intervals, set the memory depth to $ points.";

// Guards the divisions below: zero, negative, infinite and NaN values are all refused.
bool Usable(double x) { return std::isfinite(x) && x > 0.0; }

std::string Engineering(double value, const char* unit, double resolution) {
  char text[kNumberTextSize];
  FormatEngineering(value, text, sizeof text, kTextDigits, resolution, kStyleSiPrefix);
  return std::string(text) + unit;
}

std::string Plain(float value, float resolution) {
  char text[kNumberTextSize];
  FormatEngineeringFloat(value, text, sizeof text, 2, resolution, kStylePlain);
  return text;
}

bool LoopMethod(int32_t m) {
  return m == kMethodFirstOrderPll || m == kMethodFibreChannel || m == kMethodSecondOrderPll;
}

// The loop methods: enough record for the loop to lock and half as much again (or the symbols).
bool AdviseLoop(const sSerialAdviceChoices& c, cSerialAdviceAcq& acq, sSerialAdvice* a) {
  // The data rate is checked just when symbols are shown, as nothing else here divides by it.
  if (!Usable(c.loopBandwidth) || (c.symbols > 0 && !Usable(c.dataRate))) return false;
  // With a factor of 5 and a bandwidth of 1.5 MHz the lock takes 3.33 us and the record 5 us,
  // which is 100,000 points at 20 GSa/s. Showing 10,000 symbols at 2.5 Gb/s adds 4 us to the lock;
  // 7.33 us is the longer, giving 146,667 points.
  const double lock = c.trackFreqToMemory / c.loopBandwidth;
  double duration = kLockMargin * lock;
  if (c.symbols > 0) duration = std::max(duration, lock + c.symbols / c.dataRate);
  double points = a->rate * duration;
  double most = acq.MaxDepthAt(a->rate);
  const bool velmar = acq.VelmarModel();
  // On these models the limit is asked again at the limiting rate, and a reduced rate is also held
  // to that rate below. The default MaxDepthAt ignores its argument, so the second question
  // matters for overrides that do not.
  if (velmar && points > most) most = acq.MaxDepthAt(acq.LimitingRate());
  if (points > most) {
    // Too many points lower the rate, not the duration, so the loop still has its time to lock.
    // With room for 50,000 points over 5 us the rate may be 10 GSa/s at most; taking the ladder's
    // step at or below it keeps the points within the memory.
    double fits = most / duration;
    if (velmar) fits = std::min(fits, acq.LimitingRate());
    a->rate = acq.RateAtOrBelow(fits);
    points = a->rate * duration;
  }
  a->depth = static_cast<int64_t>(points + 0.5);
  // The sentence names the lock time alone, without the margin that the depth includes.
  a->text = ReplaceFirstText(a->text, "120ns", Engineering(lock, "s", kTimeResolution));
  a->text = ReplaceFirstText(a->text, "200 Mpoints",
                         Engineering(static_cast<double>(a->depth), "points", 1.0));
  return true;
}

// PCI Express and Serial ATA: the unit intervals their compliance analysis needs.
bool AdviseCompliance(const sSerialAdviceChoices& c, sSerialAdvice* a) {
  if (!Usable(c.dataRate)) return false;
  const bool sata = c.method == kMethodSata;
  a->text = sata ? kSataText : kPciText;
  // The larger of the standard's own need and the symbols to show. For Serial ATA without symbols
  // at 1.5 Gb/s and 20 GSa/s, 250 intervals give 3,333 points, the fraction being cut off.
  const int32_t intervals =
      std::max(sata ? kSataUnitIntervals : c.clockRecoveryUi, c.symbols);
  a->text = ReplaceFirstText(a->text, "@", std::to_string(intervals));
  a->depth = static_cast<int64_t>(intervals / c.dataRate * a->rate);
  a->text = ReplaceFirstText(a->text, "#", std::to_string(a->depth));
  return true;
}

// The nominal bit rate of the decode standard, used in place of the data rate control. For Fibre
// Channel an fcRate of 0 means 1.063 Gb/s and any other value 2.125 Gb/s.
double AutomaticRate(const sSerialAdviceChoices& c) {
  switch (c.decodeStandard) {
    case kStandardSata:
    case kStandardSas:
      return kSataRate;
    case kStandardFibreChannel:
      return c.fcRate == 0 ? kFc1063Rate : kFc2125Rate;
    default:
      return kOtherRate;
  }
}

// The constant-frequency method: a thousand unit intervals, or the symbols, as memory allows.
bool AdviseConstant(const sSerialAdviceChoices& c, cSerialAdviceAcq& acq, sSerialAdvice* a) {
  // No rate can be named here, so the text leaves the choice to the user. The advice still counts
  // as computed: the last depth is written back unchanged, together with the highest rate.
  if (c.automaticRate && (c.symbols == 0 || c.decodeStandard == kStandardUserDefined)) {
    a->text = kManualText;
    a->depth = c.lastDepth;
    return true;
  }
  const double rate = c.automaticRate ? AutomaticRate(c) : c.dataRate;
  if (!Usable(rate)) return false;
  a->text = kConstantText;
  a->text = ReplaceFirstText(a->text, "%", Plain(static_cast<float>(a->rate) * kGiga, 0.01f));
  const double perInterval = a->rate / rate;
  a->text = ReplaceFirstText(a->text, "@", Plain(static_cast<float>(perInterval), 0.1f));
  int64_t intervals = 0;
  if (c.symbols == 0) {
    // At 20 GSa/s and 2.5 Gb/s there are 8 samples per interval, and 1,000 intervals need 8,000
    // points, which fits. At 1 Gb/s there are 20 samples, 20,000 points would be too many, and 500
    // intervals remain.
    intervals = perInterval * kConstantUnitIntervals <= kConstantPointLimit
                    ? kConstantUnitIntervals
                    : static_cast<int64_t>(kConstantPointLimit / perInterval);
  } else {
    intervals = c.symbols;
    const double most = acq.MaxDepthAt(a->rate);
    // The symbols are cut to what the memory holds. With 8 samples per interval and 40,000 points,
    // 10,000 symbols become 5,000.
    if (c.symbols * perInterval > most) intervals = static_cast<int64_t>(most / perInterval);
  }
  a->text = ReplaceFirstText(a->text, "#", std::to_string(intervals));
  a->depth = static_cast<int64_t>(static_cast<double>(intervals) * a->rate / rate);
  a->text = ReplaceFirstText(a->text, "$", std::to_string(a->depth));
  return true;
}

}  // namespace serial_wizard_advice

double cSerialAdviceAcq::HighestRate() {
  const cAcqSmplRate* table = CurrentRateTable();
  return table ? RateLadderAt(table->MaxIndex()) : 0.0;
}

// One limit for all rates; the argument is there for overrides.
double cSerialAdviceAcq::MaxDepthAt(double) { return GetMaxMemoryDepth(); }

// The memory controllers' base rate.
double cSerialAdviceAcq::LimitingRate() { return kMemCtlBaseRate; }

double cSerialAdviceAcq::RateAtOrBelow(double rate) {
  const cAcqSmplRate* table = CurrentRateTable();
  // Without a rate table the wanted rate is returned as it is, not rounded to a step.
  return table ? RateLadderAt(table->FindRate(rate, kRateAtOrBelow)) : rate;
}

bool cSerialAdviceAcq::VelmarModel() { return g_InstrumentInfo.IsVelmarModel(); }

int32_t SerialSymbolCount(bool shown, int32_t standard) {
  using namespace serial_wizard_advice;
  if (!shown) return 0;
  if (standard == kStandardPciExpress) return kPciExpressSymbols;
  return standard == kStandardInfiniBand ? kInfiniBandSymbols : kOtherSymbols;
}

sSerialAdvice AdviseSerialAcquisition(const sSerialAdviceChoices& choices, cSerialAdviceAcq& acq,
                                      const std::string& pllTemplate) {
  using namespace serial_wizard_advice;
  sSerialAdvice advice;
  advice.text = pllTemplate;
  // Set before the helpers run, since each of them computes from this rate.
  advice.rate = acq.HighestRate();
  bool computed = false;
  if (LoopMethod(choices.method))
    computed = AdviseLoop(choices, acq, &advice);
  else if (choices.method == kMethodPciExpress || choices.method == kMethodSata)
    computed = AdviseCompliance(choices, &advice);
  else if (choices.method == kMethodConstant)
    computed = AdviseConstant(choices, acq, &advice);
  // Reached on unusable input and for methods without a helper, such as the explicit clock. The
  // depth is then still 0, so the caller must look at write before using it.
  if (!computed) {
    advice.text = pllTemplate;
    return advice;
  }
  advice.write = true;
  // Comes last because AdviseLoop may have lowered the rate. Texts without the phrase pass through
  // unchanged.
  advice.text = ReplaceFirstText(advice.text, "20 GSa/s", Engineering(advice.rate, "Sa/s", kRateResolution));
  return advice;
}

double SerialEyeScale(double dataRate) {
  using namespace serial_wizard_advice;
  // For 2.5 Gb/s this is 2 / 10 / 2.5e9 = 80 ps per division.
  return Usable(dataRate) ? kEyeUnitIntervals / kDivisions / dataRate : 0.0;
}

std::string ReplaceFirstText(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}
