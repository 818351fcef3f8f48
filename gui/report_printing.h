// Printing a text report (the self-test log): pages of 50 lines, each under the centred header
// "Printed: dd MON yyyy hh:mm:ss" and over a centred "Page n", on the printer chosen in the Print
// dialog (the default one when no dialog is registered). Lines wider
// than the paper are cut; bytes that are no printable text are left out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/time_stamp.h"
#include "platform/ui/pdf_writer.h"

constexpr int32_t kReportLinesPerPage = 50;
constexpr double kReportFontPoints = 10.0;

// "Printed: 07 MAR 2024 13:05:09".
std::string ReportHeader(const sTimeStamp& when);
// The report's lines (at line feeds; a carriage return before one is dropped), printable text only.
std::vector<std::string> ReportLines(const std::string& bytes);
// The pages of the lines on paper of the given width (inches).
std::vector<gfx::PdfTextPage> ReportPages(const std::vector<std::string>& lines, const sTimeStamp& when,
                                          double paperWidthInches);
// Prints the text file after the Print dialog's OK: 0 printed, 175 without a printer (shown), 105
// when the file cannot be read, 1 when the job failed (its reason on the status line), 2 when the
// dialog was cancelled.
int32_t PrintSelftestResults(const std::string& path);
