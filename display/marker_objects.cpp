/*
 * Keeps the on-screen markers and paints them into one shared plane through the primitives that
 * MarkerNeighbours() supplies. A move saves the old position and area, calls SelectArea for the
 * signal's grid, turns the pixel or code into line and glyph coordinates, erases the old pixels,
 * then stores and draws the new ones. Erasing also clears pixels of markers that crossed there, so
 * a RedrawMarkers function follows and has the others repeat Draw from their stored state. The
 * static objects enter themselves in MarkerTable and CursorTable as they are constructed, and the
 * group functions rely on that order.
 */
#include "display/marker_objects.h"

#include <algorithm>
#include <cstdlib>

#include "core/contract.h"
#include "display/scope_graphics.h"
#include "display/screen_coords.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

constexpr int32_t kSideTop = 1;  // time markers: glyph on top; level markers: on the left
constexpr int32_t kSolid = 0;
// DrawLine includes both ends of a dash, so 9 and 3 light ten pixels and leave two dark.
constexpr int32_t kDash = 9, kGap = 3;
constexpr int32_t kTriggerDash = 4, kTriggerGap = 2;
constexpr int32_t kVersusKind = 4;
constexpr int32_t kDatabaseKind = 7;
constexpr int32_t kVersusMarginDivisions = 2;
constexpr int32_t kColumnDivisions = 10;
constexpr int32_t kNearX = 11;
constexpr int32_t kNearY = 7;
constexpr int32_t kNearCursor = 11;
constexpr int32_t kGlyphCentre = 6;       // x - 6: a time marker's glyph on its line
constexpr int32_t kLevelGlyphCentre = 4;  // y - 4: a level marker's glyph on its line

cContract<cMarkerNeighbours> g_markerNeighbours;

cMarkerNeighbours& N() { return MarkerNeighbours(); }

// Compares the four edges only; a grid that differs just in its other fields counts as the same
// area.
bool SameEdges(const sScreenRect& a, const sScreenRect& b) {
  return a.bottom == b.bottom && a.top == b.top && a.left == b.left && a.right == b.right;
}

// The marker plane for one drawing sequence (null primitives: nothing to draw on).
class cPlane {
 public:
  // Fetches the primitives once per sequence; the destructor ends the sequence on every return
  // path. Copying is deleted because a copy would call End a second time.
  explicit cPlane(int32_t kind = kPlaneMarker) : p_(N().Primitives(kind)) {}
  ~cPlane() {
    if (p_) p_->End();
  }
  cPlane(const cPlane&) = delete;
  cPlane& operator=(const cPlane&) = delete;
  cBaseDrawPrimitives* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  cBaseDrawPrimitives* p_;
};

// The clipped line primitives: a vertical or horizontal run inside the area only.
void ClipVertical(cBaseDrawPrimitives* p, const sScreenRect& a, int32_t x, int32_t y0, int32_t y1,
                  uint32_t value, bool solidFill) {
  // A column outside the area is dropped, not moved to the edge.
  if (!p || x < a.left || x > a.right) return;
  const int32_t top = std::max<int32_t>(std::min(y0, y1), a.top);
  const int32_t bottom = std::min<int32_t>(std::max(y0, y1), a.bottom);
  // The ends may come in either order. A run wholly outside leaves them crossed: rows 290 to 300
  // in an area of 0 to 280 give top 290 and bottom 280, and nothing is drawn.
  if (top > bottom) return;
  // VLine takes no pixel value, so an erase (value 0) has to go through LineColor even for a solid
  // line.
  if (solidFill && value != 0) p->VLine(x, top, bottom);
  else p->LineColor(x, top, x, bottom, value);
}

void ClipHorizontal(cBaseDrawPrimitives* p, const sScreenRect& a, int32_t y, int32_t x0,
                    int32_t x1, uint32_t value) {
  if (!p || y < a.top || y > a.bottom) return;
  const int32_t left = std::max<int32_t>(std::min(x0, x1), a.left);
  const int32_t right = std::min<int32_t>(std::max(x0, x1), a.right);
  if (left > right) return;
  p->LineColor(left, y, right, y, value);
}

// The whole row of the plane, on a row of the area only.
void ClipRow(cBaseDrawPrimitives* p, const sScreenRect& a, int32_t y, uint32_t value) {
  if (!p || y < a.top || y > a.bottom) return;
  // FillRow has no column limits: it also writes left and right of the area. Callers that light a
  // row trim it afterwards, and callers that clear one must have the crossing markers redrawn.
  p->FillRow(y, value);
}

// The construction order fixes each marker's index.
int32_t g_nextIndex = 0;

}  // namespace

// ---- neighbours

cBaseDrawPrimitives* cMarkerNeighbours::Primitives(int32_t planeKind) {
  cScopeGraphics* g = ScopeGraphics();
  return g ? &g->GetPrimitives(planeKind, -1, -1) : nullptr;
}
int32_t cMarkerNeighbours::GridIndex(int32_t signal, int32_t context) {
  // Any context other than 1 is treated as context 0, here and in DisplayKind.
  return SignalGrid(signal, context == 1 ? 1 : 0);
}
sScreenRect cMarkerNeighbours::Grid(int32_t index) { return ActiveGrid(index); }
int32_t cMarkerNeighbours::GridCount() { return ActiveGridCount(); }
int32_t cMarkerNeighbours::DisplayKind(int32_t signal, int32_t context) {
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(signal) : nullptr;
  // The -1 for a missing manager or signal equals neither the versus nor the database kind, so
  // such a signal is handled like an ordinary one.
  return s ? s->GetKind(context == 1 ? kContextWindow2 : kContextWindow1) : -1;
}

