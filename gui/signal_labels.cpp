/*
 * Keeps a label window for each signal and grid and moves it between its signal's reference level
 * and a park point. A label is in place only while it is attached and labels are shown; otherwise
 * it is parked. Placement reports are stored in atomic slots, and ApplyPendingSignalLabels later
 * takes them and moves the windows. Colours, extents, texts and marker presses go through
 * cSignalLabelNeighbours, which can be replaced. InitSignalLabels has to run first, since it
 * settles which signals are labelled and gives each label its signal, grid and window.
 */
#include "gui/signal_labels.h"

#include <array>
#include <atomic>

#include "core/contract.h"
#include "display/display_manager.h"
#include "display/screen_coords.h"
#include "gui/label_list.h"
#include "gui/main_frame.h"
#include "gui/waveform_wnd.h"
#include "platform/ui/message_box.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/settings_bracket.h"

namespace {

cContract<cSignalLabelNeighbours> g_signalLabelNeighbours;

// Ids 0-3 are the channels, 4-35 the digital channels and 36-39 the buses.
constexpr int32_t kSigLblFirstDigital = 4;
constexpr int32_t kSigLblFirstBus = 36;
constexpr int32_t kSigLblLastBus = 39;
constexpr int32_t kSigLblFirstOther = 40;
constexpr int32_t kSigLblDigitalsPerPod = 8;
constexpr int32_t kSigLblFirstPodGroup = 14;
constexpr int32_t kSigLblFirstDigitalLabelId = 19;
constexpr int32_t kSigLblDigitalGroup = 13;
constexpr int32_t kSigLblBusLabelOffset = 22;
constexpr int32_t kSigLblChannelLabelId = 48;  // the channel groups' "Label"
// The park point: 2000 + 30 x id both ways.
constexpr int32_t kSigLblParkOrigin = 2000;
constexpr int32_t kSigLblParkStep = 30;
// Construction colours: background and the text colour until the signal's colour is known.
constexpr int32_t kSigLblSignalLabelBackground = 32;
constexpr int32_t kSigLblSignalLabelTextColour = 38;
constexpr const char* kSigLblBlankLabelMessage = "Sorry, you may not enter blank label text.\n";
// A slot holds this, 0 to detach and park, or 1 to attach and place.
constexpr int32_t kSigLblNothingPending = -1;
// The labelled signals at start: the channels, digital channels 0-15 and buses 1 and 2.
constexpr int32_t kSigLblInitiallyLabelledLast = 19;
constexpr int32_t kSigLblInitialBuses[] = {36, 37};

// Only pending and dirty are atomic; the other fields are plain and have no lock.
struct sSignalLabelState {
  std::array<int32_t, kSignalLabelIds> labelled{};
  std::array<std::atomic<int32_t>, kSignalLabelIds * kSignalLabelGrids> pending;
  // Set after the slots are written, so whoever takes the flag finds the reports behind it.
  std::atomic<int32_t> dirty{0};
  bool shown = false;
  bool raiseEnabled = true;
  // The signal whose labels were last brought to the front, so that repeated refreshes don't raise
  // them again; -1 for none.
  int32_t lastRaised = -1;
  int32_t selected = -1;
  sSignalLabelState() { Reset(); }
  void Reset() {
    labelled.fill(0);
    for (int32_t id = 0; id <= kSigLblInitiallyLabelledLast; ++id) labelled[id] = 1;
    for (int32_t id : kSigLblInitialBuses) labelled[id] = 1;
    // The slots need this value explicitly, as 0 would count as a request to park.
    for (auto& p : pending) p = kSigLblNothingPending;
    dirty = 0;
    shown = false;
    raiseEnabled = true;
    lastRaised = -1;
    selected = -1;
  }
};

sSignalLabelState& SignalLabelState() {
  static sSignalLabelState s;
  return s;
}

std::array<CSignalLabel, kSignalLabelIds * kSignalLabelGrids>& SignalLabelWindows() {
  static std::array<CSignalLabel, kSignalLabelIds * kSignalLabelGrids> labels;
  return labels;
}

bool SigLblValidGrid(int32_t grid) { return grid == 0 || grid == 1; }

// The setting that holds a signal's label text. Id 13 is the tenth digital channel: 9 / 8 gives
// group 15 and 9 % 8 gives id 20. Bus id 36 maps to group 13, id 14. Ids from 40 up have no such
// setting and give null.
sControl* SigLblSignalLabelControl(int32_t id) {
  if (id >= 0 && id < kSigLblFirstDigital) return FindControl(ChannelGroup(id), kSigLblChannelLabelId);
  if (id >= kSigLblFirstDigital && id < kSigLblFirstBus)
    return FindControl(kSigLblFirstPodGroup + (id - kSigLblFirstDigital) / kSigLblDigitalsPerPod,
                       kSigLblFirstDigitalLabelId + (id - kSigLblFirstDigital) % kSigLblDigitalsPerPod);
  if (id >= kSigLblFirstBus && id <= kSigLblLastBus) return FindControl(kSigLblDigitalGroup, id - kSigLblBusLabelOffset);
  return nullptr;
}

// Tells whether the label belongs at its signal, not whether its window is shown: a parked window
// keeps its shown state.
bool SigLblVisible(const CSignalLabel& l) { return l.attached_ && SignalLabelState().shown; }

void SigLblRepaintNow(HWND h) {
  if (!h) return;
  ui::InvalidateRect(h, nullptr, TRUE);
  ui::UpdateWindow(h);
}

}  // namespace

