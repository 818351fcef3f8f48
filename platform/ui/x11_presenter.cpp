#include "platform/ui/x11_presenter.h"

#include <cstring>
#include <vector>

#include "platform/ui/compositor.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"

// Xlib last: its macros (None, Bool, KeyPress, ...) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ui {

const PanelKeyMapping kPanelKeyMap[4] = {
    {"F5", 48}, {"F6", 49}, {"F7", 50}, {"F8", 52}};

namespace {
constexpr int kWheelUpButton = 4;
constexpr int kWheelDownButton = 5;
constexpr int kBytesPerXPixel = 4;

input::Button ButtonOf(unsigned int x) {
  if (x == Button3) return input::Button::kRight;
  if (x == Button2) return input::Button::kMiddle;
  return input::Button::kLeft;
}
}  // namespace

struct X11Presenter::Impl {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  Atom deleteWindow = 0;
  std::vector<char> pixels;  // the XImage's bytes, 32 bits per pixel
  XImage* image = nullptr;

  ~Impl() {
    if (image) {
      image->data = nullptr;  // ours, in `pixels`
      XDestroyImage(image);
    }
    if (gc) XFreeGC(display, gc);
    if (window) XDestroyWindow(display, window);
    if (display) XCloseDisplay(display);
  }
};

X11Presenter::X11Presenter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Presenter::~X11Presenter() = default;

std::unique_ptr<X11Presenter> X11Presenter::Open(const char* display, std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->display = XOpenDisplay(display);
  if (!impl->display) {
    if (error) *error = "cannot open the X display (is DISPLAY set and the server running?)";
    return nullptr;
  }
  Display* d = impl->display;
  const int screen = DefaultScreen(d);
  Visual* visual = DefaultVisual(d, screen);
  if (DefaultDepth(d, screen) < 24 || visual->c_class != TrueColor) {
    if (error) *error = "the X display has no 24-bit true-colour visual";
    return nullptr;
  }
  impl->window = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, kScreenWidth,
                                     kScreenHeight, 0, BlackPixel(d, screen),
                                     BlackPixel(d, screen));
  XStoreName(d, impl->window, "Vantor");
  XSizeHints hints{};
  hints.flags = PMinSize | PMaxSize;
  hints.min_width = hints.max_width = kScreenWidth;
  hints.min_height = hints.max_height = kScreenHeight;
  XSetWMNormalHints(d, impl->window, &hints);
  impl->deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, impl->window, &impl->deleteWindow, 1);
  XSelectInput(d, impl->window,
               ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                   ButtonReleaseMask | PointerMotionMask | StructureNotifyMask);
  impl->gc = XCreateGC(d, impl->window, 0, nullptr);
  impl->pixels.resize(static_cast<size_t>(kScreenWidth) * kScreenHeight * kBytesPerXPixel);
  impl->image = XCreateImage(d, visual, static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap,
                             0, impl->pixels.data(), kScreenWidth, kScreenHeight, 32, 0);
  if (!impl->image) {
    if (error) *error = "the X display refused an image of the screen's size";
    return nullptr;
  }
  XMapWindow(d, impl->window);
  // Wait for the window to be mapped, so that the first frame reaches the screen.
  for (XEvent ev;;) {
    XWindowEvent(d, impl->window, StructureNotifyMask, &ev);
    if (ev.type == MapNotify) break;
  }
  return std::unique_ptr<X11Presenter>(new X11Presenter(std::move(impl)));
}

const gfx::Surface& X11Presenter::PresentFrame() {
  frame_ = ComposeScreen();
  XImage* img = impl_->image;
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint8_t* src = frame_->PixelAddress(0, y);
    for (int x = 0; x < kScreenWidth; ++x) {
      const unsigned long pixel = (static_cast<unsigned long>(src[3 * x + 2]) << 16) |
                                  (static_cast<unsigned long>(src[3 * x + 1]) << 8) |
                                  src[3 * x];
      XPutPixel(img, x, y, pixel);
    }
  }
  XPutImage(impl_->display, impl_->window, impl_->gc, img, 0, 0, 0, 0, kScreenWidth,
            kScreenHeight);
  XSync(impl_->display, False);
  return *frame_;
}

int X11Presenter::HandleEvents() {
  Display* d = impl_->display;
  int handled = 0;
  while (XPending(d) > 0) {
    XEvent ev;
    XNextEvent(d, &ev);
    ++handled;
    switch (ev.type) {
      case Expose:
        if (frame_ && ev.xexpose.count == 0)
          XPutImage(d, impl_->window, impl_->gc, impl_->image, 0, 0, 0, 0, kScreenWidth,
                    kScreenHeight);
        break;
      case MotionNotify:
        input::MouseMove(POINT{ev.xmotion.x, ev.xmotion.y});
        break;
      case ButtonPress:
      case ButtonRelease: {
        const POINT at{ev.xbutton.x, ev.xbutton.y};
        if (ev.xbutton.button == kWheelUpButton || ev.xbutton.button == kWheelDownButton) {
          if (ev.type == ButtonPress)
            input::MouseWheel(at, ev.xbutton.button == kWheelUpButton ? WHEEL_DELTA
                                                                      : -WHEEL_DELTA);
          break;
        }
        input::MouseButton(at, ButtonOf(ev.xbutton.button), ev.type == ButtonPress);
        break;
      }
      case KeyPress:
      case KeyRelease: {
        char text[8] = {};
        KeySym sym = NoSymbol;
        const int n = XLookupString(&ev.xkey, text, sizeof text - 1, &sym, nullptr);
        const char* name = XKeysymToString(sym);
        bool panel = false;
        for (const PanelKeyMapping& m : kPanelKeyMap) {
          if (name && std::strcmp(name, m.keyName) == 0) {
            panel = true;
            if (ev.type == KeyPress) input::DeliverInstrumentWord(m.word);
          }
        }
        if (!panel)
          input::Key(static_cast<UINT>(sym & 0xFFFF), ev.type == KeyPress,
                     n == 1 ? static_cast<uint8_t>(text[0]) : 0);
        break;
      }
      case ClientMessage:
        if (static_cast<Atom>(ev.xclient.data.l[0]) == impl_->deleteWindow && onClose_) onClose_();
        break;
      default:
        break;
    }
  }
  return handled;
}

std::unique_ptr<gfx::Surface> X11Presenter::ReadBack() {
  XImage* img = XGetImage(impl_->display, impl_->window, 0, 0, kScreenWidth, kScreenHeight,
                          AllPlanes, ZPixmap);
  if (!img) return nullptr;
  auto out = gfx::Surface::Create(kScreenWidth, kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      out->SetPixel(x, y, RGB(static_cast<BYTE>((p >> 16) & 0xFF),
                              static_cast<BYTE>((p >> 8) & 0xFF), static_cast<BYTE>(p & 0xFF)));
    }
  XDestroyImage(img);
  return out;
}

unsigned long X11Presenter::WindowId() const { return impl_->window; }

}  // namespace ui
