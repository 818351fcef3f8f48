/*
 * Cuts the quick key's macro file into lines and runs them one after another on a separate thread.
 * Start launches that thread or, during a run, leaves a halt mark for it. RunNow takes one line at
 * a time and lets RunLine interpret it, and the position moves on before the stop is acted upon,
 * so the next run resumes behind the stopping line. Commands are handed to the GUI thread and
 * waited for, so the lock on the lines must not be held across them. Position and loop count
 * outlive a run, which lets STEP pause a loop that a later press continues.
 */
#include "gui/quick_key_macro.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "display/scope_graphics.h"
#include "gui/scope_view.h"
#include "platform/os/file.h"
#include "platform/ui/message.h"
#include "remote/gui_execute.h"
#include "settings/settings_bracket.h"

namespace quick_key_macro {

constexpr const char* kStepLine = "STEP";
constexpr std::string_view kLoopWord = "LOOP";
constexpr const char* kLoopCountMark = "%d";
constexpr const char* kResetCommand = "*RST";
constexpr int32_t kGroupQuickKey = 35, kQuickKeyModeId = 90, kMacroMode = 6;

// Line feeds and carriage returns count as blank, so CutLines drops empty lines and the "\r"
// before a feed by the same test.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string Upper(std::string text) {
  // toupper is undefined for negative values other than EOF, and a plain char may be negative,
  // hence the cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

pxl_status SetMacroMode(void*) {
  UiSetControlById(kGroupQuickKey, kQuickKeyModeId, kMacroMode);
  return 0;
}

std::unique_ptr<cMacroNeighbours>& Installed() {
  static std::unique_ptr<cMacroNeighbours> n = std::make_unique<cMacroNeighbours>();
  return n;
}

}  // namespace quick_key_macro

namespace qkm = quick_key_macro;

std::string GetMacroFilePath() { return std::string(kMacroFolder) + kMacroFileName; }

namespace quick_key_macro {
// A command of the runner thread, run on the GUI thread as an internal execution.
pxl_status RunCommand(void* command) {
  // The reply is received and dropped; RunLine skips lines holding "?", so no answer is awaited.
  char reply[kInternalCommandSize] = {};
  ExecuteInternalCommand(static_cast<const std::string*>(command)->c_str(), reply);
  return 0;
}
}  // namespace quick_key_macro

// The commands change settings: they run on the GUI thread, one at a time with its own changes and
// the remote units, while the runner waits (run on the runner thread they marked and applied
// controls beside the GUI thread's update passes).
void cMacroNeighbours::Execute(const std::string& command) {
  // The callback takes a non-const void*, so it gets a copy. The copy lives on this stack, which
  // holds because the runner waits until the command is done.
  std::string text = command;
  RunOnGuiThread(quick_key_macro::RunCommand, &text);
}
bool cMacroNeighbours::HardwarePresent() { return ScopeGraphics() != nullptr; }
void cMacroNeighbours::ReselectMacroMode() { RunOnGuiThread(qkm::SetMacroMode, nullptr); }
void cMacroNeighbours::PostListingRedraw() {
  if (const HWND view = GetScopeViewWindow())
    ui::PostMessage(view, WM_MACRO_LISTING, 0, 0);
}
void cMacroNeighbours::LogRefused(const std::string& line) {
  std::fprintf(stderr, "Vantor: macro command longer than %zu characters not run: %.60s...\n",
               cQuickKeyMacro::kMaxCommandChars, line.c_str());
}

cMacroNeighbours& MacroNeighbours() { return *qkm::Installed(); }
void InstallMacroNeighbours(std::unique_ptr<cMacroNeighbours> impl) {
  // Null restores the defaults. RunLine holds a reference to the installed object while it works,
  // so install while no macro is running.
  qkm::Installed() = impl ? std::move(impl) : std::make_unique<cMacroNeighbours>();
}

