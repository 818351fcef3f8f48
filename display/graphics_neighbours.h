// What the display board's graphics need of the modules above the display and of the display
// parts not built yet. Installed by the application; the defaults are an instrument with the
// factory display settings, no display manager sets and no colour map.
#pragma once
#include <cstdint>
#include <memory>

#include "core/signal_set.h"
#include "platform/ui/windef.h"

namespace gfx {
class Canvas;
}

class cGraphicsNeighbours {
 public:
  virtual ~cGraphicsNeighbours() = default;

  // The board's colour map (the display palette).
  virtual void ResetColourSlots() {}
  virtual void ApplyPersistenceColourMap(int32_t /*type*/, int32_t /*flag*/) {}
  virtual void SetSchemeColour(int32_t /*key*/, uint32_t /*rgb*/, int32_t /*force*/) {}
  virtual void ApplySchemeSignalColours(const void* /*scheme*/) {}
  // The colour slots reloaded from the colour scheme (a new persistence type).
  virtual void ReloadColourSlots() {}
  // The colour of palette index 20 (the background) as red, green and blue bytes.
  virtual void BackgroundColour(uint8_t rgb[3]);

  // Display settings.
  virtual bool SingleMinPersistPlane() { return false; }
  virtual bool DimPeaks() { return false; }
  virtual int32_t PersistenceSetting() { return 0; }
  virtual bool NormalDisplayMode() { return true; }
  virtual bool ColourGradeDisplay() { return false; }
  // The histogram (52) is displayed in the histogram display mode / a signal of its source group
  // is displayed (the hit test passes over a pixel of the histogram alone then).
  virtual bool HistogramInHistogramMode() { return false; }
  virtual bool HistogramSourceGroupDisplayed() { return false; }
  // The one signal a colour-grade pixel belongs to, from its plane bits; -1 when none.
  virtual int32_t ColourGradeSignal(uint32_t /*pixel*/) { return -1; }

  // The display manager's sets and records.
  // The signal manager holds the display: the frame's generation step is skipped.
  // The default is right: nothing in the signal model holds the display, so every frame steps
  // the generations.
  virtual bool SignalManagerHoldsDisplay() { return false; }
  // The frame's persistence step is skipped while nothing is to be redrawn. The default is right:
  // the display manager keeps no plane-redraw set, and its redraw set is emptied by every
  // redisplay pass before the frame ends, so reading it would skip nearly every frame's step.
  virtual bool PlaneRedrawSetEmpty() { return false; }
  // The colour entry (0-15) of a signal's display record; analog channels 1-4 by default.
  virtual int32_t ColourEntry(int32_t signal);
  // The signals whose colour entry is `entry` (the hit test), and the displayable ones.
  virtual sSignalSet SignalsOfEntry(int32_t /*entry*/) { return sSignalSet(); }
  virtual sSignalSet DisplayableSignals() { return sSignalSet(); }
  virtual bool IsSignalDisplayed(int32_t /*signal*/) { return false; }
  // Every signal redrawn (after the generations were reassigned); `wait` runs it to the end.
  virtual void RedrawAllSignals(bool /*wait*/) {}
  // The display manager's first (0) or second (1) redraw set. The default is right: the display
  // manager keeps one redraw set, which its redisplay pass draws itself; nothing draws through
  // the graphics' RedrawSet0/RedrawSet1.
  virtual sSignalSet RedrawSet(int32_t /*which*/) { return sSignalSet(); }

  // The display palette: the 64 KB table of the palette index of every plane word (255 or
  // more: no colour), and the blue, green and red bytes of a palette index (0-120).
  virtual void BuildPlaneLookupTable(uint8_t* table);
  virtual void PaletteColourBGR(int32_t /*index*/, uint8_t bgr[3]) { bgr[0] = bgr[1] = bgr[2] = 0; }

  // The display mirror's partners.
  virtual bool ShuttingDown() { return false; }
  virtual bool MainFrameMinimised() { return false; }
  virtual bool UserCalibrationRunning();
  // The accumulation mode and flag that space the mirror's requests (mode 5: once a second).
  // The default is right: the display keeps no accumulation mode, so every display pass asks,
  // and the one queued mirror action at a time bounds the updates.
  virtual int32_t AccumulationMode() { return 0; }
  // The default is right: no accumulation flag is kept (see AccumulationMode).
  virtual bool AccumulationFlag() { return false; }
  // The mirror's posting held back. The default is right: item 26 of the display group is the
  // Vastview decay time on this instrument (0.1-40 s, never 0), so reading it as the mirror's
  // off switch would stop the mirror for good; no setting switches the mirror off.
  virtual bool MirrorSuppressed() { return false; }
  // The acquisition told that the mirror has an update queued. The default is right: the
  // acquisition status keeps no display request; the queued view action alone carries it.
  virtual void SetAcquisitionDisplayRequest() {}
  // The grid rectangle of the waveform window in screen coordinates; false: the board's area.
  virtual bool MirrorGridRect(RECT* /*out*/) { return false; }
  // Repaints that rectangle (screen coordinates) of the waveform window.
  virtual void InvalidateWaveform(const RECT& /*rect*/) {}
  // The client size of the scope window (the off-screen pictures' size).
  virtual SIZE ScopeWindowSize() { return SIZE{640, 480}; }
  // The waveform window's own device context (drawing without the off-screen pictures), with
  // screen coordinates; null when it cannot be had (no window, or not the window's thread).
  virtual gfx::Canvas* GetWindowDC() { return nullptr; }
  virtual void ReleaseWindowDC(gfx::Canvas* /*dc*/) {}
  virtual bool IsGuiThread() { return true; }

  // A wait on the board gave up: the critical-error box.
  virtual void BoardNotAnswering(const char* what);
};
cGraphicsNeighbours& GraphicsNeighbours();                                   // never null
void InstallGraphicsNeighbours(std::unique_ptr<cGraphicsNeighbours> impl);  // null: defaults
