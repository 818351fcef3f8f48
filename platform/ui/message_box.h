// Message boxes without a screen. A box is a real window (class "#32770", the caption as its
// title, owned by the given window) that runs modally on the calling thread, so the thread keeps
// handling its messages while the box is up. Its answer comes from the responder: a test scripts
// it (and records the texts); without one, each box takes its default button at once, as pressing
// Enter would. With a presenter attached (SetDrawnMessageBoxes) and no responder, the box is drawn
// and a person answers it (platform/ui/drawn_message_box.h).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

namespace ui {

struct MessageBoxRequest {
  HWND box;           // the box's window (EndModalLoop-able through AnswerMessageBox)
  HWND owner;
  std::string text;
  std::string caption;
  UINT type = 0;      // MB_* style bits as given
  uint64_t thread = 0;
};

// Called on the box's thread once the box exists and before it runs. Answers an ID* code to close
// the box with it, or 0 to leave it open for a later AnswerMessageBox.
using MessageBoxResponder = std::function<int(const MessageBoxRequest&)>;

// Installs the responder for every thread and returns the previous one (an empty one restores
// the default buttons).
MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder);

// Shows a box and returns the button pressed (IDOK ...), or 0 when it could not run (a quit
// request ended it). A null caption shows "Error". The owner is disabled while the box is up, and
// the box stays in front of the windows that are not topmost, those opened after it too.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// Closes an open box with the answer; any thread may call it. FALSE when hwnd is no open box.
BOOL AnswerMessageBox(HWND box, int answer);
// The boxes that are up now, oldest first.
std::vector<MessageBoxRequest> OpenMessageBoxes();
// The button the box takes without a responder (its default button).
int DefaultMessageBoxAnswer(UINT type);

// Work done on this thread for someone who is not in front of the screen (a remote client's
// command) has nobody to answer its boxes. While such a scope is open on a thread, every box
// raised on that thread is never drawn and never waits: it is handed to `report`, then the
// responder (a test's script) or else the default button answers it at once. Scopes nest; the
// innermost one reports.
class UnattendedMessageBoxes {
 public:
  using Report = std::function<void(const MessageBoxRequest&)>;
  explicit UnattendedMessageBoxes(Report report);
  ~UnattendedMessageBoxes();
  UnattendedMessageBoxes(const UnattendedMessageBoxes&) = delete;
  UnattendedMessageBoxes& operator=(const UnattendedMessageBoxes&) = delete;

  // Hands `box` to the scope's report.
  void Tell(const MessageBoxRequest& box) const;
  // The innermost scope open on the calling thread, or null.
  static const UnattendedMessageBoxes* Current();

 private:
  Report report_;
  const UnattendedMessageBoxes* outer_;
};

}  // namespace ui
