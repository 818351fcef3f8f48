// Digital display strategies: digital channels as two-level traces (a high run and a low run
// joined by vertical edges), glitches marked on them, channels as points, and buses as a row of
// value cells with crossover ends and the value written inside in hexadecimal.
//
// The walks are templates over the iterator, as the analog ones are, so that each strategy calls
// its iterator's own Next. The edge records of the window are taken before the walk (a record
// that fetches its edge may reuse the walk's buffer) and handed in.
#pragma once
#include <cstdint>

#include "display/analog_strategies.h"
#include "display/digital_drawing.h"
#include "display/digital_iterators.h"
#include "display/display_manager.h"
#include "display/text_placer.h"

class cDigitalDisplayIterator;

// The window's surroundings of a walk: the record goes on left or right of the window, with the
// value just outside it where it exists.
struct sDigitalEdges {
  bool dataLeft = false, dataRight = false;
  bool hasLeft = false, hasRight = false;
  sDigitalPoint left, right;
};

// Takes the left edge (only where data lie left of the window) before a walk.
template <class It>
sDigitalEdges TakeLeftEdge(It& it) {
  sDigitalEdges e;
  e.dataLeft = it.HasDataLeft();
  if (e.dataLeft)
    if (const sDigitalPoint* p = it.LeftEdge()) e.left = *p, e.hasLeft = true;
  return e;
}
template <class It>
void TakeRightEdge(It& it, sDigitalEdges& e) {
  e.dataRight = it.HasDataRight();
  if (e.dataRight)
    if (const sDigitalPoint* p = it.RightEdge()) e.right = *p, e.hasRight = true;
}

// The level trace: runs of each level, an edge where the value changes, and the runs out to the
// window's edges where the record goes on.
template <class It>
void DrawLevelTrace(It& it, cDigitalVertDrawing& d, const sScreenRect& r, sDigitalEdges e) {
  const sDigitalPoint* pt = it.Next();
  if (pt == nullptr) return;
  int32_t value = pt->value, start = pt->x, previous = pt->x;
  bool high = value != 0;
  if (e.hasLeft) {
    if (e.left.value == value)
      d.Run(high, r.left, start);
    else if (high)
      d.LowRunThenEdge(r.left, start);
    else
      d.HighRunThenEdge(r.left, start);
  }
  while ((pt = it.Next()) != nullptr) {
    if (pt->value != value) {
      d.Run(high, start, previous);
      d.Run(high, previous, pt->x);
      d.Edge(pt->x);
      start = pt->x;
      value = pt->value;
      high = value != 0;
    }
    previous = pt->x;
  }
  d.Run(high, start, previous);
  TakeRightEdge(it, e);
  if (e.hasRight) d.Run(high, previous, r.right);
}

// The level trace with glitches: a point that keeps the level but carries a glitch is marked up
// to the next point, a block at 2 or more pixels a sample, else a line.
template <class It>
void DrawGlitchTrace(It& it, cDigitalVertDrawing& d, const sScreenRect& r, double pixelsPerSample,
                     sDigitalEdges e) {
  const bool blocks = pixelsPerSample >= 2.0;
  const sDigitalPoint* pt = it.Next();
  if (pt == nullptr) return;
  int32_t value = pt->value, start = pt->x, previous = pt->x;
  bool high = value != 0;
  if (e.hasLeft) {
    if (e.left.value == value) {
      if (e.left.glitch)
        d.Block(r.left, start);
      else
        d.Run(high, r.left, start);
    } else if (high) {
      d.LowRunThenEdge(r.left, start);
    } else {
      d.HighRunThenEdge(r.left, start);
    }
  }
  constexpr int32_t kNone = INT32_MIN;
  int32_t glitchAt = pt->glitch ? pt->x : kNone;
  auto mark = [&](int32_t m, int32_t n) {
    if (blocks)
      d.Block(m, n);
    else
      d.Edge(m);
  };
  while ((pt = it.Next()) != nullptr) {
    if (glitchAt != kNone) mark(glitchAt, pt->x);
    glitchAt = kNone;
    if (pt->value != value) {
      d.Run(high, start, previous);
      d.Run(high, previous, pt->x);
      d.Edge(pt->x);
      start = pt->x;
      value = pt->value;
      high = value != 0;
    } else if (pt->glitch) {
      glitchAt = pt->x;
    }
    previous = pt->x;
  }
  d.Run(high, start, previous);
  TakeRightEdge(it, e);
  if (glitchAt != kNone) {
    if (!blocks)
      d.Edge(glitchAt);
    else if (e.dataRight)
      d.Block(previous, r.right);
  }
  if (e.hasRight) d.Run(high, previous, r.right);
}

// Points: the high row for a high point, the two low rows for a low one, the other level too
// where the point carries a glitch.
template <class It>
void DrawDigitalPoints(It& it, cDigitalVertDrawing& d) {
  while (const sDigitalPoint* pt = it.Next()) {
    if (pt->value != 0 || pt->glitch != 0) d.HighPoint(pt->x);
    if (pt->value == 0 || pt->glitch != 0) d.LowPoint(pt->x);
  }
}

