#include "analysis/serial/display_serial_decode.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "analysis/serial/i2c_decode.h"
#include "analysis/serial/ordered_sets.h"
#include "analysis/serial/serial_analysis_params.h"
#include "analysis/serial/spi_decode.h"
#include "analysis/serial/symbol_table_8b10b.h"
#include "display/display_manager.h"
#include "display/scope_graphics.h"
#include "display/screen_coords.h"
#include "display/text_placer.h"
#include "measure/meas_instances.h"
#include "measure/serial_results.h"
#include "signals/analyzer.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

constexpr char kSpiFailure[] = "Can't perform serial decode. Start or end of frame not found.";
constexpr char kI2cFailure[] = "Can't perform serial decode. Start or stop condition not found.";
constexpr char kClockFailure[] = "Can't perform serial decode. Clock recovery failed.";
constexpr char kSyncFailure[] = "Can't perform serial decode. Sync code not found.";
constexpr char kNoEdgesOnScreen[] = "Can't display serial symbols. No clock edges on screen.";

// Measurement types read here.
constexpr int32_t kType8b10bDecode = 178;
constexpr int32_t kTypeSpiData = 183;
constexpr int32_t kTypeSpiFrame = 185;
constexpr int32_t kTypeSpiDataNoSelect = 187;
constexpr int32_t kTypeI2cData = 190;

// A result computed for the current data (the engine's mark for a part that waits on its
// partner). A part without it beside a partner with it is out of step.
constexpr int32_t kResultCurrent = kMeasWaitingForPartner;
// The change-word bit of a re-analysis asked for by the decode drawing.
constexpr uint32_t kDecodeOutOfStep = 0x400;

// Rows around the decode line y.
constexpr int32_t kBarAbove = 4, kBarBelow = 3;
constexpr int32_t kTickAbove = 2, kTickBelow = 1;
constexpr int32_t kSetTickLast = 5;  // set ticks run from y down to y + 5
constexpr int32_t kBracketBelow = 6;
constexpr int32_t kSymbolBandGap = 10;  // the symbol band ends this far above the text half
constexpr int32_t kSetBandBelow = 16;
// Inner edge ticks need 1.8 columns a gap (compared in tenths to stay exact).
constexpr int64_t kDisplaySerialDecodeTickSpacingTenths = 18;
constexpr int64_t kEdgesPerSymbol = 10;
// Edge indexes beyond this are no list's; a first-symbol index is limited to it.
constexpr double kEdgeIndexLimit = 1e15;

// Where the signal's decode is drawn in its current window.
struct sDecodeScreen {
  cScopeSignal* signal = nullptr;
  int32_t id = -1;
  int32_t context = 0;
  sScreenRect area;
  int32_t y = 0;  // the decode line: the row of the signal's reference level
  int32_t charHeight = 0;
};

bool TakeScreen(int32_t id, cScopeGraphics& g, sDecodeScreen* s) {
  s->signal = g_pSignalMgr != nullptr ? g_pSignalMgr->Signal(id) : nullptr;
  if (s->signal == nullptr) return false;
  s->id = id;
  s->context = s->signal->GetCurrentContext();
  s->area = GetSignalGridRect(id, s->context);
  s->y =
      ValueToScreenY(id, s->context, static_cast<float>(s->signal->GetReferenceLevel(s->context)));
  s->charHeight = g.FontHeight(kFontSmall);
  // A window without a usable vertical scale gives no row.
  return s->y >= s->area.top && s->y <= s->area.bottom && s->charHeight > 0;
}

cBaseDrawPrimitives& StartDrawing(cScopeGraphics& g, int32_t id) {
  cBaseDrawPrimitives& p = g.GetPrimitives(PlaneKindOfSignal(id), id, -1);
  p.StartSignal();
  return p;
}

// A failure text centred across the waveform area in the band around the decode line, the band
// kept inside the area.
void DrawMessage(cScopeGraphics& g, const sDecodeScreen& s, const char* text) {
  const int32_t h = s.charHeight;
  int32_t top = s.y - (h + 1) / 2;
  if (top < s.area.top) top = s.area.top;
  if (top + h > s.area.bottom) top = s.area.bottom - h;
  sPrimitivesScope p(StartDrawing(g, s.id));
  sTextPlacer placer;
  placer.Init(p.operator->(), &g);
  placer.SetRect(s.area);
  placer.SetBand(top + h, top);
  placer.DrawText(s.area.left, s.area.right, text);
}