cMarkerNeighbours& MarkerNeighbours() {
  return g_markerNeighbours.Get();
}
void InstallMarkerNeighbours(std::unique_ptr<cMarkerNeighbours> impl) {
  g_markerNeighbours.Install(std::move(impl));
}

bool IsAboveAreaCode(int32_t p) {
  return std::find(std::begin(kMarkerAbove), std::end(kMarkerAbove), p) != std::end(kMarkerAbove);
}
bool IsBelowAreaCode(int32_t p) {
  return std::find(std::begin(kMarkerBelow), std::end(kMarkerBelow), p) != std::end(kMarkerBelow);
}

// ---- Marker

Marker::Marker(const sMarkerGlyph& glyph)
    : bitmap(glyph.bits), width(glyph.width), height(glyph.height) {
  // Counts cursors as well as line markers: 26 table markers and 10 cursors make 36.
  ++MarkerCount;
}

// Writes only the pixels whose bit is set, so an erase with value 0 clears the glyph's shape and
// not its whole box. The bits are read at r * w + c, so w must be the width the bitmap was laid
// out with.
void Marker::DrawGlyph(uint32_t value, const uint32_t* bits, int32_t x, int32_t y, int32_t w,
                       int32_t h) {
  if (x == kMarkerGlyphNone || y == kMarkerGlyphNone || bits == nullptr) return;
  // After SelectArea has switched grids, the old glyph still lies in the previous area. Clipping
  // its erase to the new area would leave pixels behind.
  const sScreenRect& a = areaChanged && value == 0 ? previousArea : area;
  cPlane p;
  if (!p) return;
  for (int32_t r = 0; r < h; ++r) {
    // The sums are made in 64 bits so that an extreme position cannot overflow before the range
    // test rejects it.
    const int64_t py = int64_t{y} + r;
    if (py < a.top || py > a.bottom) continue;
    for (int32_t c = 0; c < w; ++c) {
      const int64_t px = int64_t{x} + c;
      if (px < a.left || px > a.right || (bits[r * w + c] & 1u) == 0) continue;
      p->PixelValue(static_cast<int32_t>(px), static_cast<int32_t>(py), value);
    }
  }
}

void Marker::SetGlyphPosition(int32_t x, int32_t y) {
  glyphX = x;
  glyphY = y;
  // Hidden only when both coordinates are none. With just one of them none the marker still counts
  // as visible, though DrawGlyph draws no glyph.
  visible = !(x == kMarkerGlyphNone && y == kMarkerGlyphNone);
}

// Must run before the old pixels are erased, because DrawGlyph depends on areaChanged and
// previousArea. It overwrites area, so a caller that has a line to erase copies the area first.
int32_t Marker::SelectArea(int32_t signal, int32_t context) {
  cMarkerNeighbours& n = N();
  const sScreenRect grid = n.Grid(n.GridIndex(signal, context));
  if (!SameEdges(grid, area)) {
    previousArea = area;
    area = grid;
    areaChanged = 1;
  } else {
    areaChanged = 0;
  }
  if (n.DisplayKind(signal, context) == kVersusKind) {
    // Example: an area from 0 to 450 has divisions of 45 columns, so the margin is 90 and the
    // usable range is 90 to 360.
    const int32_t margin = kVersusMarginDivisions * ((area.right - area.left) / kColumnDivisions);
    minX = static_cast<int16_t>(area.left + margin);
    maxX = static_cast<int16_t>(area.right - margin);
  } else {
    minX = area.left;
    maxX = area.right;
  }
  return areaChanged;
}

// ---- Cursor

Cursor::Cursor(int32_t index) : Marker(CursorGlyph(index % kCursorShapes)) {
  // The halves turn a centre into the glyph's top-left corner in MoveTo. There are five shapes for
  // ten cursors, so cursors 5 to 9 repeat the shapes of 0 to 4.
  halfHeight = height / 2;
  halfWidth = width / 2;
  if (index >= 0 && index < kCursorCount) CursorTable[index] = this;
}

void Cursor::Draw() {
  if (visible) DrawGlyph(kMarkerPixel, bitmap, glyphX, glyphY, width, height);
}

// Takes the row before the column. A column outside the usable range that is not a code returns 0
// and leaves the drawn cursor alone; a row outside the area is pinned to the nearer edge.
int32_t Cursor::MoveTo(int32_t y, int32_t x, int32_t signal, int32_t context) {
  const int32_t oldX = glyphX, oldY = glyphY;
  const bool none = y == kMarkerGlyphNone || y == kMarkerLineNone || x == kMarkerGlyphNone ||
                    x == kMarkerLineNone;
  if (none) {
    DrawGlyph(0, bitmap, oldX, oldY, width, height);
    SetGlyphPosition(kMarkerGlyphNone, kMarkerGlyphNone);
    return 1;
  }
  SelectArea(signal, context);
  int32_t gx = kMarkerGlyphNone, gy = kMarkerGlyphNone;
  const bool xInside = x >= minX && x <= maxX;
  // These codes leave gx and gy at none: the old glyph is still erased and its neighbours redrawn,
  // but the cursor ends up hidden.
  const bool code = x == kMarkerHighEnd || x == kMarkerLowEnd || IsAboveAreaCode(x) ||
                    IsBelowAreaCode(x) || IsAboveAreaCode(y) || IsBelowAreaCode(y);
  if (code) {
    // hidden
  } else if (xInside && y > area.top && y < area.bottom) {
    gx = x - halfWidth;
    gy = y - halfHeight;
  } else if (xInside && y >= area.bottom) {
    gx = x - halfWidth;
    // The centre sits on the edge row, so the part of the glyph beyond the edge is clipped away by
    // DrawGlyph.
    gy = area.bottom - halfHeight;
  } else if (xInside && y <= area.top) {
    gx = x - halfWidth;
    gy = area.top - halfHeight;
  } else {
    return 0;
  }
  // The erase needs the old coordinates, and the neighbours are redrawn last, once the erase can
  // no longer damage them.
  DrawGlyph(0, bitmap, oldX, oldY, width, height);
  SetGlyphPosition(gx, gy);
  DrawGlyph(kMarkerPixel, bitmap, gx, gy, width, height);
  RedrawMarkersNearCursor(this, oldX, oldY);
  return 1;
}