cSignalLabelNeighbours& SignalLabelNeighbours() { return g_signalLabelNeighbours.Get(); }
void InstallSignalLabelNeighbours(std::unique_ptr<cSignalLabelNeighbours> impl) {
  g_signalLabelNeighbours.Install(std::move(impl));
}

int32_t cSignalLabelNeighbours::SignalColour(int32_t id) { return GetSignalColorIndex(id); }

// Both edges count from the top of grid 0, also for the other grid. With no active grid the
// outputs stay untouched and the result is false.
bool cSignalLabelNeighbours::SignalExtent(int32_t id, int32_t grid, int32_t* top, int32_t* bottom) {
  if (ActiveGridCount() <= 0) return false;
  const sScreenRect& own = GetSignalGridRect(id, grid);
  const sScreenRect& first = ActiveGrid(0);
  *top = own.top - first.top;
  *bottom = own.bottom - first.top;
  return true;
}

int32_t cSignalLabelNeighbours::ReferenceY(int32_t id, int32_t grid) {
  return ReferenceLevelScreenY(id, grid) - ActiveGrid(0).top;
}

// An empty result can mean an empty text as well as a missing or non-text setting, so callers
// treat these alike.
std::string cSignalLabelNeighbours::LabelText(int32_t id) {
  const sControl* c = SigLblSignalLabelControl(id);
  if (!c || c->kind != kControlText || !c->value || !c->value->text.buffer) return {};
  return c->value->text.buffer;
}

// Without a waveform window to take the press, the click still selects the label.
void cSignalLabelNeighbours::PressMarker(int32_t id, int32_t grid, POINT screen) {
  if (g_pWaveformWnd)
    g_pWaveformWnd->PressSignalMarker(screen, id, grid);
  else
    SelectSignalLabel(id);
}
void cSignalLabelNeighbours::WriteLabelText(int32_t id, const std::string& text) {
  sControl* c = SigLblSignalLabelControl(id);
  if (!c) return;
  sControlRequest r{};
  // The request borrows the characters of text, which outlive the SetControl call.
  r.value.text = text.c_str();
  SetControl(c, &r);
  CommitSettingChange(1);
  AddLabel(text, true, true);
}

