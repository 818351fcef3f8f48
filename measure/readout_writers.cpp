/*
 * Turns values, texts and limit states into cell texts and prints them through the slot
 * neighbours. A writer looks up the cell by readout id, gives up without one or on status -3, fits
 * the text to the cell width and prints it. Limit states and blanking both go through
 * SetReadoutText, and cSlotReadoutWriter forwards the engine's calls to these free functions.
 */
#include "measure/readout_writers.h"

#include <algorithm>

#include "core/number_format.h"
#include "measure/meas_slot_neighbours.h"
#include "measure/readout_table.h"

namespace {

constexpr int32_t kFirstMaskCountType = 85;
constexpr int32_t kLastMaskCountType = 92;

struct sStatusText {
  int32_t status;
  const char* text;
};
// The statuses without a value that a readout shows by name; any other shows "no value".
constexpr sStatusText kStatusTexts[] = {
    {4, "no value"},        {7, "no value"},       {17, "no result yet"},  {18, "not allowed"},
    {19, "source off"},     {20, "clipped high"},  {21, "clipped low"},    {23, "no valid data"},
    {24, "no data"},        {25, "outside window"}, {26, "acq failed"},    {27, "device clear"},
    {28, "no meas"},        {33, "no source"},
};

void Print(const sReadoutCell& cell, const std::string& text, int32_t colour) {
  MeasSlotNeighbours().PrintPanelText(cell.panel, cell.row, cell.column, text.c_str(), colour);
}

}  // namespace

const char* MeasStatusText(int32_t status) {
  if (status < 4) return "";
  // A status from 4 up that the table lacks, such as 5, falls through to the general text.
  for (const sStatusText& s : kStatusTexts)
    if (s.status == status) return s.text;
  return "no value";
}

const char* LimitStateText(bool fail) { return fail ? "FAIL" : "pass"; }

std::string FitReadoutText(const char* text, int32_t width) {
  std::string s = text ? text : "";
  // A negative width would become a huge size in the cast below.
  if (width < 0) width = 0;
  s.resize(static_cast<size_t>(width), ' ');
  return s;
}

std::string FormatReadoutValue(double value, const sUnits& units, int32_t digits, int32_t status,
                               int32_t width, bool markColumn) {
  // This result is empty rather than blanks, so a caller must not print it; SetReadoutValue
  // returns before that and the old readout stays.
  if (status == -3) return {};
  if (status >= 4) return FitReadoutText(MeasStatusText(status), width);
  std::string lead;
  if (status == 1) lead += kReadoutMarkQuestionable;
  if (status == 2) lead += kReadoutMarkShortCycle;
  if (status == 3) lead += kReadoutMarkWarning;
  // Holds the mark's place so that numbers line up with and without a mark.
  if (status <= 0 && markColumn) lead += ' ';
  char number[kNumberTextSize];
  FormatEngineeringExp(value, number, sizeof number, 15, digits, kStyleSiPrefix);
  std::string num = number;
  if (!num.empty() && num.front() == '-')
    lead += num;  // the sign takes the place of the blank
  else
    lead += ' ' + num;
  char unit[32];
  FormatUnits(units, unit, sizeof unit, false, true);
  const std::string unitText = unit;
  const size_t w = static_cast<size_t>(std::max(width, 0));
  // From here on w is smaller than the whole text, so something has to be cut.
  if (lead.size() + unitText.size() <= w) return FitReadoutText((lead + unitText).c_str(), width);
  // Too long: the unit ends the cell, the prefix (or a blank) stands before it, and the number
  // keeps its start.
  const char prefix = lead.empty() ? ' ' : lead.back();
  // With width 8, " 1.2345m" and unit "V" need 9 characters: the body is " 1.2345", the tail "
  // mV", and the result " 1.23 mV".
  std::string body = lead.substr(0, lead.empty() ? 0 : lead.size() - 1);
  while (!body.empty() && body.back() == ' ') body.pop_back();
  std::string tail = prefix != ' ' ? std::string(" ") + prefix + unitText : " " + unitText;
  // Keeps the end of the unit when nothing else fits, and keeps the unsigned subtraction below
  // from wrapping.
  if (tail.size() >= w) return tail.substr(tail.size() - w);
  return body.substr(0, std::min(body.size(), w - tail.size())) + tail;
}

void SetReadoutValue(int32_t id, double value, const sUnits& units, int32_t digits, int32_t status,
                     int32_t type) {
  const sReadoutCell* cell = ReadoutCell(id);
  if (cell == nullptr || status == -3) return;
  const std::string text =
      FormatReadoutValue(value, units, digits, status, cell->width, cell->markColumn != 0);
  // The special colour applies only where a number is shown; a status text of these types prints
  // with -1 like the rest.
  const bool maskCount = status <= 3 && type >= kFirstMaskCountType && type <= kLastMaskCountType;
  Print(*cell, text, maskCount ? kMaskCountColour : -1);
}

void SetReadoutText(int32_t id, const char* text, int32_t status, int32_t) {
  const sReadoutCell* cell = ReadoutCell(id);
  if (cell == nullptr || status == -3) return;
  Print(*cell, FitReadoutText(text, cell->width), -1);
}

void PrintLimitState(int32_t id, bool fail, bool noValue) {
  // Status 0 is passed even for the "no value" text, since the text is already chosen here.
  SetReadoutText(id, noValue ? MeasStatusText(4) : LimitStateText(fail), 0, 0);
}

// The empty text is padded to the cell width, which overwrites the old readout.
void BlankReadout(int32_t id) { SetReadoutText(id, "", 0, 0); }

// The engine passes digits after status, the free writer takes them before it. The leading :: is
// needed because the member's name hides the free function; format, difference flag and notation
// are not used.
void cSlotReadoutWriter::SetReadoutValue(int32_t id, double value, const sUnits& units, int32_t,
                                         int32_t status, int32_t digits, int32_t, int32_t,
                                         int32_t type) {
  ::SetReadoutValue(id, value, units, digits, status, type);
}

void cSlotReadoutWriter::ShowLimitState(int32_t id, int32_t result, int32_t status) {
  PrintLimitState(id, result != 0, status >= 4);
}