// The old position is kept in locals because the neighbour search needs it; clearing the glyph
// position also sets visible to 0.
void Cursor::Hide() {
  const int32_t oldX = glyphX, oldY = glyphY;
  DrawGlyph(0, bitmap, oldX, oldY, width, height);
  RedrawMarkersNearCursor(this, oldX, oldY);
  SetGlyphPosition(kMarkerGlyphNone, kMarkerGlyphNone);
}

// ---- XYMarker

XYMarker::XYMarker(const sMarkerGlyph& glyph, int32_t s, int32_t style)
    : Marker(glyph), side(s), drawnSide(s), lineStyle(style) {
  // The index is the construction order. A marker beyond the table's size still gets a number but
  // is not entered, so the group redraws do not reach it.
  index = g_nextIndex++;
  if (index < kMarkerTableSize) MarkerTable[index] = this;
}

void XYMarker::DrawLine(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t dash, int32_t gap,
                        uint32_t value) {
  // Only straight runs are supported. With both lengths 0 the line counts as vertical and lights a
  // single pixel.
  if (dx != 0 && dy != 0) return;
  const bool vertical = dx == 0;
  const int32_t length = vertical ? dy : dx;
  const int32_t period = dash + gap;
  // A period of 0 or less would keep the loop below from ending.
  if (period <= 0 || length < 0) return;
  cPlane p;
  if (!p) return;
  auto run = [&](int32_t from, int32_t to) {
    if (vertical) ClipVertical(p.operator->(), area, x, y + from, y + to, value, false);
    else ClipHorizontal(p.operator->(), area, y, x + from, x + to, value);
  };
  int32_t at = 0;
  // Example with dash 9, gap 3 and length 30: runs 0-9 and 12-21, then the rest 24-30. The rest is
  // drawn without a gap, so length 23 ends in an unbroken run 12-23.
  for (; length - at >= period; at += period) run(at, at + dash);
  run(at, length);
}

// ---- XMarker

XMarker::XMarker(const sMarkerGlyph& glyph, int32_t s, int32_t style) : XYMarker(glyph, s, style) {}

int32_t XMarker::GlyphRow(int32_t lineSide) const {
  // With an area of rows 0 to 280 and a glyph 10 high, the glyph starts at row 3 on top or at row
  // 269 at the bottom.
  return lineSide == kSideTop ? area.top + 3 : area.bottom - height - 1;
}

void XMarker::DrawMarkerLine(int32_t x, const sScreenRect& a, int32_t lineSide, uint32_t value) {
  if (x == kMarkerLineNone) return;
  const int32_t length = a.bottom - a.top;
  if (lineStyle == kSolid) {
    cPlane p;
    // The line leaves the glyph's rows free. In the same example the top glyph fills rows 3 to 12
    // and the line starts at 13; the bottom glyph fills 269 to 278 and the line stops at 268.
    const int32_t y0 = lineSide == kSideTop ? a.top + height + 3 : a.top;
    const int32_t y1 = lineSide == kSideTop ? a.bottom : a.bottom - height - 2;
    ClipVertical(p.operator->(), a, x, y0, y1, value, true);
  } else if (lineSide == kSideTop) {
    DrawLine(x, a.top + height + 3, 0, length - height - 3 - 1, kDash, kGap, value);
  } else {
    DrawLine(x, a.top, 0, length - height - 1, kDash, kGap, value);
  }
}

// Repaints from the stored position without erasing, so the group functions may call it as often
// as they like; a hidden marker does nothing.
void XMarker::Draw() {
  if (!visible) return;
  DrawMarkerLine(linePos, area, drawnSide, kMarkerPixel);
  DrawGlyph(kMarkerPixel, bitmap, glyphX, glyphY, width, height);
}

void XMarker::Reset() {
  linePos = kMarkerLineNone;
  SetGlyphPosition(kMarkerGlyphNone, kMarkerGlyphNone);
  visible = 0;
}

// Clears the full column of the area, which covers either glyph side and both line styles. Markers
// crossing that column are not redrawn here.
void XMarker::Erase() {
  if (linePos != kMarkerLineNone) {
    cPlane p;
    ClipVertical(p.operator->(), area, linePos, area.top, area.bottom, 0, false);
  }
  DrawGlyph(0, bitmap, glyphX, glyphY, width, height);
  Reset();
}

// Shared last step of MoveTo and TrackTo. The line is erased in oldArea because area may already
// be the new grid, while DrawGlyph makes that choice itself. The neighbours come last, found by
// the old column, where pixels were lost.
int32_t XMarker::Redraw(int32_t oldX, int32_t oldGX, int32_t oldGY, const sScreenRect& oldArea,
                        int32_t newX, int32_t newGX, int32_t newGY) {
  if (oldX != kMarkerLineNone) {
    cPlane p;
    ClipVertical(p.operator->(), oldArea, oldX, oldArea.top, oldArea.bottom, 0, false);
  }
  DrawGlyph(0, bitmap, oldGX, oldGY, width, height);
  linePos = newX;
  SetGlyphPosition(newGX, newGY);
  DrawMarkerLine(linePos, area, drawnSide, kMarkerPixel);
  DrawGlyph(kMarkerPixel, bitmap, glyphX, glyphY, width, height);
  visible = 1;
  RedrawMarkersNearX(this, oldX);
  return 1;
}

