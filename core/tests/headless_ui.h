// Small helpers for the tests of the thread, action and message-dialog classes: scripted answers
// for message boxes, and pumping the calling thread's messages while waiting for a helper.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/os/sync.h"
#include "platform/os/thread.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"

namespace headless {

// While it lives, each message box takes the next scripted answer (0: stays open), or its
// default button when none is left; every box is recorded.
class BoxAnswers {
 public:
  BoxAnswers() {
    previous_ = ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& req) {
      int answer;
      {
        std::lock_guard<std::mutex> hold(mutex_);
        shown_.push_back(req);
        if (answers_.empty()) {
          answer = ui::DefaultMessageBoxAnswer(req.type);
        } else {
          answer = answers_.front();
          answers_.pop_front();
        }
      }
      shownEvent_->Set();
      return answer;
    });
  }
  ~BoxAnswers() { ui::SetMessageBoxResponder(std::move(previous_)); }
  BoxAnswers(const BoxAnswers&) = delete;
  BoxAnswers& operator=(const BoxAnswers&) = delete;

  void Answer(int code) {
    std::lock_guard<std::mutex> hold(mutex_);
    answers_.push_back(code);
  }
  void LeaveOpen() { Answer(0); }
  std::vector<ui::MessageBoxRequest> Shown() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return shown_;
  }
  // Signalled each time a box has been shown.
  plat::Handle ShownEvent() const { return shownEvent_; }

 private:
  mutable std::mutex mutex_;
  std::deque<int> answers_;
  std::vector<ui::MessageBoxRequest> shown_;
  std::shared_ptr<plat::Event> shownEvent_ = plat::Event::Create(false, false);
  ui::MessageBoxResponder previous_;
};

inline std::shared_ptr<plat::Thread> RunOnHelper(std::function<void()> fn) {
  return plat::Thread::Create([fn = std::move(fn)]() -> DWORD {
    fn();
    return 0;
  });
}

// Handles the calling thread's messages until `h` is signalled.
inline void PumpUntilSignalled(const plat::Handle& h) {
  for (;;) {
    MSG msg;
    while (ui::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ui::DispatchMessage(&msg);
    if (ui::MsgWaitForMultipleObjects({h}, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0) return;
  }
}

}  // namespace headless
