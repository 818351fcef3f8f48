// The display manager: the bookkeeping core of the waveform display. Which signals are shown
// and in which window, the palette colour and board colour entry of each signal, the four signal
// sets through which drawing, erasing and redrawing are coordinated between the GUI and the
// analyzer thread, and the redisplay entry points. Free functions over global state.
//
// The per-signal display flags live in the signals' analysis records (displayWord[0] and [1]:
// 0x01 shown in this window, 0x02 a colour-grade source instead of a trace (window 0), 0x04 the
// zoom flag (window 0), 0x08 vectors, 0x10 and 0x20 reference marker shown).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/signal_set.h"

constexpr uint32_t kShownInWindow = 0x01;
constexpr uint32_t kColourGradeSource = 0x02;
constexpr uint32_t kZoomFlag = 0x04;
constexpr uint32_t kVectorsFlag = 0x08;
constexpr uint32_t kReferenceMarkerFlags = 0x30;
// Display-change flags of a signal (in its vertical change bits).
constexpr uint32_t kDisplayChanged = 0x04;

// Routing groups: the signals that share one drawing plane.
constexpr int32_t kRoutingGroupCount = 13;
constexpr int32_t kRoutingPinned = 5;
constexpr int32_t kRoutingMemories = 9;
constexpr int32_t kRoutingDatabase = 10;

// What the display manager needs of the settings and panels above the display. Installed by the
// application; the defaults answer from the display flags alone.
class cDisplayManagerNeighbours {
 public:
  virtual ~cDisplayManagerNeighbours() = default;
  // The setting that switches a signal on (the channel's display item, a function's, ...); with
  // pending the shadow copy. The default: bit 0x01 of either display flags word.
  virtual bool DisplaySetting(int32_t id, bool pending);
  virtual bool DigitalMarkerPanelShown() { return false; }
  // Signals whose display just changed: measurement sources, readouts, label bar.
  virtual void DisplayChanged(int32_t /*id*/, bool /*on*/) {}
  // The actions flagged since the last frame (e-mail on trigger, the trigger count, the
  // next-trigger notice), run once at the end of a frame unless the acquisition asks every loop.
  virtual void RunFrameActions() {}
};
cDisplayManagerNeighbours& DisplayManagerNeighbours();  // never null
void InstallDisplayManagerNeighbours(
    std::unique_ptr<cDisplayManagerNeighbours> impl);  // null: defaults

// The four sets (ids 0-55).
sSignalSet& DrawnSignals();
sSignalSet& RedrawSignals();
sSignalSet& UpdatedSignals();
sSignalSet& ErasedSignals();

int32_t IsSignalDisplayed(int32_t id, const int32_t* pending = nullptr);
bool IsShownInMainWindow(int32_t id);
uint32_t DisplayFlags(int32_t id, int32_t window);
// Also keeps the signal's window mask: bit 0 while it is shown in the main window, bit 1 while it
// is shown in the zoom window and is in the zoom (the zoom flag).
void SetDisplayFlags(int32_t id, int32_t window, uint32_t flags);
// Moves a signal into the zoom window (on) or out of it: the zoom flag of its main window. The
// timebase's zoom switch moves every signal but the vertical histogram.
void SetSignalInZoom(int32_t id, int32_t on);

// Palette colours (indexes of the display palette).
int32_t GetSignalColorIndex(int32_t id);
int32_t GetSourceColorIndex(int32_t source);
// The display board's colour entry (0-15) of a signal: channels 1-4 and the functions computed
// from them 1-4, digital channels 5, buses 6 (every plane bit), memories and the histogram 9 (the
// histogram plane), the database 10, any other 0.
int32_t SignalColourEntry(int32_t id);
constexpr int32_t kHistogramPlaneEntry = 9;

// The display state word. While its bit 0x08 is clear the analog strategies draw nothing for the
// signals of colour entry 9 (memories and the histogram, whose plane is the histogram plane). The
// bit is set at start, so those signals draw until the owner of the word clears it.
constexpr uint32_t kHistogramPlaneDrawn = 0x08;
uint32_t DisplayStateWord();
void SetDisplayStateWord(uint32_t word);
// The colour-grade layer flags of the display: bit 0x04 is set while the colour-grade view is
// shown in the results area.
constexpr uint32_t kColourGradeLayerShown = 0x04;
uint32_t ColourGradeLayerFlags();
void SetColourGradeLayerFlags(uint32_t word);

// The colour-slot guard of the drawing: true when the signal's colour entry is 9 and the display
// state word keeps that plane from drawing.
bool ColourSlotGuarded(int32_t id);

int32_t RoutingGroup(int32_t id);
const sSignalSet& RoutingGroupSignals(int32_t group);
void SetRoutingGroupPinned(int32_t id);
void SetRoutingGroupByKind(int32_t id);

// Switching signals on and off (inside the settings bracket).
int32_t DisplaySignalOn(int32_t id);
void DisplaySignalOff(int32_t id, int32_t flag);

// The waveform area's layout changed: every signal is drawn afresh. Its display change bits 0x01
// and 0x04 are set in its current display context (and in the zoom window's as well for the
// channels and digital channels, ids below 36), and the analyzer is asked to redisplay it.
void RedisplayAllSignals();
// Brings the screen up to date: the signals to redraw that are not drawn are redisplayed now
// (immediate) or by the analyzer (which is run and waited for), then the updated members of each
// redrawn plane. Empties the redraw, updated and erased sets.
int32_t RedisplaySignals(int32_t immediate);
// Around each acquisition.
void BeginDisplayFrame();
void EndDisplayFrame();
void EndDisplayCycle();
// The connect-dots setting, copied into bit 0x08 (vectors) of both display flags words of every
// signal.
void ApplyConnectDots(int32_t on);
int32_t ConnectDots();
void SyncRedrawFlag(int32_t id);
// Every signal marked for redraw: its vectors bit synced, its display changed, its fetched
// buffers released.
void RefreshSignalDisplays();
// Empties the waveform and histogram planes when anything is drawn.
void ClearDisplayPlanes();
// The waveform planes; the memories and the histogram stay drawn.
void ClearAccumulatedPlanes();

// A label as typed: unless taken as typed, trailing blanks go, and a label with nothing left
// becomes the previous text (keepPrevious) or "?".
std::string ValidateLabelText(const std::string& text, const std::string& previous,
                              bool keepPrevious, bool asTyped);
// The bits of value under the set bits of mask, most significant first.
int32_t GatherBits(int32_t mask, int32_t value);
