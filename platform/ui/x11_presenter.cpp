/*
 * Shows the composed screen in one fixed-size X11 window and turns X events into input for the
 * window system. Open makes the connection, window and image; after that, PresentFrame composes a
 * frame, sends the rows that changed and waits for the server, while HandleEvents drains the event
 * queue without blocking. Key and wheel events are first offered to the panel mapping, and become
 * ordinary input only if it declines them. HandleEvents also passes on clipboard copies, bells and
 * requests to raise another process's windows. The X image keeps the last frame sent, so an
 * exposed window is redrawn without composing again.
 */
#include "platform/ui/x11_presenter.h"

#include <cstring>
#include <utility>
#include <vector>

#include "platform/ui/beep.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/compositor.h"
#include "platform/ui/cursor.h"
#include "platform/ui/input.h"
#include "platform/ui/panel_map.h"
#include "platform/ui/program_windows.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"

// Xlib last: its macros (None, Bool, KeyPress, ...) must not reach the headers above.
#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include "platform/ui/xlib_calls.h"

namespace ui {

// Maps by offset within runs of consecutive keysyms, then by table. Both letter cases give the
// same code, since a virtual key names the key and not the character: XK_c and XK_C both give 'A'
// + 2 = 'C'. Returns 0 for a keysym without a virtual key; HandleEvents may then still pass the
// key on by its character.
UINT VirtualKeyOfKeySym(unsigned long keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<UINT>('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<UINT>('A' + (keysym - XK_A));
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<UINT>('0' + (keysym - XK_0));
  if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<UINT>(VK_F1 + (keysym - XK_F1));
  // The keypad gives these digit keysyms with Num Lock in effect; otherwise the same keys arrive
  // as XK_KP_Home, XK_KP_Left and so on, which the switch folds into the navigation keys.
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
    return static_cast<UINT>(VK_NUMPAD0 + (keysym - XK_KP_0));
  switch (keysym) {
    case XK_BackSpace: return VK_BACK;
    case XK_Tab:
    // Shift+Tab commonly arrives as this keysym instead of XK_Tab; without it, tabbing backwards
    // would be lost.
    case XK_ISO_Left_Tab: return VK_TAB;
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    case XK_Prior:
    case XK_KP_Prior: return VK_PRIOR;
    case XK_Next:
    case XK_KP_Next: return VK_NEXT;
    case XK_End:
    case XK_KP_End: return VK_END;
    case XK_Home:
    case XK_KP_Home: return VK_HOME;
    case XK_Left:
    case XK_KP_Left: return VK_LEFT;
    case XK_Up:
    case XK_KP_Up: return VK_UP;
    case XK_Right:
    case XK_KP_Right: return VK_RIGHT;
    case XK_Down:
    case XK_KP_Down: return VK_DOWN;
    case XK_Insert:
    case XK_KP_Insert: return VK_INSERT;
    case XK_Delete:
    case XK_KP_Delete: return VK_DELETE;
    // Left and right modifier keys share one code, so callers cannot tell the sides apart.
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return VK_MENU;
    case XK_KP_Multiply: return VK_MULTIPLY;
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Subtract: return VK_SUBTRACT;
    case XK_KP_Decimal: return VK_DECIMAL;
    case XK_KP_Divide: return VK_DIVIDE;
    case XK_Pause: return VK_PAUSE;
    case XK_Print: return VK_SNAPSHOT;
    default: return 0;
  }
}

namespace {

// Keeps Shift, Control and Alt (by convention Mod1) and drops the rest of the X state, such as
// Caps Lock and held mouse buttons. X reports the state as it was just before the event, so the
// press of Shift itself comes without kModShift and its release comes with it.
uint32_t ModifiersOf(unsigned int state) {
  return ((state & ShiftMask) ? kModShift : 0) | ((state & ControlMask) ? kModControl : 0) |
         ((state & Mod1Mask) ? kModAlt : 0);
}

void Deliver(const std::vector<uint32_t>& words) {
  for (uint32_t w : words) input::DeliverInstrumentWord(w);
}

// The switch has no default, so that a compiler can warn when a new CursorKind is left out; the
// return after it covers values outside the enumeration with the arrow.
unsigned int FontCursorOf(CursorKind shape) {
  switch (shape) {
    case CursorKind::kArrow: return XC_left_ptr;
    case CursorKind::kIBeam: return XC_xterm;
    case CursorKind::kWait:
    case CursorKind::kAppStarting: return XC_watch;
    case CursorKind::kCross: return XC_crosshair;
    case CursorKind::kUpArrow: return XC_sb_up_arrow;
    case CursorKind::kSizeNWSE: return XC_bottom_right_corner;
    case CursorKind::kSizeNESW: return XC_bottom_left_corner;
    case CursorKind::kSizeWE: return XC_sb_h_double_arrow;
    case CursorKind::kSizeNS: return XC_sb_v_double_arrow;
    case CursorKind::kSizeAll: return XC_fleur;
    case CursorKind::kNo: return XC_X_cursor;
    case CursorKind::kHand: return XC_hand2;
    case CursorKind::kHelp: return XC_question_arrow;
  }
  return XC_left_ptr;
}

// The core X protocol has no wheel event: each notch arrives as a press and release of button 4
// (up) or 5 (down).
constexpr int kWheelUpButton = 4;
constexpr int kWheelDownButton = 5;
constexpr int kBytesPerXPixel = 4;

// X numbers the buttons 1 left, 2 middle, 3 right. Any number other than 2 and 3 counts as left
// here, so the caller must take out the wheel's 4 and 5 first.
input::Button ButtonOf(unsigned int x) {
  if (x == Button3) return input::Button::kRight;
  if (x == Button2) return input::Button::kMiddle;
  return input::Button::kLeft;
}
}  // namespace

// Owns the connection and everything made on it. Open fills it step by step and may give up
// halfway; the destructor tests each handle, so a partly filled Impl is released correctly.
struct X11Presenter::Impl {
  const sXlibCalls* x = nullptr;  // the X library
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  Atom deleteWindow = 0;
  // The CLIPBOARD selection and the targets it offers.
  Atom clipboard = 0, targets = 0, png = 0, utf8 = 0;
  uint64_t clipboardSerial = 0;  // the copy the selection was last taken for
  // `image` points straight into this buffer, so it must keep its size and place for as long as
  // the image exists.
  std::vector<char> pixels;  // the XImage's bytes, 32 bits per pixel
  XImage* image = nullptr;
  Cursor cursor = 0;  // the pointer shown over the window (0: the parent's)
  // The cursor font glyph shown, or -1 while the pointer is hidden or none has been set yet.
  int cursorGlyph = -1;
  PanelKeyTracker panelKeys;  // the knob keys held down

  // Resources go before the connection they belong to. `x` is set before any handle, so it is
  // valid wherever a handle is non-zero.
  ~Impl() {
    if (cursor) x->XFreeCursor(display, cursor);
    // XDestroyImage frees the data pointer along with the image; left in place, the vector's
    // memory would be freed twice.
    if (image) {
      image->data = nullptr;  // ours, in `pixels`
      XDestroyImage(image);
    }
    if (gc) x->XFreeGC(display, gc);
    if (window) x->XDestroyWindow(display, window);
    if (display) x->XCloseDisplay(display);
  }
};

namespace {

// Window managers put a program's top-level window under a frame or two of their own: the search
// for a process's windows goes this deep below the root.
constexpr int kProgramWindowDepth = 3;
// _NET_ACTIVE_WINDOW's source: a pager or task bar, whose request the window manager honours.
constexpr long kActivationByPager = 2;

// The process that owns a window by its _NET_WM_PID; 0 when it names none.
uint32_t WindowProcess(const sXlibCalls* x, Display* d, Window w, Atom pidAtom) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  uint32_t pid = 0;
  // Asks for a single 32-bit item. A window without the property still gives Success, but with no
  // type and no items, so the checks below decide and the result stays 0.
  if (x->XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                            &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands out format 32 items as an array of long, 8 bytes each on 64-bit Linux, whatever
    // the format's name suggests; hence the read as unsigned long before narrowing.
    if (type == XA_CARDINAL && format == 32 && items == 1)
      pid = static_cast<uint32_t>(*reinterpret_cast<const unsigned long*>(data));
    x->XFree(data);
  }
  return pid;
}

// Looked up once per request and handed down the recursion, which saves a server round trip for
// each window.
struct sRaiseAtoms {
  Atom pid = 0, active = 0;
};

// Restores and raises the windows of process `pid` under `parent`, and asks the window manager
// to make them active.
void RaiseProcessWindowsUnder(const sXlibCalls* x, Display* d, Window parent, uint32_t pid,
                              const sRaiseAtoms& atoms, int depth) {
  // With a starting depth of 3, the root's children, grandchildren and great-grandchildren are
  // examined; the call for the level below gets 0 and stops here.
  if (depth <= 0) return;
  Window root = 0, up = 0, *children = nullptr;
  unsigned int count = 0;
  if (!x->XQueryTree(d, parent, &root, &up, &children, &count)) return;
  const Atom active = atoms.active;
  for (unsigned int i = 0; i < count; ++i) {
    const Window w = children[i];
    // A window of another process, or of none, may be a window manager's frame around the one
    // wanted, so the search goes on inside it. A matching window is raised and not searched
    // further.
    if (WindowProcess(x, d, w, atoms.pid) != pid) {
      RaiseProcessWindowsUnder(x, d, w, pid, atoms, depth - 1);
      continue;
    }
    // Mapping brings back an iconified window; raising alone would leave it hidden.
    x->XMapRaised(d, w);
    // The request goes to the root window with the substructure masks, because that is where the
    // window manager listens. It decides about activation; this code doesn't take the focus
    // itself.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = active;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = kActivationByPager;
    ev.xclient.data.l[1] = CurrentTime;
    x->XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  }
  if (children) x->XFree(children);
}

void RaiseProcessWindows(const sXlibCalls* x, Display* d, uint32_t pid) {
  if (pid == 0) return;  // no process: it would match every window that names none
  sRaiseAtoms atoms;
  // The lookup is told not to create the atom: if no client has ever made it, no window can carry
  // the property and the walk over the tree is saved.
  atoms.pid = x->XInternAtom(d, "_NET_WM_PID", True);
  if (atoms.pid == 0) return;  // no window names its process
  atoms.active = x->XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  RaiseProcessWindowsUnder(x, d, DefaultRootWindow(d), pid, atoms, kProgramWindowDepth);
}

}  // namespace

X11Presenter::X11Presenter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as the unique_ptr needs its destructor.
X11Presenter::~X11Presenter() = default;

// Returns null on failure, with the reason in `error` if the caller gave one; whatever was already
// made is released with `impl`. A null `display` makes Xlib use the DISPLAY variable.
std::unique_ptr<X11Presenter> X11Presenter::Open(const char* display, std::string* error) {
  const sXlibCalls* x = XlibCalls(error);
  if (!x) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->x = x;
  impl->display = x->XOpenDisplay(display);
  if (!impl->display) {
    if (error) *error = "cannot open the X display (is DISPLAY set and the server running?)";
    return nullptr;
  }
  Display* d = impl->display;
  const int screen = DefaultScreen(d);
  Visual* visual = DefaultVisual(d, screen);
  // Pixels are written as packed 8-8-8 colours, without allocating any in a colour map, which
  // needs a TrueColor visual of sufficient depth.
  if (DefaultDepth(d, screen) < 24 || visual->c_class != TrueColor) {
    if (error) *error = "the X display has no 24-bit true-colour visual";
    return nullptr;
  }
  impl->window = x->XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, kScreenWidth,
                                     kScreenHeight, 0, BlackPixel(d, screen),
                                     BlackPixel(d, screen));
  x->XStoreName(d, impl->window, "Vantor");
  XSizeHints hints{};
  // Equal minimum and maximum sizes ask the window manager not to let the user resize the window,
  // since frames have one fixed size.
  hints.flags = PMinSize | PMaxSize;
  hints.min_width = hints.max_width = kScreenWidth;
  hints.min_height = hints.max_height = kScreenHeight;
  x->XSetWMNormalHints(d, impl->window, &hints);
  impl->deleteWindow = x->XInternAtom(d, "WM_DELETE_WINDOW", False);
  impl->clipboard = x->XInternAtom(d, "CLIPBOARD", False);
  impl->targets = x->XInternAtom(d, "TARGETS", False);
  impl->png = x->XInternAtom(d, "image/png", False);
  impl->utf8 = x->XInternAtom(d, "UTF8_STRING", False);
  // With this protocol set, the close button sends a ClientMessage that HandleEvents passes to
  // onClose_; otherwise the window manager may simply cut the connection.
  x->XSetWMProtocols(d, impl->window, &impl->deleteWindow, 1);
  // Must come before XMapWindow: without StructureNotifyMask in place the MapNotify awaited below
  // would not be reported, and the loop would wait forever.
  x->XSelectInput(d, impl->window,
               ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                   ButtonReleaseMask | PointerMotionMask | StructureNotifyMask);
  impl->gc = x->XCreateGC(d, impl->window, 0, nullptr);
  impl->pixels.resize(static_cast<size_t>(kScreenWidth) * kScreenHeight * kBytesPerXPixel);
  // The last two arguments pad rows to 32 bits and let Xlib work out the bytes per row, which
  // ConvertRow then reads back from the image.
  impl->image = x->XCreateImage(d, visual, static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap,
                             0, impl->pixels.data(), kScreenWidth, kScreenHeight, 32, 0);
  if (!impl->image) {
    if (error) *error = "the X display refused an image of the screen's size";
    return nullptr;
  }
  x->XMapWindow(d, impl->window);
  // Wait for the window to be mapped, so that the first frame reaches the screen.
  for (XEvent ev;;) {
    // Takes only structure events out of the queue; an Expose or key press that arrives meanwhile
    // stays there for HandleEvents.
    x->XWindowEvent(d, impl->window, StructureNotifyMask, &ev);
    if (ev.type == MapNotify) break;
  }
  return std::unique_ptr<X11Presenter>(new X11Presenter(std::move(impl)));
}

