/*
 * Converts the display board's frame words into a picture of three bytes per pixel and brings it
 * to the screen by one of two routes. While the mirror is on, a queued action leads to Update,
 * which converts under the drawing lock and then invalidates the changed rectangle; Compose lays
 * the overlay over the picture. While it is off, the compositor's ScanOut converts on demand and
 * copies the result out. Both routes end in ConvertBoard and share its shadow, last words and
 * stamps, so the drawing lock must be held around it. CreateDisplayMirror has to run first, since
 * switching on and allocating do nothing without the mirror.
 */
#include "display/display_mirror.h"

#include <algorithm>
#include <cstring>

#include "core/run_state.h"
#include "core/system_action.h"
#include "display/frame_buffer.h"
#include "display/graphics_neighbours.h"
#include "display/monolite_graphics.h"
#include "platform/os/clock.h"
#include "platform/os/touched_pages.h"
#include "platform/ui/compositor.h"

sOffscreen* g_pOffscreen = nullptr;
sDisplayMirror* g_pDisplayMirror = nullptr;

bool cGraphicsNeighbours::UserCalibrationRunning() { return g_CalRunning != 0; }

namespace {

// One entry for each value of a 16-bit board word, so a masked word indexes the table without a
// range check.
constexpr size_t kLookupSize = 65536;
constexpr int32_t kPaneFillColour = 39;
constexpr int32_t kOnceASecondMode = 5;
constexpr uint64_t kOnceASecondMs = 1000;

COLORREF PaletteColour(int32_t index) {
  uint8_t bgr[3];
  GraphicsNeighbours().PaletteColourBGR(index, bgr);
  return RGB(bgr[2], bgr[1], bgr[0]);
}

bool Blocked() {
  cGraphicsNeighbours& n = GraphicsNeighbours();
  return n.ShuttingDown() || n.MainFrameMinimised();
}

// The rows of `from` that `into` holds, as far as both are wide.
void CopyPicture(const gfx::Surface& from, gfx::Surface& into) {
  // Copies row by row through PixelAddress, so the two surfaces may differ in size. Whatever
  // `into` has beyond the common area keeps its contents.
  const int rows = std::min(into.Height(), from.Height());
  const size_t bytes = static_cast<size_t>(std::min(into.Width(), from.Width())) * 3u;
  for (int y = 0; y < rows; ++y)
    std::memcpy(into.PixelAddress(0, y), from.PixelAddress(0, y), bytes);
}

// The board's picture for the screen's compositor, read on each of its refreshes.
class cBoardScanOut final : public ui::OverlaySource {
 public:
  bool CopyOverlay(gfx::Surface& into) override {
    sOffscreen* o = g_pOffscreen;
    return o && o->ScanOut(into);
  }
};

}  // namespace

// With this default every word maps to 255, which is above the last colour index, so a conversion
// writes no pixel.
void cGraphicsNeighbours::BuildPlaneLookupTable(uint8_t* table) {
  std::memset(table, kMirrorNoColour, kLookupSize);
}

// ---- off-screen context

sOffscreen::sOffscreen() = default;

// Detaches itself so that the mirror doesn't keep a dangling pointer. In DeleteDisplayMirror the
// mirror is already gone and its pointer null, so this step is skipped.
sOffscreen::~sOffscreen() {
  if (g_pDisplayMirror && g_pDisplayMirror->offscreen_ == this) g_pDisplayMirror->Attach(nullptr);
}

void sOffscreen::Allocate(int32_t width, int32_t height) {
  if (!g_pDisplayMirror) return;
  std::lock_guard<std::recursive_mutex> hold(drawing_);
  width = std::max(width, kMirrorWidth);
  height = std::max(height, kMirrorHeight);
  // The canvas was built on the overlay surface, so it goes first. Lock makes a new one once the
  // new overlay exists.
  overlayCanvas_.reset();
  overlay_.reset();
  overlayDue_ = SIZE{width, height};
  MakeWaveform(width, height);
  // The new picture is blank while the shadow still describes the old one. Without a full redraw,
  // unchanged pixels would be skipped and stay missing.
  g_pDisplayMirror->RequestFullRedraw();
}

void sOffscreen::MakeWaveform(int32_t width, int32_t height) {
  waveform_ = gfx::Surface::Create(std::max(width, kMirrorWidth), std::max(height, kMirrorHeight));
}