// Destroying a joinable std::thread ends the process, so the runner is joined first. This asks for
// no halt: it waits until the run stops.
cQuickKeyMacro::~cQuickKeyMacro() { Join(); }

// For "A;B\nC" the buffer becomes "A\nB\nC", its last feed is at index 3, and the result is A and
// B.
std::vector<std::string> cQuickKeyMacro::CutLines(std::string_view text) {
  // A line that straddles the size limit loses its feed here and is dropped as unfinished instead
  // of being run in part.
  if (text.size() > kMaxFileBytes) text = text.substr(0, kMaxFileBytes);
  std::string buffer(text);
  std::replace(buffer.begin(), buffer.end(), ';', '\n');
  // A line counts only when a line feed (or ";") ends it: the text after the last one is dropped.
  const size_t end = buffer.rfind('\n');
  std::vector<std::string> lines;
  if (end == std::string::npos) return lines;
  size_t at = 0;
  while (at <= end && static_cast<int32_t>(lines.size()) < kMaxLines) {
    while (at <= end && qkm::IsBlank(buffer[at])) ++at;
    if (at > end) break;
    // The character at end is a feed and at lies before it, so this search succeeds and a kept
    // line has at least one character.
    const size_t feed = buffer.find('\n', at);
    size_t last = feed;
    while (last > at && qkm::IsBlank(buffer[last - 1])) --last;
    lines.push_back(buffer.substr(at, std::min(last - at, kMaxLineChars)));
    at = feed + 1;
  }
  return lines;
}

// A file that cannot be opened leaves the text empty, so the old lines are replaced by none and
// the result is false.
bool cQuickKeyMacro::Read(const std::string& path) {
  plat::crt::File file;
  std::string text;
  if (file.Open(path, "r")) {
    char chunk[kMaxFileBytes + 1];
    const size_t got = file.Read(chunk, 1, kMaxFileBytes);
    text.assign(chunk, got);
  }
  std::vector<std::string> lines = CutLines(text);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_ = std::move(lines);
    // Mirrors the size of lines_ so that Loaded and RunNow can test it without the lock; change
    // both together.
    lineCount_ = static_cast<int32_t>(lines_.size());
  }
  position_ = 0;
  return Loaded();
}

void cQuickKeyMacro::Unload() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
  lineCount_ = 0;
  position_ = 0;
}

std::vector<std::string> cQuickKeyMacro::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

// The position is the index of the next line, which is also the one-based number of the line that
// ran last. At position 2 the second line is marked; at 0, at the start or after a wrap, the mark
// stands on the leading entry.
std::vector<std::string> cQuickKeyMacro::Listing() const {
  constexpr const char* kMark = "===>";
  constexpr const char* kNoMark = "    ";
  const std::vector<std::string> lines = Lines();
  const int32_t position = position_.load();
  std::vector<std::string> listing;
  listing.emplace_back(position == 0 ? kMark : "");
  for (size_t i = 0; i < lines.size(); ++i)
    listing.push_back((static_cast<int32_t>(i) + 1 == position ? kMark : kNoMark) + lines[i]);
  return listing;
}

// With loop count 3, "mem%d" becomes "MEM3;". A text that already holds a ";" gets no second one.
std::string cQuickKeyMacro::CommandOf(const std::string& line, int32_t loopCount) {
  // Only "%d" stands for something; every other "%" is a plain character.
  std::string command;
  const std::string count = std::to_string(loopCount);
  for (size_t at = 0; at < line.size();) {
    if (line.compare(at, 2, qkm::kLoopCountMark) == 0) {
      command += count;
      at += 2;
    } else {
      command += line[at++];
    }
  }
  if (command.find(';') == std::string::npos) command += ';';
  return qkm::Upper(std::move(command));
}