void X11Presenter::ShowCursorKind() {
  const CursorView view = CurrentCursor();
  // The serial changes with the cursor, so an unchanged one saves making a new X cursor for every
  // frame.
  if (view.serial == cursorSerial_) return;
  cursorSerial_ = view.serial;
  const sXlibCalls* x = impl_->x;
  Display* d = impl_->display;
  Cursor next = 0;
  int glyph = -1;
  if (view.visible) {
    glyph = static_cast<int>(FontCursorOf(view.shape));
    next = x->XCreateFontCursor(d, static_cast<unsigned int>(glyph));
  } else {
    // No cursor: a one-pixel pointer with an empty mask.
    static const char kBlank[1] = {0};
    // The one bitmap serves as both shape and mask; with no mask bit set nothing is drawn, so the
    // colours don't matter. It can be freed at once, as the server keeps what the cursor needs.
    const Pixmap blank = x->XCreateBitmapFromData(d, impl_->window, kBlank, 1, 1);
    XColor black{};
    next = x->XCreatePixmapCursor(d, blank, blank, &black, &black, 0, 0);
    x->XFreePixmap(d, blank);
  }
  // The new cursor is in place before the old one is freed.
  x->XDefineCursor(d, impl_->window, next);
  if (impl_->cursor) x->XFreeCursor(d, impl_->cursor);
  impl_->cursor = next;
  impl_->cursorGlyph = glyph;
}

