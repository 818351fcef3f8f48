// The drawing objects of the digital traces: they know the trace's high and low rows and draw
// levels (a one-row high run, a two-row low run, the edge between them), filled blocks (glitches,
// narrow bus cells) and bus cells with crossover ends. Beside them the crossover table of the bus
// cells' ends and the hexadecimal formatter of bus values.
#pragma once
#include <cstdint>
#include <vector>

#include "display/scope_graphics.h"
#include "signals/screen_rect.h"

class cDigitalDrawing {
 public:
  explicit cDigitalDrawing(cBaseDrawPrimitives& p) : p_(p) {}
  virtual ~cDigitalDrawing() = default;
  cDigitalDrawing(const cDigitalDrawing&) = delete;
  cDigitalDrawing& operator=(const cDigitalDrawing&) = delete;
  virtual void SetRows(int32_t low, int32_t high) {
    low_ = low;
    high_ = high;
    lowAbove_ = low - 1;
  }
  int32_t High() const { return high_; }
  int32_t Low() const { return low_; }

 protected:
  cBaseDrawPrimitives& p_;
  int32_t high_ = 0;
  int32_t low_ = 0;
  int32_t lowAbove_ = -1;  // the low run's second row
};

// A filled block over columns x0 .. x1 - 1 and the rows from high to low.
class cDigitalSolidBlockDrawing : public cDigitalDrawing {
 public:
  using cDigitalDrawing::cDigitalDrawing;
  void Block(int32_t x0, int32_t x1) {
    if (x1 > x0) p_.FillColumns(x0, x1 - 1, high_, low_);
  }
};

// Levels: the runs and the vertical edge from the high row to the low run's upper row.
class cDigitalVertDrawing : public cDigitalSolidBlockDrawing {
 public:
  using cDigitalSolidBlockDrawing::cDigitalSolidBlockDrawing;
  void HighRun(int32_t x0, int32_t x1) { p_.HSpan(high_, x0, x1); }
  void LowRun(int32_t x0, int32_t x1) { p_.ThickHSpan(low_, x0, x1); }
  void Run(bool high, int32_t x0, int32_t x1) { high ? HighRun(x0, x1) : LowRun(x0, x1); }
  void Edge(int32_t x) { p_.VLine(x, high_, lowAbove_); }
  void HighRunThenEdge(int32_t x0, int32_t x1) {
    HighRun(x0, x1);
    Edge(x1);
  }
  void LowRunThenEdge(int32_t x0, int32_t x1) {
    LowRun(x0, x1);
    Edge(x1);
  }
  // The single-point marks of the points style.
  void HighPoint(int32_t x) { p_.Pixel(x, high_); }
  void LowPoint(int32_t x) {
    p_.Pixel(x, low_);
    p_.Pixel(x, lowAbove_);
  }
};

// The columns 3 to the right and 3 to the left of every column, held to the waveform area: where
// a bus cell's crossover lines meet its runs. Built when the area's layout changes; columns
// outside the table are computed the same way.
void BuildCrossoverTable(const sScreenRect& area);
int32_t CrossoverRight(int32_t column);
int32_t CrossoverLeft(int32_t column);

// Bus cells: a closed cell, one open to the window's left edge, one open to its right edge. A
// cell too narrow for its crossovers is a filled block.
class cDigitalBusDrawing : public cDigitalVertDrawing {
 public:
  using cDigitalVertDrawing::cDigitalVertDrawing;
  void SetRows(int32_t low, int32_t high) override {
    cDigitalVertDrawing::SetRows(low, high);
    middle_ = (low + high) / 2;
  }
  void Cell(int32_t x0, int32_t x1);
  void LeftOpenCell(int32_t x0, int32_t x1);
  void RightOpenCell(int32_t x0, int32_t x1);
  void BothRuns(int32_t x0, int32_t x1) {
    LowRun(x0, x1);
    HighRun(x0, x1);
  }

 private:
  void Crossover(int32_t x, int32_t toward) {
    p_.Line(x, middle_, toward, high_);
    p_.Line(x, middle_, toward, low_);
  }
  int32_t middle_ = 0;
};

// Bus values in hexadecimal, as many digits as the bus's bits need (bits 0-16 counted).
struct sHexFormatter {
  static constexpr int32_t kBufferSize = 33;
  int32_t digits = 1;
  char buffer[kBufferSize] = {};
  void Init(int32_t mask);
  const char* Format(uint32_t value);
};
