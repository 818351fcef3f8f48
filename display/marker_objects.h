// The on-screen markers: a fixed set of static objects that draw themselves into the marker plane
// of the waveform area. Vertical time markers (XMarker), horizontal level markers (YMarker),
// trigger-level lines (TriggerMarker) and the small glyphs of measurement positions (Cursor).
// Each object knows its screen position, the grid area it is clipped to, its glyph and its line
// style; it erases itself before it moves and then asks the markers that overlapped the erased
// pixels to draw themselves again, since all share one plane.
//
// Positions arrive in screen pixels; a few negative values are codes (below). Every line and
// glyph is clipped to the marker's grid area, so a position that is neither in range nor a code
// never writes outside it.
//
// Markers are moved from the analyzer (results, tracking) and from the settings (the GUI or a
// remote session); the settings bracket keeps the two apart. No lock of their own.
#pragma once
#include <cstdint>
#include <memory>

#include "display/marker_glyphs.h"
#include "signals/screen_rect.h"

class cBaseDrawPrimitives;

// Position codes.
constexpr int32_t kMarkerLineNone = -10;
constexpr int32_t kMarkerGlyphNone = -20;
constexpr int32_t kMarkerLowEnd = -30;   // left, or the bottom
constexpr int32_t kMarkerHighEnd = -40;  // right, or the top
constexpr int32_t kMarkerAbove[] = {-50, -60, -70, -80};
constexpr int32_t kMarkerBelow[] = {-55, -65, -75, -85};
constexpr int32_t kMarkerNoSignal = -90;
// An x of this or more keeps the time marker's line where it is.
constexpr int32_t kMarkerKeepX = 1000;
// The marker plane's pixel value.
constexpr uint32_t kMarkerPixel = 4096;

constexpr int32_t kMarkerTableSize = 26;
constexpr int32_t kCursorCount = 10;
constexpr int32_t kTriggerMarkerSources = 8;

bool IsAboveAreaCode(int32_t position);
bool IsBelowAreaCode(int32_t position);

// What the markers need of the display around them. The defaults read the graphics object, the
// grids and the signals; tests install their own.
class cMarkerNeighbours {
 public:
  virtual ~cMarkerNeighbours() = default;
  // The primitives of a plane (kPlaneMarker, or the mask's plane), or null without graphics.
  virtual cBaseDrawPrimitives* Primitives(int32_t planeKind);
  // The grid in which the signal's display context is shown, and its index.
  virtual int32_t GridIndex(int32_t signal, int32_t context);
  virtual sScreenRect Grid(int32_t index);
  // The grids on screen: 1, 2 or 4.
  virtual int32_t GridCount();
  // The signal's data kind in the context (4 versus, 7 database); -1 when unknown.
  virtual int32_t DisplayKind(int32_t signal, int32_t context);
  // The level arrow `number` at the edge of the waveform pane of `window`.
  virtual void EdgeIndicator(int32_t /*number*/, int32_t /*window*/, bool /*show*/,
                             int32_t /*position*/) {}
  // The mask test's region map: one 16-bit word per pixel, `rows` rows of `stride` words; null
  // when there is none.
  virtual const uint16_t* MaskRegionMap(int32_t* stride, int32_t* rows) {
    *stride = 0;
    *rows = 0;
    return nullptr;
  }
};
cMarkerNeighbours& MarkerNeighbours();                                  // never null
void InstallMarkerNeighbours(std::unique_ptr<cMarkerNeighbours> impl);  // null: defaults

class Marker {
 public:
  Marker(const sMarkerGlyph& glyph);
  virtual ~Marker() = default;
  virtual void Draw() = 0;

  // A w x h glyph with its top-left at (x, y), clipped to the area (to the previous area for an
  // erase after an area change); nothing when x or y is none.
  void DrawGlyph(uint32_t value, const uint32_t* bitmap, int32_t x, int32_t y, int32_t w,
                 int32_t h);
  void SetGlyphPosition(int32_t x, int32_t y);
  // Takes the grid of the signal's context; 1 when it is another than before. Sets the usable x
  // range (the central six divisions for a versus display).
  int32_t SelectArea(int32_t signal, int32_t context);

  int32_t visible = 0;
  const uint32_t* bitmap = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitmap2Height = 0;
  int32_t bitmap2Width = 0;
  int16_t maxX = 450;
  int16_t minX = 0;
  int32_t areaChanged = 0;
  sScreenRect area{280, 0, 0, 450, 0.0f, 0.0f};
  sScreenRect previousArea{280, 0, 0, 450, 0.0f, 0.0f};
  int32_t glyphX = kMarkerGlyphNone;
  int32_t glyphY = kMarkerGlyphNone;
};

class Cursor : public Marker {
 public:
  // Cursor k (0-9) of the cursor table.
  explicit Cursor(int32_t index);
  void Draw() override;
  // Centres the glyph on (x, y) of the signal's context; 1 when redrawn.
  int32_t MoveTo(int32_t y, int32_t x, int32_t signal, int32_t context);
  void Hide();

  int32_t halfHeight = 0;
  int32_t halfWidth = 0;
};