int X11Presenter::ShownCursorGlyph() const { return impl_->cursorGlyph; }

namespace {

// Whether the image takes the composed pixels' bytes as they are, widened to 32 bits: blue,
// green, red, pad, in the memory order of an LSBFirst 8-8-8 true-colour image.
bool TakesBgrx(const XImage& img) {
  // For example, pixel 0x00112233 lies in such an image as the bytes 33 22 11 00, which is the
  // source's 33 22 11 plus a pad byte.
  return img.bits_per_pixel == 32 && img.byte_order == LSBFirst && img.red_mask == 0xFF0000 &&
         img.green_mask == 0xFF00 && img.blue_mask == 0xFF;
}

// Writes row `y` of `frame` into the image.
void ConvertRow(const gfx::Surface& frame, int y, XImage* img) {
  const uint8_t* src = frame.PixelAddress(0, y);
  if (TakesBgrx(*img)) {
    // The row's start comes from the image's own stride, which need not equal the width times the
    // pixel size.
    uint8_t* out = reinterpret_cast<uint8_t*>(img->data) + static_cast<size_t>(y) * img->bytes_per_line;
    for (int x = 0; x < kScreenWidth; ++x, src += 3, out += kBytesPerXPixel) {
      out[0] = src[0];
      out[1] = src[1];
      out[2] = src[2];
      out[3] = 0;
    }
    return;
  }
  for (int x = 0; x < kScreenWidth; ++x, src += 3) {
    // The slow path for other layouts: source bytes 33 22 11 become the value 0x112233, and
    // XPutPixel stores it by the image's byte order and pixel size.
    const unsigned long pixel = (static_cast<unsigned long>(src[2]) << 16) |
                                (static_cast<unsigned long>(src[1]) << 8) | src[0];
    XPutPixel(img, x, y, pixel);
  }
}

bool RowsDiffer(const gfx::Surface& a, const gfx::Surface& b, int y) {
  return std::memcmp(a.PixelAddress(0, y), b.PixelAddress(0, y),
                     static_cast<size_t>(kScreenWidth) * gfx::kBytesPerPixel) != 0;
}

}  // namespace