int32_t StatusOf(const sMeasInstance* i) {
  return i != nullptr && i->params != nullptr ? i->params->status : 0;
}

// Marks the signal and asks the analyzer to analyse it again and redraw it after. The analysis
// clears the mark once it has drawn the signal; a drawing that still finds the mark is that
// analysis, and asks no more, so parts that stay out of step cannot keep the analyzer busy.
void RequestReanalysis(const sDecodeScreen& s) {
  const uint32_t change = s.signal->GetHorizontalChangeBits(kContextCurrent);
  if (change & kDecodeOutOfStep) return;
  s.signal->SetHorizontalChangeBits(change | kDecodeOutOfStep, kContextCurrent);
  if (g_pAnalyzer == nullptr) return;
  const sSignalSet set(kSignalCount, s.id);
  g_pAnalyzer->RequestAnalysis(set);
  g_pAnalyzer->RequestRedisplayLater(set);
}

uint16_t FirstSetFlag(uint16_t word) {
  for (uint16_t flag : {kSymbolSetStart, kSymbolSetInside, kSymbolSetEnd})
    if (word & flag) return flag;
  return 0;
}

// 10 * ceil(d / 10) for any sign of d.
int64_t UpToSymbolStart(int64_t d) {
  return d >= 0 ? (d + kEdgesPerSymbol - 1) / kEdgesPerSymbol * kEdgesPerSymbol
                : -((-d) / kEdgesPerSymbol * kEdgesPerSymbol);
}

// One drawing of the symbols: the boxes on the edges, the symbol texts above the line, the
// ordered-set brackets and names below it, and the set that is open while the boxes go by.
class cSymbolPainter {
 public:
  cSymbolPainter(cScopeGraphics& g, cBaseDrawPrimitives& p, const sDecodeScreen& s,
                 const std::vector<double>& edges, const sSerialResults& r, int64_t s0,
                 double start, double timePerPixel)
      : g_(g),
        p_(p),
        s_(s),
        edges_(edges),
        words_(r.symbols),
        s0_(s0),
        start_(start),
        tpp_(timePerPixel) {
    const int32_t half = (s.charHeight + 1) / 2;
    symbolTop_ = s.y - half - kSymbolBandGap;
    setTop_ = s.y + kSetBandBelow - half;
    roomBelow_ = s.y + kBracketBelow <= s.area.bottom;
  }

  void Paint(int64_t i, double end);

 private:
  double RawX(double t) const { return s_.area.left + (t - start_) / tpp_; }
  int32_t X(int64_t edge, bool* clamped) const {
    const double x = RawX(edges_[edge]);
    *clamped = true;
    if (!(x >= s_.area.left)) return s_.area.left;  // NaN included
    if (x > s_.area.right) return s_.area.right;
    *clamped = false;
    return static_cast<int32_t>(std::trunc(x));
  }
  bool Valid(int64_t k) const { return k >= 0 && k < static_cast<int64_t>(words_.size()); }
  int64_t SymbolOf(int64_t edge) const { return (edge - s0_) / kEdgesPerSymbol; }

