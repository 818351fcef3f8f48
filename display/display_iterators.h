// Display iterators: they walk the part of a signal's record that the current waveform window
// shows and turn it into screen points (column, row). A row of -999 is no point. The analog
// iterators fetch the display-scaled rows of the visible samples (Seek) and hand out one point a
// call (Next); the edge rows tell where the trace crosses the window's left and right edges.
#pragma once
#include <cstdint>

#include "display/display_positions.h"

class cScopeSignal;
class cSignalDisplay;

struct sDisplayPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// The row where the line through (x1, y1) and (x2, y2) crosses xq when xq lies strictly between
// them; otherwise their mean.
double InterpolateAt(double x1, double y1, double x2, double y2, double xq);

class cDisplayIterator {
 public:
  explicit cDisplayIterator(cScopeSignal* signal) : signal_(signal) {}
  virtual ~cDisplayIterator() = default;
  cDisplayIterator(const cDisplayIterator&) = delete;
  cDisplayIterator& operator=(const cDisplayIterator&) = delete;
  // The record continues left (right) of the window.
  virtual bool HasDataLeft();
  virtual bool HasDataRight();
  cScopeSignal* Signal() const { return signal_; }

 protected:
  cScopeSignal* signal_;
};

class cAnalogDisplayIterator : public cDisplayIterator {
 public:
  using cDisplayIterator::cDisplayIterator;
  virtual const sDisplayPoint* Next() = 0;
  virtual int32_t LeftEdgeY() = 0;
  virtual int32_t RightEdgeY() = 0;
  // Fetches the visible rows: every sample with allPoints, else reduced to the window's width.
  virtual void Seek(bool allPoints);
  int32_t Count() const { return count_; }

 protected:
  // The next row that is a point, or false when the rows ran out; `skip` advances the stepper
  // past a hole.
  template <class Skip>
  bool NextRow(int32_t& row, Skip skip) {
    while (count_ > 0) {
      --count_;
      const int16_t r = *cursor_++;
      if (r != kHole) {
        row = r;
        return true;
      }
      skip();
    }
    count_ = -1;
    return false;
  }
  // The edge row between samples i0 and i1 at time tq, from the raw record (holes skipped
  // outward), limited to the signal's grid; -999 when there is none.
  // With sampleOffsets each sample's time includes its own offset (explicit records).
  int32_t EdgeY(int32_t i0, int32_t i1, bool left, bool sampleOffsets = false);
  int32_t ImplicitLeftEdgeY();
  int32_t ImplicitRightEdgeY();

  static constexpr int16_t kHole = -999;
  sDisplayPoint point_;
  int32_t count_ = 0;
  const int16_t* cursor_ = nullptr;
  const int16_t* start_ = nullptr;
};

// Implicitly sampled records: a 21-bit fixed-point column stepper.
class cImplAnalogDisplayIterator final : public cAnalogDisplayIterator {
 public:
  using cAnalogDisplayIterator::cAnalogDisplayIterator;
  void Seek(bool allPoints) override;
  const sDisplayPoint* Next() override;
  int32_t LeftEdgeY() override;
  int32_t RightEdgeY() override;

 private:
  sImplXPos x_;
};

// The same with a double-precision stepper (functions that keep their full resolution).
class cImplDoubleDisplayIterator final : public cAnalogDisplayIterator {
 public:
  using cAnalogDisplayIterator::cAnalogDisplayIterator;
  void Seek(bool allPoints) override;
  const sDisplayPoint* Next() override;
  int32_t LeftEdgeY() override;
  int32_t RightEdgeY() override;

 private:
  sDoubleXPos x_;
};

// Explicitly sampled records: each sample's own offset (1/65536 of the interval) moves its
// column; a sample without offset has column -999.
class cExplAnalogDisplayIterator final : public cAnalogDisplayIterator {
 public:
  using cAnalogDisplayIterator::cAnalogDisplayIterator;
  void Seek(bool allPoints) override;
  const sDisplayPoint* Next() override;
  int32_t LeftEdgeY() override;
  int32_t RightEdgeY() override;

 private:
  sExplXPos x_;                        // its code is null when the record has no time codes
  const uint16_t* codesEnd_ = nullptr;
};

class cDispVsLkThruTable;

// XY records: the y codes of the record against the x-source's codes, both through the signal's
// XY look-up table. Records of different lengths: the shorter steps by one, the longer by the
// length ratio.
class cVersusDisplayIterator final : public cAnalogDisplayIterator {
 public:
  using cAnalogDisplayIterator::cAnalogDisplayIterator;
  void Seek(bool allPoints) override;
  const sDisplayPoint* Next() override;
  int32_t LeftEdgeY() override { return -1; }
  int32_t RightEdgeY() override { return -1; }
  bool HasDataLeft() override { return false; }
  bool HasDataRight() override { return false; }

 private:
  const int16_t* xCodes_ = nullptr;
  int64_t xCount_ = 0;
  int64_t yCount_ = 0;
  const cDispVsLkThruTable* table_ = nullptr;
  float xPosition_ = 0, yPosition_ = 0, xStep_ = 0, yStep_ = 0;
  int16_t noData_ = 0x7A00;
};

// Peak data: pairs of rows per point (the two ends of the point's min/max span, the first not
// smaller than the second), from the display-scaled peak-data fetch. Made on the stack by the
// strategies that draw peaks.
struct sPeakColumn {
  int32_t x = 0;
  int32_t unused = 0;
  int32_t high = 0;  // the largest first value of the column
  int32_t low = 0;   // the smallest second value of the column
  int32_t lastSecond = 0;
  int32_t lastFirst = 0;
};

// One record per screen column.
class cPeakDisplayColumnIterator final : public cDisplayIterator {
 public:
  using cDisplayIterator::cDisplayIterator;
  void Seek();
  const sPeakColumn* Next();
  // The peak values where the trace crosses the window's edges (first values: High, second
  // values: Low); 0 when the pairs around the edge cannot be fetched.
  int32_t LeftEdgeHigh() { return Edge(true, true); }
  int32_t LeftEdgeLow() { return Edge(true, false); }
  int32_t RightEdgeHigh() { return Edge(false, true); }
  int32_t RightEdgeLow() { return Edge(false, false); }

 private:
  int32_t Edge(bool left, bool high);
  const int16_t* first_ = nullptr;
  const int16_t* second_ = nullptr;
  int32_t count_ = 0;
  sPeakColumn column_;
  int32_t step_ = 0;
  uint32_t position_ = 0;
};

struct sPeakPoint {
  int32_t x = 0;
  int32_t unused = 0;
  int32_t first = 0;
  int32_t second = 0;
};

// One record per point.
class cPeakDisplayIterator final : public cDisplayIterator {
 public:
  using cDisplayIterator::cDisplayIterator;
  bool HasDataLeft() override { return false; }
  bool HasDataRight() override { return false; }
  void Seek();
  const sPeakPoint* Next();

 private:
  const int16_t* first_ = nullptr;
  const int16_t* second_ = nullptr;
  int32_t count_ = 0;
  sPeakPoint point_;
  int32_t step_ = 0;
  uint32_t position_ = 0;
};
