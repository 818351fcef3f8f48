// Drawing on a surface the way the instrument's code draws with a device context: a pen, a
// brush, background mode and colour, text colour and alignment, a current position, a logical
// origin and a clip rectangle. Every operation is clipped to the clip rectangle and the surface:
// nothing outside them changes, whatever the coordinates.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/ui/gfx_font.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/gfx_types.h"
#include "platform/ui/windef.h"

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;
// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
// Text alignment.
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
// 3-D edges (DrawEdge).
constexpr UINT BDR_RAISEDOUTER = 0x0001;
constexpr UINT BDR_SUNKENOUTER = 0x0002;
constexpr UINT BDR_RAISEDINNER = 0x0004;
constexpr UINT BDR_SUNKENINNER = 0x0008;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_LEFT = 0x0001;
constexpr UINT BF_TOP = 0x0002;
constexpr UINT BF_RIGHT = 0x0004;
constexpr UINT BF_BOTTOM = 0x0008;
constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr UINT BF_MIDDLE = 0x0800;
constexpr UINT BF_ADJUST = 0x2000;

// DrawText formats.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

namespace gfx {

struct Pen {
  int style = PS_SOLID;
  int width = 1;
  COLORREF colour = RGB(0, 0, 0);
};

// A solid brush, an 8x8 pattern brush (row 0 on top, bit 7 the leftmost pixel; a set bit takes
// the foreground colour, a clear one the background colour), or the null brush. Patterns are
// aligned to the surface's origin, so neighbouring fills join seamlessly.
struct Brush {
  enum class Kind { kSolid, kPattern, kNull };
  Kind kind = Kind::kSolid;
  COLORREF colour = RGB(255, 255, 255);
  COLORREF background = RGB(255, 255, 255);
  std::array<uint8_t, 8> pattern{};

  static Brush Solid(COLORREF c) { return Brush{Kind::kSolid, c, c, {}}; }
  static Brush Pattern(const std::array<uint8_t, 8>& rows, COLORREF fore, COLORREF back) {
    return Brush{Kind::kPattern, fore, back, rows};
  }
  static Brush Null() { return Brush{Kind::kNull, 0, 0, {}}; }
  COLORREF ColourAt(int device_x, int device_y) const;
};

// The colours of 3-D frames (the system's 3-D colours on the original).
struct Frame3dColours {
  COLORREF face = RGB(192, 192, 192);
  COLORREF highlight = RGB(255, 255, 255);
  COLORREF light = RGB(223, 223, 223);
  COLORREF shadow = RGB(128, 128, 128);
  COLORREF dark_shadow = RGB(0, 0, 0);
};

// Dash lengths in pixels of the styled pens: on, off.
constexpr int kDashOn = 18;
constexpr int kDashOff = 6;
constexpr int kDotOn = 3;
constexpr int kDotOff = 3;

// The smallest rectangle holding both; an empty one adds nothing.
RECT Bounding(const RECT& a, const RECT& b);

class Canvas {
 public:
  explicit Canvas(Surface& surface);

  Surface& GetSurface() { return surface_; }

  // State. Each setter answers the previous value.
  Pen SelectPen(const Pen& pen);
  Brush SelectBrush(const Brush& brush);
  int SetBkMode(int mode);
  COLORREF SetBkColor(COLORREF colour);
  COLORREF SetTextColor(COLORREF colour);
  UINT SetTextAlign(UINT flags);
  int SetTextCharacterExtra(int extra);
  POINT SetViewportOrg(int x, int y);  // logical (0,0) lands on device (x,y)
  POINT MoveTo(int x, int y);
  POINT GetCurrentPosition() const { return current_; }
  const Pen& GetPen() const { return pen_; }
  const Brush& GetBrush() const { return brush_; }
  int GetBkMode() const { return bk_mode_; }
  COLORREF GetBkColor() const { return bk_colour_; }
  COLORREF GetTextColor() const { return text_colour_; }
  UINT GetTextAlign() const { return text_align_; }
  int GetTextCharacterExtra() const { return char_extra_; }
  Frame3dColours& Frame3d() { return frame3d_; }