gfx::Surface* sOffscreen::Overlay() {
  if (!overlay_ && overlayDue_.cx > 0) {
    overlay_ = gfx::Surface::Create(overlayDue_.cx, overlayDue_.cy);
    if (overlay_) overlay_->Fill(PaletteColour(kPaneFillColour));
    // Clearing the due size makes this a single attempt: if the surface could not be created, null
    // is returned until Allocate sets a size again.
    overlayDue_ = SIZE{};
  }
  return overlay_.get();
}

gfx::Surface* sOffscreen::OverlayDib() {
  std::lock_guard<std::recursive_mutex> hold(drawing_);
  return Overlay();
}

void sOffscreen::SetOn(bool on) {
  // This test also ends the mutual call between the two SetOn methods. Each stores its flag before
  // calling the other, so the call that comes back finds no change and returns.
  if (on == on_ || !g_pDisplayMirror) return;
  on_ = on;
  g_pDisplayMirror->SetOn(on);
  if (on) {
    const SIZE size = GraphicsNeighbours().ScopeWindowSize();
    Allocate(size.cx, size.cy);
  }
}

void sOffscreen::Update() {
  sDisplayMirror* mirror = g_pDisplayMirror;
  if (!on_ || !mirror) return;
  RECT region{};
  {
    std::lock_guard<std::recursive_mutex> hold(drawing_);
    if (!waveform_) return;
    mirror->UpdateFromBoard(*waveform_, region);
    dirty_ = region;
  }
  // The window is invalidated after the drawing lock is released, and not at all when the
  // conversion changed nothing. The rectangle is half-open, so equal edges mean empty.
  if (region.right > region.left && region.bottom > region.top)
    GraphicsNeighbours().InvalidateWaveform(region);
}

void sOffscreen::Compose(gfx::Surface& destination, RECT rect) {
  if (!on_ || Blocked()) return;
  std::lock_guard<std::recursive_mutex> hold(drawing_);
  // Overlay() comes first because it may have to create the overlay that the clipping below reads.
  if (!Overlay() || !waveform_) return;
  rect.left = std::max<LONG>(rect.left, 0);
  rect.top = std::max<LONG>(rect.top, 0);
  const LONG right = std::min<LONG>({rect.right, destination.Width(), overlay_->Width(), waveform_->Width()});
  const LONG bottom = std::min<LONG>({rect.bottom, destination.Height(), overlay_->Height(), waveform_->Height()});
  // Bytes are in blue, green, red order, as in the surfaces, so a key pixel can be found with a
  // plain three-byte compare.
  const uint8_t key[3] = {GetBValue(ui::kOverlayKey), GetGValue(ui::kOverlayKey), GetRValue(ui::kOverlayKey)};
  for (LONG y = rect.top; y < bottom; ++y) {
    for (LONG x = rect.left; x < right; ++x) {
      const uint8_t* o = overlay_->PixelAddress(x, y);
      const uint8_t* src = std::memcmp(o, key, 3) == 0 ? waveform_->PixelAddress(x, y) : o;
      std::memcpy(destination.PixelAddress(x, y), src, 3);
    }
  }
}

// The drawing lock stays held on return, even when the answer is null, so each Lock needs its
// Unlock on the same thread.
gfx::Canvas* sOffscreen::Lock() {
  drawing_.lock();
  cGraphicsNeighbours& n = GraphicsNeighbours();
  ++(n.IsGuiThread() ? guiLocks_ : otherLocks_);
  gfx::Canvas* dc = nullptr;
  bool window = false;
  if (on_) {
    if (Overlay() && !overlayCanvas_) overlayCanvas_ = std::make_unique<gfx::Canvas>(*overlay_);
    dc = overlay_ ? overlayCanvas_.get() : nullptr;
  } else {
    if (!windowDc_) windowDc_ = n.GetWindowDC();
    dc = windowDc_;
    window = dc != nullptr;
    if (window) ++windowDcLocks_;
  }
  // Records what this lock took, because the on state may change before Unlock, which then could
  // not tell from on_ whether a window context has to be given back.
  lockKinds_.push_back(window);
  return dc;
}

// Undoes the newest Lock. With two nested window locks the count goes from 2 to 1 and the context
// stays; the second Unlock brings it to 0 and releases it. The drawing lock is left last, since it
// guards these counters.
void sOffscreen::Unlock() {
  cGraphicsNeighbours& n = GraphicsNeighbours();
  int32_t& depth = n.IsGuiThread() ? guiLocks_ : otherLocks_;
  if (depth > 0) --depth;
  if (!lockKinds_.empty()) {
    const bool window = lockKinds_.back();
    lockKinds_.pop_back();
    // The drawing reaches the screen when the last lock that holds the window's context ends.
    if (window && --windowDcLocks_ == 0 && windowDc_) {
      n.ReleaseWindowDC(windowDc_);
      windowDc_ = nullptr;
    }
  }
  drawing_.unlock();
}

