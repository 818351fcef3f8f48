#include "platform/ui/paint.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/os/clock.h"
#include "platform/ui/message.h"
#include "platform/ui/nonclient.h"
#include "platform/ui/wm_state.h"

namespace ui {

using namespace detail;

namespace {

// A device context: the canvas and the pixels it draws on, kept alive while it is out.
struct DeviceContext {
  HWND hwnd;
  std::shared_ptr<gfx::Surface> pixels;
  std::unique_ptr<gfx::Canvas> canvas;
};
thread_local std::vector<std::unique_ptr<DeviceContext>> t_contexts;

BOOL PaintFail(DWORD error) {
  plat::SetLastError(error);
  return FALSE;
}

RECT ClientRectOf(const WindowEntry& e, RECT* insets_out) {
  const RECT in = NonClientInsets(e.style, e.exStyle, !e.parent && e.menu != nullptr);
  if (insets_out) *insets_out = in;
  return RECT{0, 0, std::max<LONG>(0, e.rect.right - e.rect.left - in.left - in.right),
              std::max<LONG>(0, e.rect.bottom - e.rect.top - in.top - in.bottom)};
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return RECT{};
  return r;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool SizeIs(const gfx::Surface& s, int w, int h) { return s.Width() == w && s.Height() == h; }

// A window shown again within this time, this many times in a row, keeps the picture it showed
// before as its spare: one that animates, not one repainted a few times as the program starts.
constexpr uint64_t kSpareKeepMs = 250;
constexpr int kQuickShowsForSpare = 8;
uint64_t g_lastSpareSweep = 0;  // when stale spares were last looked for (under the wait lock)

// A w x h surface (sides 1..kMaxSurfaceSide) holding `from`'s pixels where they fit, black
// elsewhere.
std::shared_ptr<gfx::Surface> CopyOfPixels(const gfx::Surface* from, int w, int h) {
  if (from && SizeIs(*from, w, h)) return std::make_shared<gfx::Surface>(*from);
  std::shared_ptr<gfx::Surface> fresh = gfx::Surface::Create(w, h);
  if (from) {
    gfx::Canvas copy(*fresh);
    copy.BitBlt(0, 0, w, h, *from, 0, 0);
  }
  return fresh;
}

// The w x h surface the window's contexts draw on next, holding what the screen shows: the spare
// brought up to date by the part drawn since it was shown, when it can be; a copy otherwise.
// Lock held.
std::shared_ptr<gfx::Surface> NextSurface(WindowEntry& e, int w, int h) {
  std::shared_ptr<gfx::Surface> spare = std::move(e.spare);
  if (!e.surface && spare && e.shown && spare.use_count() == 1 && SizeIs(*spare, w, h) &&
      SizeIs(*e.shown, w, h)) {
    if (!Empty(e.shownReach)) {
      const RECT& r = e.shownReach;
      gfx::Canvas copy(*spare);
      copy.BitBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, *e.shown, r.left, r.top);
    }
    return spare;
  }
  return CopyOfPixels(e.surface ? e.surface.get() : e.shown.get(), w, h);
}

// The last context on the window's surface closed: the surface is what the screen shows from now
// on. The picture it replaces stays as the spare of a window that repaints often; pictures let go
// are collected into `released` (freed without the lock). Lock held.
void ShowSurface(WindowEntry& e, std::vector<std::shared_ptr<gfx::Surface>>* released) {
  const uint64_t now = plat::clock::Now();
  e.quickShows = now - e.shownAt < kSpareKeepMs ? e.quickShows + 1 : 0;
  if (e.shown && e.quickShows >= kQuickShowsForSpare) {
    released->push_back(std::move(e.spare));
    e.spare = std::move(e.shown);
  } else {
    released->push_back(std::move(e.shown));
    released->push_back(std::move(e.spare));
  }
  e.shown = std::move(e.surface);
  e.shownReach = e.surfaceReach;
  e.shownAt = now;
}

}  // namespace

namespace detail {

void DropStaleSpares(uint64_t now, std::vector<std::shared_ptr<gfx::Surface>>* released) {
  if (now - g_lastSpareSweep < kSpareKeepMs) return;
  g_lastSpareSweep = now;
  for (auto& [handle, e] : S().windows)
    if (e->spare && now - e->shownAt >= kSpareKeepMs) released->push_back(std::move(e->spare));
}

}  // namespace detail

namespace {

// Owner thread: a canvas on the window's pixels (made to the window's size), origin at the
// client corner, clipped to `clip` (client coordinates) within the client area; or, `whole`,
// on the whole window from its corner.
HDC OpenContext(HWND hwnd, const RECT* clip, bool whole = false) {
  std::shared_ptr<gfx::Surface> pixels;
  RECT insets{};
  RECT client{};
  {
    plat::WaitLock lock;
    WindowEntry* e = Find(hwnd);
    if (!e) {
      plat::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (e->thread != Self()) {
      plat::SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    const int w = std::clamp<LONG>(e->rect.right - e->rect.left, 1, gfx::kMaxSurfaceSide);
    const int h = std::clamp<LONG>(e->rect.bottom - e->rect.top, 1, gfx::kMaxSurfaceSide);
    // The first context draws on a copy of what the screen shows; later ones share it.
    if (!e->surface || !SizeIs(*e->surface, w, h)) {
      // A surface remade at another size under open contexts differs from `shown` anywhere.
      e->surfaceReach = e->surface ? RECT{0, 0, w, h} : RECT{};
      e->surface = NextSurface(*e, w, h);
    }
    ++e->contextsOut;
    pixels = e->surface;
    client = ClientRectOf(*e, &insets);
  }
  auto dc = std::make_unique<DeviceContext>();
  dc->hwnd = hwnd;
  dc->pixels = pixels;
  dc->canvas = std::make_unique<gfx::Canvas>(*pixels);
  if (whole) {
    dc->canvas->StartReach();
    HDC hdc = dc->canvas.get();
    t_contexts.push_back(std::move(dc));
    return hdc;
  }
  dc->canvas->SetViewportOrg(insets.left, insets.top);
  const RECT area = clip ? Intersect(*clip, client) : client;
  dc->canvas->SetClipRect(RECT{area.left + insets.left, area.top + insets.top,
                               area.right + insets.left, area.bottom + insets.top});
  if (Empty(area)) dc->canvas->SetClipRect(RECT{});
  dc->canvas->StartReach();
  HDC hdc = dc->canvas.get();
  t_contexts.push_back(std::move(dc));
  return hdc;
}

// Owner thread: hands what was drawn to the screen and forgets the context.
BOOL CloseContext(HWND hwnd, HDC hdc) {
  auto it = std::find_if(t_contexts.begin(), t_contexts.end(),
                         [&](const auto& dc) { return dc->canvas.get() == hdc && dc->hwnd == hwnd; });
  if (it == t_contexts.end()) return PaintFail(ERROR_INVALID_PARAMETER);
  std::vector<std::shared_ptr<gfx::Surface>> released;
  {
    plat::WaitLock lock;
    WindowEntry* e = Find(hwnd);
    if (e && e->contextsOut > 0) --e->contextsOut;
    if (e && e->surface) {
      if (e->surface == (*it)->pixels)
        e->surfaceReach = gfx::Bounding(e->surfaceReach, (*it)->canvas->Reach());
      if (e->contextsOut == 0) {
        // Nobody draws on it any more: it is what the screen shows from now on.
        ShowSurface(*e, &released);
      } else if (e->surface == (*it)->pixels) {
        // Other contexts still draw on it: the screen shows a copy of it as it is now.
        const gfx::Surface& src = *e->surface;
        if (!e->shown || !SizeIs(*e->shown, src.Width(), src.Height())) {
          e->shown = gfx::Surface::Create(src.Width(), src.Height());
          released.push_back(std::move(e->spare));
        }
        std::copy(src.Bits(), src.Bits() + src.SizeBytes(), e->shown->Bits());
        e->shownReach = gfx::Bounding(e->shownReach, e->surfaceReach);
      }
    }
  }
  t_contexts.erase(it);
  return TRUE;
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  plat::WaitLock lock;
  WindowEntry* e = Find(hwnd);
  if (!e) return PaintFail(ERROR_INVALID_WINDOW_HANDLE);
  const RECT client = ClientRectOf(*e, nullptr);
  const RECT area = rect ? Intersect(*rect, client) : client;
  if (Empty(area)) return TRUE;
  e->update = e->hasUpdate ? gfx::Bounding(e->update, area) : area;
  e->hasUpdate = true;
  SetPaintDue(*e, true);
  if (erase) e->erasePending = true;
  if (Queue* q = QueueOf(e->thread)) q->Changed(QS_PAINT);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  plat::WaitLock lock;
  WindowEntry* e = Find(hwnd);
  if (!e) return PaintFail(ERROR_INVALID_WINDOW_HANDLE);
  if (!e->hasUpdate) return TRUE;
  // The region is kept as one rectangle: it goes once the given rectangle covers it.
  if (!rect || (rect->left <= e->update.left && rect->top <= e->update.top &&
                rect->right >= e->update.right && rect->bottom >= e->update.bottom)) {
    e->hasUpdate = false;
    SetPaintDue(*e, false);
    e->erasePending = false;
    e->update = RECT{};
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  plat::WaitLock lock;
  WindowEntry* e = Find(hwnd);
  if (!e) return PaintFail(ERROR_INVALID_WINDOW_HANDLE);
  if (rect) *rect = e->hasUpdate ? e->update : RECT{};
  return e->hasUpdate ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  {
    plat::WaitLock lock;
    WindowEntry* e = Find(hwnd);
    if (!e) return PaintFail(ERROR_INVALID_WINDOW_HANDLE);
    if (!e->hasUpdate) return TRUE;
    SetPaintDue(*e, false);
  }
  SendMessage(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (!ps) {
    plat::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RECT update{};
  bool erase = false;
  {
    plat::WaitLock lock;
    WindowEntry* e = Find(hwnd);
    if (!e) {
      plat::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (e->thread != Self()) {
      plat::SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    update = e->hasUpdate ? e->update : RECT{};
    erase = e->erasePending;
    e->hasUpdate = false;
    SetPaintDue(*e, false);
    e->erasePending = false;
    e->update = RECT{};
  }
  *ps = PAINTSTRUCT{};
  ps->hdc = OpenContext(hwnd, &update);
  ps->rcPaint = update;
  // The background first, on the same clipped context; fErase tells the painter that nobody
  // erased it (the procedure answered 0).
  if (ps->hdc && erase)
    ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? FALSE
                                                                                        : TRUE;
  return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return PaintFail(ERROR_INVALID_PARAMETER);
  return CloseContext(hwnd, ps->hdc);
}

HDC GetDC(HWND hwnd) { return OpenContext(hwnd, nullptr); }

HDC GetWindowDC(HWND hwnd) { return OpenContext(hwnd, nullptr, true); }

int ReleaseDC(HWND hwnd, HDC hdc) { return CloseContext(hwnd, hdc) ? 1 : 0; }

std::unique_ptr<gfx::Surface> CopyWindowPixels(HWND hwnd) {
  plat::WaitLock lock;
  WindowEntry* e = Find(hwnd);
  if (!e || !e->shown) return nullptr;
  return std::make_unique<gfx::Surface>(*e->shown);
}

}  // namespace ui
