/*
 * Keeps image lists in a table keyed by number and hands those numbers out as opaque handles. The
 * calls that take a handle look it up in the table before touching a list, so a stale handle finds
 * nothing. Adding cuts a bitmap into pictures and settles then, pixel by pixel, which ones are
 * drawn; drawing only reads those flags and fills the gaps with the background where the style
 * allows it.
 */
#include "platform/ui/imagelist.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/ui/gfx_canvas.h"

namespace {

// One picture: its pixels and which of them are drawn.
struct Picture {
  std::unique_ptr<gfx::Surface> pixels;
  // Indexed y * cx + x, so its size is cx * cy and must follow the list's size.
  std::vector<bool> shown;  // row by row from the top
};

struct List {
  int cx = 0;
  int cy = 0;
  bool masked = false;
  COLORREF background = CLR_NONE;
  std::vector<Picture> pictures;
};

}  // namespace

namespace ui {

namespace {

// A handle is a number never given out twice, so a destroyed list's handle cannot reach a list
// made later.
std::mutex g_imagelistMutex;
// Raised before use, so the first handle is 1 and 0 stays free to mean null.
uintptr_t g_lastHandle = 0;
std::unordered_map<uintptr_t, std::unique_ptr<List>> g_imagelistLists;

uintptr_t ImagelistKey(HIMAGELIST list) { return reinterpret_cast<uintptr_t>(list); }

// The live list behind a handle, or null. Lists are used on their owner's thread; the table's
// lock guards only the handles.
List* Live(HIMAGELIST list) {
  // The lock ends on return; the pointer stays good only until ImageList_Destroy takes the list.
  std::lock_guard<std::mutex> guard(g_imagelistMutex);
  auto it = g_imagelistLists.find(ImagelistKey(list));
  return list && it != g_imagelistLists.end() ? it->second.get() : nullptr;
}

bool ValidSide(int side) { return side >= 1 && side <= gfx::kMaxSurfaceSide; }

// The picture of the list's size cut from the bitmap at column `left`.
Picture ImagelistCut(const List& l, const gfx::Surface& bitmap, int left, COLORREF mask) {
  Picture p;
  p.pixels = gfx::Surface::Create(l.cx, l.cy);
  // Starts all false, so places the bitmap does not reach stay undrawn, even in a list without
  // ILC_MASK.
  p.shown.assign(static_cast<size_t>(l.cx) * static_cast<size_t>(l.cy), false);
  const COLORREF key = mask & 0xFFFFFF;
  for (int y = 0; y < l.cy && y < bitmap.Height(); ++y) {
    for (int x = 0; x < l.cx && left + x < bitmap.Width(); ++x) {
      const COLORREF c = bitmap.GetPixel(left + x, y);
      p.pixels->SetPixel(x, y, c);
      // CLR_NONE is tested on the unmasked argument: cut to 24 bits it would equal white and leave
      // white pixels out.
      p.shown[static_cast<size_t>(y) * static_cast<size_t>(l.cx) + static_cast<size_t>(x)] =
          !l.masked || mask == CLR_NONE || c != key;
    }
  }
  return p;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int /*grow*/) {
  if (!ValidSide(cx) || !ValidSide(cy)) return nullptr;
  auto owned = std::make_unique<List>();
  owned->cx = cx;
  owned->cy = cy;
  owned->masked = (flags & ILC_MASK) != 0;
  // The clamp keeps a negative hint from becoming a huge size_t.
  owned->pictures.reserve(static_cast<size_t>(std::clamp(initial, 0, 256)));
  std::lock_guard<std::mutex> guard(g_imagelistMutex);
  const uintptr_t handle = ++g_lastHandle;
  g_imagelistLists.emplace(handle, std::move(owned));
  return reinterpret_cast<HIMAGELIST>(handle);
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  // Declared before the guard, hence destroyed after it: the pictures are freed with the lock
  // already released.
  std::unique_ptr<List> gone;
  std::lock_guard<std::mutex> guard(g_imagelistMutex);
  auto it = g_imagelistLists.find(ImagelistKey(list));
  if (!list || it == g_imagelistLists.end()) return FALSE;
  gone = std::move(it->second);
  g_imagelistLists.erase(it);
  return TRUE;
}

int ImageList_AddMasked(HIMAGELIST list, const gfx::Surface& bitmap, COLORREF mask) {
  List* l = Live(list);
  if (!l) return -1;
  const int first = static_cast<int>(l->pictures.size());
  // Whole pictures only: a 40-pixel bitmap in a 16-pixel list gives 40 / 16 = 2, and columns 32 to
  // 39 are dropped. A 10-pixel one gives 0, raised to 1.
  const int count = std::max(1, bitmap.Width() / l->cx);
  for (int i = 0; i < count; ++i) l->pictures.push_back(ImagelistCut(*l, bitmap, i * l->cx, mask));
  return first;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  List* l = Live(list);
  if (!l) return FALSE;
  if (index == -1) {
    l->pictures.clear();
    return TRUE;
  }
  if (index < 0 || index >= static_cast<int>(l->pictures.size())) return FALSE;
  l->pictures.erase(l->pictures.begin() + index);
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  List* l = Live(list);
  return l ? static_cast<int>(l->pictures.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  List* l = Live(list);
  if (!l || !cx || !cy) return FALSE;
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour) {
  List* l = Live(list);
  if (!l) return CLR_NONE;
  const COLORREF previous = l->background;
  // CLR_NONE is kept whole, since masking would turn "no colour" into white.
  l->background = colour == CLR_NONE ? CLR_NONE : colour & 0xFFFFFF;
  return previous;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
  List* l = Live(list);
  return l ? l->background : CLR_NONE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  List* l = Live(list);
  if (!l || !dc || index < 0 || index >= static_cast<int>(l->pictures.size())) return FALSE;
  const Picture& p = l->pictures[static_cast<size_t>(index)];
  // Without an underlay the undrawn pixels of the target are not touched.
  const bool underlay = !(style & ILD_TRANSPARENT) && l->background != CLR_NONE;
  for (int py = 0; py < l->cy; ++py) {
    for (int px = 0; px < l->cx; ++px) {
      if (p.shown[static_cast<size_t>(py) * static_cast<size_t>(l->cx) + static_cast<size_t>(px)])
        dc->SetPixel(x + px, y + py, p.pixels->GetPixel(px, py));
      else if (underlay)
        dc->SetPixel(x + px, y + py, l->background);
    }
  }
  return TRUE;
}

}  // namespace ui
