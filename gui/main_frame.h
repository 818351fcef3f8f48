// The main frame: the top-level window "Scope" that holds the view. Closing it ends the
// application's message loop, after which the application object shuts the system down.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

class CScopeView;

// What the frame asks of the application that owns it (installed by the application when it
// builds the frame). Defaults: a frame without an application handles no command of its own.
class cFrameNeighbours {
 public:
  virtual ~cFrameNeighbours() = default;
  // A menu command the frame does not handle itself; true when the application handled it.
  virtual bool OnCommand(UINT id) {
    (void)id;
    return false;
  }
  // Shows context menu `menu` at a screen point. The default has no menus yet.
  virtual void TrackContextMenu(int32_t menu, POINT screen) {
    (void)menu;
    (void)screen;
  }
};
cFrameNeighbours& FrameNeighbours();
void InstallFrameNeighbours(std::unique_ptr<cFrameNeighbours> impl);

class CMainFrame {
 public:
  CMainFrame();
  ~CMainFrame();
  CMainFrame(const CMainFrame&) = delete;
  CMainFrame& operator=(const CMainFrame&) = delete;

  // Creates the frame window over the screen and the view inside it; with `minimized` the
  // frame starts minimised.
  bool Create(CScopeView* view, bool minimized);
  HWND GetSafeHwnd() const { return hwnd_; }
  CScopeView* GetActiveView() const { return view_; }

  // Removes the menu commands the instrument does not offer (end of the start-up).
  void PruneMenus();
  // One update step of the frame (after the help file is chosen).
  void RunUpdateStep();

  // Shows a context menu at a screen point (the panes' right click).
  static void TrackContextMenu(int32_t menu, POINT screen);

  // The window procedure's work for this frame.
  static LRESULT Dispatch(CMainFrame* frame, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  HWND hwnd_;
  CScopeView* view_ = nullptr;
};

// The main frame of the running instrument (null before it exists and after it is gone).
extern CMainFrame* g_pMainFrame;

// 1 while the main window is minimised.
extern std::atomic<int32_t> g_MainWindowMinimised;