  void Column(int32_t x, int32_t y0, int32_t y1) {
    for (int32_t y = std::max<int32_t>(y0, s_.area.top); y <= std::min<int32_t>(y1, s_.area.bottom);
         ++y)
      p_.Pixel(x, y);
  }
  void Row(int32_t x0, int32_t x1, int32_t y) {
    if (y < s_.area.top || y > s_.area.bottom) return;
    for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x) p_.Pixel(x, y);
  }
  void Bar(int32_t x) { Column(x, s_.y - kBarAbove, s_.y + kBarBelow); }
  void Tick(int32_t x) { Column(x, s_.y - kTickAbove, s_.y + kTickBelow); }
  void SetTick(int32_t x) { Column(x, s_.y, s_.y + kSetTickLast); }
  void Bracket(int32_t x0, int32_t x1) { Row(x0, x1, s_.y + kBracketBelow); }
  // Ticks at the edges first..last that lie inside the area, when the box is wide enough for
  // `gaps` gaps.
  void InnerTicks(int64_t first, int64_t last, int32_t width, int64_t gaps) {
    if (static_cast<int64_t>(width) * 10 <= kDisplaySerialDecodeTickSpacingTenths * gaps) return;
    for (int64_t k = first; k <= last; ++k) {
      const double x = RawX(edges_[k]);
      if (x >= s_.area.left && x <= s_.area.right) Tick(static_cast<int32_t>(std::trunc(x)));
    }
  }
  void Text(int32_t top, int32_t x0, int32_t x1, const char* text, const char* shorter,
            const char* shortest) {
    sTextPlacer placer;
    placer.Init(&p_, &g_);
    placer.SetRect(s_.area);
    placer.SetBand(top + s_.charHeight, top);
    placer.DrawText(x0, x1, text, shorter, shortest);
  }
  void SymbolText(int64_t k, int32_t x0, int32_t x1) {
    std::string text, shortText, kind;
    g_8b10bTable.DecodeSymbol(words_[k], true, &text, &shortText, &kind);
    Text(symbolTop_, x0, x1, text.c_str(), shortText.c_str(), kind.c_str());
  }
  void SetName(int64_t k, int32_t x0, int32_t x1) {
    const int32_t row = MatchOrderedSet(SerialAnalysisParams().decodeStandard,
                                        std::span<const uint16_t>(words_), static_cast<int32_t>(k));
    if (row < 0) return;
    const sOrderedSet& set = OrderedSetRows()[row];
    Text(setTop_, x0, x1, set.name, set.abbreviation, nullptr);
  }
  // The bracket of a set that closes at x1: from the remembered start (with its tick) or from
  // the area's left column.
  void CloseSet(int64_t k, int32_t x1) {
    const int32_t x0 = hasStart_ ? startX_ : s_.area.left;
    if (hasStart_) SetTick(x0);
    Bracket(x0, x1);
    SetName(k, x0, x1);
    hasStart_ = open_ = false;
  }
  bool SetOpen() const { return hasStart_ || open_; }
  void LeadingSet(int64_t k, int32_t xR, bool rightClamped);
  void FullSet(int64_t k, int32_t xL, int32_t xR);
  void TrailingSet(int64_t k, int32_t xL, int32_t xR);

  cScopeGraphics& g_;
  cBaseDrawPrimitives& p_;
  const sDecodeScreen& s_;
  const std::vector<double>& edges_;
  const std::vector<uint16_t>& words_;
  int64_t s0_;
  double start_, tpp_;
  int32_t symbolTop_ = 0, setTop_ = 0;
  bool roomBelow_ = false;
  bool hasStart_ = false, open_ = false;
  int32_t startX_ = 0;
};

void cSymbolPainter::LeadingSet(int64_t k, int32_t xR, bool rightClamped) {
  const uint16_t flag = FirstSetFlag(words_[k]);
  if (flag == 0 || !roomBelow_) return;
  if (flag != kSymbolSetEnd) {
    open_ = true;
    return;
  }
  if (!rightClamped) SetTick(xR);
  CloseSet(k, xR);
}

void cSymbolPainter::FullSet(int64_t k, int32_t xL, int32_t xR) {
  const uint16_t flag = FirstSetFlag(words_[k]);
  if (flag == 0 || !roomBelow_) return;
  if (flag == kSymbolSetStart) {
    startX_ = xL;
    hasStart_ = true;
  } else if (flag == kSymbolSetInside) {
    open_ = true;
  } else {
    SetTick(xR);
    CloseSet(k, xR);
  }
}

void cSymbolPainter::TrailingSet(int64_t k, int32_t xL, int32_t xR) {
  const uint16_t flag = FirstSetFlag(words_[k]);
  if (flag == 0 || SetOpen() || !roomBelow_) return;
  const int32_t x0 = flag == kSymbolSetStart ? xL : s_.area.left;
  if (flag == kSymbolSetStart) SetTick(xL);
  Bracket(x0, xR);
  SetName(k, x0, xR);
}