class XYMarker : public Marker {
 public:
  XYMarker(const sMarkerGlyph& glyph, int32_t side, int32_t lineStyle);
  virtual void Reset() = 0;
  virtual void Erase() = 0;
  virtual int32_t MoveTo(int32_t position, int32_t signal, int32_t context) = 0;
  // A dashed line from (x, y), vertical (dx 0, length dy) or horizontal (dy 0, length dx), in
  // periods of dash + gap pixels; nothing when both lengths are non-zero.
  virtual void DrawLine(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t dash, int32_t gap,
                        uint32_t value);

  int32_t linePos = kMarkerLineNone;
  int32_t glyph2X = kMarkerGlyphNone;
  int32_t glyph2Y = kMarkerGlyphNone;
  int32_t side = 0;
  int32_t drawnSide = 0;
  int32_t lineStyle = 0;
  int32_t index = 0;  // in MarkerTable
};

class XMarker : public XYMarker {
 public:
  XMarker(const sMarkerGlyph& glyph, int32_t side, int32_t lineStyle);
  void Draw() override;
  void Reset() override;
  void Erase() override;
  int32_t MoveTo(int32_t x, int32_t signal, int32_t context) override;
  // A move while the marker tracks a waveform: the glyph takes the side that keeps the tracked
  // point at row `waveY` free.
  int32_t TrackTo(int32_t x, int32_t signal, int32_t context, int32_t waveY);

 private:
  void DrawMarkerLine(int32_t x, const sScreenRect& a, int32_t lineSide, uint32_t value);
  int32_t GlyphRow(int32_t lineSide) const;
  int32_t Redraw(int32_t oldX, int32_t oldGX, int32_t oldGY, const sScreenRect& oldArea,
                 int32_t newX, int32_t newGX, int32_t newGY);
};

class YMarker : public XYMarker {
 public:
  YMarker(const sMarkerGlyph& glyph, int32_t side, int32_t lineStyle);
  void Draw() override;
  void Reset() override;
  void Erase() override;
  int32_t MoveTo(int32_t y, int32_t signal, int32_t context) override;
  // A move while the marker tracks a waveform: the crossing glyph marks column `waveX` on the
  // line, and the letter takes the side that keeps it free.
  int32_t TrackTo(int32_t y, int32_t signal, int32_t context, int32_t waveX);

  const uint32_t* bitmap2 = nullptr;

 private:
  void DrawMarkerLine(int32_t y, const sScreenRect& a, int32_t lineSide, uint32_t value);
  void EraseLine(int32_t y, const sScreenRect& a);
};

class TriggerMarker : public XYMarker {
 public:
  TriggerMarker(int32_t source, int32_t window);
  void Draw() override;
  void Reset() override;
  void Erase() override;
  int32_t MoveTo(int32_t y, int32_t signal, int32_t context) override;
  void ShowEdgeIndicator(int32_t position, int32_t signal);
  void HideEdgeIndicator();

  int32_t source = 0;
  int32_t window = 0;

 private:
  void DrawTriggerLine(int32_t y, uint32_t value);
};

// Whether the trigger-level lines are drawn: all off, or per source.
class cTriggerMarkerSet {
 public:
  int32_t IsEnabled(int32_t source) const;
  void SetEnabled(int32_t source, int32_t on);
  void SetAllOff(int32_t off) { allOff = off; }

  int32_t allOff = 0;
  int32_t enabled[16] = {};
};
extern cTriggerMarkerSet g_TriggerMarkerSet;

// The 26 markers in construction order: 0-3 the time markers Ax, Bx of window 1 and 2, 4-9 the
// level markers Ay, By and the general-purpose marker of window 1 and 2, 10-25 the trigger-level
// markers of sources 0-7 in window 0 and 1.
constexpr int32_t kMarkerAx1 = 0, kMarkerBx1 = 1, kMarkerAx2 = 2, kMarkerBx2 = 3;
constexpr int32_t kMarkerAy1 = 4, kMarkerBy1 = 5, kMarkerGp1 = 6;
constexpr int32_t kMarkerAy2 = 7, kMarkerBy2 = 8, kMarkerGp2 = 9;
constexpr int32_t kFirstTriggerMarker = 10;
extern XYMarker* MarkerTable[kMarkerTableSize];
extern Cursor* CursorTable[kCursorCount];
// Every marker object made (36).
extern int32_t MarkerCount;
XMarker& TimeMarker(int32_t window, int32_t which);   // window 0/1, which 0 A, 1 B
YMarker& LevelMarker(int32_t window, int32_t which);  // which 0 A, 1 B, 2 general purpose

// The codes for a level above or below the area of the signal's context.
int32_t AboveAreaCode(int32_t signal, int32_t context);
int32_t BelowAreaCode(int32_t signal, int32_t context);
int32_t GetMarkerLinePosition(const XYMarker& marker);
// The grid (0-3) whose bottom and top are the marker's; 0 when none.
int32_t GetMarkerAreaIndex(const Marker& marker);

void ClearMarkerPlane();
void ResetAllMarkers();
void ResetAndRedrawMarkers();
void RedrawMarkersExcept(const Marker* marker);
void RedrawMarkersNearX(const Marker* moved, int32_t oldX);
void RedrawMarkersNearY(const Marker* moved, int32_t oldY);
void RedrawMarkersNearCursor(const Cursor* moved, int32_t oldX, int32_t oldY);
