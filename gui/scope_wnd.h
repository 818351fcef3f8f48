// The base of the scope's panes: a rectangle of the view (screen coordinates) that lays itself
// out and paints itself into the view's drawing context. The panes of the screen derive from it.
#pragma once
#include "platform/ui/paint.h"
#include "platform/ui/windef.h"

class CScopeWnd {
 public:
  virtual ~CScopeWnd() = default;
  // Once, when the pane is first shown.
  virtual void OnFirstShow() {}
  // After creation and every change of the pane's rectangle.
  virtual void Layout() {}
  // Paints the pane; the base draws its outline.
  virtual void Redraw(HDC dc, POINT origin) { DrawOutline(dc, origin); }
  // The base fills the pane with the pane colour.
  virtual void DrawOutline(HDC dc, POINT origin);

  void SetRect(const RECT& screen) { rect_ = screen; }
  const RECT& GetWindowRect() const { return rect_; }

 protected:
  RECT rect_{};
};
