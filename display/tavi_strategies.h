// Dim-peaks analog strategies: for a record that can be fetched both as normal (decimated) data
// and as peaks (a min/max pair a point) they draw the normal data alone, the peaks alone, or the
// normal trace at full intensity over the peaks dimmed (in "Dim Peaks (1)" only the parts of each
// peak span that reach beyond the normal trace are dimmed).
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/analog_strategies.h"

// An integer line rasteriser that hands out one run of rows a column: one row a column for a
// flat line, a run of rows for a steep one; the end point itself is never produced.
struct sLineRunStepper {
  int32_t x = 0, y = 0;  // the current column and row
  int32_t error = 0;
  int32_t end = 0;  // column (flat) or row (steep) where the line ends
  int32_t twoMinor = 0;
  int32_t twoMinorMajor = 0;
  int32_t step = 1;  // along the minor axis
  bool flat = true;
  void Init(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // The next run: its column and its rows a..b; false when the line has reached its end.
  bool NextRun(int32_t* column, int32_t* a, int32_t* b);
};

// A column's span of rows (high the larger row number); empty: high < low.
struct sRowSpan {
  int32_t high = kEmptyHigh;
  int32_t low = kEmptyLow;
  static constexpr int32_t kEmptyHigh = -999;
  static constexpr int32_t kEmptyLow = 999;
  bool Empty() const { return high < low; }
  void Widen(int32_t a, int32_t b) {
    high = std::max({high, a, b});
    low = std::min({low, a, b});
  }
};

// Spans of the columns of the waveform area, sized to it (a column outside is never written).
class cColumnSpans {
 public:
  void Reset(int32_t columns);
  sRowSpan* At(int32_t x) {
    return x >= 0 && static_cast<size_t>(x) < spans_.size() ? &spans_[static_cast<size_t>(x)] : nullptr;
  }
  void Widen(int32_t x, int32_t a, int32_t b) {
    if (sRowSpan* s = At(x)) s->Widen(a, b);
  }
  void Set(int32_t x, int32_t high, int32_t low) {
    if (sRowSpan* s = At(x)) s->high = high, s->low = low;
  }

 private:
  std::vector<sRowSpan> spans_;
};

// Rasterises a line into the spans, widening each run's column.
void RasteriseInto(cColumnSpans& spans, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Credits the rows of a join line from (row a at one end) to (row b at the other) to the spans of
// the two ends: the end with the lower row gets the upper half, the other the rest (of an even
// height the middle row goes to the end with the higher row).
void CreditJoin(int32_t a, int32_t b, sRowSpan* spanOfA, sRowSpan* spanOfB);

// Draws the parts of a column's peak span (rows low..high) that lie outside its bright span; the
// whole peak span where the column has no bright span.
void DrawPeakBeyondBright(cBaseDrawPrimitives& p, int32_t x, int32_t high, int32_t low,
                          const sRowSpan& bright);

class cDispTaviAnalog : public cDispNormalAnalog {
 public:
  explicit cDispTaviAnalog(cScopeSignal* signal);
  void DrawBetweenSamples(cBaseDrawPrimitives& p) override;
  int32_t Threshold() const { return threshold_; }

 protected:
  // The dimmed envelope of the peaks across a window that lies between two samples.
  void FillBetweenSamplesEnvelope(cBaseDrawPrimitives& p);
  // The normal dots by the record's kind.
  void NormalDots(cBaseDrawPrimitives& p);
  void NormalVectors(cBaseDrawPrimitives& p);
  int32_t threshold_;
};

// "None": the normal data only.
class cDispJustLFDTaviAnalog final : public cDispTaviAnalog {
 public:
  using cDispTaviAnalog::cDispTaviAnalog;
  void DrawDots(cBaseDrawPrimitives& p) override;
  void DrawVectors(cBaseDrawPrimitives& p) override;
};

// "Just Peak Data": the peaks only.
class cDispJustPeakTaviAnalog final : public cDispTaviAnalog {
 public:
  using cDispTaviAnalog::cDispTaviAnalog;
  void DrawDots(cBaseDrawPrimitives& p) override;
  void DrawVectors(cBaseDrawPrimitives& p) override;
};

// "Dim Peaks (1)": only the parts of the peaks beyond the normal trace, dimmed.
class cDispDimPeaks1TaviAnalog final : public cDispTaviAnalog {
 public:
  using cDispTaviAnalog::cDispTaviAnalog;
  void DrawDots(cBaseDrawPrimitives& p) override;
  void DrawVectors(cBaseDrawPrimitives& p) override;

 private:
  void CompressedVectors(cBaseDrawPrimitives& p);
  void ExpandedVectors(cBaseDrawPrimitives& p);
};

// "Dim Peaks (2)": the peak ends dimmed under the normal trace.
class cDispDimPeaks2TaviAnalog final : public cDispTaviAnalog {
 public:
  using cDispTaviAnalog::cDispTaviAnalog;
  void DrawDots(cBaseDrawPrimitives& p) override;
  void DrawVectors(cBaseDrawPrimitives& p) override;
};

// The dim-peaks strategy of a mode: 0 "None", 1 "Just Peak Data", 3 "Dim Peaks (2)", any other
// "Dim Peaks (1)".
std::unique_ptr<cDispTaviAnalog> MakeTaviStrategy(int32_t mode, cScopeSignal* signal);