// The range check lets callers pass -1, the value of "nothing selected" and of a reset label's
// signal.
bool IsLabelledSignal(int32_t id) {
  return id >= 0 && id < kSignalLabelIds && SignalLabelState().labelled[id] != 0;
}

CSignalLabel* GetSignalLabel(int32_t id, int32_t grid) {
  if (id < 0 || id >= kSignalLabelIds || !SigLblValidGrid(grid)) return nullptr;
  return &SignalLabelWindows()[id * kSignalLabelGrids + grid];
}

POINT SignalLabelParkPoint(int32_t id) {
  return POINT{kSigLblParkOrigin + kSigLblParkStep * id, kSigLblParkOrigin + kSigLblParkStep * id};
}

CSignalLabel::CSignalLabel() {
  confined_ = 0;
  outline_ = 0;
  font_ = kLabelFontSmall;
  background_ = kSigLblSignalLabelBackground;
  textColour_ = kSigLblSignalLabelTextColour;
}

// Falls back to "?" so that the label is never left blank.
int32_t CSignalLabel::SetDefaultText() {
  text_ = signal_ >= 0 ? SignalLabelNeighbours().LabelText(signal_) : std::string();
  if (text_.empty()) text_ = "?";
  return 1;
}

void CSignalLabel::ShowBlankTextMessage() {
  LabelMessageBox(kSigLblBlankLabelMessage, "Enter Text", MB_ICONEXCLAMATION);
}

// signal_ and grid_ are set before the window is made because OnLabelMessage reads them. An
// unlabelled signal gets a window too, but a disabled and hidden one.
void CSignalLabel::Create(int32_t id, int32_t grid, const char* text) {
  signal_ = id;
  grid_ = grid;
  if (!CreateLabelWindow()) return;
  if (IsLabelledSignal(id)) {
    // Without a text the label shows the signal's label setting as it stands (the setting
    // changes later reach the label through SetSignalLabelText).
    if (text) {
      text_ = text;
    } else if (std::string own = SignalLabelNeighbours().LabelText(id); !own.empty()) {
      text_ = own;
    }
    textColour_ = SignalLabelNeighbours().SignalColour(id);
    const POINT park = SignalLabelParkPoint(id);
    SizeToText(park.x, park.y);
    Park(false);
    ui::EnableWindow(Hwnd(), TRUE);
    ui::ShowWindow(Hwnd(), SW_SHOWNOACTIVATE);
  } else {
    ui::EnableWindow(Hwnd(), FALSE);
    ui::ShowWindow(Hwnd(), SW_HIDE);
  }
}

// With detach the label forgets its place at the signal and is parked. Without it, a label that is
// attached while labels are shown stays where it is.
void CSignalLabel::Park(bool detach) {
  if (detach) attached_ = 0;
  if (!IsLabelledSignal(signal_) || SigLblVisible(*this)) return;
  confined_ = 0;
  if (!Hwnd()) return;
  const RECT r = WindowRect();
  const POINT park = SignalLabelParkPoint(signal_);
  ui::MoveWindow(Hwnd(), park.x, park.y, r.right - r.left, r.bottom - r.top, TRUE);
}

// With attach false this only places an already attached label again, for instance after its text
// changed its size. While labels are hidden, attached_ is still recorded, and
// ShowSignalLabels(true) places the label later.
void CSignalLabel::Attach(bool attach) {
  if (attach) attached_ = 1;
  if (!IsLabelledSignal(signal_) || !SigLblVisible(*this)) return;
  confined_ = 1;
  RECT region{};
  int32_t top = 0, bottom = 0;
  if (Hwnd() && FindRegion(0, 0, 0, &region) && !IsNullRegion(region) &&
      SignalLabelNeighbours().SignalExtent(signal_, grid_, &top, &bottom)) {
    const RECT r = WindowRect();
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // Centres the label on the reference level, then keeps it within the signal's extent. With
    // region top 100, reference 50 and height 20 it starts at 140; an extent of 45 to 200 pushes
    // it down to 145, one of 0 to 60 up to 139.
    int32_t y = region.top + SignalLabelNeighbours().ReferenceY(signal_, grid_) - h / 2;
    if (y < region.top + top) {
      y = region.top + top;
    } else if (y + h > region.top + bottom - 1) {
      y = region.top + bottom - 1 - h;
    }
    ui::MoveWindow(Hwnd(), region.right - w, y, w, h, TRUE);
  }
  if (attach) {
    // Digital and bus labels come to the front only while selected; the others do so whenever they
    // are attached.
    const bool digitalOrBus = signal_ >= kSigLblFirstDigital && signal_ <= kSigLblLastBus;
    Refresh(false, !(digitalOrBus && signal_ != SignalLabelState().selected));
  }
}

