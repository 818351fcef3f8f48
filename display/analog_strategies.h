// Display strategies: a signal's display owns one per waveform window; it asks the iterator for
// the visible points and draws them through the graphics layer's primitives. The analog ones draw
// dots (a pixel a point), vectors (the points of each column as one vertical span, consecutive
// columns joined) or held steps, or, in a window narrower than a sample, the line between the
// two samples around it.
//
// The walks are templates over the iterator, so that each strategy calls its iterator's own Next.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "display/display_iterators.h"
#include "display/scope_graphics.h"
#include "signals/screen_rect.h"

class cScopeSignal;

class cDisplayStrategy {
 public:
  explicit cDisplayStrategy(cScopeSignal* signal);
  virtual ~cDisplayStrategy() = default;
  cDisplayStrategy(const cDisplayStrategy&) = delete;
  cDisplayStrategy& operator=(const cDisplayStrategy&) = delete;
  virtual void Draw(int32_t incremental) = 0;
  virtual bool IsDigitalStyle() const = 0;

 protected:
  cScopeSignal* signal_;
  int32_t id_;
};

class cDispAnalog : public cDisplayStrategy {
 public:
  using cDisplayStrategy::cDisplayStrategy;
  bool IsDigitalStyle() const override { return false; }
};

// Dots, vectors or the line between samples, by the window and the connect-dots flag.
class cDispNormalAnalog : public cDispAnalog {
 public:
  using cDispAnalog::cDispAnalog;
  void Draw(int32_t incremental) override;
  // The three pictures; the signal's screen rectangle must be current (Draw, or RefreshRect).
  virtual void DrawDots(cBaseDrawPrimitives& p) = 0;
  virtual void DrawVectors(cBaseDrawPrimitives& p) = 0;
  virtual void DrawBetweenSamples(cBaseDrawPrimitives& p) = 0;
  void RefreshRect();

 protected:
  cAnalogDisplayIterator* Iterator() const;
  sScreenRect rect_;
};

// Implicit and explicit records.
class cDispImplExplAnalog final : public cDispNormalAnalog {
 public:
  using cDispNormalAnalog::cDispNormalAnalog;
  void DrawDots(cBaseDrawPrimitives& p) override;
  void DrawVectors(cBaseDrawPrimitives& p) override;
  void DrawBetweenSamples(cBaseDrawPrimitives& p) override;
};

// Functions at full resolution, with the double-precision iterator.
class cDispNoReduceFunctionAnalog final : public cDispNormalAnalog {
 public:
  using cDispNormalAnalog::cDispNormalAnalog;
  void DrawDots(cBaseDrawPrimitives& p) override;
  void DrawVectors(cBaseDrawPrimitives& p) override;
  void DrawBetweenSamples(cBaseDrawPrimitives& p) override;
};

// XY display: the record's values against the x-source's, as dots or joined; points at the
// no-data column or row are skipped and the line joins their neighbours.
class cDispVersusAnalog final : public cDispAnalog {
 public:
  using cDispAnalog::cDispAnalog;
  void Draw(int32_t incremental) override;
};

constexpr int32_t kNoColumnRow = -999;

// A pixel for every point; a point without a column (-999, or left of the buffer) is never drawn.
template <class It>
void DrawPointDots(It& it, cBaseDrawPrimitives& p) {
  while (const sDisplayPoint* pt = it.Next())
    if (pt->x >= 0) p.Pixel(pt->x, pt->y);
}

// What a column walk tells whoever follows it (the dim-peaks drawing keeps the bright spans): each
// column's span, each join line and each edge line drawn. The plain walk ignores them.
struct sNoColumnWatch {
  void Column(int32_t, int32_t, int32_t) {}
  void Join(int32_t, int32_t, int32_t, int32_t) {}
  void LeftEdge(int32_t, int32_t, int32_t, int32_t) {}
  void RightEdge(int32_t, int32_t, int32_t, int32_t) {}
};

