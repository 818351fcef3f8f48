// The trigger section of the instrument's setup summary: which trigger settings it lists for
// each trigger mode, in which order and with which line breaks. Each setting is written as its
// control's text ("Name value").
#pragma once
#include <cstddef>
#include <cstdint>

struct sLabelRecord;

// Room the section needs at most (the pattern lines of a mixed-signal model included); the
// record's format routine, which is handed no size, writes at most this much.
constexpr size_t kTrigSummaryBytes = 2048;

// Writes the section for the current trigger settings into out (size bytes, always terminated
// when size > 0); a section longer than the buffer is cut at its last line end that fits. The
// end of the text.
char* FormatTrigSetupSummary(const sLabelRecord* record, char* out, size_t size);
// Installs the section record as slot 7 of the setup-summary table.
void InstallTrigSummaryRecords();
// The section record (slot 7).
const sLabelRecord* TrigSummaryRecord();
