// The serial-analysis parameter block: the serial-data settings that the measurements, the
// decoders and the 8b10b table read. The settings callbacks write it while acquisition and
// analysis are paused; the analyzer thread only reads it.
#pragma once
#include <cstdint>

#include "settings/serial_settings.h"

// Word formats of the low-speed decode (any other value is hexadecimal).
constexpr int32_t kWordFormatHex = 0;
constexpr int32_t kWordFormatDecimal = 3;
constexpr int32_t kWordFormatBinary = 4;
constexpr int32_t kMinWordSize = 4;
constexpr int32_t kMaxWordSize = 32;

// Symbol formats of the 8b10b decode.
constexpr int32_t kSymbolFormatHex = 0;
constexpr int32_t kSymbolFormatName = 1;   // "D21.5", "K28.5"
constexpr int32_t kSymbolFormatLabel = 2;  // the protocol's or the user's name
constexpr int32_t kSymbolFormatDecimal = 3;

// Decode standards (the control symbols and the symbol-name file they bring).
constexpr int32_t kStandardPciExpress = 0;
constexpr int32_t kStandardInfiniBand = 1;
constexpr int32_t kStandardSata = 2;
constexpr int32_t kStandardSas = 3;
constexpr int32_t kStandardFibreChannel = 4;
constexpr int32_t kStandardUserDefined = 5;

// Clock recovery methods that the decode display treats apart.
constexpr int32_t kClockMethodPciExpress = 1;
constexpr int32_t kClockMethodExplicit = 6;

// Low-speed serial standards: kLowSpeedSpi, kLowSpeedI2c (settings/serial_settings.h).

// Search pattern: four interleaved lists of symbol indices.
constexpr int32_t kSearchPatternWords = 4;
// Each list: the invalid-codes mark, up to 268 symbols and the end.
constexpr int32_t kSearchPatternLength = 270;
constexpr int16_t kSearchPatternEnd = -1;
constexpr int16_t kSearchPatternInvalid = -2;

struct sSerialAnalysisParams {
  int32_t clockRecoveryMethod = 0;
  double idealDataRate = 2.5e9;
  double loopBandwidth = 1499700.0599880023;
  double dampingFactor = 1.0;
  int32_t fixedClockMode = 1;
  int32_t pllPhaseAlign = 1;
  int32_t spreadSpectrum = 1;
  int32_t clockMultiplier = 1;
  int32_t firstOrderPll = 0;
  int32_t lowSpeedStandard = 0;
  int32_t symbolFormat = kSymbolFormatHex;
  int32_t wordFormat = kWordFormatHex;
  int32_t wordSize = 8;
  int32_t searchSource = 0;
  int32_t edgeCrossingSwitch = 1;  // (35, 114)
  int32_t jitterMode = 0;
  int32_t decodeStandard = kStandardPciExpress;
  int32_t enableSearching = 0;
  int32_t triggerOnSearch = 0;
  int32_t stopOnTrigger = 0;
  int16_t searchPattern[kSearchPatternLength * kSearchPatternWords] = {kSearchPatternEnd};
};

// The one block.
sSerialAnalysisParams& SerialAnalysisParams();
