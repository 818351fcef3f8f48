// The histogram's readouts in the "Histogram" text panel: twenty entries (readout ids 205 to 224)
// whose values are histogram measurements on the histogram signal. They are placed when the
// histogram turns on (and whenever its mode, axis or scale type changes) and released when it
// goes off.
#pragma once
#include <cstdint>

constexpr int32_t kHistogramReadoutCount = 20;

// One entry: its measurement type (0: a label or nothing), whether it shows in waveform mode as
// well as in measurement mode, the row and column of its label, its readout id.
struct sHistogramReadout {
  int32_t type;
  bool bothModes;
  int32_t row;
  int32_t column;
  int32_t key;
};
// The kHistogramReadoutCount entries, ids 205 to 224 in order.
const sHistogramReadout* HistogramReadoutTable();

// The type an entry measures: the count-axis scale and offset (68 and 70) have their own types
// in the logarithmic scale type (69 and 71).
int32_t HistogramReadoutType(int32_t type, bool logarithmic);

struct sHistogramReadoutLayout {
  bool measurementMode = false;
  bool logarithmic = false;
  // The count axis runs across (a vertical waveform histogram): "X Scale" and "X Offset".
  bool countAxisAcross = false;
  // The name of the measurement that feeds a measurement histogram ("" in waveform mode).
  const char* feedingName = "";
};
// Clears the panel, writes the labels and creates the measurement of every entry shown in the
// layout's mode (releasing those placed before).
void PlaceHistogramReadouts(const sHistogramReadoutLayout& layout);
// Ends the measurement of every placed entry.
void ReleaseHistogramReadouts();
// Empties the value of every placed entry (their labels stay): a cleared histogram has no
// statistics until its next record.
void BlankHistogramReadouts();
// Releases them and hides the panel (the histogram went off).
void HideHistogramReadouts();