bool sOffscreen::ScanOut(gfx::Surface& into) {
  sDisplayMirror* mirror = g_pDisplayMirror;
  if (!mirror || Blocked()) return false;
  std::lock_guard<std::recursive_mutex> hold(drawing_);
  if (!on_) {
    if (!waveform_) {
      const SIZE size = GraphicsNeighbours().ScopeWindowSize();
      MakeWaveform(size.cx, size.cy);
      // Set directly, as no action is to be posted here: the ConvertBoard call below takes the
      // flag and fills the new picture completely.
      mirror->fullRedraw_ = true;
    }
    if (!waveform_) return false;
    mirror->ConvertBoard(*waveform_, dirty_);
  }
  if (!waveform_) return false;
  CopyPicture(*waveform_, into);
  return true;
}

// ---- mirror

sDisplayMirror::sDisplayMirror()
    : lookup_(new uint8_t[kLookupSize]),
      shadow_(new uint8_t[static_cast<size_t>(kMirrorWidth) * kMirrorHeight]),
      // Written before they are read (the first update reads the whole area), so they are not
      // cleared: untouched, they take no memory while there is nothing to mirror.
      lastWords_(new uint16_t[static_cast<size_t>(kMirrorWidth) * kMirrorHeight]),
      words_(new uint16_t[static_cast<size_t>(kMirrorWidth) * kMirrorHeight]),
      stamps_(new uint64_t[kMirrorWidth]()),
      lastStamps_(new uint64_t[kMirrorWidth]()) {
  std::memset(lookup_.get(), kMirrorNoColour, kLookupSize);
}

// The flag is set before the redraw request, which posts nothing while the mirror is off.
void sDisplayMirror::SetOn(bool on) {
  if (on == on_) return;
  on_ = on;
  if (on) {
    ResetShadow();
    RequestFullRedraw();
  } else {
    // An action still queued finds the mirror off and does nothing: the next switch on posts
    // its own.
    posted_ = false;
  }
  if (offscreen_) offscreen_->SetOn(on);
}

// While the mirror is off the request is kept in the flag, and the next conversion, from either
// route, takes it.
void sDisplayMirror::RequestFullRedraw() {
  fullRedraw_ = true;
  if (on_) PostRedraw();
}

void sDisplayMirror::ResetShadow() { shadowStale_ = true; }

void sDisplayMirror::PostRedraw() {
  if (!on_ || Blocked()) return;
  // One action at a time: the flag stays until the update ran.
  if (posted_) return;
  posted_ = true;
  GraphicsNeighbours().SetAcquisitionDisplayRequest();
  PostSystemAction(kMirrorAction);
}

// Shares posted_ with PostRedraw, so a queued action of either kind holds back the other.
void sDisplayMirror::PostWindowRedraw() {
  if (!on_ || Blocked() || posted_) return;
  posted_ = true;
  PostSystemAction(kMirrorWindowAction);
}

void sDisplayMirror::RequestRedrawAfterDrawing() {
  cGraphicsNeighbours& n = GraphicsNeighbours();
  if (!on_ || Blocked() || n.UserCalibrationRunning()) return;
  const int32_t mode = n.AccumulationMode();
  const bool flag = n.AccumulationFlag();
  // Outside mode 5 a redraw is due in mode 0 or while the accumulation flag is clear. Mode 5
  // replaces this result: the flag must be clear and more than 1000 ms must have passed. After a
  // due pass at 10000, one at 11000 is not due but one at 11001 is; the first pass needs no wait.
  bool due = mode == 0 || !flag;
  if (mode == kOnceASecondMode) {
    const uint64_t now = plat::clock::Now();
    due = !flag && (!haveDue_ || now - lastDueMs_ > kOnceASecondMs);
    if (due) {
      haveDue_ = true;
      lastDueMs_ = now;
    }
  }
  if (!due || n.MirrorSuppressed()) return;
  PostRedraw();
}

void sDisplayMirror::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  std::lock_guard<std::mutex> hold(rectLock_);
  // Right and bottom are inclusive: the conversion counts columns as right - left + 1, so 0 to 639
  // is 640 columns.
  rect_ = RECT{left, top, right, bottom};
}

void sDisplayMirror::UpdateFromBoard(gfx::Surface& dib, RECT& region) {
  region = RECT{};
  if (!on_ || Blocked()) return;
  ConvertBoard(dib, region);
  // Cleared after the conversion, so requests made while it runs don't queue a second action.
  posted_ = false;
}

