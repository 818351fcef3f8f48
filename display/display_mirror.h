// Off-screen drawing and the display mirror. The display board draws the waveforms into its own
// frame buffer, which the screen shows through the waveform area (the pane paints that area in
// palette colour 20, the key colour). The mirror converts the board's frame buffer into a
// screen-sized waveform picture pixel by pixel, touching only pixels whose palette index changed
// (a shadow of 640 x 480 indexes, 255 = no colour yet) and reporting them as a dirty rectangle;
// where the board keeps change stamps, only the columns drawn into since the last update are read;
// the screen's compositor shows that picture wherever the composed windows have the key colour.
//
// The mirror runs with the external-monitor preference: then requests from any thread become one
// queued action for the GUI thread (436 redraw, 437 window redraw), and the update itself runs on
// the GUI thread. Without it the screen reads the board the way the board's own scan-out shows it
// on the panel: the compositor converts the board's changed columns on its own refresh, on
// whatever thread composes the screen, through the same conversion and shadow, with no request
// and without holding the acquisition.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/gfx_canvas.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/windef.h"

struct sDisplayMirror;

constexpr int32_t kMirrorWidth = 640;
constexpr int32_t kMirrorHeight = 480;
constexpr int32_t kMirrorColourCount = 121;
constexpr uint8_t kMirrorNoColour = 255;
constexpr int32_t kMirrorAction = 436;
constexpr int32_t kMirrorWindowAction = 437;

// The off-screen context: the waveform picture (and the overlay of the pane's own drawing) as
// DIBs of at least 640 x 480, and the lock that serialises drawing into them.
struct sOffscreen {
  sOffscreen();
  ~sOffscreen();

  bool IsOn() const { return on_; }
  // Frees and remakes both DIBs at max(width, 640) x max(height, 480); the waveform DIB starts
  // cleared, the overlay in palette colour 39 (made so when it is first drawn into or read: until
  // then it takes no memory); then a full mirror redraw is asked for.
  void Allocate(int32_t width, int32_t height);
  // No change or no mirror: nothing. Else stores the flag and switches the mirror to it; on
  // allocates (once, at the screen's size).
  void SetOn(bool on);
  // The mirror refreshes the waveform DIB, then the dirty rectangle is invalidated in the
  // waveform window (GUI thread; the view's answer to actions 436 and 437).
  void Update();
  // For every pixel of `rect` (clipped to both pictures): the overlay pixel unless it has the key
  // colour, else the waveform pixel.
  void Compose(gfx::Surface& destination, RECT rect);

  // The pane's drawing context: Lock takes the drawing lock (counted apart on the GUI thread and
  // on other threads) and answers the overlay's canvas while on, else the window's device context
  // (null when there is none, for example on a thread that does not own the window). Unlock
  // gives back what the matching Lock took and leaves. Locks nest on one thread.
  gfx::Canvas* Lock();
  void Unlock();
  int32_t LockDepth(bool guiThread) const { return guiThread ? guiLocks_ : otherLocks_; }

  gfx::Surface* WaveformDib() { return waveform_.get(); }
  gfx::Surface* OverlayDib();
  // The screen's refresh (any thread): while off, the board's columns drawn into since the last
  // refresh are converted into the waveform picture first (made at the screen's size when there
  // is none yet); while on, the picture is the mirror's as its last update left it. Then the
  // picture is copied into `into`; false without a picture, while shutting down or minimised.
  // The pixels it converted bound the dirty rectangle.
  bool ScanOut(gfx::Surface& into);
  RECT DirtyRect() const { return dirty_; }

 private:
  friend struct sDisplayMirror;
  std::atomic<bool> on_{false};  // switched on the GUI thread, read by the screen's refresh
  std::unique_ptr<gfx::Surface> waveform_;
  std::unique_ptr<gfx::Surface> overlay_;
  // The overlay's size until it is made (drawing lock held): zero when none is due.
  SIZE overlayDue_{};
  // Drawing lock held: the overlay that is due, made and filled.
  gfx::Surface* Overlay();
  // Drawing lock held: a new, cleared waveform picture of at least the screen's size.
  void MakeWaveform(int32_t width, int32_t height);
  RECT dirty_{};
  std::recursive_mutex drawing_;
  std::unique_ptr<gfx::Canvas> overlayCanvas_;
  // The window's device context while a lock holds it, and the locks that took it.
  gfx::Canvas* windowDc_ = nullptr;
  int32_t windowDcLocks_ = 0;
  // What each nested lock took: true for the window's device context.
  std::vector<bool> lockKinds_;
  int32_t guiLocks_ = 0;
  int32_t otherLocks_ = 0;
};

