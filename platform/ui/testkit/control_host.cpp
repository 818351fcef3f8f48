/*
 * Puts a control under test inside a real parent window and feeds it input by hand. The
 * constructor makes the parent through the recorder, Make hangs children on it, and the input
 * methods inject an event and then pump the calling thread, so the control's reactions have been
 * dispatched when they return. Use the object on the thread that made it, since that thread's
 * queue is the one pumped.
 */
#include "platform/ui/testkit/control_host.h"

#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace ui::testkit {

namespace {
constexpr int kHostWidth = 400;
constexpr int kHostHeight = 300;
}  // namespace

ControlHost::ControlHost(Recorder::Handler handler) {
  // The handler goes in before the parent exists, so it also sees the messages sent during
  // creation.
  if (handler) rec_.SetHandler(std::move(handler));
  parent_ = rec_.Create("host", WS_POPUP | WS_VISIBLE);
  // The recorder makes its windows 100 x 100, hence the resize.
  SetWindowPos(parent_, nullptr, 0, 0, kHostWidth, kHostHeight, SWP_NOZORDER);
}

ControlHost::~ControlHost() {
  // Capture and focus go first, while the windows still exist; the last pump handles what their
  // destruction left queued. The recorder member is still alive throughout.
  ReleaseCapture();
  SetFocus(nullptr);
  DestroyWindow(parent_);
  PumpUntilIdle();
}

HWND ControlHost::Make(const char* className, DWORD style, RECT r, int id) {
  // The rectangle's edges become a position and a size: {10, 20, 110, 45} gives a control 100 wide
  // and 25 high.
  return CreateWindowEx(0, className, "", WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                        r.right - r.left, r.bottom - r.top, parent_,
                        ChildId(static_cast<UINT_PTR>(id)), nullptr, nullptr);
}

void ControlHost::Press(POINT screen, bool down) {
  input::MouseButton(screen, input::Button::kLeft, down);
  PumpUntilIdle();
}

void ControlHost::Click(POINT screen) {
  Press(screen, true);
  Press(screen, false);
}

void ControlHost::Key(UINT virtualKey) {
  input::Key(virtualKey, true);
  input::Key(virtualKey, false);
  PumpUntilIdle();
}

RECT TabItemOnScreen(HWND tab, int index) {
  RECT r{};
  if (!SendMessage(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)))
    return RECT{};
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ClientToScreen(tab, &a);
  ClientToScreen(tab, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

}  // namespace ui::testkit
