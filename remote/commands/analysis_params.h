// The source keywords of the analysis commands (math functions, histogram, markers, mask test,
// jitter), as choice lists with the source keyword values, and the numbers their scales take.
#pragma once
#include <cstdint>

#include "remote/commands/command_params.h"

#define VANTOR_WAVEFORM_SOURCES                                                          \
  "CHAN1 0,CHANNEL1 0,CHAN2 1,CHANNEL2 1,CHAN3 2,CHANNEL3 2,CHAN4 3,CHANNEL4 3,"         \
  "WMEM1 40,WMEMORY1 40,WMEM2 41,WMEMORY2 41,WMEM3 42,WMEMORY3 42,WMEM4 43,WMEMORY4 43," \
  "CLOCk 44,NOTUSED 45,MTRend 46,MSPectrum 47,"                                          \
  "FUNC1 48,FUNCTION1 48,FUNC2 49,FUNCTION2 49,FUNC3 50,FUNCTION3 50,FUNC4 51,FUNCTION4 51"

// Channels, memories, functions and the internal signals.
inline constexpr const char* kWaveformSources = VANTOR_WAVEFORM_SOURCES;
// The same and the histogram.
inline constexpr const char* kMarkerSources = VANTOR_WAVEFORM_SOURCES ",HISTogram 52";

// Every source a measurement may take: the waveform sources, the digital channels and the
// histogram.
inline constexpr const char* kMeasurementSources = VANTOR_WAVEFORM_SOURCES
    ",HISTogram 52,"
    "DIG0 4,DIGITAL0 4,DIG1 5,DIGITAL1 5,DIG2 6,DIGITAL2 6,DIG3 7,DIGITAL3 7,DIG4 8,"
    "DIGITAL4 8,DIG5 9,DIGITAL5 9,DIG6 10,DIGITAL6 10,DIG7 11,DIGITAL7 11,DIG8 12,"
    "DIGITAL8 12,DIG9 13,DIGITAL9 13,DIG10 14,DIGITAL10 14,DIG11 15,DIGITAL11 15,"
    "DIG12 16,DIGITAL12 16,DIG13 17,DIGITAL13 17,DIG14 18,DIGITAL14 18,DIG15 19,"
    "DIGITAL15 19";

// Source keyword values.
inline constexpr int32_t kFirstFunctionSource = 48;  // FUNCtion1
inline constexpr int32_t kLastFunctionSource = 51;   // FUNCtion4

// A number as a whole number (truncated toward zero); false for one outside the 32-bit range.
bool WholeNumber(double value, int32_t* whole);

// A number with the units of a function's horizontal axis: a multiplier alone, then seconds,
// hertz or volts, each alone or behind a multiplier (single precision for a range, double for a
// position); MINimum and MAXimum. The kind of suffix that came with it:
ParamList HorizontalNumberParams(bool doublePrecision);
enum eHorizontalUnit : uint8_t {
  kHorizontalBare,
  kHorizontalSeconds,
  kHorizontalHertz,
  kHorizontalVolts
};
eHorizontalUnit HorizontalSuffixUnit(uint16_t suffixIndex);
