/*
 * Builds the parameter lists that let a command take a horizontal-axis number with a unit suffix,
 * and turns a suffix index back into the kind of unit. The suffix table is built once, on the
 * first call of HorizontalNumberParams, and the single and double precision lists share it.
 * HorizontalSuffixUnit compares the index with ranges derived from the same layout, so the order
 * in which the table is filled and the index constants must change together. A separate helper
 * narrows a double to 32 bits.
 */
#include "remote/commands/analysis_params.h"

#include <cmath>
#include <deque>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_tables.h"

namespace {

constexpr uint16_t kStorage = sizeof(sPxlParam);

struct sMultiplierText {
  const char* text;
  int16_t power;
};
// The twelve multipliers, atto included (no horizontal unit begins with A).
constexpr sMultiplierText kMultipliers[] = {{"A", -18}, {"F", -15}, {"P", -12}, {"N", -9},
                                            {"U", -6},  {"M", -3},  {"K", 3},   {"MA", 6},
                                            {"G", 9},   {"T", 12},  {"PE", 15}, {"EX", 18}};
constexpr uint16_t kMultiplierCount = std::size(kMultipliers);
// Suffix indices are the list position plus one; the list starts with its header entry, then the
// bare multipliers, then each unit alone and behind every multiplier.
constexpr uint16_t kFirstBareIndex = 2;
// With twelve multipliers a unit group has 13 entries, so bare multipliers take indices 2 to 13,
// seconds 14 to 26, hertz 27 to 39 and volts 40 to 52; kUnitsEnd is 53.
constexpr uint16_t kUnitGroupSize = kMultiplierCount + 1;
constexpr uint16_t kFirstSecondsIndex = kFirstBareIndex + kMultiplierCount;
constexpr uint16_t kFirstHertzIndex = kFirstSecondsIndex + kUnitGroupSize;
constexpr uint16_t kFirstVoltsIndex = kFirstHertzIndex + kUnitGroupSize;
constexpr uint16_t kUnitsEnd = kFirstVoltsIndex + kUnitGroupSize;

const char* const kMinMaxWords[] = {"MIN\0IMUM", "MAX\0IMUM", nullptr};
const int16_t kMinMaxValues[] = {1, 2};
const sKeywordList kMinMax = {kMinMaxWords, kMinMaxValues};

std::vector<sSuffixEntry> HorizontalSuffixes() {
  // A deque leaves its strings in place as it grows, so the c_str() pointers in the list stay
  // valid. A vector could move short strings and leave them dangling.
  static std::deque<std::string> texts;  // reversed suffix texts, kept for the program's life
  std::vector<sSuffixEntry> list = {{nullptr, nullptr, 0}};
  const auto add = [&](const std::string& text, int16_t power) {
    // "US", for example, is stored as "SU" with power -6.
    list.push_back({texts.emplace_back(text.rbegin(), text.rend()).c_str(), nullptr, power});
  };
  for (const sMultiplierText& m : kMultipliers) add(m.text, m.power);
  for (const char* unit : {"S", "HZ", "V"}) {
    add(unit, 0);
    for (const sMultiplierText& m : kMultipliers) add(std::string(m.text) + unit, m.power);
  }
  list.push_back({nullptr, nullptr, 0});
  return list;
}

}  // namespace

bool WholeNumber(double value, int32_t* whole) {
  const double t = std::trunc(value);
  // The test is written as a negated range check so that NaN, which fails both comparisons, is
  // refused too. Truncating first lets 2147483647.9 through as 2147483647.
  if (!(t >= std::numeric_limits<int32_t>::min() && t <= std::numeric_limits<int32_t>::max()))
    return false;
  *whole = static_cast<int32_t>(t);
  return true;
}

ParamList HorizontalNumberParams(bool doublePrecision) {
  static const std::vector<sSuffixEntry> suffixes = HorizontalSuffixes();
  static const pxl_convert_fn kFloat[kPxlDataKinds] = {pxl_dec_to_float, nullptr,
                                                       pxl_chr_to_float_keyword};
  static const pxl_convert_fn kDouble[kPxlDataKinds] = {pxl_dec_to_double, nullptr,
                                                        pxl_chr_to_double_keyword};
  static const sParamDesc floatDesc{kStorage, 0, -1, 0, suffixes.data(), &kMinMax, kFloat, nullptr};
  static const sParamDesc doubleDesc{kStorage,        0,        -1,      0,
                                     suffixes.data(), &kMinMax, kDouble, nullptr};
  static const sParamDesc* const floatList[] = {&floatDesc, nullptr};
  static const sParamDesc* const doubleList[] = {&doubleDesc, nullptr};
  return doublePrecision ? doubleList : floatList;
}

eHorizontalUnit HorizontalSuffixUnit(uint16_t index) {
  if (index >= kFirstSecondsIndex && index < kFirstHertzIndex) return kHorizontalSeconds;
  if (index >= kFirstHertzIndex && index < kFirstVoltsIndex) return kHorizontalHertz;
  if (index >= kFirstVoltsIndex && index < kUnitsEnd) return kHorizontalVolts;
  return kHorizontalBare;
}
