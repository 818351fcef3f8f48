/*
 * Builds the two text reports of the limit test, each as one string of fixed-width lines. The
 * summary refreshes the results and then writes a block for each slot in use. The status lists the
 * slots whose last result lies beyond a limit, then the performed actions and, when enabled, the
 * statistics. Failure and run counts come from the slots' limit blocks, last values and statistics
 * from their keeper instances.
 */
#include "settings/limit_test_reports.h"

#include <algorithm>
#include <cstdio>

#include "core/date_text.h"
#include "core/number_format.h"
#include "core/run_state.h"
#include "core/time_stamp.h"
#include "core/units.h"
#include "measure/meas_instances.h"
#include "measure/meas_statistics.h"
#include "measure/measurement_slots.h"
#include "measure/result_units.h"
#include "settings/limit_test_settings.h"

namespace limit_test_reports {

// Two columns of 32 with two blanks between them make 66 characters, and a rule of 64 with one
// blank on either side makes the same 66. Change these widths together.
constexpr int kHalfWidth = 32;
constexpr int kRuleWidth = 64;
constexpr int kStatusRuleWidth = 24;
constexpr int kLimitDigits = 6;
constexpr int kBlankLinesPerMissingSlot = 11;
constexpr const char* kLineEnd = "\r\n";

// A negative count gives no blanks. Without the clamp the cast to size_t would ask for a huge
// string when a text is wider than its column; such a line simply runs longer.
std::string Blanks(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); }

const char* FailText(int32_t failMode) {
  switch (failMode) {
    case kFailInside: return "inside";
    case kFailOutside: return "outside";
    case kFailNever: return "never";
    case kFailAlways: return "always";
    default: return "";
  }
}

// Every result other than these three reads as a plain "failed", which is also what a slot without
// a keeper reports.
const char* StateText(int32_t result) {
  switch (result) {
    case kLimitPass: return "passed";
    case kLimitFailAbove: return "failed above upper limit";
    case kLimitFailBelow: return "failed below lower limit";
    default: return "failed";
  }
}

std::string SlotName(int32_t k) {
  char label[kSlotLabelSize] = {};
  BuildSlotLabel(k, 1, label);
  return label;
}

// A value with six digits and the units of slot k's measurement.
std::string WithUnits(int32_t k, double value) {
  char number[kNumberTextSize];
  FormatEngineering(value, number, sizeof number, kLimitDigits, 0.0, kStyleSiPrefixAscii);
  std::string text = number;
  const sMeasurementSlot* s = GetMeasurementSlot(k);
  // Without a measurement in the slot there are no units to look up, so the number stands alone.
  if (s == nullptr) return text;
  sUnits scratch{};
  int32_t difference = 0, notation = 0;
  // The returned units may lie in scratch, so scratch has to live until FormatUnits has read them.
  const sUnits* units = GetMeasurementUnits(s->w.source1, s->w.source2, s->w.kind, nullptr,
                                            &scratch, &difference, &notation);
  char unitText[kNumberTextSize] = {};
  if (units != nullptr) FormatUnits(*units, unitText, sizeof unitText, false, true);
  return text + unitText;
}

std::string PassPercentage(const sMeasLimitBlock& L) {
  // Guards the division when nothing has been tested yet. With 200 tests and 3 failures the result
  // is 100 * 197 / 200, printed as "98.50%".
  if (L.total <= 0) return "0%";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f%%",
                100.0 * static_cast<double>(L.total - L.failureTotal) / L.total);
  return text;
}

// Call it only for a slot in use: the measurement's limits are read without a test for null.
void AppendSlotSummary(std::string& out, int32_t k) {
  const sMeasurementSlot* s = GetMeasurementSlot(k);
  const sMeasLimitBlock* keeper = RunUntilNeighbours().SlotLimitBlock(k);
  // A slot with no limit block is reported from a default-constructed one.
  const sMeasLimitBlock L = keeper != nullptr ? *keeper : sMeasLimitBlock{};
  out += CentredReportLine(SlotName(k));
  out += LabelValueReportLine("#failures lower limit", std::to_string(L.failuresA));
  out += LabelValueReportLine("#failures upper limit", std::to_string(L.failuresB));
  // What is left after both sides are taken off: 10 failures with 4 below and 3 above leave 3
  // others.
  out += LabelValueReportLine("#other failures", std::to_string(L.failureTotal - L.failuresA - L.failuresB));
  out += LabelValueReportLine("#total failures", std::to_string(L.failureTotal));
  out += LabelValueReportLine("#total runs", std::to_string(L.total));
  out += LabelValueReportLine("pass percentage", PassPercentage(L));
  out += LabelValueReportLine("", "");
  out += LabelValueReportLine("fail when", FailText(s->limits.word1));
  out += LabelValueReportLine("lower limit", WithUnits(k, s->limits.lower));
  out += LabelValueReportLine("upper limit", WithUnits(k, s->limits.upper));
  out += LabelValueReportLine("", "");
}