int32_t XMarker::MoveTo(int32_t x, int32_t signal, int32_t context) {
  const int32_t oldX = linePos, oldGX = glyphX, oldGY = glyphY;
  const sScreenRect oldArea = area;
  // A plain move returns the glyph to its own side, undoing a switch made by TrackTo.
  drawnSide = side;
  if (x == kMarkerLineNone || signal == kMarkerNoSignal) {
    if (oldX != kMarkerLineNone) {
      cPlane p;
      ClipVertical(p.operator->(), oldArea, oldX, oldArea.top, oldArea.bottom, 0, false);
      DrawGlyph(0, bitmap, oldGX, oldGY, width, height);
      Reset();
      RedrawMarkersNearX(this, oldX);
    }
    // Also covers a marker that had no line: the state is reset even though nothing had to be
    // erased.
    Reset();
    return 1;
  }
  const int32_t changed = SelectArea(signal, context);
  const int32_t half = width / 2;
  const int32_t gy = GlyphRow(drawnSide);
  // Near an edge the glyph stops while the line goes on. With maxX 450 and width 11, a move to
  // column 447 draws the line there and holds the glyph at columns 440 to 450.
  const int32_t pinnedRight = maxX - width + 1, pinnedLeft = minX + 1;
  int32_t newX = oldX, newGX = oldGX;
  if (x > minX + half && x < maxX - half && x != oldX) {
    newX = x;
    newGX = x - kGlyphCentre;
  } else if (x == kMarkerHighEnd || x == kMarkerLowEnd) {
    // The end codes are negative, so they have to be tested before the left-edge branch below;
    // there kMarkerHighEnd would be taken for a column left of the range and pinned to the wrong
    // end.
    newX = x == kMarkerHighEnd ? maxX : minX;
    newGX = x == kMarkerHighEnd ? pinnedRight : pinnedLeft;
    if (oldX == newX && !changed) return 0;
  } else if (x >= maxX - half && x < kMarkerKeepX && x != oldX) {
    // The line stays in the usable range (a versus display keeps two divisions free).
    newX = std::min<int32_t>(x, maxX);
    newGX = pinnedRight;
  } else if (x <= minX + half && x != oldX) {
    newX = std::max<int32_t>(x, minX);
    newGX = pinnedLeft;
  } else if (gy == oldGY && !changed) {
    // Reached when x is the present column or at least kMarkerKeepX. A redraw is then needed only
    // if the area changed or the glyph has to change its row.
    return 0;
  }
  return Redraw(oldX, oldGX, oldGY, oldArea, newX, newGX, gy);
}

int32_t XMarker::TrackTo(int32_t x, int32_t signal, int32_t context, int32_t waveY) {
  const int32_t oldX = linePos, oldGX = glyphX, oldGY = glyphY, oldSide = drawnSide;
  const sScreenRect oldArea = area;
  // Without a position or signal there is nothing to track, and MoveTo already erases and resets.
  if (x == kMarkerLineNone || signal == kMarkerNoSignal) return MoveTo(x, signal, context);
  const int32_t changed = SelectArea(signal, context);
  int32_t chosen = side;
  // The glyph gives way when the tracked row falls into its zone. With rows 0 to 280 and height
  // 10, a top glyph moves down for waveY 0 to 13, and a bottom glyph moves up for waveY above 266.
  // A negative waveY leaves a top glyph where it is.
  if (chosen == kSideTop && waveY >= 0 && waveY < area.top + height + 4) chosen = 0;
  else if (chosen != kSideTop && waveY > area.bottom - height - 4) chosen = kSideTop;
  drawnSide = chosen;
  const int32_t half = width / 2;
  const int32_t gy = GlyphRow(chosen);
  // Codes without a column of their own keep the old line position; the two end codes are taken by
  // the branches below.
  const bool code = x == kMarkerLowEnd || x == kMarkerHighEnd || x == kMarkerGlyphNone ||
                    IsAboveAreaCode(x) || IsBelowAreaCode(x);
  int32_t newX = oldX, newGX = oldGX;
  if (x == kMarkerHighEnd || (!code && x >= maxX - half)) {
    newX = x == kMarkerHighEnd ? maxX : std::clamp<int32_t>(x, minX, maxX);
    // The two edge branches bypass the unchanged test further down, so a marker at the edge is
    // redrawn on each call.
    newGX = maxX - width + 1;
  } else if (x == kMarkerLowEnd || (!code && x <= minX + half)) {
    newX = x == kMarkerLowEnd ? minX : std::clamp<int32_t>(x, minX, maxX);
    newGX = minX + 1;
  } else {
    if (!code) {
      newX = x;
      newGX = x - kGlyphCentre;
    }
    // Comparing with oldSide catches the return to the marker's own side. While the glyph is on
    // the other side it is redrawn on each call, even if nothing moved.
    const bool redraw = newX != oldX || changed || chosen != oldSide || chosen != side;
    if (!redraw) return 0;
  }
  return Redraw(oldX, oldGX, oldGY, oldArea, newX, newGX, gy);
}

// ---- YMarker

YMarker::YMarker(const sMarkerGlyph& glyph, int32_t s, int32_t style)
    : XYMarker(glyph, s, style), bitmap2(GlyphCrossing().bits) {
  // The crossing glyph's size is stored now, but the glyph stays invisible until TrackTo gives it
  // a position.
  bitmap2Height = GlyphCrossing().height;
  bitmap2Width = GlyphCrossing().width;
}