void sDisplayMirror::ConvertBoard(gfx::Surface& dib, RECT& region) {
  region = RECT{};
  const cDisplayFrameBuffer* fb = g_pDisplayFrameBuffer;
  if (!fb) return;
  cGraphicsNeighbours& n = GraphicsNeighbours();
  bool whole = false;
  // Taken only once a frame buffer is known to exist, so an earlier request isn't lost. A request
  // arriving after the exchange stays set for the next conversion.
  if (fullRedraw_.exchange(false)) {
    n.BuildPlaneLookupTable(lookup_.get());
    for (int32_t i = 0; i < kMirrorColourCount; ++i) {
      uint8_t bgr[3];
      n.PaletteColourBGR(i, bgr);
      // Blue is in the low byte: 10, 20, 30 in blue, green, red order become 0x1E140A.
      // MirrorColumn unpacks it in the same order.
      colours_[i] = bgr[0] | (bgr[1] << 8) | (static_cast<uint32_t>(bgr[2]) << 16);
    }
    whole = true;
  }
  RECT grid = Rect();
  if (!n.MirrorGridRect(&grid)) grid = Rect();
  const bool stale = shadowStale_.exchange(false);
  const bool everyPixel = whole || stale;
  if (stale) {
    std::memset(shadow_.get(), kMirrorNoColour, static_cast<size_t>(kMirrorWidth) * kMirrorHeight);
    // Nothing of the last update's words is known to be shown any more.
    lastArea_ = RECT{-1, -1, -1, -1};
  }
  if (everyPixel) {
    blankPages_ = plat::TouchedPages(dib.Bits(), dib.SizeBytes());
    // After the flip, true means untouched. The answer stays usable during the update because each
    // pixel is visited once, so one not yet reached on such a page still reads black.
    blankPages_.flip();
    blankFrom_ = reinterpret_cast<uintptr_t>(dib.Bits()) / plat::PageBytes();
  }
  const uint16_t mask = fb->ColourMask();
  // The grid may be larger than the shadow or the picture: only what both hold is mirrored.
  const LONG width = std::min<LONG>({kMirrorWidth, dib.Width()});
  const LONG height = std::min<LONG>({kMirrorHeight, dib.Height()});
  // A grid from 600 to 700 on a 640-wide picture gives columns 600 to 639, which is 40. A grid
  // wholly outside gives a count of zero or less, which is raised to 0 below.
  const LONG left = std::clamp<LONG>(grid.left, 0, width), top = std::clamp<LONG>(grid.top, 0, height);
  const LONG right = std::min<LONG>(grid.right, width - 1), bottom = std::min<LONG>(grid.bottom, height - 1);
  ChangedBounds bounds;
  // A column whose words are those of the last update (same area, same mask) shows nothing new.
  const int32_t rows = static_cast<int32_t>(std::max<LONG>(bottom - top + 1, 0));
  const int32_t columns = static_cast<int32_t>(std::max<LONG>(right - left + 1, 0));
  // The same area in board coordinates, counted from the grid's corner. With grid.left at -10,
  // left is 0 and area.left is 10, so reading starts at the board's column 10.
  const RECT area{left - grid.left, top - grid.top, right - grid.left, bottom - grid.top};
  const bool sameArea = area.left == lastArea_.left && area.top == lastArea_.top &&
                        area.right == lastArea_.right && area.bottom == lastArea_.bottom &&
                        mask == lastMask_;
  // The board's change stamps: with the same area as the last update, only the columns drawn
  // into since are read; the others still hold the words of the last update.
  const bool tracked = fb->ColumnStamps(static_cast<int32_t>(area.left), columns,
                                        static_cast<int32_t>(area.top), rows, stamps_.get());
  const bool onlyDrawn = tracked && haveStamps_ && sameArea && !whole;
  // Words lie column after column, `rows` apart, so offsets in the two buffers match only while
  // the area is the same.
  const auto wordsOf = [&](std::unique_ptr<uint16_t[]>& words, LONG x) {
    return words.get() + static_cast<size_t>(x - left) * rows;
  };
  const auto mirrorColumns = [&](LONG from, LONG to) {  // [from, to], words_ read
    for (LONG x = from; x <= to; ++x) {
      const uint16_t* column = wordsOf(words_, x);
      // A full redraw can't use this shortcut: the palette or the lookup table may have changed
      // although the words did not.
      if (!whole && sameArea &&
          std::memcmp(column, wordsOf(lastWords_, x), static_cast<size_t>(rows) * sizeof(uint16_t)) == 0)
        continue;
      MirrorColumn(dib, x, top, bottom, column, mask, whole, bounds);
    }
  };
  if (onlyDrawn) {
    for (LONG x = left; x <= right;) {
      if (stamps_[x - left] == lastStamps_[x - left]) {
        ++x;
        continue;
      }
      // Joins neighbouring changed columns into one read. If columns 3, 4 and 7 changed, the board
      // is read twice: two columns from 3, then one from 7.
      LONG end = x;
      while (end < right && stamps_[end + 1 - left] != lastStamps_[end + 1 - left]) ++end;
      fb->Columns(static_cast<int32_t>(area.left + (x - left)), static_cast<int32_t>(end - x + 1),
                  static_cast<int32_t>(area.top), rows, wordsOf(words_, x));
      mirrorColumns(x, end);
      // Only the columns just read are copied. Swapping the buffers here would lose the last words
      // of the columns that were skipped.
      std::memcpy(wordsOf(lastWords_, x), wordsOf(words_, x),
                  static_cast<size_t>(end - x + 1) * rows * sizeof(uint16_t));
      x = end + 1;
    }
  } else {
    fb->Columns(static_cast<int32_t>(area.left), columns, static_cast<int32_t>(area.top), rows,
                words_.get());
    mirrorColumns(left, right);
    // The whole area was read, so swapping is enough to make these the last words.
    std::swap(words_, lastWords_);
  }
  haveStamps_ = tracked;
  if (tracked) std::copy(stamps_.get(), stamps_.get() + columns, lastStamps_.get());
  lastArea_ = area;
  lastMask_ = mask;
  // The bounds are inclusive and the region is half-open: one changed pixel at (5, 7) gives 5, 7,
  // 6, 8.
  if (bounds.changed) region = RECT{bounds.minX, bounds.minY, bounds.maxX + 1, bounds.maxY + 1};
  blankPages_.clear();
}

