#include "platform/ui/message_box.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/ui/controls.h"
#include "platform/ui/drawn_message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/window.h"
#include "platform/ui/wm_state.h"

namespace ui {
namespace {

constexpr const char* kBoxClass = WC_DIALOG;

struct Boxes {
  std::mutex mutex;
  MessageBoxResponder responder;
  std::vector<MessageBoxRequest> open;
};

Boxes& B() {
  static Boxes* boxes = new Boxes;  // never destroyed: boxes may close while statics go away
  return *boxes;
}

LRESULT BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Closing the box from its caption answers Cancel, as the drawn box will.
  if (msg == WM_CLOSE) {
    EndModalLoop(hwnd, IDCANCEL);
    return 0;
  }
  LRESULT result = 0;
  if (drawn_box::Handle(hwnd, msg, wParam, lParam, &result)) return result;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The box is of the dialog class, as the system's boxes are, but runs its own procedure: the
// dialog class's procedure (registered with the standard controls) knows nothing of the box's
// painting, buttons and keys.
void EnsureBoxClass() { RegisterStandardControls(); }

thread_local const UnattendedMessageBoxes* t_unattended = nullptr;

}  // namespace

UnattendedMessageBoxes::UnattendedMessageBoxes(Report report)
    : report_(std::move(report)), outer_(t_unattended) {
  t_unattended = this;
}

UnattendedMessageBoxes::~UnattendedMessageBoxes() { t_unattended = outer_; }

void UnattendedMessageBoxes::Tell(const MessageBoxRequest& box) const {
  if (report_) report_(box);
}

const UnattendedMessageBoxes* UnattendedMessageBoxes::Current() { return t_unattended; }

int DefaultMessageBoxAnswer(UINT type) {
  static const std::vector<std::vector<int>> kButtons = {
      {IDOK},
      {IDOK, IDCANCEL},
      {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL},
      {IDYES, IDNO},
      {IDRETRY, IDCANCEL},
      {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
  };
  const UINT kind = type & MB_TYPEMASK;
  if (kind >= kButtons.size()) return IDOK;
  const std::vector<int>& buttons = kButtons[kind];
  const size_t def = (type & MB_DEFMASK) >> 8;
  return def < buttons.size() ? buttons[def] : buttons.front();
}

MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder) {
  std::lock_guard lock(B().mutex);
  std::swap(B().responder, responder);
  return responder;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  if (owner && !IsWindow(owner)) {
    plat::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  EnsureBoxClass();
  const char* title = caption ? caption : "Error";
  // A box waits for its answer in front of everything: a window opened while it is up (a
  // modeless dialog of another thread, say) comes up behind it, never over it.
  const DWORD exStyle = WS_EX_TOPMOST;
  const HWND box = CreateWindowEx(exStyle | WS_EX_DLGMODALFRAME, kBoxClass, title,
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, nullptr, nullptr);
  if (!box) return 0;
  SubclassWindow(box, BoxProc);

  // The box is up (and its owner disabled) before anyone is told about it.
  // Drawn when a presenter shows the screen, no responder answers for a person and someone is
  // there to answer it.
  const UnattendedMessageBoxes* unattended = UnattendedMessageBoxes::Current();
  bool drawn = false;
  {
    std::lock_guard lock(B().mutex);
    drawn = DrawnMessageBoxes() && !B().responder && !unattended;
  }
  if (drawn) drawn_box::Layout(box, text ? text : "", type);

  const HWND boxOwner = GetWindow(box, GW_OWNER);
  const bool disabledOwner = boxOwner && IsWindowEnabled(boxOwner);
  if (disabledOwner) EnableWindow(boxOwner, FALSE);
  ShowWindow(box, SW_SHOW);

  MessageBoxRequest req;
  req.box = box;
  req.owner = owner;
  req.text = text ? text : "";
  req.caption = title;
  req.type = type;
  req.thread = detail::Self();
  MessageBoxResponder responder;
  {
    std::lock_guard lock(B().mutex);
    B().open.push_back(req);
    responder = B().responder;
  }
  if (unattended) unattended->Tell(req);
  if (!drawn) {
    int answer = responder ? responder(req) : DefaultMessageBoxAnswer(type);
    if (answer == 0 && unattended) answer = DefaultMessageBoxAnswer(type);
    if (answer != 0) EndModalLoop(box, answer);
  }

  const int code = RunModalLoop(box);
  {
    std::lock_guard lock(B().mutex);
    std::erase_if(B().open, [&](const MessageBoxRequest& r) { return r.box == box; });
  }
  if (IsWindow(box)) ShowWindow(box, SW_HIDE);
  if (disabledOwner && IsWindow(boxOwner)) EnableWindow(boxOwner, TRUE);
  DestroyWindow(box);
  drawn_box::Forget(box);
  return code < 0 ? 0 : code;
}

BOOL AnswerMessageBox(HWND box, int answer) {
  if (answer == 0) return FALSE;
  {
    std::lock_guard lock(B().mutex);
    const auto& open = B().open;
    if (std::none_of(open.begin(), open.end(), [&](const MessageBoxRequest& r) { return r.box == box; }))
      return FALSE;
  }
  return EndModalLoop(box, answer);
}

std::vector<MessageBoxRequest> OpenMessageBoxes() {
  std::vector<MessageBoxRequest> open;
  {
    std::lock_guard lock(B().mutex);
    open = B().open;
  }
  std::erase_if(open, [](const MessageBoxRequest& r) { return !IsWindow(r.box); });
  return open;
}

}  // namespace ui
