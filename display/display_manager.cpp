/*
 * Keeps the record of which signals are shown, drawn and due for redrawing, and turns it into
 * redraw requests and plane operations. The display flags live in each signal's analysis record
 * and are written through SetDisplayFlags, which keeps the window mask in step. Callers fill the
 * shared redraw, updated and erased sets through references; RedisplaySignals works them off and
 * empties them. Calls to the scope graphics are skipped when there is none.
 */
#include "display/display_manager.h"

#include <algorithm>
#include <atomic>

#include "core/contract.h"
#include "core/instrument_info.h"
#include "display/display_mirror.h"
#include "display/scope_graphics.h"
#include "signals/acq_allowed_check.h"
#include "signals/analyzer.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

namespace {

cContract<cDisplayManagerNeighbours> g_neighbours;

constexpr int32_t kChannelColour = 21;
constexpr int32_t kDigitalColour = 25;
constexpr int32_t kBusColour = 27;
constexpr int32_t kMemoryColour = 28;
constexpr int32_t kOtherSignalColour = 34;
constexpr int32_t kOtherSourceColour = 55;

struct sManager {
  sSignalSet drawn{kSignalCount};
  sSignalSet redraw{kSignalCount};
  sSignalSet updated{kSignalCount};
  sSignalSet erased{kSignalCount};
  int32_t routing[kSignalCount] = {};
  // The copy of the display settings' connect dots, on by default as the setting is.
  int32_t connectDots = 1;
  // Each signal belongs to exactly one group, and routing[] names it. Both must change together,
  // which Route does.
  sSignalSet groups[kRoutingGroupCount];
  sManager() {
    for (int32_t id = 0; id < kSignalCount; ++id) Route(id, DefaultGroup(id));
  }
  // The tests run in rising id order, and each relies on the lower ranges being gone already. The
  // function at offset 5 goes to group 1, the group of channel 1.
  static int32_t DefaultGroup(int32_t id) {
    if (id < kFirstDigitalChannel) return id;
    if (id < kFirstBus) return 4;
    if (id < kFirstMemory) return 6;
    if (id < kFirstFunction) return kRoutingMemories;
    if (id < kHistogramSignal) return (id - kFirstFunction) % 4;  // computed from that channel
    if (id == kHistogramSignal) return kRoutingMemories;
    if (id == kDatabaseSignal) return kRoutingDatabase;
    return 6;
  }
  void Route(int32_t id, int32_t group) {
    // The old group is read from routing[] here, so this has to come before the new group is
    // stored.
    groups[routing[id]].Remove(id);
    routing[id] = group;
    groups[group].Add(id);
  }
};
// Built on first use, so code that runs during static initialization finds the groups already
// filled.
sManager& M() {
  static sManager m;
  return m;
}

bool ValidId(int32_t id) { return id >= 0 && id < kSignalCount; }

void Redisplay(const sSignalSet& set, int32_t immediate) {
  if (set.IsEmpty()) return;
  // Without an analyzer the signals are redrawn directly on the calling thread, even when the
  // caller did not ask for that.
  if (immediate || g_pAnalyzer == nullptr) {
    sSignalSetIter it(set);
    for (int32_t id = 0; it.Next(id);)
      if (cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr) s->Redisplay();
    return;
  }
  g_pAnalyzer->RequestRedisplay(set);
  g_pAnalyzer->Run();
  // The call blocks here until the analyzer is idle.
  g_pAnalyzer->WaitIdle();
}

}  // namespace

// Being shown in either window is enough; a signal without an analysis record counts as not shown.
bool cDisplayManagerNeighbours::DisplaySetting(int32_t id, bool) {
  const sSignalAnalysisRecord* r = SignalAnalysisRecord(id);
  return r != nullptr && ((r->displayWord[0] | r->displayWord[1]) & kShownInWindow) != 0;
}