struct sDisplayMirror {
  sDisplayMirror();

  bool IsOn() const { return on_; }
  // No change: nothing. On resets the shadow and asks for a full redraw; then the off-screen
  // context follows.
  void SetOn(bool on);
  void RequestFullRedraw();
  void ResetShadow();
  // Action 436 (unless one is queued), with the acquisition's display request.
  void PostRedraw();
  // Action 437 (unless one is queued).
  void PostWindowRedraw();
  // The end of a display pass: a redraw is posted when due (in accumulation mode 5 at most once
  // a second).
  void RequestRedrawAfterDrawing();
  // Converts the board's changed pixels into `dib`; `region` becomes their bounding rectangle
  // (empty when none changed). The grid rectangle is clamped to the shadow and the DIB.
  void UpdateFromBoard(gfx::Surface& dib, RECT& region);
  // The conversion itself, whatever the mirror's state: the board's changed pixels into `dib`,
  // `region` their bounding rectangle. The caller holds the off-screen context's drawing lock.
  void ConvertBoard(gfx::Surface& dib, RECT& region);
  // The display board's waveform area (screen coordinates).
  void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  RECT Rect() const {
    std::lock_guard<std::mutex> hold(rectLock_);
    return rect_;
  }
  // The off-screen context that follows the mirror's state.
  void Attach(sOffscreen* offscreen) { offscreen_ = offscreen; }

  uint8_t ShadowAt(int32_t x, int32_t y) const {
    return shadowStale_.load() ? kMirrorNoColour : shadow_[x * kMirrorHeight + y];
  }
  bool RedrawPosted() const { return posted_; }

 private:
  // The bounds of the pixels an update changed.
  struct ChangedBounds {
    LONG minX = kMirrorWidth - 1, minY = kMirrorWidth - 1, maxX = 0, maxY = 0;
    bool changed = false;
    void Add(LONG x, LONG y);
  };
  // Converts rows top..bottom of picture column x from the board words `column` (masked) into
  // the DIB where the shadow differs (all of them when `whole`).
  void MirrorColumn(gfx::Surface& dib, LONG x, LONG top, LONG bottom, const uint16_t* column,
                    uint16_t mask, bool whole, ChangedBounds& bounds);
  friend struct sOffscreen;
  std::atomic<bool> on_{false};  // switched on the GUI thread, read by the screen's refresh
  sOffscreen* offscreen_ = nullptr;
  // Set from any thread; the conversion takes them.
  std::atomic<bool> fullRedraw_{true};
  bool posted_ = false;
  // The area is set on the drawing threads and read by the screen's refresh.
  mutable std::mutex rectLock_;
  RECT rect_{};
  uint64_t lastDueMs_ = 0;
  bool haveDue_ = false;
  std::unique_ptr<uint8_t[]> lookup_;
  std::unique_ptr<uint8_t[]> shadow_;
  // The shadow holds no colour anywhere: it is filled so at the next update with a frame buffer
  // (until then it takes no memory).
  std::atomic<bool> shadowStale_{true};
  // During an update that writes every pixel of the area: by page of the picture, whether the page
  // was never touched when the update began (it reads black, and a black pixel on it is not
  // written, so that a black picture takes no memory). Empty during other updates.
  std::vector<bool> blankPages_;
  uintptr_t blankFrom_ = 0;  // the first page's number
  // The frame words of the last update, column after column (a column that reads the same again
  // has nothing new to show), and those of this one.
  std::unique_ptr<uint16_t[]> lastWords_;
  std::unique_ptr<uint16_t[]> words_;
  RECT lastArea_{-1, -1, -1, -1};
  uint16_t lastMask_ = 0;
  // The board's change stamps of the columns at this update and at the last (valid while
  // haveStamps_): a column whose stamp stayed is not read again.
  std::unique_ptr<uint64_t[]> stamps_;
  std::unique_ptr<uint64_t[]> lastStamps_;
  bool haveStamps_ = false;
  uint32_t colours_[kMirrorColourCount] = {};
};

extern sOffscreen* g_pOffscreen;
extern sDisplayMirror* g_pDisplayMirror;

// Makes the off-screen context and the mirror, joins them and hands the waveform picture to the
// screen's compositor (its scan-out); both start off, and the external-monitor preference
// switches them on. Deleted again by DeleteDisplayMirror.
void CreateDisplayMirror();
void DeleteDisplayMirror();