void AppendSlotStatistics(std::string& out, int32_t k) {
  const sMeasInstance* keeper = FindSlotKeeper(k);
  out += CentredReportLine(SlotName(k));
  // Without a keeper there is no value or statistics to print, so the block ends after the status
  // line.
  if (keeper == nullptr) {
    out += LabelValueReportLine("current status", StateText(kLimitFailed));
    out += LabelValueReportLine("", "");
    return;
  }
  const sMeasStatisticsBlock& st = keeper->statistics;
  double mean = 0.0, deviation = 0.0;
  ComputeEdgeStatistics(&st, &mean, &deviation);
  out += LabelValueReportLine("current status", StateText(keeper->limit.result));
  out += LabelValueReportLine("current", WithUnits(k, keeper->lastValue));
  out += LabelValueReportLine("minimum", WithUnits(k, st.minimum));
  out += LabelValueReportLine("maximum", WithUnits(k, st.maximum));
  out += LabelValueReportLine("average", WithUnits(k, mean));
  out += LabelValueReportLine("std dev", WithUnits(k, deviation));
  out += LabelValueReportLine("statistics n", std::to_string(st.count));
  out += LabelValueReportLine("", "");
}

}  // namespace limit_test_reports


std::string CentredReportLine(const std::string& text) {
  // The odd blank goes to the left. A text of 9 characters leaves p = 55: 29 blanks, the text and
  // 28 blanks add up to 66.
  const int p = std::max(limit_test_reports::kRuleWidth - static_cast<int>(text.size()), 0);
  return limit_test_reports::Blanks(p - p / 2 + 1) + text + limit_test_reports::Blanks(p / 2 + 1) + limit_test_reports::kLineEnd;
}

std::string LabelValueReportLine(const std::string& label, const std::string& value) {
  const int l = static_cast<int>(label.size()), v = static_cast<int>(value.size());
  // "#total runs" has 11 characters and gets 21 blanks before it; the value "200" gets 29 after
  // it. With the two blanks between them that is 66.
  return limit_test_reports::Blanks(limit_test_reports::kHalfWidth - l) + label + "  " + value + limit_test_reports::Blanks(limit_test_reports::kHalfWidth - v) + limit_test_reports::kLineEnd;
}

std::string BuildLimitTestSummary() {
  cLimitTestNeighbours& n = LimitTestNeighbours();
  // The order matters: the stopped state is shown before the refresh, and the real run state is
  // put back after it.
  n.ShowRunStopState(0);
  n.RefreshMeasurementResults();
  n.ShowRunStopState(GetRunState() != 0 ? 1 : 0);
  const std::string rule(limit_test_reports::kRuleWidth, '-');
  std::string out = CentredReportLine(rule);
  out += LabelValueReportLine("Summary", "Header");
  out += CentredReportLine(rule);
  const int32_t used = MeasurementSlotCount();
  for (int32_t k = 0; k < used; ++k) limit_test_reports::AppendSlotSummary(out, k);
  // Starts where the slots in use end, so nothing is added when every slot has a measurement.
  for (int32_t k = used; k < kMeasurementSlotCount; ++k)
    for (int i = 0; i < limit_test_reports::kBlankLinesPerMissingSlot; ++i) out += LabelValueReportLine("", "");
  return out;
}

std::string BuildLimitTestStatus() {
  std::string out = LabelValueReportLine(std::string(20, '-') + " Summary",
                                         std::string(limit_test_reports::kStatusRuleWidth, '-'));
  const int32_t used = MeasurementSlotCount();
  int32_t failed = 0, failureTotal = 0;
  for (int32_t k = 0; k < used; ++k) {
    const sMeasLimitBlock* L = RunUntilNeighbours().SlotLimitBlock(k);
    if (L == nullptr) continue;
    // Sums the failures of every slot that has a limit block, while `failed` counts only slots
    // whose last result is above or below a limit.
    failureTotal += L->failureTotal;
    if (L->result == kLimitFailAbove || L->result == kLimitFailBelow) ++failed;
  }
  sTimeStamp now{};
  // Taken once before the loop, so all failure lines of a report carry the same date and time.
  GetTimeStamp(now);
  char date[32], time[16];
  FormatDate(now, date, sizeof date, true, ' ');
  FormatTimeHms(now, time, sizeof time);
  // Numbers the lines so that the last one equals the total so far: with 7 failures and 2 slots
  // failing now, they are numbered 6 and 7.
  int32_t number = failureTotal - failed + 1;
  for (int32_t k = 0; k < used; ++k) {
    const sMeasLimitBlock* L = RunUntilNeighbours().SlotLimitBlock(k);
    // Must select the same slots as the counting loop above, or the numbering would no longer end
    // at the total.
    if (L == nullptr || (L->result != kLimitFailAbove && L->result != kLimitFailBelow)) continue;
    const sMeasInstance* keeper = FindSlotKeeper(k);
    out += "failure " + std::to_string(number++) + ", run " + std::to_string(L->total) + ", " +
           date + " " + time + " " + limit_test_reports::SlotName(k) + " " +
           limit_test_reports::WithUnits(k, keeper != nullptr ? keeper->lastValue : 0.0) + limit_test_reports::kLineEnd;
  }
  // An action of kind 1 is listed as "screen"; the other kinds supply their own text.
  for (const sLimitTestAction& a : LimitTestNeighbours().PerformedActions())
    out += (a.kind == 1 ? std::string("screen") : a.text) + limit_test_reports::kLineEnd;
  if (LimitTestStatisticsReport())
    for (int32_t k = 0; k < used; ++k) limit_test_reports::AppendSlotStatistics(out, k);
  return out;
}
