// The readout writers: they put a measurement value, a text or a limit-test state into the cell
// of a readout id (measure/readout_table.h), formatted to exactly the cell's width so that a new
// readout always overwrites the whole old one, and print it into the cell's text panel through
// the slot neighbours. The status texts of the measurement statuses that carry no value live here.
#pragma once
#include <cstdint>
#include <string>

#include "core/units.h"
#include "measure/result_units.h"

// Status marks of a readout that carries a value with a qualifier.
constexpr char kReadoutMarkQuestionable = '?';
constexpr char kReadoutMarkShortCycle = static_cast<char>(0xD5);
constexpr char kReadoutMarkWarning = static_cast<char>(0xD4);
// The colour of the mask polygon counts (types 85-92).
constexpr int32_t kMaskCountColour = 42;

// The text of a status that carries no value (4 and above); "" for the others.
const char* MeasStatusText(int32_t status);
// The limit-test state texts.
const char* LimitStateText(bool fail);

// The cell text of a value with its units (engineering notation to the decimal exponent
// `digits`), `width` characters exactly; an empty text for status -3. A text that does not fit
// keeps its unit and its prefix and loses digits in between.
std::string FormatReadoutValue(double value, const sUnits& units, int32_t digits, int32_t status,
                               int32_t width, bool markColumn);
// `text` cut or padded with blanks to `width`.
std::string FitReadoutText(const char* text, int32_t width);

// Writers by readout id; an id without a cell writes nothing.
void SetReadoutValue(int32_t id, double value, const sUnits& units, int32_t digits, int32_t status,
                     int32_t type);
void SetReadoutText(int32_t id, const char* text, int32_t status, int32_t type);
// The limit-test state: the status text 4 when there is no value, else the fail or pass text.
void PrintLimitState(int32_t id, bool fail, bool noValue);
// Blanks the cell (the whole width).
void BlankReadout(int32_t id);

// What the engine posts reaches the writers through this (the application installs it as the
// engine's readout neighbours).
class cSlotReadoutWriter : public cMeasReadoutNeighbours {
 public:
  void SetReadoutValue(int32_t id, double value, const sUnits& units, int32_t format,
                       int32_t status, int32_t digits, int32_t isDifference, int32_t notation,
                       int32_t type) override;
  void ShowLimitState(int32_t id, int32_t result, int32_t status) override;
};