void YMarker::DrawMarkerLine(int32_t y, const sScreenRect& a, int32_t lineSide, uint32_t value) {
  if (y == kMarkerLineNone) return;
  cPlane p;
  if (lineStyle != kSolid) {
    // The dashed style never lights the letter's columns, so unlike the solid style it has nothing
    // to trim.
    const int32_t x0 = lineSide == kSideTop ? a.left + width + 1 : a.left;
    DrawLine(x0, y, (a.right - a.left) - width - 1, 0, kDash, kGap, value);
    return;
  }
  // The fill has to come first, as the clears below cut the row back. With columns 0 to 450 and
  // width 10, columns 0 to 12 go dark for a letter on the left and 438 to 450 for one on the
  // right.
  ClipRow(p.operator->(), a, y, value);
  // The whole row is lit: the glyph's zone of the row is cleared again.
  if (lineSide == kSideTop) ClipHorizontal(p.operator->(), a, y, a.left, a.left + width + 2, 0);
  else ClipHorizontal(p.operator->(), a, y, a.right - width - 2, a.right, 0);
  // The row outside the area stays dark.
  if (p && y >= a.top && y <= a.bottom) {
    if (a.left > 0) p->LineColor(0, y, a.left - 1, y, 0);
    if (a.right < kFrameColumns - 1) p->LineColor(a.right + 1, y, kFrameColumns - 1, y, 0);
  }
}

// Clears the row across the whole plane, beyond the marker's own grid too, so time markers in a
// neighbouring grid can lose a pixel as well.
void YMarker::EraseLine(int32_t y, const sScreenRect& a) {
  if (y == kMarkerLineNone) return;
  cPlane p;
  ClipRow(p.operator->(), a, y, 0);
}

void YMarker::Draw() {
  if (!visible) return;
  // The line goes before the glyphs: a solid line clears the letter's zone of its row and would
  // wipe part of a letter already drawn.
  DrawMarkerLine(linePos, area, drawnSide, kMarkerPixel);
  DrawGlyph(kMarkerPixel, bitmap, glyphX, glyphY, width, height);
  DrawGlyph(kMarkerPixel, bitmap2, glyph2X, glyph2Y, bitmap2Width, bitmap2Height);
}

void YMarker::Reset() {
  linePos = kMarkerLineNone;
  SetGlyphPosition(kMarkerGlyphNone, kMarkerGlyphNone);
  glyph2X = glyph2Y = kMarkerGlyphNone;
  visible = 0;
}

void YMarker::Erase() {
  // Line and both glyphs are erased before Reset drops their positions; the caller has to restore
  // markers that crossed them.
  EraseLine(linePos, area);
  DrawGlyph(0, bitmap, glyphX, glyphY, width, height);
  DrawGlyph(0, bitmap2, glyph2X, glyph2Y, bitmap2Width, bitmap2Height);
  Reset();
}

int32_t YMarker::MoveTo(int32_t y, int32_t signal, int32_t context) {
  const int32_t oldY = linePos, oldGX = glyphX, oldGY = glyphY;
  const sScreenRect oldArea = area;
  drawnSide = side;
  if (y == kMarkerLineNone || signal == kMarkerNoSignal) {
    if (oldY != kMarkerLineNone) {
      EraseLine(oldY, oldArea);
      DrawGlyph(0, bitmap, oldGX, oldGY, width, height);
      DrawGlyph(0, bitmap2, glyph2X, glyph2Y, bitmap2Width, bitmap2Height);
      Reset();
      RedrawMarkersNearY(this, oldY);
    }
    Reset();
    return 1;
  }
  const int32_t changed = SelectArea(signal, context);
  const int32_t half = height / 2;
  const int32_t gx = side == kSideTop ? 1 : area.right - width;
  const int32_t pinnedBottom = area.bottom - height - 1, pinnedTop = area.top + 1;
  int32_t newY = oldY, newGY = oldGY;
  if (y > area.top + half && y < area.bottom - half && y != oldY) {
    newY = y;
    newGY = y - kLevelGlyphCentre;
  } else if (IsBelowAreaCode(y) || y == kMarkerLowEnd) {
    // The below and above codes and the two end codes are negative, so the range tests cannot
    // recognise them. They pin the line to the edge row itself, and a repeated code in an
    // unchanged area returns 0.
    newY = area.bottom;
    newGY = pinnedBottom;
    if (oldY == newY && !changed) return 0;
  } else if (IsAboveAreaCode(y) || y == kMarkerHighEnd) {
    newY = area.top;
    newGY = pinnedTop;
    if (oldY == newY && !changed) return 0;
  } else if (y >= area.bottom - half && y < area.bottom + 2 && y != oldY) {
    // Accepts one row past the edge. With bottom 280, y 281 is stored and the letter stays pinned,
    // but the line is clipped away. From 282 on, y is ignored and the marker keeps its row.
    newY = y;
    newGY = pinnedBottom;
  } else if (y > area.top - 2 && y <= area.top + half && y != oldY) {
    newY = y;
    newGY = pinnedTop;
  } else if (gx == oldGX && !changed) {
    // The row stays as it was; only a new area or another letter column still calls for a redraw.
    return 0;
  }
  DrawGlyph(0, bitmap, oldGX, oldGY, width, height);
  EraseLine(oldY, oldArea);
  linePos = newY;
  SetGlyphPosition(gx, newY == kMarkerLineNone ? kMarkerGlyphNone : newGY);
  DrawMarkerLine(linePos, area, drawnSide, kMarkerPixel);
  DrawGlyph(kMarkerPixel, bitmap, glyphX, glyphY, width, height);
  visible = 1;
  RedrawMarkersNearY(this, oldY);
  return 1;
}