cDisplayManagerNeighbours& DisplayManagerNeighbours() { return g_neighbours.Get(); }
void InstallDisplayManagerNeighbours(std::unique_ptr<cDisplayManagerNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

sSignalSet& DrawnSignals() { return M().drawn; }
sSignalSet& RedrawSignals() { return M().redraw; }
sSignalSet& UpdatedSignals() { return M().updated; }
sSignalSet& ErasedSignals() { return M().erased; }

// Only whether `pending` is null matters; the value it points to is not read.
int32_t IsSignalDisplayed(int32_t id, const int32_t* pending) {
  if (!ValidId(id)) return 0;
  cDisplayManagerNeighbours& n = DisplayManagerNeighbours();
  if (id == kDigitalMarkerSignal) return n.DigitalMarkerPanelShown() ? 1 : 0;
  if (id == kSerialTriggerSignal) return 0;  // a class of its own: never shown
  return n.DisplaySetting(id, pending != nullptr) ? 1 : 0;
}

// A signal that only feeds the colour grade counts as shown too, which is why DisplaySignalOff
// clears both flags.
bool IsShownInMainWindow(int32_t id) {
  return (DisplayFlags(id, 0) & (kShownInWindow | kColourGradeSource)) != 0;
}

// An unknown signal or window reads as 0. SetDisplayFlags ignores the same cases, so callers can
// read, change and write back without checking first.
uint32_t DisplayFlags(int32_t id, int32_t window) {
  const sSignalAnalysisRecord* r = SignalAnalysisRecord(id);
  return r != nullptr && (window == 0 || window == 1) ? r->displayWord[window] : 0;
}

// The whole word is replaced, so callers merge in the flags they want to keep. Other signals and
// windows are left alone.
void SetDisplayFlags(int32_t id, int32_t window, uint32_t flags) {
  sSignalAnalysisRecord* r = SignalAnalysisRecord(id);
  if (r == nullptr || (window != 0 && window != 1)) return;
  r->displayWord[window] = flags;
  // The windows the signal is analysed and drawn in: the main window when it is shown there, the
  // zoom window only while the signal is also in the zoom (the zoom flag of its main window).
  const bool main = (r->displayWord[0] & kShownInWindow) != 0;
  const bool zoom =
      (r->displayWord[1] & kShownInWindow) != 0 && (r->displayWord[0] & kZoomFlag) != 0;
  // Recomputed on every write, because the zoom bit depends on the words of both windows. Shown in
  // both with the zoom flag gives 3 in the low bits, without the flag 1; the higher bits are kept.
  r->windowMask = (r->windowMask & ~3u) | (main ? 1u : 0u) | (zoom ? 2u : 0u);
}

void SetSignalInZoom(int32_t id, int32_t on) {
  if (!ValidId(id)) return;
  const uint32_t f = DisplayFlags(id, 0);
  SetDisplayFlags(id, 0, on ? f | kZoomFlag : f & ~kZoomFlag);
}

int32_t GetSignalColorIndex(int32_t id) {
  if (id >= kFirstAnalogChannel && id < kFirstDigitalChannel) return kChannelColour + id;
  if (id >= kFirstDigitalChannel && id < kFirstBus) return kDigitalColour;
  if (id >= kFirstBus && id < kFirstMemory) return kBusColour;
  if (id >= kFirstMemory && id < kFirstFunction) return kMemoryColour;
  // Functions repeat the four channel colours: offset 5 gives 21 + 1 = 22.
  if (id >= kFirstFunction && id < kHistogramSignal)
    return kChannelColour + (id - kFirstFunction) % 4;
  return kOtherSignalColour;
}

int32_t GetSourceColorIndex(int32_t source) {
  // This has to precede the channel test, which would give source 3 colour 24.
  if (source == 3 && g_InstrumentInfo.IsTwoChannel()) return kOtherSourceColour;
  if (source >= 0 && source < kAnalogChannelCount) return kChannelColour + source;
  if (source >= kFirstDigitalChannel && source < kFirstBus) return kDigitalColour;
  return kOtherSourceColour;
}

// Functions share the entries of the channels, so offset 5 gives entry 2. Ids outside the listed
// ranges give 0.
int32_t SignalColourEntry(int32_t id) {
  if (id >= kFirstAnalogChannel && id < kFirstDigitalChannel) return id + 1;
  if (id >= kFirstFunction && id < kHistogramSignal) return (id - kFirstFunction) % 4 + 1;
  if (id >= kFirstDigitalChannel && id < kFirstBus) return 5;
  if (id >= kFirstBus && id < kFirstMemory) return 6;
  if ((id >= kFirstMemory && id < kFirstFunction) || id == kHistogramSignal) return 9;
  if (id == kDatabaseSignal) return 10;
  return 0;
}

namespace {
// Relaxed access keeps each word whole but orders no other data. The setters store a full word, so
// a read followed by a set is not one atomic change.
std::atomic<uint32_t> g_displayStateWord{kHistogramPlaneDrawn};
std::atomic<uint32_t> g_colourGradeLayerFlags{0};
}  // namespace

uint32_t ColourGradeLayerFlags() { return g_colourGradeLayerFlags.load(std::memory_order_relaxed); }
void SetColourGradeLayerFlags(uint32_t word) {
  g_colourGradeLayerFlags.store(word, std::memory_order_relaxed);
}

uint32_t DisplayStateWord() { return g_displayStateWord.load(std::memory_order_relaxed); }
void SetDisplayStateWord(uint32_t word) {
  g_displayStateWord.store(word, std::memory_order_relaxed);
}
// True only while the signal uses the histogram plane's entry and the drawn bit is clear. The bit
// is set at start-up, so nothing is guarded until it is cleared.
bool ColourSlotGuarded(int32_t id) {
  return SignalColourEntry(id) == kHistogramPlaneEntry &&
         (DisplayStateWord() & kHistogramPlaneDrawn) == 0;
}

int32_t RoutingGroup(int32_t id) { return ValidId(id) ? M().routing[id] : 0; }
const sSignalSet& RoutingGroupSignals(int32_t group) {
  // A group out of range is limited to the nearest valid one, so the reference is good for any
  // argument.
  return M().groups[std::clamp(group, 0, kRoutingGroupCount - 1)];
}
void SetRoutingGroupPinned(int32_t id) {
  if (ValidId(id)) M().Route(id, kRoutingPinned);
}
// Puts digital channels and buses back into their default groups, undoing a pin. Other signals
// keep the group they have.
void SetRoutingGroupByKind(int32_t id) {
  if (id >= kFirstDigitalChannel && id < kFirstBus) M().Route(id, 4);
  if (id >= kFirstBus && id < kFirstMemory) M().Route(id, 6);
}

void RedisplayAllSignals() {
  // The display change bits that have the signal drawn again.
  constexpr uint32_t kRedisplayBits = 0x01 | kDisplayChanged;
  constexpr int32_t kZoomContext = 1;
  sSignalSet all(kSignalCount);
  for (int32_t id = 0; id < kSignalCount; ++id) {
    // Added before the null check, so the request names every id, even those without a signal
    // object.
    all.Add(id);
    cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
    if (s == nullptr) continue;
    s->SetVerticalChangeBitsOr(kRedisplayBits, kContextCurrent);
    if (id < kFirstBus) s->SetVerticalChangeBitsOr(kRedisplayBits, kZoomContext);
  }
  // This only files the request; unlike Redisplay it neither runs the analyzer nor waits for it.
  if (g_pAnalyzer) g_pAnalyzer->RequestRedisplay(all);
}

int32_t DisplaySignalOn(int32_t id) {
  if (!ValidId(id)) return 0;
  // The shown flag is set for both windows, but the zoom bit of the window mask still follows only
  // if the zoom flag is set.
  for (int32_t w = 0; w < 2; ++w) SetDisplayFlags(id, w, DisplayFlags(id, w) | kShownInWindow);
  if (cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr) {
    s->SetVerticalChangeBitsOr(kDisplayChanged, 0);
    s->SetVerticalChangeBitsOr(kDisplayChanged, 1);
  }
  // Told last, so the neighbours already see the new flags and change bits.
  DisplayManagerNeighbours().DisplayChanged(id, true);
  return 1;
}

void DisplaySignalOff(int32_t id, int32_t) {
  if (!ValidId(id)) return;
  SetDisplayFlags(id, 0, DisplayFlags(id, 0) & ~(kShownInWindow | kColourGradeSource));
  SetDisplayFlags(id, 1, DisplayFlags(id, 1) & ~kShownInWindow);
  if (cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr) {
    s->SetVerticalChangeBitsOr(kDisplayChanged, 0);
    s->SetVerticalChangeBitsOr(kDisplayChanged, 1);
  }
  DisplayManagerNeighbours().DisplayChanged(id, false);
}

int32_t RedisplaySignals(int32_t immediate) {
  sManager& m = M();
  sSignalSet x = m.redraw;
  // Leaves the signals that are due but not yet drawn: redraw {1, 2} with drawn {2} gives {1}.
  for (int32_t i = 0; i < 4; ++i) x.words[i] &= ~m.drawn.words[i];
  Redisplay(x, immediate);
  // The second pass runs only when exactly the updated signals were erased.
  if (m.updated == m.erased) {
    const bool planeRedraw = ScopeGraphics() == nullptr || ScopeGraphics()->SupportsPlaneRedraw();
    sSignalSetIter it(m.updated);
    for (int32_t n = 0; it.Next(n);) {
      sSignalSet batch(kSignalCount);
      // With plane redraw each updated signal is redrawn alone. Otherwise the updated and shown
      // members of its routing group go together, and the memory and database groups are left out.
      // An empty batch costs nothing, since Redisplay returns at once.
      if (planeRedraw) {
        if (IsShownInMainWindow(n) || (DisplayFlags(n, 1) & kShownInWindow)) batch.Add(n);
      } else if (RoutingGroup(n) != kRoutingMemories && RoutingGroup(n) != kRoutingDatabase) {
        sSignalSetIter members(RoutingGroupSignals(RoutingGroup(n)));
        for (int32_t k = 0; members.Next(k);)
          if (m.updated.Contains(k) &&
              (IsShownInMainWindow(k) || (DisplayFlags(k, 1) & kShownInWindow)))
            batch.Add(k);
      }
      Redisplay(batch, immediate);
    }
  }
  // The sets are emptied even when the second pass was skipped, so nothing carries over to the
  // next call.
  m.redraw.Clear();
  m.updated.Clear();
  m.erased.Clear();
  return 0;
}

void BeginDisplayFrame() {
  if (cScopeGraphics* g = ScopeGraphics()) g->BeginFrame();
}
void EndDisplayFrame() {
  // The mirror request and the frame actions both come before the graphics close the frame.
  if (g_pDisplayMirror) g_pDisplayMirror->RequestRedrawAfterDrawing();
  // Frame actions are held back for as long as the acquisition check is needed.
  if (!NeedsAcqAllowedCheck()) DisplayManagerNeighbours().RunFrameActions();
  if (cScopeGraphics* g = ScopeGraphics()) g->EndFrame();
}
void EndDisplayCycle() {
  if (cScopeGraphics* g = ScopeGraphics()) g->EndCycle();
}

void ApplyConnectDots(int32_t on) {
  // Only the value 1 switches the dots' connection on. It is stored before the loop because
  // SyncRedrawFlag reads it.
  M().connectDots = on == 1 ? 1 : 0;
  for (int32_t id = 0; id < kSignalCount; ++id) SyncRedrawFlag(id);
}

int32_t ConnectDots() { return M().connectDots; }

void SyncRedrawFlag(int32_t id) {
  for (int32_t w = 0; w < 2; ++w) {
    const uint32_t f = DisplayFlags(id, w);
    SetDisplayFlags(id, w, M().connectDots ? f | kVectorsFlag : f & ~kVectorsFlag);
  }
}

void RefreshSignalDisplays() {
  for (int32_t id = 0; id < kSignalCount; ++id) {
    cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
    if (s == nullptr) continue;
    SyncRedrawFlag(id);
    s->SetVerticalChangeBitsOr(kDisplayChanged, 0);
    s->SetVerticalChangeBitsOr(kDisplayChanged, 1);
    // Signals without a buffer manager still get their flags and change bits.
    if (cSignalBufferMgr* mgr = s->GetBufferMgr()) mgr->ReleaseBuffers();
  }
}

void ClearDisplayPlanes() {
  // With no signal marked as drawn, the planes are not touched.
  if (M().drawn.IsEmpty()) return;
  if (cScopeGraphics* g = ScopeGraphics()) g->ClearWaveformAndHistogramPlanes();
  M().drawn.Clear();
}

void ClearAccumulatedPlanes() {
  if (cScopeGraphics* g = ScopeGraphics()) g->ClearWaveformPlanes();
  // The histogram plane is not cleared here, so drawn marks survive for the group that contains
  // the histogram signal.
  M().drawn.IntersectWith(RoutingGroupSignals(kRoutingMemories));
}

std::string ValidateLabelText(const std::string& text, const std::string& previous,
                              bool keepPrevious, bool asTyped) {
  // Text taken as typed is returned unchanged, even when it is empty.
  if (asTyped) return text;
  std::string t = text;
  while (!t.empty() &&
         (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n'))
    t.pop_back();
  // Only trailing white space is dropped: "CH1 " becomes "CH1", leading blanks stay. Text of
  // blanks alone falls back to the previous label or to "?".
  if (!t.empty()) return t;
  return keepPrevious ? previous : "?";
}

// Packs the value's bits under the mask together, highest first. Mask 1010 with value 1000
// (binary) picks 1, then 0, and returns 2. Mask bits above bit 16 are ignored.
int32_t GatherBits(int32_t mask, int32_t value) {
  int32_t out = 0;
  for (int32_t bit = 0x10000; bit != 0; bit >>= 1)
    if (mask & bit) out = (out << 1) | ((value & bit) ? 1 : 0);
  return out;
}