// The minima start high and the maxima at 0, so the first pixel sets all four bounds.
void sDisplayMirror::ChangedBounds::Add(LONG x, LONG y) {
  minX = std::min(minX, x);
  minY = std::min(minY, y);
  maxX = std::max(maxX, x);
  maxY = std::max(maxY, y);
  changed = true;
}

void sDisplayMirror::MirrorColumn(gfx::Surface& dib, LONG x, LONG top, LONG bottom,
                                  const uint16_t* column, uint16_t mask, bool whole,
                                  ChangedBounds& bounds) {
  const size_t page = plat::PageBytes();
  for (LONG y = top; y <= bottom; ++y) {
    const uint16_t w = column[y - top] & mask;
    const uint8_t v = lookup_[w];
    // The shadow is stored by column with 480 entries each: x 2, y 3 is entry 963.
    uint8_t& s = shadow_[x * kMirrorHeight + y];
    if (v == s && !whole) continue;
    s = v;
    // An index without a colour writes nothing, so the pixel keeps its bytes, but the shadow takes
    // the index and the pixel counts as changed.
    uint8_t* p = v < kMirrorColourCount ? dib.PixelAddress(x, y) : nullptr;
    const bool blackAlready = p && colours_[v] == 0 && !blankPages_.empty() &&
                              blankPages_[reinterpret_cast<uintptr_t>(p) / page - blankFrom_];
    if (p && !blackAlready) {
      p[0] = colours_[v] & 0xFF;
      p[1] = (colours_[v] >> 8) & 0xFF;
      p[2] = (colours_[v] >> 16) & 0xFF;
    }
    bounds.Add(x, y);
  }
}

void CreateDisplayMirror() {
  if (g_pDisplayMirror) return;
  g_pOffscreen = new sOffscreen;
  g_pDisplayMirror = new sDisplayMirror;
  g_pDisplayMirror->Attach(g_pOffscreen);
  if (g_pMonoliteGraphics) {
    const RECT& a = g_pMonoliteGraphics->GetWaveArea();
    g_pDisplayMirror->SetRect(a.left, a.top, a.right, a.bottom);
  }
  // Installed last, because the compositor may ask for the picture from another thread, and
  // ScanOut needs both objects.
  ui::SetOverlaySource(std::make_shared<cBoardScanOut>());
}

void DeleteDisplayMirror() {
  // The source is withdrawn before the objects it reads are deleted.
  ui::SetOverlaySource(nullptr);
  delete g_pDisplayMirror;
  g_pDisplayMirror = nullptr;
  delete g_pOffscreen;
  g_pOffscreen = nullptr;
}