// Raising covers the signal's labels on all grids and is skipped when they were the last ones
// raised.
void CSignalLabel::Refresh(bool invalidate, bool raise) {
  sSignalLabelState& st = SignalLabelState();
  const bool visible = SigLblVisible(*this);
  if (visible && invalidate && Hwnd()) ui::InvalidateRect(Hwnd(), nullptr, TRUE);
  if (raise && signal_ != st.lastRaised) {
    if (st.raiseEnabled)
      for (int32_t g = 0; g < kSignalLabelGrids; ++g) RaiseBelowDialogs(GetSignalLabel(signal_, g));
    // Remembered even while raising is off, so SetSignalLabelsShown can catch up when it goes on
    // again.
    st.lastRaised = signal_;
  }
  if (visible && Hwnd()) ui::UpdateWindow(Hwnd());
}

// forced is for raising the remembered signal again, which the first test would otherwise skip.
// Unlike Refresh, this remembers nothing while raising is off.
void CSignalLabel::RaiseSignalLabels(bool forced) {
  sSignalLabelState& st = SignalLabelState();
  if (signal_ == st.lastRaised && !forced) return;
  if (!st.raiseEnabled) return;
  for (int32_t g = 0; g < kSignalLabelGrids; ++g) RaiseBelowDialogs(GetSignalLabel(signal_, g));
  st.lastRaised = signal_;
}

// Resizes from the present top left corner, so the right edge may shift; RefreshSignalLabelTexts
// calls Attach(false) afterwards to align it again.
void CSignalLabel::TakeText(const std::string& text) {
  text_ = text;
  if (!Hwnd()) return;
  const RECT r = WindowRect();
  SizeToText(r.left, r.top);
  if (SigLblVisible(*this)) ui::InvalidateRect(Hwnd(), nullptr, TRUE);
}

void CSignalLabel::EditLabelText() {
  OnEditText();
  SignalLabelNeighbours().WriteLabelText(signal_, text_);
  for (int32_t g = 0; g < kSignalLabelGrids; ++g) RaiseBelowDialogs(GetSignalLabel(signal_, g));
}

// True means the message is dealt with and *result is set; false leaves it to the caller.
bool CSignalLabel::OnLabelMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_PAINT:
      if (IsLabelledSignal(signal_) && (SigLblVisible(*this) || ui::IsWindowVisible(Hwnd()))) return false;
      // Nothing is drawn, but the update region must be emptied or Windows would keep sending
      // WM_PAINT.
      ui::ValidateRect(Hwnd(), nullptr);
      *result = 0;
      return true;
    case WM_LBUTTONDOWN: {
      *result = 0;
      // Outside graphical mode the click is swallowed without selecting anything.
      if (!LabelsInGraphicalMode()) return true;
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ui::ClientToScreen(Hwnd(), &at);
      SignalLabelNeighbours().PressMarker(signal_, grid_, at);
      RaiseSignalLabels(false);
      return true;
    }
    case WM_LBUTTONDBLCLK:
      *result = 0;
      if (LabelsInGraphicalMode()) EditLabelText();
      return true;
    case WM_RBUTTONUP:
      *result = 0;
      TrackLabelMenuAtClick(Hwnd(), lParam, kSignalLabelMenu, nullptr, nullptr);
      return true;
    case WM_COMMAND:
      // Editing from a command has no graphical mode test, unlike the double click.
      if (LOWORD(wParam) != kLabelEditCommand) return false;
      EditLabelText();
      *result = 0;
      return true;
    default: return false;
  }
}