// The line is copied under the lock and the lock released before anything runs. Execute waits for
// the GUI thread, which may itself want the lock for Lines or Unload, so holding it would block
// both.
bool cQuickKeyMacro::RunLine(int32_t at) {
  std::string line;
  int32_t count = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    count = static_cast<int32_t>(lines_.size());
    if (at < 0 || at >= count) return true;
    line = lines_[static_cast<size_t>(at)];
  }
  // Compared before upper-casing, so the line must be exactly "STEP". The loop count stays as it
  // is.
  if (line == qkm::kStepLine) {
    status_ = kStoppedAtStep;
    return true;
  }
  if (line.compare(0, qkm::kLoopWord.size(), qkm::kLoopWord) == 0) {
    // The count starts at 1 and tells which pass is under way. With "LOOP 3" as the last line, the
    // first two arrivals raise it to 2 and 3 and RunNow wraps to the top; the third finds 3 >= 3,
    // stops and resets it to 1. A missing number reads as 0 and stops at once.
    const int32_t limit = std::atoi(line.c_str() + qkm::kLoopWord.size());
    if (loopCount_.load() >= limit) {
      loopCount_ = 1;
      status_ = kStoppedAtEnd;
      return true;
    }
    // The halt mark is looked at after the limit, so a halt during the final pass ends as a normal
    // end.
    if (status_.load() == kHalted) {
      loopCount_ = 1;
      return true;
    }
    ++loopCount_;
    return false;
  }
  cMacroNeighbours& n = MacroNeighbours();
  if (!line.empty() && line[0] != '#' && line.find('?') == std::string::npos && n.HardwarePresent()) {
    const std::string command = CommandOf(line, loopCount_.load());
    // Measured after "%d" is filled in, since that can lengthen the line: 255 characters with two
    // marks at count 1000 give 255 + 4 + 1 = 260, which is refused. The run goes on with the next
    // line.
    if (command.size() > kMaxCommandChars) {
      n.LogRefused(command);
    } else if (command.find(qkm::kResetCommand) != std::string::npos) {
      // The reset must not take the macro away: its state is put back afterwards.
      std::vector<std::string> kept = Lines();
      const int32_t position = position_.load(), status = status_.load();
      n.Execute(command);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_ = std::move(kept);
        lineCount_ = static_cast<int32_t>(lines_.size());
      }
      position_ = position;
      status_ = status;
      n.ReselectMacroMode();
    } else {
      n.Execute(command);
    }
  }
  // Skipped and refused lines arrive here too, so a macro whose last line starts with "#" still
  // stops at its end.
  if (at == count - 1) {
    status_ = kStoppedAtEnd;
    return true;
  }
  return false;
}

int32_t cQuickKeyMacro::RunNow() {
  status_ = kRunning;
  for (;;) {
    // Read afresh for each line because Unload may empty the macro during a run; leaving at 0 also
    // keeps the modulo below from dividing by zero.
    const int32_t count = lineCount_.load();
    if (count <= 0) break;
    const int32_t at = position_.load();
    const bool stop = RunLine(at);
    position_ = (at + 1) % count;
    MacroNeighbours().PostListingRedraw();
    if (stop) break;
  }
  // Nothing to run ends the run as the end of the macro does.
  if (status_.load() == kRunning) status_ = kStoppedAtEnd;
  return status_.load();
}

bool cQuickKeyMacro::Start() {
  if (running_.load()) {
    status_ = kHalted;
    return false;
  }
  // A finished runner stays joinable, and assigning a new thread over a joinable one ends the
  // process.
  Join();
  // Set before the thread exists, so a press that follows directly counts as a halt request and
  // not as a second start.
  running_ = true;
  runner_ = std::thread([this] {
    RunNow();
    running_ = false;
  });
  return true;
}

// A thread cannot join itself, so a call from the runner returns without waiting.
void cQuickKeyMacro::Join() {
  if (runner_.joinable() && runner_.get_id() != std::this_thread::get_id()) runner_.join();
}

cQuickKeyMacro& QuickKeyMacro() {
  static cQuickKeyMacro macro;
  return macro;
}