int32_t YMarker::TrackTo(int32_t y, int32_t signal, int32_t context, int32_t waveX) {
  const int32_t oldY = linePos, oldGX = glyphX, oldGY = glyphY, oldSide = drawnSide;
  // The old crossing position is saved too, since both glyphs and the line have to be erased where
  // they were last drawn.
  const int32_t old2X = glyph2X, old2Y = glyph2Y;
  const sScreenRect oldArea = area;
  if (y == kMarkerLineNone || signal == kMarkerNoSignal) {
    if (oldY != kMarkerLineNone) {
      EraseLine(oldY, oldArea);
      DrawGlyph(0, bitmap, oldGX, oldGY, width, height);
      DrawGlyph(0, bitmap2, old2X, old2Y, bitmap2Width, bitmap2Height);
      RedrawMarkersNearY(this, oldY);
    }
    Reset();
    return 1;
  }
  const int32_t changed = SelectArea(signal, context);
  int32_t chosen = side;
  // Same rule as for time markers, by column. With left 0 and width 10, a letter on the left moves
  // to the right side while waveX is 0 to 13.
  if (chosen == kSideTop && waveX >= 0 && waveX < area.left + width + 4) chosen = 0;
  else if (chosen != kSideTop && waveX > area.right - width - 4) chosen = kSideTop;
  drawnSide = chosen;
  const int32_t gx = chosen == kSideTop ? area.left + 1 : area.right - width;
  const int32_t half = height / 2;
  const int32_t pinnedBottom = area.bottom - height - 1, pinnedTop = area.top + 1;
  // A y outside the area that is not an end code, such as -50, keeps the old row and letter
  // position, though the crossing may still follow waveX.
  int32_t newY = oldY, newGY = oldGY;
  // Set while the letter is off its own side or pinned at an edge; the marker is then redrawn even
  // if no coordinate changed.
  bool always = chosen != side;
  if (y > area.top + half && y < area.bottom - half) {
    newY = y;
    newGY = y - kLevelGlyphCentre;
  } else if (y >= area.bottom - half && y <= area.bottom) {
    newY = y;
    newGY = pinnedBottom;
    always = true;
  } else if (y >= area.top && y <= area.top + half) {
    newY = y;
    newGY = pinnedTop;
    always = true;
  } else if (y == kMarkerLowEnd) {
    newY = area.bottom;
    newGY = pinnedBottom;
    always = true;
  } else if (y == kMarkerHighEnd) {
    newY = area.top;
    newGY = pinnedTop;
    always = true;
  }
  // A tracked column outside the area puts the crossing on the nearest edge column.
  const int32_t crossX = std::clamp<int32_t>(waveX, area.left, area.right);
  const int32_t new2X = newY == kMarkerLineNone ? kMarkerGlyphNone : crossX - bitmap2Height / 2;
  const int32_t new2Y = newY == kMarkerLineNone ? kMarkerGlyphNone : newY - bitmap2Height / 2;
  // Compares everything that would be drawn with what is on the plane. A new drawn element has to
  // join this test, or its change alone would not cause a redraw.
  if (!always && !changed && new2X == old2X && new2Y == old2Y && chosen == oldSide &&
      newY == oldY && gx == oldGX && newGY == oldGY)
    return 0;
  // The three old pieces are erased before the new positions are stored. DrawGlyph finds the old
  // grid by itself, while EraseLine has to be given it.
  DrawGlyph(0, bitmap2, old2X, old2Y, bitmap2Width, bitmap2Height);
  DrawGlyph(0, bitmap, oldGX, oldGY, width, height);
  EraseLine(oldY, oldArea);
  linePos = newY;
  SetGlyphPosition(gx, newY == kMarkerLineNone ? kMarkerGlyphNone : newGY);
  glyph2X = new2X;
  glyph2Y = new2Y;
  DrawMarkerLine(linePos, area, drawnSide, kMarkerPixel);
  DrawGlyph(kMarkerPixel, bitmap, glyphX, glyphY, width, height);
  DrawGlyph(kMarkerPixel, bitmap2, glyph2X, glyph2Y, bitmap2Width, bitmap2Height);
  visible = 1;
  RedrawMarkersNearY(this, oldY);
  return 1;
}

// ---- TriggerMarker

TriggerMarker::TriggerMarker(int32_t s, int32_t w)
    : XYMarker(sMarkerGlyph{nullptr, 0, 0}, 0, 1), source(s), window(w) {}

void TriggerMarker::DrawTriggerLine(int32_t y, uint32_t value) {
  // A disabled source keeps its stored row and simply is not drawn, so a later Draw shows the line
  // once the source is enabled.
  if (y == kMarkerLineNone || !g_TriggerMarkerSet.IsEnabled(source)) return;
  // Starts at minX but uses the full area width; on a versus display the part past area.right is
  // cut by the clipping. Dash 4 and gap 2 light five pixels and leave one dark.
  DrawLine(minX, y, area.right - area.left, 0, kTriggerDash, kTriggerGap, value);
}

void TriggerMarker::Draw() {
  if (visible) DrawTriggerLine(linePos, kMarkerPixel);
}

void TriggerMarker::Reset() {
  linePos = kMarkerLineNone;
  SetGlyphPosition(kMarkerGlyphNone, kMarkerGlyphNone);
  visible = 0;
}

void TriggerMarker::Erase() {
  if (linePos != kMarkerLineNone) {
    cPlane p;
    ClipRow(p.operator->(), area, linePos, 0);
  }
  Reset();
  // The cleared row runs across the whole plane, so the other markers are all redrawn instead of
  // only those nearby.
  RedrawMarkersExcept(this);
}