// Only takes labels away from the initial set. The buses depend on the first digital channel: if
// signal 4 is absent, ids 36-39 lose their labels.
void InitSignalLabels(const sSignalSet& signals) {
  sSignalLabelState& st = SignalLabelState();
  if (signals.highest < static_cast<uint32_t>(kSigLblFirstDigital) || !signals.Contains(kSigLblFirstDigital))
    for (int32_t id = kSigLblFirstBus; id <= kSigLblLastBus; ++id) st.labelled[id] = 0;
  for (int32_t id = 0; id < kSigLblFirstBus; ++id)
    if (st.labelled[id] && !signals.Contains(id)) st.labelled[id] = 0;
  // The class must exist before the windows, and the labelled flags must be final by now, because
  // Create decides by them whether to show a window.
  RegisterLabelClass();
  for (int32_t id = 0; id < kSignalLabelIds; ++id)
    for (int32_t g = 0; g < kSignalLabelGrids; ++g) GetSignalLabel(id, g)->Create(id, g, nullptr);
}

// The flag changes before the loop because Attach and Park test it. Hiding leaves attached_ alone,
// so showing again brings back the same labels.
void ShowSignalLabels(bool on) {
  SignalLabelState().shown = on;
  for (int32_t id = 0; id < kSignalLabelIds; ++id) {
    if (!IsLabelledSignal(id)) continue;
    for (int32_t g = 0; g < kSignalLabelGrids; ++g) {
      CSignalLabel* l = GetSignalLabel(id, g);
      if (on) {
        l->Attach(false);
      } else {
        l->confined_ = 0;
        l->Park(false);
      }
    }
  }
}

// Only records the report; no window moves here. A later report for the same label replaces an
// earlier one not yet applied.
void SetSignalLabelPending(int32_t id, int32_t grid, int32_t state) {
  if (!IsLabelledSignal(id) || !SigLblValidGrid(grid)) return;
  SignalLabelState().pending[id * kSignalLabelGrids + grid] = state ? 1 : 0;
  SignalLabelState().dirty = 1;
}

// Stores a request to park, not "nothing pending": a label that gets no new report before the next
// apply leaves its signal.
void ResetSignalLabelPending(int32_t grid) {
  if (!SigLblValidGrid(grid)) return;
  for (int32_t id = 0; id < kSignalLabelIds; ++id)
    if (IsLabelledSignal(id)) SignalLabelState().pending[id * kSignalLabelGrids + grid] = 0;
  SignalLabelState().dirty = 1;
}

void PlaceSignalLabelsAgain() {
  sSignalLabelState& st = SignalLabelState();
  for (int32_t id = 0; id < kSignalLabelIds; ++id) {
    if (!IsLabelledSignal(id)) continue;
    for (int32_t g = 0; g < kSignalLabelGrids; ++g) {
      // A report of the display that came meanwhile stands.
      int32_t nothing = kSigLblNothingPending;
      // Only an empty slot takes the 1; a waiting 0 stays and still parks the label.
      if (GetSignalLabel(id, g)->attached_)
        st.pending[id * kSignalLabelGrids + g].compare_exchange_strong(nothing, 1);
    }
  }
  st.dirty = 1;
}

