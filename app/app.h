// The application object: the single instance of Vantor. It makes sure only one instance runs,
// reads the command line into the global switches, creates the document, the main frame and the
// view (whose first update runs the system start-up), runs the GUI thread's message loop, and in
// its destructor shuts the whole system down in order.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/wintypes.h"
#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

namespace plat {
class NamedMutex;
}
class CScopeDoc;
class CMainFrame;
class CScopeView;

// The name of the single-instance mutex.
constexpr const char* kInstanceMutexName = "Global\\LumetraApp";
// The framework's registry key (profile settings live under it).
constexpr const char* kAppRegistryKey = "Corvane";
// The voice-control key and value that every start resets.
constexpr const char* kSpeakwellKey = "SOFTWARE\\Corvane\\Lumetrum\\Speakwell";
constexpr const char* kSpeakwellValue = "Active";
// Registry changes made within this time of each other go to disk in one write.
constexpr std::chrono::milliseconds kRegistryCommitWindow{100};
// The document template's resource id and document string.
constexpr uint32_t kDocTemplateResource = 111;
constexpr const char* kDocTemplateString =
    "Scope\n\nScope\n\n\nLumetra.Document\nLumetra Document";
// Application commands.
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_HELP_LANGUAGE = 32500;
// Help, Contents and the help finder.
constexpr UINT ID_HELP_INDEX = 57666;
constexpr UINT ID_HELP_FINDER = 57667;
constexpr int32_t kAboutDialog = 101;
constexpr int32_t kHelpLanguageDialog = 827;

class CScopeApp {
 public:
  // `commandLine` is the argument text after the program name.
  explicit CScopeApp(std::string commandLine);
  // The system shutdown (only the first instance has anything to shut down).
  ~CScopeApp();
  CScopeApp(const CScopeApp&) = delete;
  CScopeApp& operator=(const CScopeApp&) = delete;

  // InitInstance, then the message loop until the main window has closed. The exit code: 0
  // after an ordinary run, 1 when the start was refused (a second instance, no instance lock).
  int Main();

  // The framework's start hook: single-instance check, options, document, frame and view (the
  // view runs the start-up), registry, help file. FALSE ends the program.
  BOOL InitInstance();
  // The GUI thread's message loop; returns the quit code.
  int Run();
  // Looks at a message before it is dispatched; TRUE when it was handled here.
  BOOL PreTranslateMessage(MSG* msg);
  // The framework's help request.
  void WinHelp(DWORD data, UINT command);
  BOOL OnIdle(LONG count);
  // A menu command of the application (About, help language); TRUE when handled.
  BOOL OnCommand(UINT id);
  // Frees the objects of the system (called by the destructor only).
  void FreeSystemResources();

  bool IsSecondInstance() const { return secondInstance_ != 0; }
  HWND GetMainWindow() const;
  CMainFrame* GetMainFrame() const { return frame_.get(); }
  // The help file chosen at start-up ("" when none exists).
  const char* GetHelpFilePath() const { return helpFilePath_; }
  void SetHelpFilePath(const char* path);
  // The command text left after the options were cut out.
  const std::string& GetCommandLine() const { return commandLine_; }
  const char* GetRegistryKey() const { return registryKey_; }

 private:
  // The framework's New command: document, frame and view; the view's first update runs the
  // system start-up.
  bool OnFileNew();
  void ApplyCmdSwitches();
  void ResetSpeakwell();
  // Writes the registry changes not yet written; a failure is reported on stderr.
  static void FlushRegistry();

  // Fields of the application object.
  const char* docTemplate_ = nullptr;
  std::shared_ptr<plat::NamedMutex> instanceMutex_;
  int32_t secondInstance_ = 0;
  uint32_t helpCookie_ = 0;

  std::string commandLine_;
  const char* registryKey_ = nullptr;
  char helpFilePath_[MAX_PATH] = {};
  bool ownsInstance_ = false;
  std::unique_ptr<CScopeDoc> doc_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<CScopeView> view_;
};

// The application object of this process (null when there is none).
CScopeApp* GetScopeApp();