// Composes into next_, compares with frame_ (what the window shows), then swaps the two. The
// returned surface is therefore composed over two calls later; a caller that needs the picture
// longer must copy it.
const gfx::Surface& X11Presenter::PresentFrame() {
  ShowCursorKind();
  // Empty on the first call, and again on the second, since the first swap moves the only surface
  // into frame_. From then on the two are reused in turn.
  if (!next_) next_ = gfx::Surface::Create(kScreenWidth, kScreenHeight);
  if (!overlay_) overlay_ = gfx::Surface::Create(kScreenWidth, kScreenHeight);
  ComposeScreenInto(*next_, *overlay_);
  const sXlibCalls* x = impl_->x;
  XImage* img = impl_->image;
  // Only the rows that changed since the frame shown go to the server, a band of them at a time;
  // a frame like the last sends nothing.
  int sent = 0;
  // If rows 10 to 12 and row 40 changed, two bands go out: first = 10 with y ending at 13, then
  // first = 40 with y at 41, and sent is 4. Without an earlier frame the whole height is one band.
  for (int y = 0; y < kScreenHeight;) {
    if (frame_ && !RowsDiffer(*next_, *frame_, y)) {
      ++y;
      continue;
    }
    const int first = y;
    // Row `first` is already known to differ, so it is converted before the next comparison.
    do {
      ConvertRow(*next_, y, img);
      ++y;
    } while (y < kScreenHeight && (!frame_ || RowsDiffer(*next_, *frame_, y)));
    x->XPutImage(impl_->display, impl_->window, impl_->gc, img, 0, first, 0, first, kScreenWidth,
                 static_cast<unsigned>(y - first));
    sent += y - first;
  }
  // Only after the loop, which needs the old frame to compare with.
  std::swap(next_, frame_);
  // Waits for the server to take the picture, so frames never queue up behind a slow server.
  if (sent > 0) x->XSync(impl_->display, False);
  rowsSent_ = sent;
  return *frame_;
}

