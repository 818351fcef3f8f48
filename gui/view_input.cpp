// The view's input: front-panel words in batches, the service keys of the keyboard and the
// mouse wheel's routing.
//
// A fast knob turn arrives as many words; the handler of the first drains every word queued
// behind it, so that one dispatch of a coarse knob carries the steps of the whole batch and the
// knob apply can compute a speed from the summed microseconds. A fine knob acts at the first
// word of a batch and again only once its count reaches kFineKnobThreshold. While a knob-limit
// hold is in force (both g_KnobStepReady and g_KnobHoldExpired clear), a batch's turns are
// counted but not dispatched.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "acquisition/acq_if.h"
#include "core/options.h"
#include "core/thread_control.h"
#include "core/user_messages.h"
#include "gui/dlg_interface.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "gui/scope_wnd.h"
#include "platform/ui/beep.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"
#include "settings/settings_bracket.h"

namespace {

constexpr uint32_t kWordMask = 0xFFFF;  // the word's own half
constexpr uint32_t kKnobCodeBits = 0x2F0;
constexpr uint32_t kStepBits = 0xF;
constexpr int32_t kStepSignBit = 8;  // the steps are a signed four-bit number
constexpr int32_t kStepRange = 16;
constexpr int32_t kFineKnobLimit = 31;  // knob codes up to here are the fine knobs
constexpr int32_t kFineKnobThreshold = 15;
constexpr uint32_t kKnobRelease = 53;
constexpr uint32_t kKeepMessageWord = 433;
constexpr uint32_t kViewInputRefreshCode = 445;
constexpr int32_t kUndoDialog = 298;

// The knob beep: left (and no steps) and right, for this long.
constexpr DWORD kLeftBeepHz = 800, kRightBeepHz = 500, kBeepMs = 150;
std::atomic<bool> g_knobBeep{false};

// The knob hold timer: timer 1 of the timer service window.
constexpr UINT_PTR kKnobHoldTimer = 1;

// The service keys.
constexpr int32_t kStepDownCode = 483, kStepUpCode = 482;
constexpr const char* kPciDumpPath = "c:\\scope\\debug\\PCICfg.txt";
constexpr const char* kPciDumpDone = "PCI config dumped to file c:\\scope\\debug\\PCICfg.txt";

constexpr int32_t kWheelNotch = 120;

std::atomic<cWheelLabel*> g_labelUnderMouse{nullptr};

// Knob words as the acquisition interface tells (0-31, 64-255 and 512-527 without one).
bool IsKnobWord(uint32_t word) {
  if (cAcqIF* acq = g_pAcqIF) return acq->IsValidPanelCode(word);
  constexpr uint32_t kFirstCoarse = 64, kLastCoarse = 255, kFirstExtra = 512;
  return word < 32 || (word >= kFirstCoarse && word <= kLastCoarse) || word >= kFirstExtra;
}

uint32_t MapKnobWord(uint32_t word) {
  cAcqIF* acq = g_pAcqIF;
  return acq ? acq->MapPanelCode(word) : word;
}

void CountWordDone() {
  int32_t pending = g_PendingPanelWords.load();
  while (pending > 0 && !g_PendingPanelWords.compare_exchange_weak(pending, pending - 1)) {
  }
}

bool InternalMode() { return g_CmdSwitches.internalMode != 0; }

bool Contains(HWND hwnd, int32_t x, int32_t y) {
  RECT r{};
  if (!hwnd || !ui::IsWindow(hwnd) || !ui::GetWindowRect(hwnd, &r)) return false;
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

void CScopeView::SetKnobBeep(bool on) { g_knobBeep = on; }

bool CScopeView::PanelWordWaiting() const {
  MSG msg;
  return hwnd_ && ui::PeekMessage(&msg, hwnd_, WM_PANEL_WORD, WM_PANEL_WORD, PM_NOREMOVE);
}

bool CScopeView::FirstQueuedActionIs(uint32_t a, uint32_t b) const {
  MSG msg;
  if (!hwnd_ || !ui::PeekMessage(&msg, hwnd_, WM_SYSTEM_ACTION, WM_SYSTEM_ACTION, PM_NOREMOVE))
    return false;
  return msg.wParam == a || msg.wParam == b;
}

// Queued refresh actions go; the first other action found goes to the end of the queue.
void CScopeView::DropQueued445s() {
  MSG msg;
  while (hwnd_ && ui::PeekMessage(&msg, hwnd_, WM_SYSTEM_ACTION, WM_SYSTEM_ACTION, PM_REMOVE)) {
    if (msg.wParam == kViewInputRefreshCode) continue;
    ui::PostMessage(hwnd_, WM_SYSTEM_ACTION, msg.wParam, msg.lParam);
    break;
  }
}

bool CScopeView::DispatchPermitted() {
  if (g_KnobHoldExpired) {
    g_KnobHoldExpired = 0;
    g_KnobStepReady = 1;
    EndKnobHold();
    return true;
  }
  return g_KnobStepReady != 0;
}

void CScopeView::DispatchKnob() {
  if (currentKnob_ > kFineKnobLimit || std::abs(knobCount_) >= kFineKnobThreshold)
    RunAction(static_cast<uint32_t>(currentKnob_));
}

// The end of a knob turn (the release word, or a key): its last steps when no hold is in
// force, then the hold is over and no knob turns.
void CScopeView::FinishKnob(bool active) {
  if (active && (g_KnobStepReady || g_KnobHoldExpired)) DispatchKnob();
  if (HWND timers = GetTimerWindow()) ui::KillTimer(timers, kKnobHoldTimer);
  g_KnobHoldExpired = 0;
  knobCount_ = 0;
  currentKnob_ = kNoKnob;
  g_KnobStepReady = 1;
  EndKnobHold();
}

void CScopeView::OnFrontPanelWord(uint32_t word, int64_t micros) {
  DropQueued445s();
  cViewNeighbours& n = ViewNeighbours();
  if (n.IsDialogOpen(kUndoDialog)) n.CloseDialog(kUndoDialog);
  bool knobActive = false;
  bool first = true;
  for (;;) {
    if (first) g_KnobElapsedMicros = 0;
    first = false;
    g_KnobElapsedMicros += micros;
    CountWordDone();
    word &= kWordMask;
    if (word >= kActionCount) {
      std::fprintf(stderr, "Vantor: front-panel word %u lies outside 0-527: ignored\n", word);
    } else if (n.SelfTestRunning() && word != kKeepMessageWord && n.OfferFrontPanelWord(word)) {
      // The test took it (the view's own word that keeps a message is no key of the panel);
      // the words behind it wait for the next call.
      return;
    } else if (IsKnobWord(word)) {
      const uint32_t event = MapKnobWord(word);
      const int32_t knob = static_cast<int32_t>(event & kKnobCodeBits);
      int32_t steps = static_cast<int32_t>(event & kStepBits);
      if (steps >= kStepSignBit) steps -= kStepRange;
      if (g_knobBeep) ui::Beep(steps <= 0 ? kLeftBeepHz : kRightBeepHz, kBeepMs);
      if (knob == currentKnob_ && currentKnob_ != kNoKnob) {
        knobCount_ += steps;
        knobActive = true;
      } else {
        if (knobActive && DispatchPermitted()) DispatchKnob();
        knobCount_ = steps;
        currentKnob_ = knob;
        if (knob > kFineKnobLimit) {
          knobActive = true;
        } else if (DispatchPermitted()) {
          RunAction(static_cast<uint32_t>(knob));  // a fine knob's first step, at once
        }
      }
    } else if (word == kKnobRelease) {
      FinishKnob(knobActive);
      knobActive = false;
    } else {
      if (word != kKeepMessageWord) ShowUserMessage(0);
      if (knobActive) FinishKnob(true);
      knobActive = false;
      RunAction(word);
    }
    MSG msg;
    if (!hwnd_ || !ui::PeekMessage(&msg, hwnd_, WM_PANEL_WORD, WM_PANEL_WORD, PM_REMOVE)) break;
    word = static_cast<uint32_t>(msg.wParam);
    micros = static_cast<int64_t>(msg.lParam);
  }
  if (knobActive) {
    if (DispatchPermitted()) DispatchKnob();
    currentKnob_ = kNoKnob;
  }
}

bool CScopeView::OnKeyDown(UINT virtualKey) {
  if (!InternalMode()) return false;
  switch (virtualKey) {
    case VK_PRIOR:
    case VK_LEFT:
    case VK_DOWN: KeyPress(kStepDownCode); return true;
    case VK_NEXT:
    case VK_UP:
    case VK_RIGHT: KeyPress(kStepUpCode); return true;
    case VK_F8:
      if (ViewNeighbours().DumpPciConfig(kPciDumpPath))
        ui::MessageBox(hwnd_, kPciDumpDone, "", MB_OK);
      return true;
    case VK_F9: ViewNeighbours().SaveNumberedScreenImage(); return true;
    case VK_F11: ViewNeighbours().DumpTriggerDriver(); return true;
    default: return false;
  }
}

bool CScopeView::ForwardMouseWheel(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y) {
  // The front-panel interface has no wheel.
  if (const CMainFrame* frame = g_pMainFrame; frame && !frame->HasUiFlags(UI_GRAPHICAL))
    return false;
  if (CDlgInterface* dialog = CDlgInterface::DialogUnderPointer();
      dialog && Contains(dialog->Hwnd(), x, y) && dialog->OnWheel(keyFlags, delta, x, y))
    return true;
  if (cWheelLabel* label = GetLabelUnderMouse(); label && Contains(label->LabelHwnd(), x, y))
    return label->OnLabelWheel(keyFlags, delta, x, y);
  CScopeWnd* pane = CScopeWnd::GetPaneUnderMouse();
  if (!pane || !Contains(pane->GetSafeHwnd(), x, y)) return false;
  return pane->OnPaneWheel(keyFlags, delta, x, y);
}

int32_t CScopeView::WheelNotches(int32_t delta, int32_t* remainder, bool reverse) {
  int32_t sum = static_cast<int16_t>(delta);
  if (reverse) sum = -sum;
  if (remainder) sum += *remainder;
  if (remainder) *remainder = sum % kWheelNotch;
  return sum / kWheelNotch;
}

void CScopeView::ClearWheelTargets() {
  CDlgInterface::SetDialogUnderPointer(nullptr);
  SetLabelUnderMouse(nullptr);
  CScopeWnd::SetPaneUnderMouse(nullptr);
}

void CScopeView::SetLabelUnderMouse(cWheelLabel* label) { g_labelUnderMouse = label; }
cWheelLabel* CScopeView::GetLabelUnderMouse() { return g_labelUnderMouse.load(); }