int32_t TriggerMarker::MoveTo(int32_t y, int32_t signal, int32_t context) {
  const int32_t oldY = linePos;
  const sScreenRect oldArea = area;
  if (y == kMarkerLineNone || signal == kMarkerNoSignal) {
    // Runs before SelectArea, so the row is still cleared in the area where it was drawn.
    Erase();
    return 1;
  }
  const int32_t changed = SelectArea(signal, context);
  int32_t newY = oldY;
  bool moved = false;
  if (y > area.top && y < area.bottom && y != oldY) {
    newY = y;
    moved = true;
  } else if (IsAboveAreaCode(y)) {
    newY = area.top;
    moved = true;
  } else if (IsBelowAreaCode(y)) {
    // The below codes are negative and have to be tested before the comparison with area.top,
    // which would pin them to the top edge.
    newY = area.bottom;
    moved = true;
  } else if (y <= area.top && oldY != area.top) {
    newY = area.top;
    moved = true;
  } else if (y >= area.bottom && oldY != area.bottom) {
    newY = area.bottom;
    moved = true;
  }
  // A new area alone is enough to redraw: the old row is then kept and cleared in the old area.
  if (!moved && !changed) return 0;
  if (oldY != kMarkerLineNone) {
    cPlane p;
    ClipRow(p.operator->(), oldArea, oldY, 0);
  }
  linePos = newY;
  DrawTriggerLine(linePos, kMarkerPixel);
  visible = 1;
  RedrawMarkersExcept(this);
  return 1;
}

void TriggerMarker::ShowEdgeIndicator(int32_t position, int32_t signal) {
  SelectArea(signal, window);
  if (IsAboveAreaCode(position)) position = area.top;
  else if (IsBelowAreaCode(position)) position = area.bottom;
  // The level arrows of sources 0 to 7 use the numbers 8 to 15.
  const int32_t number = source + kTriggerMarkerSources;
  // The arrow is hidden first and then shown at its new position. The default neighbours do
  // nothing for either call.
  N().EdgeIndicator(number, window, false, 0);
  N().EdgeIndicator(number, window, true, position);
}

void TriggerMarker::HideEdgeIndicator() {
  N().EdgeIndicator(source + kTriggerMarkerSources, window, false, 0);
}

// ---- the trigger marker set

int32_t cTriggerMarkerSet::IsEnabled(int32_t s) const {
  // allOff overrides the flags without changing them, so they apply again when it is cleared. The
  // flags start at 0, so no source is enabled until SetEnabled is called.
  if (allOff || s < 0 || s >= 16) return 0;
  return enabled[s] != 0;
}
void cTriggerMarkerSet::SetEnabled(int32_t s, int32_t on) {
  if (s >= 0 && s < 16) enabled[s] = on;
}

// ---- the objects, in their construction order

XYMarker* MarkerTable[kMarkerTableSize] = {};
// Tables, counter and trigger set are initialised statically, before the marker constructors below
// run. Giving them an initialiser evaluated at run time could wipe entries already made or use
// them too early.
Cursor* CursorTable[kCursorCount] = {};
int32_t MarkerCount = 0;
cTriggerMarkerSet g_TriggerMarkerSet;

namespace {

constexpr int32_t kSideBottom = 0;
// Both values draw the same dashes, since the drawing code tests only for kSolid.
constexpr int32_t kDashed = 1, kDashedGp = 2;

// The definition order is the index in MarkerTable. Moving or inserting an object shifts the
// indices that kMarkerAy1, kFirstTriggerMarker and the loops below depend on.
XMarker g_ax1(GlyphAx(), kSideTop, kSolid), g_bx1(GlyphBx(), kSideBottom, kDashed);
XMarker g_ax2(GlyphAx(), kSideTop, kSolid), g_bx2(GlyphBx(), kSideBottom, kDashed);
YMarker g_ay1(GlyphAy(), kSideTop, kSolid), g_by1(GlyphBy(), kSideBottom, kDashed),
    g_gp1(GlyphBlank(), kSideBottom, kDashedGp);
YMarker g_ay2(GlyphAy(), kSideTop, kSolid), g_by2(GlyphBy(), kSideBottom, kDashed),
    g_gp2(GlyphBlank(), kSideBottom, kDashedGp);
// Index = 10 + 8 * window + source, so source 2 in window 1 is entry 20.
TriggerMarker g_trig[2][kTriggerMarkerSources] = {
    {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}},
    {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}};
// Each element is constructed in place, so the address the constructor puts in CursorTable is that
// of the array element and not of a temporary.
Cursor g_cursors[kCursorCount] = {Cursor(0), Cursor(1), Cursor(2), Cursor(3), Cursor(4),
                                  Cursor(5), Cursor(6), Cursor(7), Cursor(8), Cursor(9)};

}  // namespace

XMarker& TimeMarker(int32_t window, int32_t which) {
  XMarker* m[2][2] = {{&g_ax1, &g_bx1}, {&g_ax2, &g_bx2}};
  // A window or letter other than 1 selects the first, so the reference is valid for every
  // argument.
  return *m[window == 1 ? 1 : 0][which == 1 ? 1 : 0];
}
YMarker& LevelMarker(int32_t window, int32_t which) {
  YMarker* m[2][3] = {{&g_ay1, &g_by1, &g_gp1}, {&g_ay2, &g_by2, &g_gp2}};
  // An index below 0 gives the A marker, one above 2 the general-purpose marker.
  return *m[window == 1 ? 1 : 0][std::clamp(which, 0, 2)];
}

