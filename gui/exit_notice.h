// The "Please wait" notices: one line of text in a small box on a UI thread of its own, so that
// it stays on the screen while the GUI thread is busy. The exit notice "Please wait. Lumetra is
// exiting..." is shown by the close sequence and ended with the main frame; the web server's
// notices (857 starting, 858 stopping) while the web services change state.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "core/active_ui_object.h"

constexpr const char* kExitNoticeText = "Please wait. Lumetra is exiting...";

constexpr uint32_t kWebServerStartingNotice = 857;
constexpr uint32_t kWebServerStoppingNotice = 858;
constexpr const char* kWebServerStartingText = "Please wait. Lumetra is starting the Web Server...";
constexpr const char* kWebServerStoppingText = "Please wait. Lumetra is stopping the Web Server...";

class CExitNoticeDlg final : public cDialogObject {
 public:
  explicit CExitNoticeDlg(std::string text = kExitNoticeText) : text_(std::move(text)) {}
  bool CreateModeless(uint32_t resourceId, HWND parent) override;
  HWND GetSafeHwnd() const override { return HWND(hwnd_.load()); }

 private:
  const std::string text_;
  std::atomic<uint32_t> hwnd_{0};
};

// Starts the notice (once); the main frame's GetExitNotice and CloseExitNotice reach it.
void OpenExitNotice();
// The web server's notice (857 when starting, 858 when stopping) with the wait cursor; the end
// takes it down and ends the wait cursor.
void OpenWebServerNotice(bool starting);
void CloseWebServerNotice();