// Writes a bus value centred in its cell.
struct sBusText {
  sTextPlacer* placer;
  sHexFormatter* hex;
  int32_t mask;
  void operator()(int32_t value, int32_t x0, int32_t x1) const {
    placer->DrawText(x0, x1, hex->Format(static_cast<uint32_t>(GatherBits(mask, value))));
  }
};

// The bus cells: a cell closes where the value changes or a glitch comes; cells reaching the
// window's edges stay open there. xLast: the column of the window's last sample.
template <class It>
void DrawBusCells(It& it, cDigitalBusDrawing& d, const sBusText& text, const sScreenRect& r,
                  int32_t xLast, sDigitalEdges e) {
  const sDigitalPoint* pt = it.Next();
  bool openLeft = false, closed = false;
  if (e.hasLeft) {
    if (pt == nullptr) {
      TakeRightEdge(it, e);
      // No point inside: the value before the window runs across it (from the left column).
      if (e.dataRight) {
        d.BothRuns(r.left, r.right);
        text(e.left.value, r.left, r.right);
      } else {
        d.LeftOpenCell(r.left, xLast);
        text(e.left.value, r.left, xLast);
      }
      return;
    }
    if (pt->value != e.left.value || e.left.glitch) {
      d.LeftOpenCell(r.left, pt->x);
      text(e.left.value, r.left, pt->x);
      closed = true;
    } else {
      openLeft = true;
    }
  }
  if (pt == nullptr) return;
  int32_t start = openLeft ? r.left : pt->x, value = pt->value;
  while ((pt = it.Next()) != nullptr) {
    if (pt->value == value && pt->glitch == 0) continue;
    if (openLeft) {
      const int32_t a = std::max<int32_t>(r.left, start), b = std::min<int32_t>(pt->x, r.right);
      d.LeftOpenCell(a, b);
      text(value, a, b);
    } else {
      d.Cell(start, pt->x);
      text(value, start, pt->x);
    }
    openLeft = false;
    closed = true;
    start = pt->x;
    value = pt->value;
  }
  TakeRightEdge(it, e);
  int32_t x0 = start, x1 = r.right;
  if (e.hasRight) {
    if (openLeft && !closed)
      d.BothRuns(start, r.right);
    else
      d.RightOpenCell(start, r.right);
  } else {
    x1 = xLast;
    if (closed) {
      d.Cell(start, xLast);
    } else if (e.dataRight) {
      d.RightOpenCell(start, r.right);
      x1 = r.right;
    } else if (e.dataLeft) {
      x0 = r.left;
      d.RightOpenCell(r.left, xLast);
    } else {
      d.Cell(start, xLast);
    }
  }
  text(value, x0, x1);
}

// ---- strategies

class cDispDigital : public cDisplayStrategy {
 public:
  explicit cDispDigital(cScopeSignal* signal);
  void Draw(int32_t incremental) override;
  bool IsDigitalStyle() const override { return true; }
  // A level across a window that lies between two samples.
  virtual void DrawBetweenSamples(cBaseDrawPrimitives& p);
  virtual void DrawSamples(cBaseDrawPrimitives& p) = 0;

 protected:
  // The iterator of the current window (the signal display's).
  cDigitalDisplayIterator* Iterator() const;
  // The rows of the trace: of codes -10 and +10 for an analog-valued record, else of the window's
  // first and last codes.
  void SetRows(cDigitalDrawing& d) const;
  double PixelsPerSample() const;
  // Draws the samples through the clock-recovery, explicit or implicit iterator by the record.
  template <class Walk>
  void WalkByKind(Walk walk);
  sScreenRect rect_;
};

class cDispNormalDigital final : public cDispDigital {
 public:
  using cDispDigital::cDispDigital;
  void DrawSamples(cBaseDrawPrimitives& p) override;
};

class cDispGlitchDigital final : public cDispDigital {
 public:
  using cDispDigital::cDispDigital;
  void DrawSamples(cBaseDrawPrimitives& p) override;
};

class cDispPointsDigital final : public cDispDigital {
 public:
  using cDispDigital::cDispDigital;
  void DrawSamples(cBaseDrawPrimitives& p) override;
};

class cDispBusModeDigital : public cDispDigital {
 public:
  using cDispDigital::cDispDigital;
  // Nothing for a bus without bits.
  void Draw(int32_t incremental) override;
  void DrawBetweenSamples(cBaseDrawPrimitives& p) override;
  void DrawSamples(cBaseDrawPrimitives& p) override;

 protected:
  void DrawBus(cBaseDrawPrimitives& p, bool glitches);
  int32_t mask_ = 0;
};

class cDispBusModeGlitchDigital final : public cDispBusModeDigital {
 public:
  using cDispBusModeDigital::cDispBusModeDigital;
  void DrawSamples(cBaseDrawPrimitives& p) override;
};