void cSymbolPainter::Paint(int64_t i, double end) {
  const int64_t n = static_cast<int64_t>(edges_.size());
  // The first symbol start at or after edge i; past the list, the list's end.
  int64_t e = s0_ + UpToSymbolStart(i - s0_);
  bool ended = false;
  if (e > n) {
    e = n;
    ended = true;
  }
  bool clamped = false;
  // The leading part of a symbol whose start is off the screen (or before the list).
  if (i < e) {
    bool rightClamped = false;
    const int32_t xR = X(e - 1, &rightClamped);
    int32_t xL = 0;
    if (i > 0) {
      xL = s_.area.left;
      const int64_t k = SymbolOf(e) - 1;
      if (Valid(k) && !ended) {
        LeadingSet(k, xR, rightClamped);
        SymbolText(k, xL, xR);
      }
    } else {
      xL = X(0, &clamped);
    }
    if (xL != xR) {
      Row(xL, xR, s_.y);
      if (ended)
        Tick(xR);
      else if (!rightClamped)
        Bar(xR);
      InnerTicks(i, e - 2, xR - xL, e - i - 1);
    }
  }
  // Whole symbols that end on the screen.
  int64_t a = e;
  for (; a + kEdgesPerSymbol - 1 < n && edges_[a + kEdgesPerSymbol - 1] < end;
       a += kEdgesPerSymbol) {
    bool leftClamped = false, rightClamped = false;
    const int32_t xL = X(a, &leftClamped);
    const int32_t xR = X(a + kEdgesPerSymbol - 1, &rightClamped);
    Row(xL, xR, s_.y);
    if (!leftClamped) Bar(xL);
    InnerTicks(a + 1, a + kEdgesPerSymbol - 2, xR - xL, kEdgesPerSymbol - 2);
    if (!rightClamped) Bar(xR);
    const int64_t k = SymbolOf(a);
    if (Valid(k)) {
      FullSet(k, xL, xR);
      SymbolText(k, xL, xR);
    }
  }
  // A set still open runs on past the right column.
  const int64_t last = SymbolOf(a) - 1;
  if (SetOpen() && Valid(last)) {
    const int32_t x0 = hasStart_ ? startX_ : s_.area.left;
    if (hasStart_) SetTick(x0);
    Bracket(x0, s_.area.right);
    SetName(last, x0, s_.area.right);
  }
  // The symbol that starts on the screen and ends after it.
  if (a >= n || !(edges_[a] < end)) return;
  const int64_t j = (std::lower_bound(edges_.begin(), edges_.end(), end) - edges_.begin()) - 1;
  if (j <= a) return;
  bool leftClamped = false;
  const int32_t xL = X(a, &leftClamped);
  const int32_t xR = s_.area.right;
  const int64_t k = SymbolOf(a);
  if (Valid(k)) {
    TrailingSet(k, xL, xR);
    SymbolText(k, xL, xR);
  }
  Row(xL, xR, s_.y);
  if (!leftClamped) Bar(xL);
  InnerTicks(a + 1, j - 1, xR - xL, j - a - 1);
}

bool UsableTime(double t) { return std::isfinite(t); }

}  // namespace

cScopeGraphics* cDisplaySerialDecode::Graphics() const {
  return graphics_ != nullptr ? graphics_ : ScopeGraphics();
}

void cDisplaySerialDecode::Draw(int32_t signalId) {
  const cScopeSignal* s = g_pSignalMgr != nullptr ? g_pSignalMgr->Signal(signalId) : nullptr;
  if (s == nullptr) return;
  const uint32_t flags = DisplayFlags(signalId, s->GetCurrentContext());
  if (flags & kSymbolDisplayFlag) DrawSymbols(signalId);
  if (flags & kProtocolDecodeFlag) DrawProtocolDecode(signalId);
}