void ApplyPendingSignalLabels() {
  sSignalLabelState& st = SignalLabelState();
  // The flag is cleared before the slots are read, so a report arriving during the loop sets it
  // again and the next call picks it up.
  if (!st.dirty.exchange(0)) return;
  for (int32_t id = 0; id < kSignalLabelIds; ++id) {
    if (!IsLabelledSignal(id)) continue;
    for (int32_t g = 0; g < kSignalLabelGrids; ++g) {
      CSignalLabel* l = GetSignalLabel(id, g);
      const int32_t p = st.pending[id * kSignalLabelGrids + g].exchange(kSigLblNothingPending);
      // Labels without a report are only repainted where they stand, and only if visible.
      if (p == kSigLblNothingPending) {
        if (SigLblVisible(*l)) SigLblRepaintNow(l->Hwnd());
      } else if (p == 0) {
        l->Park(true);
      } else {
        l->Attach(true);
      }
    }
  }
}

// An id without a label, such as -1, just clears the selection.
void SelectSignalLabel(int32_t id) {
  sSignalLabelState& st = SignalLabelState();
  if (id == st.selected) return;
  for (int32_t g = 0; g < kSignalLabelGrids; ++g) {
    if (IsLabelledSignal(st.selected)) {
      CSignalLabel* old = GetSignalLabel(st.selected, g);
      old->textColour_ = SignalLabelNeighbours().SignalColour(st.selected);
      if (SigLblVisible(*old)) SigLblRepaintNow(old->Hwnd());
    }
    if (IsLabelledSignal(id)) {
      CSignalLabel* now = GetSignalLabel(id, g);
      now->textColour_ = kSignalLabelSelectedColour;
      now->Refresh(true, true);
    }
  }
  // Changed only after the loop, which needs the old selection for each grid.
  st.selected = id;
}

void SetSignalLabelText(int32_t id, const char* text) {
  if (!IsLabelledSignal(id)) return;
  for (int32_t g = 0; g < kSignalLabelGrids; ++g) {
    CSignalLabel* l = GetSignalLabel(id, g);
    l->SetText(text);
    l->Attach(false);
  }
}

// Brings labels in line with their settings. An empty setting leaves the present text, and an
// unchanged text skips the resize and move.
void RefreshSignalLabelTexts() {
  for (int32_t id = 0; id < kSignalLabelIds; ++id) {
    if (!IsLabelledSignal(id)) continue;
    const std::string text = SignalLabelNeighbours().LabelText(id);
    if (text.empty()) continue;
    for (int32_t g = 0; g < kSignalLabelGrids; ++g) {
      CSignalLabel* l = GetSignalLabel(id, g);
      if (text == l->Text()) continue;
      l->TakeText(text);
      l->Attach(false);
    }
  }
}

// Switches raising only; it neither hides nor moves a label. The grid 0 label is enough here,
// since RaiseSignalLabels raises those of the other grids too.
void SetSignalLabelsShown(bool on) {
  sSignalLabelState& st = SignalLabelState();
  st.raiseEnabled = on;
  if (on && st.lastRaised >= 0)
    if (CSignalLabel* l = GetSignalLabel(st.lastRaised, 0)) l->RaiseSignalLabels(true);
}

void RedrawSignalLabels() {
  for (int32_t id = 0; id < kSignalLabelIds; ++id)
    if (IsLabelledSignal(id))
      for (int32_t g = 0; g < kSignalLabelGrids; ++g) SigLblRepaintNow(GetSignalLabel(id, g)->Hwnd());
}

void DestroySignalLabels() {
  DestroyOpenLabelMenu();
  for (CSignalLabel& l : SignalLabelWindows()) l.DestroyLabelWindow();
}

// Signal -1 and grid 2 fail the validity checks, so a reset label does nothing until
// InitSignalLabels creates it again.
void ResetSignalLabelState() {
  DestroySignalLabels();
  for (CSignalLabel& l : SignalLabelWindows()) {
    l.attached_ = 0;
    l.signal_ = -1;
    l.grid_ = 2;
    l.confined_ = 0;
    l.textColour_ = kSigLblSignalLabelTextColour;
    l.SetText("Label");
  }
  SignalLabelState().Reset();
}
