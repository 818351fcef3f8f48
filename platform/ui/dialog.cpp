/*
 * Builds dialogs from templates and gives them their keyboard behaviour and default handling.
 * CreateDialogIndirectParam lays out the template, makes the window and its controls, and sends
 * WM_INITDIALOG; DialogBoxIndirectParam adds a modal loop that passes messages through
 * IsDialogMessage, and EndDialog ends it. DefDlgProc offers each message to the dialog's own
 * procedure first. Default button, last focus and modality live in a table keyed by window and
 * guarded by one mutex, which is released before messages are sent or the focus moves, since
 * handlers may come back here and lock it again.
 */
#include "platform/ui/dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/ui/control_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/modal.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"

namespace ui {

namespace {

// What the dialog manager keeps per dialog beyond its extra bytes.
struct DialogState {
  // The button that Enter presses when the focus is not on a push button.
  int defId = IDOK;
  // The control that had the focus when the dialog was deactivated; WM_SETFOCUS gives it back.
  HWND lastFocus;
  bool modal = false;
};

// Guards g_dialogs and g_responder. It is not recursive, so no message may be sent while it is
// held.
std::mutex g_dialogMutex;
std::unordered_map<uint32_t, DialogState> g_dialogs;
DialogResponder g_responder;
// The procedure of the dialog being created, for its first messages.
thread_local DLGPROC t_creating = nullptr;

// The caller must hold g_dialogMutex, and the pointer is good only while it does. Null for a
// window that has no entry.
DialogState* StateOf(HWND dlg) {
  auto it = g_dialogs.find(dlg.value);
  return it == g_dialogs.end() ? nullptr : &it->second;
}


DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE)); }