  // Clipping: the clip rectangle in device coordinates, always inside the surface. Reset
  // makes it the whole surface; Intersect narrows it by a logical rectangle.
  void ResetClip();
  void SetClipRect(const RECT& device);
  void IntersectClipRect(const RECT& logical);
  RECT GetClipBox() const;  // logical coordinates
  // The reach: every pixel drawn since StartReach lies in it (the clip rectangles in effect since,
  // bounded together, device coordinates). Whoever keeps an older copy of the surface brings it
  // up to date by copying only the reach.
  void StartReach() { reach_ = clip_; }
  RECT Reach() const { return reach_; }

  // Pixels.
  COLORREF GetPixel(int x, int y) const;  // CLR_INVALID outside the clip
  COLORREF SetPixel(int x, int y, COLORREF colour);  // CLR_INVALID when clipped away

  // Fills and frames.
  void FillRect(const RECT& rect, const Brush& brush);
  void FillSolidRect(const RECT& rect, COLORREF colour);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
  void FrameRect(const RECT& rect, const Brush& brush);  // one pixel wide, inside the rect
  void Rectangle(int left, int top, int right, int bottom);  // pen outline, brush interior
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF top_left, COLORREF bottom_right);
  // Draws the edges; with BF_ADJUST the rectangle shrinks by the edge's width.
  void DrawEdge(RECT& rect, UINT edge, UINT flags);

  // Lines with the pen, from the current position to (x, y), the end point excluded; the
  // current position moves to (x, y). Dash gaps take the background colour when OPAQUE.
  void LineTo(int x, int y);

  // Copies.
  void BitBlt(int x, int y, int cx, int cy, const Surface& source, int sx, int sy);
  // Nearest-neighbour scaling of the source rectangle onto the destination rectangle.
  void StretchBlt(int x, int y, int cx, int cy, const Surface& source, int sx, int sy, int scx,
                  int scy);
  // Like StretchBlt, but source pixels of the key colour leave the destination unchanged.
  void TransparentBlt(int x, int y, int cx, int cy, const Surface& source, int sx, int sy,
                      int scx, int scy, COLORREF key);

  // Text (gfx_text.cpp) in the selected font, the text colour and, when OPAQUE, on the
  // background colour. Extents include the character spacing after every character.
  const Font& SelectFont(const Font& font);
  const Font& GetFont() const { return *font_; }
  SIZE GetTextExtent(std::string_view text) const;
  // Draws at (x, y) as the text alignment says (with TA_UPDATECP at the current position,
  // which then moves past the text).
  void TextOut(int x, int y, std::string_view text);
  // Draws text formatted in a rectangle (DT_ flags); with DT_CALCRECT draws nothing and sets
  // the rectangle's right and bottom to bound the text. Answers the height of the text.
  // Without DT_NOPREFIX, '&' underlines the next character and "&&" draws one '&'.
  int DrawText(std::string_view text, RECT& rect, UINT format);

  // Device-coordinate plot through the clip; the primitive every operation ends in.
  void PlotDevice(int64_t dx, int64_t dy, COLORREF colour);

 protected:
  bool InClip(int64_t dx, int64_t dy) const;
  // The logical rectangle in device coordinates, intersected with the clip; false when empty.
  bool ClipDeviceRect(const RECT& logical, int64_t& l, int64_t& t, int64_t& r, int64_t& b) const;

  Surface& surface_;
  Pen pen_;
  Brush brush_ = Brush::Solid(RGB(255, 255, 255));
  int bk_mode_ = OPAQUE;
  COLORREF bk_colour_ = RGB(255, 255, 255);
  COLORREF text_colour_ = RGB(0, 0, 0);
  UINT text_align_ = TA_LEFT | TA_TOP;
  int char_extra_ = 0;
  POINT origin_{};
  POINT current_{};
  RECT clip_{};  // device coordinates
  RECT reach_{};  // device coordinates; see StartReach
  Frame3dColours frame3d_;
  const Font* font_ = &gfx::GetFont(FontId::kDialog);

 private:
  void StyledSegment(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
  int64_t Width(std::string_view text) const;
  // Draws a run of text with its top-left corner at a device point; `underline` (when not
  // empty) marks the characters to underline.
  void DrawRun(int64_t dx, int64_t dy, std::string_view text, const std::vector<bool>& underline);
  void Copy(int x, int y, int cx, int cy, const Surface& source, int sx, int sy, int scx,
            int scy, const COLORREF* key);
};

}  // namespace gfx
