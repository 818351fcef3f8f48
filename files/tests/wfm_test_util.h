// Small waveform file fixtures for the tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "core/instrument_info.h"
#include "core/units.h"
#include "files/wfm_file_format.h"

namespace wfmtest {

// A known model for this instrument (the check word refuses unknown ones).
inline void SelectKnownModel() {
  g_InstrumentInfo.SetForcedModelId(cInstrumentInfo::kTolviModelId);
  g_InstrumentInfo.SelectModel();
}

// A kind-0 16-bit record of `points` samples (sample i holds code i * 3) from model 7.
inline sWfmFileImage MakeRecord(int32_t points, int32_t kind = 0) {
  sWfmFileImage f;
  sWfmHeaderBlock& h = f.image.header;
  std::memset(&h, 0, sizeof h);
  h.sourceModel = 7;
  h.kind = kind;
  h.valid = 1;
  h.acquiredData = 1;
  h.two = 2;
  h.averagingCount = 1;
  h.verticalCount = points - 1;
  h.verticalRange = 8.0f;
  h.verticalIncrement = 0.001;
  h.verticalFormat = 1;
  h.verticalUnits = sUnits{kUnitVolt, kUnitConstant, 1, 0};
  for (sWfmHorizontalRecord& r : h.horizontal) {
    r.pointCount = points - 1;
    r.span = 1e-3f;
    r.interval = 1e-6;
    r.formatCode = 1;
    r.units = sUnits{kUnitSecond, kUnitConstant, 1, 0};
  }
  for (int32_t i = 0; i < 13; ++i) f.image.derivation.words[i] = 100 + i;
  f.image.sampleWidth = 2;
  f.data.resize(static_cast<size_t>(points) * 2);
  for (int32_t i = 0; i < points; ++i) {
    const int16_t code = static_cast<int16_t>(i * 3);
    std::memcpy(&f.data[static_cast<size_t>(i) * 2], &code, 2);
  }
  if (kind == 1 || kind == 3) f.xBlock.assign(static_cast<size_t>(points) * 2, 0x11);
  return f;
}

}  // namespace wfmtest
