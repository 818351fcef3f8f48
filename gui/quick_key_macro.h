// The quick-measure key's macro: a small text file of remote commands that the key runs through
// the instrument's own command interpreter from a runner thread of its own (each command itself
// runs on the GUI thread, as every change of a setting does).
//
// The file is cut into lines at line feeds and ";"; a line "STEP" ends a run (the next press goes
// on after it), a line "LOOP n" runs the lines before it again until they have run n times, a
// line starting with "#" or holding "?" is never sent. "%d" in a command stands for the loop
// count. A press while a run goes on asks it to halt at its next "LOOP" line.
//
// The runner thread and the GUI thread share the state: the lines under a lock, the position,
// loop count and stop status as atomics. The listing of the View Macro File dialog is redrawn on
// the GUI thread (the runner only posts the request).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Where the macro lives and what the listing calls it.
constexpr const char* kMacroFolder = "C:\\scope\\data";
constexpr const char* kMacroFileName = "\\Fleetmacro.mcr";
std::string GetMacroFilePath();

// What the macro asks of the instrument (installed by the application). Defaults: commands go to
// the internal command session on the GUI thread (the runner waits for each), the hardware is
// present when the display graphics exist, the
// macro mode comes back through the quick-key mode control on the GUI thread, the redraw request
// is posted to the view.
class cMacroNeighbours {
 public:
  virtual ~cMacroNeighbours() = default;
  virtual void Execute(const std::string& command);
  virtual bool HardwarePresent();
  // After a "*RST": the quick key runs the macro again.
  virtual void ReselectMacroMode();
  // The View Macro File dialog shows the position afresh (any thread).
  virtual void PostListingRedraw();
  // A command the runner refused (too long), for the log.
  virtual void LogRefused(const std::string& line);
};
cMacroNeighbours& MacroNeighbours();
void InstallMacroNeighbours(std::unique_ptr<cMacroNeighbours> impl);

class cQuickKeyMacro {
 public:
  // How much of the file is read, how many lines are kept, and the longest command sent.
  static constexpr size_t kMaxFileBytes = 4095;
  static constexpr int32_t kMaxLines = 100;
  static constexpr size_t kMaxLineChars = 255;
  static constexpr size_t kMaxCommandChars = 259;
  // Why the last run stopped.
  static constexpr int32_t kRunning = 0, kStoppedAtStep = 1, kStoppedAtEnd = 2, kHalted = 3;

  cQuickKeyMacro() = default;
  ~cQuickKeyMacro();
  cQuickKeyMacro(const cQuickKeyMacro&) = delete;
  cQuickKeyMacro& operator=(const cQuickKeyMacro&) = delete;

  // Reads the macro file (instrument path): true when it holds a counted line. The position goes
  // back to the first line.
  bool Read(const std::string& path);
  // Cuts macro text as the file reader does (for the reader and tests).
  static std::vector<std::string> CutLines(std::string_view text);
  bool Loaded() const { return lineCount_.load() > 0; }
  // Forgets the macro (the next press reads the file again).
  void Unload();

  // One press of the key: starts a run on the runner thread, or asks a running one to halt (then
  // false). `halted` is told when the press asked for the halt.
  bool Start();
  bool Running() const { return running_.load(); }
  // Waits for the running thread to end (tests, shutdown).
  void Join();
  // One run on the calling thread until a stop: its stop status.
  int32_t RunNow();

  int32_t LineCount() const { return lineCount_.load(); }
  int32_t Position() const { return position_.load(); }
  int32_t LoopCount() const { return loopCount_.load(); }
  int32_t StopStatus() const { return status_.load(); }
  std::vector<std::string> Lines() const;
  // The dialog's listing: "===>" or an empty line, then every line behind "===>" (the line that
  // ran last) or four blanks.
  std::vector<std::string> Listing() const;
  // The command a line stands for ("%d" the loop count, a ";" at the end, upper case).
  static std::string CommandOf(const std::string& line, int32_t loopCount);

 private:
  // Runs line `at`; true when the run stops there.
  bool RunLine(int32_t at);

  mutable std::mutex mutex_;  // lines_
  std::vector<std::string> lines_;
  std::atomic<int32_t> lineCount_{0};
  std::atomic<int32_t> position_{0};
  std::atomic<int32_t> loopCount_{1};
  std::atomic<int32_t> status_{kRunning};
  std::atomic<bool> running_{false};
  std::thread runner_;
};

// The one macro of the quick key.
cQuickKeyMacro& QuickKeyMacro();