void cDisplaySerialDecode::DrawProtocolDecode(int32_t signalId) {
  cScopeGraphics* g = Graphics();
  sDecodeScreen s;
  if (g == nullptr || !TakeScreen(signalId, *g, &s)) return;
  int32_t lowSpeed = 1;
  const sMeasInstance* found = FindSerialDecodeInstance(signalId, &lowSpeed);
  if (found == nullptr) return;
  // The parts of the decode form a ring of partners.
  const sMeasInstance* data = nullptr;
  const sMeasInstance* frame = nullptr;
  cSerialDecode* decoder = nullptr;
  const sMeasInstance* m = found;
  for (int32_t guard = 0; m != nullptr && guard < kMeasInstanceCapacity; ++guard) {
    switch (m->type) {
      case kTypeSpiData:
      case kTypeSpiDataNoSelect:
        data = m;
        decoder = &g_SPIDecode;
        break;
      case kTypeSpiFrame:
        frame = m;
        decoder = &g_SPIDecode;
        break;
      case kTypeI2cData:
        data = m;
        decoder = &g_I2CDecode;
        break;
      default: break;
    }
    m = m->params != nullptr ? m->params->partner : nullptr;
    if (m == found) break;
  }
  if (data == nullptr || decoder == nullptr) return;
  if (StatusOf(found) != kResultCurrent &&
      (StatusOf(data) == kResultCurrent ||
       (frame != nullptr && StatusOf(frame) == kResultCurrent))) {
    RequestReanalysis(s);
    return;
  }
  const sSerialResults& r = SerialResultsOf(found);
  if (found->params != nullptr && !r.bits.empty()) {
    decoder->UseGraphics(graphics_);
    decoder->DecodeAll(r.bits.data(), static_cast<int32_t>(r.bits.size()), signalId);
    decoder->UseGraphics(nullptr);
    return;
  }
  switch (SerialAnalysisParams().lowSpeedStandard) {
    case kLowSpeedSpi: DrawMessage(*g, s, kSpiFailure); break;
    case kLowSpeedI2c: DrawMessage(*g, s, kI2cFailure); break;
    default: break;
  }
}

void cDisplaySerialDecode::DrawSymbols(int32_t signalId) {
  cScopeGraphics* g = Graphics();
  sDecodeScreen s;
  if (g == nullptr || !TakeScreen(signalId, *g, &s)) return;
  const sSerialAnalysisParams& params = SerialAnalysisParams();
  const sMeasInstance* clock = FindClockRecoveryInstance(signalId);
  int32_t highSpeed = 0;
  const sMeasInstance* decode = FindSerialDecodeInstance(signalId, &highSpeed);
  if (decode == nullptr || decode->type != kType8b10bDecode) return;
  if (clock == nullptr || clock->params == nullptr || decode->params == nullptr) return;
  if (params.clockRecoveryMethod == kClockMethodExplicit && clock->source == decode->source) return;
  if (StatusOf(decode) != kResultCurrent && StatusOf(decode->params->partner) == kResultCurrent) {
    RequestReanalysis(s);
    return;
  }
  const std::vector<double>& edges = params.clockRecoveryMethod == kClockMethodPciExpress
                                         ? PciExpressEdges()
                                         : SerialResultsOf(clock).edges;
  const sSerialResults& r = SerialResultsOf(decode);
  if (edges.empty()) return DrawMessage(*g, s, kClockFailure);
  if (r.symbols.empty()) return DrawMessage(*g, s, kSyncFailure);

  const cWindowSig* ws = s.signal->GetWindowSig(s.context);
  if (ws == nullptr) return;
  const sXWindowBlock& x = ws->X().attribute;
  const double start = x.leftEdge, end = x.rightEdge, tpp = x.timePerPixel;
  if (!UsableTime(start) || !UsableTime(end) || !std::isfinite(tpp) || !(tpp > 0.0)) return;
  const int64_t i = std::lower_bound(edges.begin(), edges.end(), start) - edges.begin();
  if (i == static_cast<int64_t>(edges.size()) || edges.front() > end)
    return DrawMessage(*g, s, kNoEdgesOnScreen);
  if (!std::isfinite(r.firstSymbolEdge)) return;
  const int64_t s0 = static_cast<int64_t>(
      std::trunc(std::clamp(r.firstSymbolEdge, -kEdgeIndexLimit, kEdgeIndexLimit)));
  sPrimitivesScope p(StartDrawing(*g, signalId));
  cSymbolPainter(*g, *p.operator->(), s, edges, r, s0, start, tpp).Paint(i, end);
}

void cSerialDecodeOverlay::DrawSerialDecode(int32_t id) { cDisplaySerialDecode().Draw(id); }