// ---- queries and group operations

int32_t AboveAreaCode(int32_t signal, int32_t context) {
  cMarkerNeighbours& n = N();
  if (n.DisplayKind(signal, context) == kDatabaseKind) return kMarkerAbove[0];
  const int32_t grids = n.GridCount(), grid = n.GridIndex(signal, context);
  // The code names the grid: with four grids, grid 1 gives -60 and grids 2 and 3 share -70. An
  // unexpected grid index gives 0, which is not a code.
  if (grids == 4) return grid == 0 ? -50 : grid == 1 ? -60 : (grid == 2 || grid == 3) ? -70 : 0;
  if (grids == 2) return (grid == 0 || grid == 2) ? -50 : (grid == 1 || grid == 3) ? -60 : 0;
  return -50;
}

int32_t BelowAreaCode(int32_t signal, int32_t context) {
  cMarkerNeighbours& n = N();
  if (n.DisplayKind(signal, context) == kDatabaseKind) return kMarkerBelow[0];
  const int32_t grids = n.GridCount(), grid = n.GridIndex(signal, context);
  if (grids == 4) return grid == 0 ? -55 : grid == 1 ? -65 : (grid == 2 || grid == 3) ? -75 : 0;
  if (grids == 2) return (grid == 0 || grid == 2) ? -55 : (grid == 1 || grid == 3) ? -65 : 0;
  return -65;
}

int32_t GetMarkerLinePosition(const XYMarker& marker) { return marker.linePos; }

int32_t GetMarkerAreaIndex(const Marker& marker) {
  for (int32_t k = 0; k < 4; ++k) {
    // Only the rows are compared, so of several grids side by side the lowest index wins. A result
    // of 0 can mean grid 0 or no match.
    const sScreenRect g = N().Grid(k);
    if (g.bottom == marker.area.bottom && g.top == marker.area.top) return k;
  }
  return 0;
}

void ClearMarkerPlane() {
  cPlane p;
  if (!p) return;
  p->Begin();
  p->ClearPlane();
}

// The plane is wiped first, so the markers only need to forget their positions and no single erase
// is made.
void ResetAllMarkers() {
  ClearMarkerPlane();
  for (XYMarker* m : MarkerTable)
    if (m) m->Reset();
  for (Cursor* c : CursorTable)
    if (c) c->SetGlyphPosition(kMarkerGlyphNone, kMarkerGlyphNone);
}

// The time and level markers are dropped, while trigger lines and cursors keep their positions and
// are painted again on the cleared plane.
void ResetAndRedrawMarkers() {
  ClearMarkerPlane();
  for (int32_t k = 0; k < kFirstTriggerMarker; ++k)
    if (MarkerTable[k]) MarkerTable[k]->Reset();
  for (int32_t k = kFirstTriggerMarker; k < kMarkerTableSize; ++k)
    if (MarkerTable[k]) MarkerTable[k]->Draw();
  for (Cursor* c : CursorTable)
    if (c) c->Draw();
}

// Takes a line marker or a cursor; null matches neither, so everything visible is drawn.
void RedrawMarkersExcept(const Marker* marker) {
  for (XYMarker* m : MarkerTable)
    if (m && m != marker) m->Draw();
  for (Cursor* c : CursorTable)
    if (c && c != marker) c->Draw();
}

namespace {
bool IsTime(int32_t k) { return k < kMarkerAy1; }
}  // namespace

void RedrawMarkersNearX(const Marker* moved, int32_t oldX) {
  for (int32_t k = 0; k < kMarkerAy1; ++k) {
    XYMarker* m = MarkerTable[k];
    // Time markers up to 11 columns away may have lost glyph pixels: with oldX 100, one at 111 is
    // redrawn and one at 112 is not. Hidden ones may pass the test, but their Draw returns at
    // once.
    if (m && m != moved && std::abs(m->linePos - oldX) <= kNearX) m->Draw();
  }
  // An erased column cuts every level and trigger line it crosses, whatever their rows, so these
  // are drawn without a distance test.
  for (int32_t k = kMarkerAy1; k < kMarkerTableSize; ++k)
    if (MarkerTable[k]) MarkerTable[k]->Draw();
  for (Cursor* c : CursorTable)
    if (c) c->Draw();
}

void RedrawMarkersNearY(const Marker* moved, int32_t oldY) {
  for (int32_t k = kMarkerAy1; k < kMarkerTableSize; ++k) {
    XYMarker* m = MarkerTable[k];
    // The roles are reversed here: level and trigger lines are tested by row, while all time
    // markers are redrawn because a cleared row crosses their columns.
    if (m && m != moved && std::abs(m->linePos - oldY) <= kNearY) m->Draw();
  }
  for (int32_t k = 0; k < kMarkerAy1; ++k)
    if (MarkerTable[k]) MarkerTable[k]->Draw();
  for (Cursor* c : CursorTable)
    if (c) c->Draw();
}

void RedrawMarkersNearCursor(const Cursor* moved, int32_t oldX, int32_t oldY) {
  // Cursors are compared by column only, so one in a nearby column is redrawn even if its row is
  // far away.
  for (Cursor* c : CursorTable)
    if (c && c != moved && std::abs(c->glyphX - oldX) <= kNearCursor) c->Draw();
  for (int32_t k = 0; k < kMarkerTableSize; ++k) {
    XYMarker* m = MarkerTable[k];
    if (!m) continue;
    // linePos is a column for time markers and a row for the others, so each is compared with the
    // matching old coordinate.
    const int32_t old = IsTime(k) ? oldX : oldY;
    if (std::abs(m->linePos - old) <= kNearCursor) m->Draw();
  }
}