// Answers a request for the CLIPBOARD selection: its targets, the picture as image/png or the
// text as a string; any other target, or a copy larger than one request carries, is refused.
void AnswerSelectionRequest(const sXlibCalls* x, Display* d, const XSelectionRequestEvent& request,
                            Atom targets, Atom png, Atom utf8) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = d;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  // A property of 0 tells the requestor that it was refused. It is set below only once the data
  // has been written.
  reply.property = 0;
  // Older clients may leave the property out; the convention is then to use the target's name as
  // the property.
  const Atom property = request.property ? request.property : request.target;
  const std::string text = GetClipboardText();
  // Xlib gives the limit in units of 4 bytes; the 64 bytes leave room for the request's own
  // header. A limit of 65535 units gives 262140 - 64 = 262076 bytes.
  const size_t limit = static_cast<size_t>(x->XMaxRequestSize(d)) * 4 - 64;
  if (request.target == targets) {
    // Without text only the first two entries are sent, TARGETS and image/png; with text all
    // three, TARGETS, UTF8_STRING and STRING.
    const Atom offered[3] = {targets, text.empty() ? png : utf8, XA_STRING};
    x->XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered), text.empty() ? 2 : 3);
    reply.property = property;
  } else if ((request.target == utf8 || request.target == XA_STRING) && !text.empty()) {
    if (text.size() < limit) {
      x->XChangeProperty(d, request.requestor, property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
      reply.property = property;
    }
  } else if (request.target == png) {
    const std::vector<uint8_t> bytes = ClipboardPng();
    if (!bytes.empty() && bytes.size() < limit) {
      x->XChangeProperty(d, request.requestor, property, png, 8, PropModeReplace, bytes.data(),
                      static_cast<int>(bytes.size()));
      reply.property = property;
    }
  }
  // Sent for refusals too, or the requestor would wait until it times out, and after the property
  // is written, as the requestor reads it on this event. The empty event mask directs it to the
  // client that created the requestor window.
  x->XSendEvent(d, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
}

// Returns how many X events were taken; clipboard, bell and raise work isn't counted. It never
// waits for an event, so the caller has to call it regularly.
int X11Presenter::HandleEvents() {
  const sXlibCalls* x = impl_->x;
  Display* d = impl_->display;
  int handled = 0;
  // A new copy on the clipboard: the window offers it as the desktop's CLIPBOARD.
  if (const uint64_t serial = ClipboardSerial(); serial != impl_->clipboardSerial) {
    // Remembered so that ownership is taken once per copy; doing it on every call would keep
    // taking the selection back from other programs.
    impl_->clipboardSerial = serial;
    x->XSetSelectionOwner(d, impl_->clipboard, impl_->window, CurrentTime);
  }
  // The speaker's tones ring the window's bell.
  for (int32_t bells = TakePendingBells(); bells > 0; --bells) x->XBell(d, 0);
  // Another program's windows asked to the front.
  for (const uint32_t pid : TakeRaiseRequests()) RaiseProcessWindows(x, d, pid);
  // XPending also flushes the output buffer when its queue is empty, so the requests made above go
  // out even if no event is waiting.
  while (x->XPending(d) > 0) {
    XEvent ev;
    x->XNextEvent(d, &ev);
    ++handled;
    switch (ev.type) {
      case Expose:
        // The count tells how many Expose events still follow; the whole picture is redrawn once,
        // on the last. The image is complete because rows that didn't change keep their bytes from
        // earlier frames. Before the first frame there is nothing to draw.
        if (frame_ && ev.xexpose.count == 0)
          x->XPutImage(d, impl_->window, impl_->gc, impl_->image, 0, 0, 0, 0, kScreenWidth,
                    kScreenHeight);
        break;
      case MapNotify:
        mapped_ = true;
        break;
      case UnmapNotify:
        mapped_ = false;
        break;
      case MotionNotify:
        input::MouseMove(POINT{ev.xmotion.x, ev.xmotion.y});
        break;
      case ButtonPress:
      case ButtonRelease: {
        const POINT at{ev.xbutton.x, ev.xbutton.y};
        if (ev.xbutton.button == kWheelUpButton || ev.xbutton.button == kWheelDownButton) {
          // The release that ends each notch is dropped, or every notch would scroll twice.
          if (ev.type != ButtonPress) break;
          const int delta = ev.xbutton.button == kWheelUpButton ? WHEEL_DELTA : -WHEEL_DELTA;
          std::vector<uint32_t> words;
          if (MapPanelWheel(ModifiersOf(ev.xbutton.state), delta, &words)) {
            Deliver(words);
          } else {
            input::MouseWheel(at, delta);
          }
          break;
        }
        input::MouseButton(at, ButtonOf(ev.xbutton.button), ev.type == ButtonPress);
        break;
      }
      case KeyPress:
      case KeyRelease: {
        char text[8] = {};
        KeySym sym = NoSymbol;
        // The buffer's last byte is left out so the text stays zero-terminated, which
        // XLookupString doesn't do itself.
        const int n = x->XLookupString(&ev.xkey, text, sizeof text - 1, &sym, nullptr);
        const UINT vk = VirtualKeyOfKeySym(sym);
        const bool down = ev.type == KeyPress;
        std::vector<uint32_t> words;
        // Releases go through the tracker as well as presses, so it can tell which knob keys are
        // still held. A key it takes doesn't reach the windows.
        if (vk && impl_->panelKeys.Map(vk, ModifiersOf(ev.xkey.state), down, &words)) {
          Deliver(words);
          break;
        }
        // Characters pass in the instrument's single-byte code page (Latin-1 keys as they are).
        const uint8_t ch = n == 1 ? static_cast<uint8_t>(text[0]) : 0;
        // Either part is enough: 'a' gives vk 0x41 with ch 0x61, an arrow key has only a vk, and a
        // Latin-1 'é' has vk 0 with ch 0xE9. A key with neither is ignored.
        if (vk || ch) input::Key(vk, down, ch);
        break;
      }
      case SelectionRequest:
        AnswerSelectionRequest(x, d, ev.xselectionrequest, impl_->targets, impl_->png, impl_->utf8);
        break;
      case ClientMessage:
        // The first data word names the protocol. The window stays open here; closing is left to
        // the callback.
        if (static_cast<Atom>(ev.xclient.data.l[0]) == impl_->deleteWindow && onClose_) onClose_();
        break;
      default:
        break;
    }
  }
  return handled;
}

void X11Presenter::Iconify() {
  impl_->x->XIconifyWindow(impl_->display, impl_->window, DefaultScreen(impl_->display));
  // Nothing here waits for a reply, so without the flush the request could sit in Xlib's buffer
  // until some later call.
  impl_->x->XFlush(impl_->display);
}

void X11Presenter::Map() {
  impl_->x->XMapWindow(impl_->display, impl_->window);
  impl_->x->XFlush(impl_->display);
}

// Reads the pixels back from the server, so the result is what the window really holds and not
// what frame_ says. Null if the server gives no image.
std::unique_ptr<gfx::Surface> X11Presenter::ReadBack() {
  const sXlibCalls* x = impl_->x;
  XImage* img = x->XGetImage(impl_->display, impl_->window, 0, 0, kScreenWidth, kScreenHeight,
                          AllPlanes, ZPixmap);
  if (!img) return nullptr;
  auto out = gfx::Surface::Create(kScreenWidth, kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      // Inside this loop `x` is the column and hides the Xlib table; XGetPixel works through the
      // image's own functions. A value of 0x112233 unpacks to red 0x11, green 0x22 and blue 0x33.
      const unsigned long p = XGetPixel(img, x, y);
      out->SetPixel(x, y, RGB(static_cast<BYTE>((p >> 16) & 0xFF),
                              static_cast<BYTE>((p >> 8) & 0xFF), static_cast<BYTE>(p & 0xFF)));
    }
  // Here Xlib allocated the pixel data, so unlike in ~Impl it is rightly freed with the image.
  XDestroyImage(img);
  return out;
}

unsigned long X11Presenter::WindowId() const { return impl_->window; }

}  // namespace ui
