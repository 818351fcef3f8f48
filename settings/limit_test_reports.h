// The limit test's two reports: the summary (per measurement its failures, runs, pass percentage,
// fail condition and limits) and the status (the failures of the last evaluation, the failure
// actions performed and, when asked, each measurement's statistics). Lines are 66 characters and
// a carriage return and line feed: centred texts, and a label right-aligned in 32 columns, two
// blanks and a value left-aligned in 32.
#pragma once
#include <string>

constexpr int kReportLineWidth = 66;

std::string CentredReportLine(const std::string& text);
std::string LabelValueReportLine(const std::string& label, const std::string& value);

// Refreshes the measurement results first (the bottom bar shows the stopped state meanwhile).
std::string BuildLimitTestSummary();
std::string BuildLimitTestStatus();
