// The base window of the view's panes. A pane draws only into its own off-screen surface (a
// 24-bit DIB section wrapped in a CDib); painting copies the invalid part of it to the screen.
// The base owns the four scope fonts the panes share, the text surfaces of the character-cell
// text panels, the GUI-thread mark and the rule that paints only on the GUI thread: a drawing
// operation from any other thread invalidates, and the GUI thread's next paint shows it.
//
// Fonts: 0 "Scope Fixed" (6 x 12), 1 "Scope Variable" (13 rows), 2 the dialog face, 3 its bold.
// They are built in; the first pane takes them, the last one gives them back.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "gui/dib.h"
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/paint.h"
#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

class CScopeWnd;

// The message that updates a pane window at once (answers 0).
constexpr UINT WM_PANE_UPDATE = WM_USER + 5;
// The context menu of a right click on a pane.
constexpr int32_t kPaneContextMenu = 649;
// The pane colour: what an erased pane shows.
constexpr int32_t kPaneColour = 39;

constexpr int32_t kScopeFontCount = 4;
constexpr int32_t kTextSurfaceCount = 4;

// Font selectors of text output: 0 -> font 0, 1 -> 1, 2 -> 2, 3 -> 1, 4 -> 1.
int32_t FontOfSelector(int32_t selector);
// Text alignments 0 left, 1 centre, 2 right.
UINT TextAlignOf(int32_t alignment);
// Attribute bit of DrawText that swaps the colours, as inverse does.
constexpr uint32_t kTextAttributeInverse = 2;

// A text surface: where a character-cell text panel draws (pane, offset, background colour
// index and background mode).
struct sTextSurface {
  CScopeWnd* pane = nullptr;
  int32_t x = 0;
  int32_t y = 0;
  int32_t colour = 0;
  int32_t bkMode = OPAQUE;
};

// True on the thread that made the first living pane (the GUI thread).
bool IsGuiThread();

class CScopeWnd {
 public:
  CScopeWnd();
  virtual ~CScopeWnd();
  CScopeWnd(const CScopeWnd&) = delete;
  CScopeWnd& operator=(const CScopeWnd&) = delete;

  // Creates the pane's window: a child of `parent` at `rect` (the parent's client coordinates)
  // with a window name.
  bool Create(HWND parent, const RECT& rect, int32_t id, const char* name = "");
  HWND GetSafeHwnd() const { return hwnd_; }
  // The pane of a window (null for any other window).
  static CScopeWnd* FromHandle(HWND hwnd);

  // ---- what a pane kind may change, in this order

  virtual void OnPaintBefore(HDC /*paint*/, const RECT& /*update*/) {}
  virtual void OnPaintAfter(HDC /*paint*/, const RECT& /*update*/) {}
  virtual void OnOffscreenCreated(HDC /*offscreen*/, SIZE /*size*/) {}
  // Draws the content, then invalidates the whole pane and repaints it unless deferred.
  virtual void Redraw();
  virtual HDC GetOffscreenDC();
  // After every drawing operation on the off-screen context.
  virtual void EndDraw() {}
  virtual void Refresh() {}
  virtual void DrawContent() { Erase(); }
  // Fills the off-screen surface with the pane colour, then invalidates and repaints as Redraw.
  virtual void Erase();
  // A message the pane kind handles itself before the base (true: handled, *result answers).
  virtual bool OnPaneMessage(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                             LRESULT* /*result*/) {
    return false;
  }
  // The pointer moved on to another pane (it was over this one).
  virtual void OnPointerLeft() {}
  // Wheel input while the pointer is over the pane; true when used.
  virtual bool OnPaneWheel(uint32_t /*flags*/, int32_t /*delta*/, int32_t /*x*/, int32_t /*y*/) {
    return false;
  }

  // ---- drawing

  // Invalidates the rectangle (the empty rectangle: the whole pane) without erasing; with
  // `paintNow` and no deferral repaints at once. 1 while deferred, else 0 (0 without a window).
  int32_t InvalidateArea(const RECT& rect, bool paintNow);
  // Paints the invalid part now on the GUI thread; elsewhere it waits for the GUI thread's next
  // paint. While the main window is minimised nothing paints and a full refresh is pending.
  void RepaintNow();
  void BeginDeferUpdate() { deferred_ = true; }
  void EndDeferUpdate();
  bool IsDeferred() const { return deferred_; }
  // The off-screen surface is made anew at the next paint.
  void MarkForRebuild() { rebuild_ = true; }
  // Fills the rectangle (the empty rectangle: the whole pane) with a palette colour.
  void FillArea(const RECT& rect, int32_t colour);
  // One text at (x, y) in colour A on colour B (swapped for inverse 1 or the inverse attribute),
  // the font of the selector, the alignment (0-2) from the current position.
  void DrawText(int32_t colourA, int32_t colourB, int32_t bkMode, int32_t fontSelector, int32_t x,
                int32_t y, int32_t alignment, int32_t inverse, uint32_t attributes,
                std::string_view text);
  // Selects font 0-3 into the off-screen context; the previous index.
  int32_t SelectFont(int32_t index);
  // After a palette change: the pane colour, then the content.
  void RefreshPalette();
  // The off-screen surface as a DIB (null while the pane has none).
  CDib* GetOffscreenDib();
  gfx::Surface* OffscreenSurface() { return surface_.get(); }
  RECT StoredClientRect() const { return client_; }

  // ---- shared by all panes

  static const gfx::Font* GetScopeFont(int32_t index);  // null before the first pane
  static int32_t GetTextWidth(std::string_view text, int32_t font);
  // Style 0 font 0, 1 font 1, any other font 2.
  static int32_t GetTextWidthByStyle(std::string_view text, int32_t style);
  static CScopeWnd* GetPaneUnderMouse();
  static CScopeWnd* SetPaneUnderMouse(CScopeWnd* pane);
  static void SetTextSurface(int32_t index, CScopeWnd* pane, int32_t x, int32_t y,
                             int32_t colour, int32_t bkMode);
  static bool GetTextSurfaceOrigin(int32_t index, int32_t* x, int32_t* y, int32_t* colour);
  static void DrawSurfaceText(int32_t surface, int32_t colourA, int32_t colourB,
                              int32_t fontSelector, int32_t x, int32_t y, int32_t alignment,
                              int32_t inverse, uint32_t attributes, std::string_view text);
  static void FillSurfaceRect(int32_t colour, int32_t width, int32_t height, int32_t x,
                              int32_t y, int32_t surface);
  // How many times the panes took the fonts (once per first pane).
  static int32_t FontLoads();
  static int32_t PaneCount();
  // The main window came back from minimised: runs the full refresh a paint asked for meanwhile
  // (every pane rebuilt and repainted), once.
  static void RunPendingRefresh();
  static bool RefreshPending();
  // Every pane rebuilt at its next paint and invalidated (a palette change).
  static void RebuildAll();
  // The panes whose windows cover part of a screen rectangle get it invalidated.
  static void InvalidateScreenRect(const RECT& screen);

  // The window procedure's work for a pane.
  static LRESULT Dispatch(CScopeWnd* pane, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  void BuildOffscreen(int32_t width, int32_t height);
  void OnPaint();
  RECT Area(const RECT& rect) const;

  bool deferred_ = false;
  std::unique_ptr<gfx::Canvas> offscreen_;
  bool rebuild_ = false;
  std::unique_ptr<gfx::Surface> surface_;
  CDib dib_;
  RECT client_{};
  int32_t font_ = 0;
  HWND hwnd_{};
};
