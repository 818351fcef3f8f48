// The X library's functions the desktop presenter calls, found in the library when the first
// window opens: a run without a window (no display, or a run as a server) never maps the X
// libraries. Include it last: Xlib's macros (None, Bool, KeyPress, ...) must not reach other
// headers.
#pragma once
#include <string>

#include "platform/os/shared_library.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ui {

// Every X function the presenter calls (the image's pixel and destroy macros go through the
// image's own table).
#define VANTOR_XLIB_CALLS(X)                                                                      \
  X(XBell) X(XChangeProperty) X(XCloseDisplay) X(XCreateBitmapFromData) X(XCreateFontCursor)      \
  X(XCreateGC) X(XCreateImage) X(XCreatePixmapCursor) X(XCreateSimpleWindow) X(XDefineCursor)     \
  X(XDestroyWindow) X(XFlush) X(XFree) X(XFreeCursor) X(XFreeGC) X(XFreePixmap) X(XGetImage)      \
  X(XGetWindowProperty) X(XIconifyWindow) X(XInternAtom) X(XLookupString) X(XMapRaised)           \
  X(XMapWindow) X(XMaxRequestSize) X(XNextEvent) X(XOpenDisplay) X(XPending) X(XQueryTree)        \
  X(XPutImage) X(XSelectInput) X(XSendEvent) X(XSetSelectionOwner) X(XSetWMNormalHints)           \
  X(XSetWMProtocols) X(XStoreName) X(XSync) X(XWindowEvent)

struct sXlibCalls {
  VANTOR_XLIB_CALLS(VANTOR_LIBRARY_CALL_MEMBER)
};

// The X library's functions, the library loaded at the first call; null, with the reason in
// *error, when it or one of the functions cannot be found (every later call says the same).
const sXlibCalls* XlibCalls(std::string* error);

}  // namespace ui