// Shown and enabled by its own style (the dialog itself may still be hidden).
bool Usable(HWND h) {
  const DWORD style = StyleOf(h);
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// With a message, the control can claim that one key; with null it describes itself in general.
LRESULT DlgCode(HWND h, MSG* msg) {
  return SendMessage(h, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

// The dialog's controls in navigation order: its children in template order, the children of
// WS_EX_CONTROLPARENT children in their place.
void CollectControls(HWND parent, std::vector<HWND>* out) {
  for (HWND c : detail::ChildrenInOrder(parent)) {
    if (GetWindowLongPtr(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) {
      // A hidden or disabled container takes its whole subtree out of navigation. The container
      // itself is not listed in either case.
      if (Usable(c)) CollectControls(c, out);
    } else {
      out->push_back(c);
    }
  }
}

std::vector<HWND> Controls(HWND dlg) {
  std::vector<HWND> all;
  CollectControls(dlg, &all);
  return all;
}

// Presses a button the way the keyboard does: the parent hears BN_CLICKED (a disabled button
// says nothing).
void Press(HWND dlg, int id) {
  HWND button = GetDlgItem(dlg, id);
  // A missing button does not stop the command, so Escape still sends IDCANCEL to a dialog that
  // has no Cancel button.
  if (button && !IsWindowEnabled(button)) return;
  SendMessage(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
              HwndToLParam(button));
}

void FocusControl(HWND control) {
  SetFocus(control);
  // Text controls get all their text selected (0 to -1), so that typing replaces it.
  if (DlgCode(control, nullptr) & DLGC_HASSETSEL) SendMessage(control, EM_SETSEL, 0, -1);
}

// Acts on the first usable control whose mnemonic matches, comparing in lower case. False tells
// IsDialogMessage to dispatch the character as usual.
bool HandleMnemonic(HWND dlg, char ch) {
  const char want = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const std::vector<HWND> all = Controls(dlg);
  for (size_t i = 0; i < all.size(); ++i) {
    HWND c = all[i];
    if (!Usable(c) || detail::MnemonicOf(GetWindowTextString(c)) != want) continue;
    const LRESULT code = DlgCode(c, nullptr);
    if (code & DLGC_STATIC) {
      // A label names the control after it.
      for (size_t j = i + 1; j < all.size(); ++j)
        if (Usable(all[j]) && (StyleOf(all[j]) & WS_TABSTOP)) {
          FocusControl(all[j]);
          return true;
        }
      return false;
    }
    // Buttons are clicked as well as focused; other controls just take the focus.
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_BUTTON | DLGC_RADIOBUTTON)) {
      SetFocus(c);
      SendMessage(c, BM_CLICK, 0, 0);
    } else {
      FocusControl(c);
    }
    return true;
  }
  return false;
}

HWND FirstTabItem(HWND dlg) { return GetNextDlgTabItem(dlg, nullptr, FALSE); }

// Lock not held. Makes `id` the default button, restyling the old and the new push button.
void SetDefault(HWND dlg, int id) {
  int old = IDOK;
  {
    std::lock_guard<std::mutex> guard(g_dialogMutex);
    if (DialogState* s = StateOf(dlg)) {
      old = s->defId;
      s->defId = id;
    }
  }
  // The old button is restyled before the new one. If both are the same button, it is made plain
  // and then default again, so it ends up right.
  if (HWND b = GetDlgItem(dlg, old); b && (DlgCode(b, nullptr) & DLGC_DEFPUSHBUTTON))
    SendMessage(b, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  if (HWND b = GetDlgItem(dlg, id); b && (DlgCode(b, nullptr) & DLGC_UNDEFPUSHBUTTON))
    SendMessage(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

LRESULT DialogClassProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefDlgProc(h, m, w, l); }

}  // namespace

namespace detail {
// Registered with the standard controls.
WNDPROC DialogClassProcedure() { return DialogClassProc; }
}  // namespace detail

LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The window has no procedure of its own yet when its first messages arrive, so it is taken from
  // t_creating. Clearing that at once keeps a dialog created further in from picking it up.
  if (msg == WM_NCCREATE && t_creating) {
    SetWindowLongPtr(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(t_creating));
    t_creating = nullptr;
  }
  if (auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(dlg, DWLP_DLGPROC))) {
    // Cleared first, so a procedure that returns TRUE without setting a result answers 0.
    SetWindowLongPtr(dlg, DWLP_MSGRESULT, 0);
    const INT_PTR r = proc(dlg, msg, wParam, lParam);
    if (r) {
      // For these messages the procedure's return value is itself the answer, such as a brush; for
      // the rest a non-zero return means handled and the answer is in DWLP_MSGRESULT.
      switch (msg) {
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_INITDIALOG:
          return r;
        default:
          return GetWindowLongPtr(dlg, DWLP_MSGRESULT);
      }
    }
  }
  switch (msg) {
    case WM_CLOSE:
      // The caption's close box is Cancel.
      PostMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                  HwndToLParam(GetDlgItem(dlg, IDCANCEL)));
      return 0;
    case DM_GETDEFID: {
      std::lock_guard<std::mutex> guard(g_dialogMutex);
      DialogState* s = StateOf(dlg);
      // The id goes in the low word and DC_HASDEFID in the high word; callers take the id with
      // LOWORD.
      return s ? MAKELRESULT(static_cast<WORD>(s->defId), DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
      SetDefault(dlg, static_cast<int>(wParam));
      return TRUE;
    case WM_SETFOCUS: {
      HWND last;
      {
        std::lock_guard<std::mutex> guard(g_dialogMutex);
        if (DialogState* s = StateOf(dlg)) last = s->lastFocus;
      }
      // The remembered control may have been destroyed since, so it is checked before use; the
      // first tab stop replaces it.
      if (!IsWindow(last) || !IsChild(dlg, last)) last = FirstTabItem(dlg);
      if (last) SetFocus(last);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(dlg, focus)) {
          std::lock_guard<std::mutex> guard(g_dialogMutex);
          if (DialogState* s = StateOf(dlg)) s->lastFocus = focus;
        }
      } else if (const HWND focus = GetFocus(); focus != dlg && !IsChild(dlg, focus)) {
        // Made active (a click on its caption, say), the dialog takes the keyboard back, to the
        // control that last had it or, without one that can take it, to itself, so that Escape,
        // Enter and Tab reach the dialog.
        SetFocus(dlg);
      }
      return 0;
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> guard(g_dialogMutex);
      g_dialogs.erase(dlg.value);
      break;
    }
    default:
      break;
  }
  return DefWindowProc(dlg, msg, wParam, lParam);
}

HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate& tpl, HWND owner,
                               DLGPROC proc, LPARAM init, std::string* error) {
  DialogLayout layout;
  if (!LayOutDialog(tpl, &layout, error)) {
    plat::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A child dialog's coordinates are already relative to its parent, so only pop-ups are moved.
  // With the owner's client corner at (100, 50), a left of 10 becomes 110.
  const bool child = (tpl.style & WS_CHILD) != 0;
  RECT r = layout.window;
  if (owner && !(tpl.style & DS_CENTER) && !child) {
    // A pop-up dialog's place is relative to its owner's client area.
    POINT corner{0, 0};
    ClientToScreen(owner, &corner);
    r = RECT{r.left + corner.x, r.top + corner.y, r.right + corner.x, r.bottom + corner.y};
  }
  DWORD exStyle = tpl.exStyle;
  if (tpl.style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
  if (tpl.style & DS_CONTROL) exStyle |= WS_EX_CONTROLPARENT;
  t_creating = proc;
  // Created without WS_VISIBLE, so the dialog appears only once its controls exist and
  // WM_INITDIALOG has run.
  HWND dlg = CreateWindowEx(exStyle, WC_DIALOG, layout.caption.c_str(), tpl.style & ~WS_VISIBLE,
                            r.left, r.top, r.right - r.left, r.bottom - r.top, owner, nullptr,
                            instance, nullptr);
  // Cleared here too, in case creation failed before WM_NCCREATE took it.
  t_creating = nullptr;
  if (!dlg) {
    if (error) *error = "the dialog window could not be created";
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(g_dialogMutex);
    g_dialogs[dlg.value] = DialogState{};
  }
  int defId = IDOK;
  bool sawDefault = false;
  for (const DialogLayout::Item& item : layout.items) {
    const DialogItemTemplate& t = *item.item;
    // WS_CHILD is forced and WS_POPUP removed whatever the template says. The id is cut to 16
    // bits, the width WM_COMMAND carries, so -1 becomes 65535.
    HWND c = CreateWindowEx(t.exStyle, t.className.c_str(), item.text.c_str(),
                            (t.style | WS_CHILD) & ~WS_POPUP, item.rect.left, item.rect.top,
                            item.rect.right - item.rect.left, item.rect.bottom - item.rect.top,
                            dlg, ChildId(static_cast<UINT_PTR>(static_cast<WORD>(t.id))),
                            instance, nullptr);
    if (!c) {
      if (error) *error = "control " + std::to_string(t.id) + " of class \"" + t.className +
                          "\" could not be created";
      // Takes the controls made so far with it, so a failure leaves no half-built dialog.
      DestroyWindow(dlg);
      return nullptr;
    }
    // The first default push button in template order wins; without one the default stays IDOK.
    if (!sawDefault && GetClassNameString(c) == WC_BUTTON &&
        (t.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      defId = t.id;
      sawDefault = true;
    }
  }
  {
    std::lock_guard<std::mutex> guard(g_dialogMutex);
    g_dialogs[dlg.value].defId = defId;
  }
  HWND first = FirstTabItem(dlg);
  // A zero answer means that the procedure has placed the focus itself, so it is left alone.
  if (SendMessage(dlg, WM_INITDIALOG, HwndToWParam(first), init) && first) FocusControl(first);
  if (!IsWindow(dlg)) return nullptr;  // the procedure destroyed it
  if (tpl.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
  return dlg;
}

INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate& tpl, HWND owner,
                               DLGPROC proc, LPARAM init, std::string* error) {
  // Works on a copy with WS_VISIBLE removed, so the dialog is not shown before its owner is
  // disabled.
  DialogTemplate hidden = tpl;
  hidden.style &= ~WS_VISIBLE;
  HWND dlg = CreateDialogIndirectParam(instance, hidden, owner, proc, init, error);
  if (!dlg) return -1;
  {
    std::lock_guard<std::mutex> guard(g_dialogMutex);
    if (DialogState* s = StateOf(dlg)) s->modal = true;
  }
  // An owner that was disabled already, say by another modal dialog, is not enabled on the way
  // out.
  const bool disableOwner = owner && IsWindowEnabled(owner);
  if (disableOwner) EnableWindow(owner, FALSE);
  ShowWindow(dlg, SW_SHOW);
  SetActiveWindow(dlg);
  HWND focus = GetFocus();
  if (!focus || !IsChild(dlg, focus)) {
    if (HWND first = FirstTabItem(dlg)) SetFocus(first);
  }
  DialogResponder responder;
  {
    std::lock_guard<std::mutex> guard(g_dialogMutex);
    // Copied under the lock and called outside it, because a responder may call functions that
    // lock, such as EndDialog.
    responder = g_responder;
  }
  if (responder) responder(dlg);
  const int code = RunModalLoop(dlg, [dlg](MSG& m) { return IsDialogMessage(dlg, &m) != FALSE; });
  // The owner is enabled and activated before the dialog is destroyed; otherwise the system could
  // hand activation to some other window.
  if (disableOwner) EnableWindow(owner, TRUE);
  if (IsWindow(dlg)) {
    if (owner) SetActiveWindow(owner);
    DestroyWindow(dlg);
  }
  return code;
}

BOOL EndDialog(HWND dlg, INT_PTR result) {
  bool modal = false;
  {
    std::lock_guard<std::mutex> guard(g_dialogMutex);
    DialogState* s = StateOf(dlg);
    if (!s) {
      plat::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    modal = s->modal;
  }
  // Ending the loop lets DialogBoxIndirectParam destroy the window and return the result. A
  // modeless dialog is only hidden here, and its creator still has to destroy it.
  if (modal) return EndModalLoop(dlg, static_cast<int>(result));
  ShowWindow(dlg, SW_HIDE);
  return TRUE;
}

// TRUE means the message is finished with, either used for navigation or translated and dispatched
// here, so the caller must not dispatch it again. FALSE means it is not for this dialog.
BOOL IsDialogMessage(HWND dlg, MSG* msg) {
  if (!msg || !IsWindow(dlg)) return FALSE;
  if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
  const bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  const bool charMsg = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (keyDown || charMsg) {
    const LRESULT code = DlgCode(msg->hwnd, msg);
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    if (msg->message == WM_KEYDOWN && !(code & DLGC_WANTMESSAGE)) {
      switch (msg->wParam) {
        case VK_TAB:
          // Leaving the switch sends the key on to the control by the normal dispatch at the end.
          if (code & DLGC_WANTTAB) break;
          if (HWND next = GetNextDlgTabItem(dlg, msg->hwnd == dlg ? HWND() : msg->hwnd, shift))
            FocusControl(next);
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
          HWND next = GetNextDlgGroupItem(dlg, msg->hwnd, back);
          if (next && next != msg->hwnd) {
            SetFocus(next);
            // Arrow keys move the choice along with the focus in a group of automatic radio
            // buttons.
            if ((DlgCode(next, nullptr) & DLGC_RADIOBUTTON) &&
                (StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
              SendMessage(next, BM_CLICK, 0, 0);
          }
          return TRUE;
        }
        case VK_RETURN: {
          int id = LOWORD(static_cast<uintptr_t>(SendMessage(dlg, DM_GETDEFID, 0, 0)));
          // A focused push button takes Enter for itself instead of the default button.
          if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) id = GetDlgCtrlID(msg->hwnd);
          Press(dlg, id);
          return TRUE;
        }
        case VK_ESCAPE:
          Press(dlg, IDCANCEL);
          return TRUE;
        default:
          break;
      }
    }
    if (msg->message == WM_SYSCHAR || (msg->message == WM_CHAR && !(code & DLGC_WANTCHARS) &&
                                       !(code & DLGC_WANTMESSAGE))) {
      // With Alt any character may be a mnemonic; without it only letters and digits, and only
      // when the control does not want characters.
      if (msg->message == WM_SYSCHAR || std::isalnum(static_cast<int>(msg->wParam & 0xFF))) {
        if (HandleMnemonic(dlg, static_cast<char>(msg->wParam & 0xFF))) return TRUE;
      }
    }
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

HWND TopLevelDialogOf(HWND hwnd) {
  for (HWND w = hwnd; w && IsWindow(w); w = GetParent(w)) {
    // Climbs through child windows to the first one that is not a child, and answers null if that
    // is not a dialog.
    if (StyleOf(w) & WS_CHILD) continue;
    return GetClassNameString(w) == WC_DIALOG ? w : HWND();
  }
  return HWND();
}

HWND GetNextDlgTabItem(HWND dlg, HWND control, BOOL previous) {
  const std::vector<HWND> all = Controls(dlg);
  if (all.empty()) return nullptr;
  const auto n = static_cast<ptrdiff_t>(all.size());
  ptrdiff_t at = -1;
  for (ptrdiff_t i = 0; i < n; ++i)
    if (all[static_cast<size_t>(i)] == control) at = i;
  if (at < 0) at = previous ? 0 : n - 1;  // the walk starts at the first (or last) control
  for (ptrdiff_t step = 1; step <= n; ++step) {
    // The added n keeps the index from going negative: with n 3 and at 0, one step back gives (-1
    // + 3) % 3 = 2. The last step, n, comes back to the start, so a lone tab stop answers itself.
    const ptrdiff_t i = ((at + (previous ? -step : step)) % n + n) % n;
    HWND c = all[static_cast<size_t>(i)];
    if (Usable(c) && (StyleOf(c) & WS_TABSTOP)) return c;
  }
  return nullptr;
}

HWND GetNextDlgGroupItem(HWND dlg, HWND control, BOOL previous) {
  const std::vector<HWND> all = Controls(dlg);
  const auto it = std::find(all.begin(), all.end(), control);
  if (it == all.end()) return nullptr;
  // The group: from the nearest control with WS_GROUP at or before it up to the next one.
  size_t first = static_cast<size_t>(it - all.begin());
  while (first > 0 && !(StyleOf(all[first]) & WS_GROUP)) --first;
  size_t end = static_cast<size_t>(it - all.begin()) + 1;
  while (end < all.size() && !(StyleOf(all[end]) & WS_GROUP)) ++end;
  const size_t count = end - first;
  const size_t at = static_cast<size_t>(it - all.begin()) - first;
  for (size_t step = 1; step < count; ++step) {
    // Wraps inside the group. In a group of 3, going back from place 0 gives (0 + 3 - 1) % 3 = 2.
    const size_t i = first + (previous ? (at + count - step) % count : (at + step) % count);
    if (Usable(all[i])) return all[i];
  }
  // With no other usable member the control answers itself, which IsDialogMessage takes as no
  // move.
  return control;
}

LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SendMessage(c, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemText(HWND dlg, int id, const char* text) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SetWindowText(c, text) : FALSE;
}

UINT GetDlgItemText(HWND dlg, int id, char* buffer, int size) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(
      SendMessage(c, WM_GETTEXT, static_cast<WPARAM>(std::max(size, 0)), reinterpret_cast<LPARAM>(buffer)));
}

std::string GetDlgItemTextString(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return {};
  const auto n = static_cast<size_t>(SendMessage(c, WM_GETTEXTLENGTH, 0, 0));
  // One extra byte for the terminator that WM_GETTEXT writes; the resize below drops it again.
  std::string s(n + 1, '\0');
  const auto got = static_cast<size_t>(SendMessage(c, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data())));
  s.resize(std::min(got, n));
  return s;
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
  // The longest text, -2147483648, needs 12 bytes with its terminator.
  char text[16];
  if (isSigned) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  } else {
    std::snprintf(text, sizeof text, "%u", value);
  }
  return SetDlgItemText(dlg, id, text);
}

// Accepts spaces, one sign, digits and trailing spaces, and nothing else. Failure returns 0, so
// only translated tells it from a real 0.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  const std::string text = GetDlgItemTextString(dlg, id);
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative && !isSigned) return 0;
  if (negative || (i < text.size() && text[i] == '+')) ++i;
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
  uint64_t v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
    // Tested after each digit, so v is at most 32 bits wide before the next multiplication and
    // cannot overflow its 64.
    if (v > 0xFFFFFFFFull) return 0;  // too long for 32 bits
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) return 0;
  // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
  if (isSigned && v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
  if (translated) *translated = TRUE;
  // A negative number comes back as its 32-bit pattern, so -5 is 4294967291 until the caller casts
  // it to int.
  return negative ? static_cast<UINT>(-static_cast<int64_t>(v)) : static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return FALSE;
  SendMessage(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
  return static_cast<UINT>(SendDlgItemMessage(dlg, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dlg, int firstId, int lastId, int checkId) {
  // Both ends are included. Ids without a control are skipped, and a checkId outside the range
  // leaves all of them unchecked.
  for (int id = firstId; id <= lastId; ++id)
    if (HWND c = GetDlgItem(dlg, id)) SendMessage(c, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

void SetDialogResponder(DialogResponder responder) {
  std::lock_guard<std::mutex> guard(g_dialogMutex);
  g_responder = std::move(responder);
}

}  // namespace ui