// The points of one column as one span, consecutive spans joined at their closer ends, and the
// first and last spans joined to the window's edges where the record goes on.
template <class It, class Watch = sNoColumnWatch>
void DrawColumnVectors(It& it, cBaseDrawPrimitives& p, const sScreenRect& r, Watch&& watch = {}) {
  auto join = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    p.Line(x0, y0, x1, y1);
    watch.Join(x0, y0, x1, y1);
  };
  const sDisplayPoint* pt = it.Next();
  // The first point may lie in the grid's first column (0); one without a column ends the walk.
  if (pt == nullptr || pt->x < 0) return;
  int32_t column = pt->x, hi = pt->y, lo = pt->y;
  pt = it.Next();
  while (pt != nullptr && pt->x == column) {
    hi = std::max(hi, pt->y);
    lo = std::min(lo, pt->y);
    pt = it.Next();
  }
  if (hi != lo) p.VLine(column, lo, hi);
  watch.Column(column, hi, lo);
  const int32_t firstColumn = column, firstHi = hi, firstLo = lo;
  int32_t prev = column, prevHi = hi, prevLo = lo;
  while (pt != nullptr && pt->x > 0) {
    const int32_t x = pt->x;
    hi = -10000;
    lo = 10000;
    while (pt != nullptr && pt->x == x) {
      hi = std::max(hi, pt->y);
      lo = std::min(lo, pt->y);
      pt = it.Next();
    }
    if (hi != lo) p.VLine(x, lo, hi);
    watch.Column(x, hi, lo);
    if (lo >= prevHi)
      join(prev, prevHi, x, lo);
    else if (hi <= prevLo)
      join(prev, prevLo, x, hi);
    else if (std::abs(lo - prevLo) < std::abs(hi - prevHi))
      join(prev, prevLo, x, lo);
    else
      join(prev, prevHi, x, hi);
    prev = x;
    prevHi = hi;
    prevLo = lo;
  }
  if (it.HasDataLeft() && firstColumn >= r.left) {
    const int32_t e = it.LeftEdgeY();
    if (e != kNoColumnRow) {
      if (e >= firstHi && firstHi != -10000) {
        p.Line(r.left, e, firstColumn, firstHi);
        watch.LeftEdge(r.left, e, firstColumn, firstHi);
      } else if (e <= firstLo && firstLo != 10000) {
        p.Line(r.left, e, firstColumn, firstLo);
        watch.LeftEdge(r.left, e, firstColumn, firstLo);
      }
    }
  }
  if (it.HasDataRight() && prev <= r.right) {
    const int32_t e = it.RightEdgeY();
    if (e != kNoColumnRow) {
      if (e >= prevHi && prevHi != -10000) {
        p.Line(prev, prevHi, r.right, e);
        watch.RightEdge(prev, prevHi, r.right, e);
      } else if (e <= prevLo && prevLo != 10000) {
        p.Line(prev, prevLo, r.right, e);
        watch.RightEdge(prev, prevLo, r.right, e);
      }
    }
  }
}

// The line across a window that lies between two samples; nothing when either edge has no row.
template <class It>
void DrawEdgeToEdgeLine(It& it, cBaseDrawPrimitives& p, const sScreenRect& r) {
  const int32_t left = it.LeftEdgeY(), right = it.RightEdgeY();
  if (left == kNoColumnRow || right == kNoColumnRow) return;
  p.Line(r.left, left, r.right, right);
}

// Held steps (sample-and-hold drawing): each sample holds its row until the next. `held` gives
// the row of the last acquired sample before the window (kNoColumnRow: none) and `acquiredAfter`
// whether one follows the window; xEnd is the column of the record's end.
template <class It>
void DrawHeldSteps(It& it, cBaseDrawPrimitives& p, const sScreenRect& r, int32_t held,
                   bool acquiredAfter, int32_t xEnd) {
  const sDisplayPoint* pt = it.Next();
  if (pt == nullptr || pt->x < 0) {
    if (held != kNoColumnRow && xEnd >= r.left)
      p.Step(r.left, held, std::min(xEnd, r.right + 1), held);
    return;
  }
  int32_t px = pt->x, py = pt->y;
  pt = it.Next();
  while (pt != nullptr && pt->x == px) pt = it.Next();
  if (held != kNoColumnRow) p.Step(r.left, held, px, py);
  while (pt != nullptr && pt->x > 0) {
    const int32_t x = pt->x, y = pt->y;
    p.Pixel(x, y);
    pt = it.Next();
    if (!(pt != nullptr && pt->x == x && y == py)) p.Step(px, py, x, y);
    px = x;
    py = y;
  }
  p.Step(px, py, acquiredAfter ? r.right + 1 : std::min(xEnd, r.right + 1), py);
}

// The XY walk over any iterator: dots, or lines between the points off the no-data position.
template <class It>
void DrawVersusPoints(It& it, cBaseDrawPrimitives& p, bool vectors, int32_t noDataX,
                      int32_t noDataY) {
  p.SetDim(0);
  if (!vectors) {
    while (const sDisplayPoint* pt = it.Next()) p.Pixel(pt->x, pt->y);
    return;
  }
  const sDisplayPoint* pt = it.Next();
  while (pt != nullptr && (pt->x == noDataX || pt->y == noDataY)) pt = it.Next();
  if (pt == nullptr) return;
  sDisplayPoint previous = *pt;
  while ((pt = it.Next()) != nullptr) {
    if (pt->x == noDataX || pt->y == noDataY) continue;
    p.Line(previous.x, previous.y, pt->x, pt->y);
    previous = *pt;
  }
}
