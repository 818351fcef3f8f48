// The main frame's control bars: child windows of the frame docked at one of its edges, hidden
// until shown. A shown bar takes its side of the frame's client area; the view gets the rest.
//
// CScopeToolBar is a row (or, docked left, a column) of buttons whose faces are images cut from
// one bitmap strip; a click on a button sends its command to the frame (WM_COMMAND), as a menu
// command would, and resting on one shows its tooltip. Separators are gaps. CScopeStatusBar is a
// bar of text panes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/scope_bitmap.h"
#include "platform/ui/controls.h"
#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

// A button table's separator (and the status bar's plain indicator).
constexpr UINT ID_SEPARATOR = 0;

enum class eBarDock { kTop, kBottom, kLeft };

class CScopeControlBar {
 public:
  CScopeControlBar() = default;
  virtual ~CScopeControlBar();
  CScopeControlBar(const CScopeControlBar&) = delete;
  CScopeControlBar& operator=(const CScopeControlBar&) = delete;

  HWND GetSafeHwnd() const { return hwnd_; }
  UINT GetDlgCtrlID() const { return id_; }
  eBarDock Dock() const { return dock_; }
  bool IsVisible() const;
  // Shows or hides the bar (the frame lays out its client area afterwards).
  void Show(bool show);
  // How much of the frame's client area a shown bar takes: its width docked left, else its
  // height.
  virtual int32_t Depth() const = 0;

  // The window procedure's work for a bar.
  static LRESULT Dispatch(CScopeControlBar* bar, HWND hwnd, UINT msg, WPARAM wParam,
                          LPARAM lParam);

 protected:
  // A hidden child window of `frame` with the control id.
  bool CreateBar(HWND frame, UINT id, eBarDock dock);
  void Invalidate();
  virtual void Paint(gfx::Canvas& dc, const RECT& client) = 0;
  virtual void OnButtonDown(POINT) {}
  virtual void OnButtonUp(POINT) {}
  virtual void OnRightButtonUp(POINT) {}
  virtual void OnWheel(WPARAM, LPARAM) {}
  // Every mouse message the bar receives, before its handling.
  virtual void OnMouseMessage(const MSG&) {}
  // WM_NOTIFY from the bar's own controls.
  virtual LRESULT OnNotify(NMHDR*) { return 0; }
  HWND Frame() const { return frame_; }

 private:
  HWND hwnd_{};
  HWND frame_{};
  UINT id_ = 0;
  eBarDock dock_ = eBarDock::kTop;
};

class CScopeToolBar : public CScopeControlBar {
 public:
  // The frame's default sizes: 16 x 15 images on 23 x 22 buttons.
  static constexpr SIZE kDefaultImage{16, 15};
  static constexpr SIZE kDefaultButton{23, 22};

  bool Create(HWND frame, UINT id, eBarDock dock);
  // The image strip: images of the image size side by side. False when it cannot be loaded.
  bool LoadBitmap(uint32_t resourceId);
  // The buttons: a command each, ID_SEPARATOR for a gap; the buttons take the strip's images in
  // order. False for an empty table.
  bool SetButtons(const UINT* ids, int32_t count);
  // One button's command and image (-1: no image).
  void SetButtonInfo(int32_t index, UINT id, int32_t image);
  void SetSizes(SIZE button, SIZE image);

  int32_t GetCount() const { return static_cast<int32_t>(buttons_.size()); }
  UINT GetItemID(int32_t index) const;
  int32_t GetImage(int32_t index) const;
  int32_t CommandToIndex(UINT id) const;
  // A button's rectangle in the bar's client coordinates (empty outside the table).
  RECT GetItemRect(int32_t index) const;
  // The button under a client point, -1 for none (separators are none).
  int32_t HitTest(POINT client) const;
  // The strip (the bar owns it).
  CScopeBitmap& Strip() { return strip_; }
  // The tooltip window (null before Create).
  HWND GetToolTips() const { return tips_; }
  // The tooltip of a command ("" for none): the text after the line break of its prompt.
  virtual std::string TipText(UINT id) const {
    (void)id;
    return std::string();
  }

  int32_t Depth() const override;

 protected:
  void Paint(gfx::Canvas& dc, const RECT& client) override;
  void OnButtonDown(POINT p) override;
  void OnButtonUp(POINT p) override;
  void OnMouseMessage(const MSG& msg) override;
  LRESULT OnNotify(NMHDR* header) override;
  int32_t Pressed() const { return pressed_; }

 private:
  struct sButton {
    UINT id = ID_SEPARATOR;
    int32_t image = -1;
  };
  std::vector<sButton> buttons_;
  CScopeBitmap strip_;
  SIZE button_ = kDefaultButton;
  SIZE image_ = kDefaultImage;
  int32_t pressed_ = -1;
  // One tool per button at its rectangle, its text asked for when it shows.
  void UpdateTools();
  HWND tips_{};
  int32_t tools_ = 0;
  std::string tipText_;
};

class CScopeStatusBar : public CScopeControlBar {
 public:
  bool Create(HWND frame, UINT id);
  // One pane per indicator; an indicator's text is its pane's text (empty for a separator).
  bool SetIndicators(const UINT* ids, int32_t count);
  int32_t GetCount() const { return static_cast<int32_t>(panes_.size()); }
  void SetPaneText(int32_t pane, const std::string& text);
  std::string GetPaneText(int32_t pane) const;

  int32_t Depth() const override;

 protected:
  void Paint(gfx::Canvas& dc, const RECT& client) override;

 private:
  std::vector<std::string> panes_;
};
