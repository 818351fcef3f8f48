/*
 * Sends self-test output to the owner dialog's window and to text files in one folder, and reads
 * those files back for display. Most lines are built by the Write methods and pass through
 * DisplayLine or DisplayDual to the window and the open run files. Owner, depth and interactive
 * state are asked of the current cSelfTestMgr for each line, so they decide at that moment where
 * it goes. OpenRunLogs has to come before the lines of a run, because text for a closed file is
 * dropped; CloseRunLogs ends the run's files.
 */
#include "calibration/selftest/selftest_log.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "calibration/selftest/selftest_mgr.h"
#include "calibration/selftest/selftest_neighbours.h"
#include "core/time_stamp.h"
#include "platform/os/vfs.h"

namespace selftest_log {

// Not owned: the log's destructor resets it only if it still points to that log, so a successor
// already set stays current.
cSelfTestLog* g_current = nullptr;

constexpr const char* kExtension = ".txt";
constexpr const char* kNoData = "No SelfTest data available";
constexpr const char* kPrintEmpty = "Print buffer is empty.";
constexpr const char* kNoDataWord = "NO_DATA";
constexpr const char* kRunHeader = "** Test Run **   ";
constexpr const char* kStatusTitle = "Scope Self Tests";
constexpr const char* kSeparator = "                                ";  // 32 blanks
constexpr const char* kPairSeparator = " --- ";
constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// Added to the time stamp's year count: 64 becomes 2024.
constexpr int32_t kYearBase = 1960;
constexpr int32_t kFailedCode = 13, kCancelledCode = 3, kWarningCode = 16;
constexpr size_t kStatusNameMax = 64, kStatusDateMax = 22, kRunLineMax = 120;
constexpr size_t kWindowLineMax = 254;
constexpr int32_t kLineIndentBase = 3, kResultIndentBase = 1;
constexpr int32_t kMaxResultDepth = 6, kMaxLineDepth = 5;

std::string Cut(std::string text, size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

// A file that can't be opened gives the same empty list as an empty file.
std::vector<std::string> ReadLines(const std::string& path, size_t maxLine) {
  std::vector<std::string> lines;
  plat::crt::File f;
  if (!f.Open(path, "r")) return lines;
  std::string line;
  while (f.GetLine(line)) {
    // The carriage return goes before the cut, so it neither counts towards maxLine nor shifts the
    // date that ReadRunDate takes from the line's end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(Cut(line, maxLine));
  }
  return lines;
}

// Never negative, which Indent relies on when it converts the width to size_t.
int32_t CurrentDepth() {
  const cSelfTestMgr* m = CurrentSelfTestMgr();
  return m ? std::max(0, m->GetDepth()) : 0;
}
// Without a manager the user dialog counts as owner, so lines then also go to the customer log if
// it is open.
int32_t CurrentOwner() {
  const cSelfTestMgr* m = CurrentSelfTestMgr();
  return m ? m->GetOwnerMode() : kOwnerUserDialog;
}
bool CurrentInteractive() {
  const cSelfTestMgr* m = CurrentSelfTestMgr();
  return m && m->IsInteractive();
}
std::string CurrentName() {
  const cSelfTestMgr* m = CurrentSelfTestMgr();
  return m ? m->CurrentName() : "";
}

}  // namespace selftest_log

cSelfTestLog* CurrentSelfTestLog() { return selftest_log::g_current; }
void SetCurrentSelfTestLog(cSelfTestLog* log) { selftest_log::g_current = log; }

// 1 if the whole text was written. A closed file gives 0 and nothing else happens, so callers can
// write to all run files without asking which are open.
int32_t cScopeFile::WriteText(std::string_view text) {
  if (!file_.IsOpen()) return 0;
  return file_.Write(text.data(), 1, text.size()) == text.size() ? 1 : 0;
}

// The folder is the start-up's to make: without it no file is written.
cSelfTestLog::cSelfTestLog() {
  // Only missing logs get the default text; results of earlier sessions stay.
  for (const char* name : {kCustomerLog, kServiceLog, kLastTestLog, kStatusLog})
    if (!LogExists(name)) WriteDefault(name);
}

cSelfTestLog::~cSelfTestLog() {
  CloseRunLogs();
  if (selftest_log::g_current == this) selftest_log::g_current = nullptr;
}

// The code stands on the third line, where GetStatus looks for it in the status log.
void cSelfTestLog::WriteDefault(std::string_view name) {
  cScopeFile f;
  if (!f.Open(LogPath(name), "w")) return;
  f.WriteText(std::string(selftest_log::kNoData) + "\n" + FormatNow() + "\n" +
              std::to_string(kSelfTestNoDataCode) + "\n");
  f.Close();
}

std::string cSelfTestLog::LogPath(std::string_view name) {
  return std::string(kFolder) + "\\" + std::string(name) + selftest_log::kExtension;
}

std::string cSelfTestLog::FormatNow() {
  sTimeStamp t{};
  GetTimeStamp(t);
  // A month outside 1 to 12 is shown as JAN, which keeps the table index in range.
  const int32_t month = t.month >= 1 && t.month <= 12 ? t.month - 1 : 0;
  char text[40];
  // Day 5, month 3, year count 64 and 9:07:03 give "05 MAR 2024 09:07:03".
  std::snprintf(text, sizeof text, "%.2d %s %.4d %02d:%02d:%02d", t.day,
                selftest_log::kMonths[month], t.years + selftest_log::kYearBase, t.hours,
                t.minutes, t.seconds);
  return text;
}

// A loose check: the text must not exceed kDateLength and must hold an upper-case month
// abbreviation somewhere. Day, year and time are not examined, and empty text fails.
bool cSelfTestLog::IsValidDate(std::string_view date) {
  if (date.size() > kDateLength) return false;
  for (const char* m : selftest_log::kMonths)
    if (date.find(m) != std::string_view::npos) return true;
  return false;
}

int32_t cSelfTestLog::OwnerDialogId() const {
  switch (selftest_log::CurrentOwner()) {
    case kOwnerServicePage: return kServiceTestPageDialog;
    case kOwnerLogPage: return kTestLogPageDialog;
    default: return kUserSelfTestDialog;
  }
}

// While the log page is the owner, the window and status helpers below do nothing, which also
// covers LoadFileIntoWindow.
bool cSelfTestLog::WindowsOff() const { return selftest_log::CurrentOwner() == kOwnerLogPage; }

// ---- window

void cSelfTestLog::ClearWindow() {
  if (!WindowsOff()) SelfTestNeighbours().ClearWindow(OwnerDialogId());
}
void cSelfTestLog::AppendToWindow(const std::string& text) {
  if (!WindowsOff()) SelfTestNeighbours().AppendToWindow(OwnerDialogId(), text);
}
// Stopping, or a null name, empties the status line.
void cSelfTestLog::SetRunning(bool running, const char* name) {
  if (WindowsOff()) return;
  SelfTestNeighbours().SetStatusLine(OwnerDialogId(), running && name ? name : "");
}
void cSelfTestLog::ClearStatus() { SetStatus({}); }
void cSelfTestLog::SetStatus(const std::string& text) {
  if (!WindowsOff()) SelfTestNeighbours().SetStatusLine(OwnerDialogId(), text);
}
void cSelfTestLog::SetStatusPair(std::string_view a, std::string_view b) {
  std::string text(a);
  text += selftest_log::kPairSeparator;
  text += b;
  SetStatus(selftest_log::Cut(text, kStatusPairMax));
}

// ---- lines

void cSelfTestLog::WriteToFiles(const std::string& text) {
  // Interactive runs leave no trace in the files; the window still gets the line from DisplayLine.
  if (selftest_log::CurrentInteractive()) return;
  const std::string line = text + "\n";
  runFile_.WriteText(line);
  serviceLog_.WriteText(line);
  if (selftest_log::CurrentOwner() == kOwnerUserDialog) customerLog_.WriteText(line);
}

// The customer log gets the plain text, the run file and the service log the marked one.
void cSelfTestLog::WriteToFilesDual(const std::string& plain, const std::string& marked) {
  if (selftest_log::CurrentInteractive()) return;
  runFile_.WriteText(marked + "\n");
  serviceLog_.WriteText(marked + "\n");
  if (selftest_log::CurrentOwner() == kOwnerUserDialog) customerLog_.WriteText(plain + "\n");
}

// Returns 0 once the line has been passed on, or the owner's code if logging is off. That setting
// never silences the user dialog.
int32_t cSelfTestLog::DisplayLine(const std::string& text) {
  const int32_t owner = selftest_log::CurrentOwner();
  if (SelfTestNeighbours().Settings().loggingOff && owner != kOwnerUserDialog) return owner;
  AppendToWindow(text);
  WriteToFiles(text);
  return 0;
}

int32_t cSelfTestLog::ShowLine(const std::string& text) {
  ClearWindow();
  return DisplayLine(text);
}

void cSelfTestLog::DisplayDual(const std::string& plain, const std::string& marked) {
  AppendToWindow(selftest_log::CurrentOwner() == kOwnerUserDialog ? plain : marked);
  WriteToFilesDual(plain, marked);
}

std::string cSelfTestLog::Indent(int32_t base) const {
  const int32_t maxDepth =
      base == selftest_log::kLineIndentBase ? selftest_log::kMaxLineDepth : selftest_log::kMaxResultDepth;
  return std::string(static_cast<size_t>(base + 2 * std::min(selftest_log::CurrentDepth(), maxDepth)), ' ');
}

// A cancel or remote abort returns 1 just as a complete write does, so 1 is no proof that the line
// was written. With logging off the owner's code comes back, and 0 means that one of the two files
// did not take the line.
int32_t cSelfTestLog::WriteLine(std::string_view text) {
  cSelfTestNeighbours& n = SelfTestNeighbours();
  if (n.CancelRequested()) return 1;
  if (n.RemoteAbortRequested()) return 1;
  const int32_t owner = selftest_log::CurrentOwner();
  if (n.Settings().loggingOff && owner != kOwnerUserDialog) return owner;
  const std::string line = selftest_log::Cut(Indent(selftest_log::kLineIndentBase) + std::string(text), kLineMax);
  if (owner == kOwnerServicePage) n.AppendToWindow(kServiceTestPageDialog, line);
  // Both writes are made before the results are combined; joined directly by &&, a failure of the
  // run file would keep the line out of the service log.
  const int32_t a = runFile_.WriteText(line + "\n");
  const int32_t b = serviceLog_.WriteText(line + "\n");
  return a && b ? 1 : 0;
}

// Each non-zero code opens a mark and a single "&E" closes them all: codes 13 and 16 around "x"
// give "&C13&&C16&x&E". With four zeros the text is appended bare.
void cSelfTestLog::AppendMarked(std::string_view text, std::string* out, int32_t c1, int32_t c2,
                                int32_t c3, int32_t c4) {
  bool any = false;
  for (int32_t c : {c1, c2, c3, c4}) {
    if (c == 0) continue;
    *out += "&C" + std::to_string(c) + "&";
    any = true;
  }
  *out += text;
  if (any) *out += "&E";
}

std::string cSelfTestLog::MarkName(std::string_view name) {
  return "&B&U" + std::string(name) + "&E";
}

// `lines` ends with a null pointer and may itself be null. The separator is added first and takes
// a slot too; once kWarningSlots are filled, further lines are dropped.
void cSelfTestLog::AddWarningLines(const char* const* lines) {
  auto add = [this](const char* line) {
    if (warningCount_ >= kWarningSlots) return;
    warningStore_[warningCount_] = line;
    // Points into the stored string, so it is valid only until that slot's string changes.
    warnings_[warningCount_] = warningStore_[warningCount_].c_str();
    ++warningCount_;
  };
  add(selftest_log::kSeparator);
  for (; lines && *lines; ++lines) add(*lines);
}

void cSelfTestLog::FlushWarnings() {
  for (int32_t i = 0; i < warningCount_; ++i)
    DisplayLine("&C16&&B" + warningStore_[i] + "&E");
  // Clears all slots, the pointers along with the strings they point into, whether or not
  // DisplayLine passed the lines on.
  for (int32_t i = 0; i < kWarningSlots; ++i) {
    warnings_[i] = nullptr;
    warningStore_[i].clear();
  }
  warningCount_ = 0;
}

// The date has to stay at the end of this line and the header text in it, since ReadRunDate finds
// the date by both. ShowLine empties the window first, so a run starts on a blank one.
void cSelfTestLog::WriteRunHeader() {
  ShowLine(std::string(selftest_log::kRunHeader) + selftest_log::CurrentName() +
           selftest_log::kPairSeparator + FormatNow());
}

void cSelfTestLog::WriteTesting(std::string_view name) {
  DisplayLine(selftest_log::kSeparator);
  DisplayLine(Indent(selftest_log::kResultIndentBase) + "&BTesting: &E" + std::string(name));
}

std::string cSelfTestLog::ResultSuffix(int32_t code, bool finalLine) {
  switch (code) {
    case kSelfTestPassed: return "&B -- PASSED&E";
    case kSelfTestFailed: return "&C13&&B -- FAILED&E";
    case kSelfTestCancelled: return "&C3&&B -- CANCELLED BY USER &E";
    default: break;
  }
  // A final line names only passed, failed or cancelled; other codes leave the bare test name.
  if (finalLine) return {};
  switch (code) {
    case kSelfTestWarning: return "&C16&&B -- WARNING&E";
    case 4: return "&B FINISHED&E";
    case kSelfTestNoDataCode: return "&BNO DATA&E";
    default: return {};
  }
}

// Both versions carry the same coloured suffix and differ only in the marks around the name.
void cSelfTestLog::WriteResult(std::string_view name, int32_t code) {
  const std::string indent = Indent(selftest_log::kResultIndentBase) + "Test: ";
  const std::string suffix = ResultSuffix(code, false);
  DisplayDual(indent + std::string(name) + suffix, indent + MarkName(name) + suffix);
}

void cSelfTestLog::WriteFinalResult(int32_t code) {
  const std::string name = selftest_log::CurrentName();
  const std::string head = "&BFinal Result: &E";
  const std::string suffix = ResultSuffix(code, true);
  DisplayLine(selftest_log::kSeparator);
  DisplayDual(head + name + suffix, head + MarkName(name) + suffix);
}

void cSelfTestLog::WriteLoopCounts(int32_t passed, int32_t failed, int32_t completed,
                                   int32_t requested) {
  // The longer line needs at most 73 characters: 32 + 11 for the first label and number, a tab,
  // then 18 + 11.
  char line[120];
  std::snprintf(line, sizeof line, "Loop Status - Loops Passed = %i\tLoops Failed = %i", passed,
                failed);
  DisplayLine(line);
  std::snprintf(line, sizeof line, "Loop Status - Loops Completed = %i\tLoops Requested = %i",
                completed, requested);
  DisplayLine(line);
}

void cSelfTestLog::WriteLoopStatus() {
  const cSelfTestMgr* m = CurrentSelfTestMgr();
  if (!m || !m->OwnerIsPage()) return;
  SelfTestNeighbours().SetLoopStatus(
      OwnerDialogId(), "Passed = " + std::to_string(m->GetLoopsPassed()) +
                           ", Failed = " + std::to_string(m->GetLoopsFailed()) +
                           ", Completed = " + std::to_string(m->GetLoopsCompleted()));
}

// ---- files

void cSelfTestLog::OpenRunLogs() {
  // Closes whatever an earlier run left open before the members are opened again.
  CloseRunLogs();
  const cSelfTestMgr* m = CurrentSelfTestMgr();
  // Without a manager or a selection the base is empty and the run file's name is just its number.
  std::string base = m && m->GetSelection() ? m->ShortIdAt(*m->GetSelection()) : "";
  base = selftest_log::Cut(base, kShortIdMax);
  runFile_.Open(LogPath(NextNumberedName(base)), "w");
  // Mode "w" discards the old content, so the service log holds one run. The customer log is
  // opened for the user dialog alone and so survives runs started from the pages.
  serviceLog_.Open(LogPath(kServiceLog), "w");
  if (selftest_log::CurrentOwner() == kOwnerUserDialog) customerLog_.Open(LogPath(kCustomerLog), "w");
}

void cSelfTestLog::CloseRunLogs() {
  runFile_.Close();
  serviceLog_.Close();
  customerLog_.Close();
}

// Takes the lowest free number. When all are used, the file numbered 0 is deleted, the others move
// down by one and the highest number is returned. With three slots, 1 becomes 0, 2 becomes 1, and
// 2 is free for the new run.
std::string cSelfTestLog::NextNumberedName(std::string_view base) {
  const std::string b(base);
  for (int32_t i = 0; i < kNumberedFiles; ++i) {
    const std::string name = b + std::to_string(i);
    if (!LogExists(name)) return name;
  }
  RemoveLog(b + "0");
  // Ascending order matters: each rename moves into the slot that the step before has just
  // emptied.
  for (int32_t i = 1; i < kNumberedFiles; ++i)
    RenameLog(b + std::to_string(i), b + std::to_string(i - 1));
  return b + std::to_string(kNumberedFiles - 1);
}

// Title, date and code stand on the three lines that GetStatus reads back in this order.
void cSelfTestLog::WriteStatusFile(int32_t result) {
  if (!status_.Open(LogPath(kStatusLog), "w")) return;
  status_.WriteText(std::string(selftest_log::kStatusTitle) + "\n" + FormatNow() + "\n" +
                    std::to_string(result) + "\n\n");
  status_.Close();
}

void cSelfTestLog::WriteLastTestFile(int32_t result) {
  if (!lastTest_.Open(LogPath(kLastTestLog), "w")) return;
  lastTest_.WriteText(selftest_log::CurrentName() + "\n" + FormatNow() + "\n" +
                      std::to_string(result) + "\n");
  lastTest_.Close();
}

bool cSelfTestLog::GetStatus(int32_t* code, std::string* date, std::string* name) {
  const cSelfTestMgr* m = CurrentSelfTestMgr();
  // A running test is answered from the manager, as the status file can only tell of an earlier
  // result.
  if (m && m->IsRunning()) {
    *name = m->CurrentName();
    *code = kSelfTestRunningCode;
    *date = FormatNow();
    return true;
  }
  const std::vector<std::string> lines = selftest_log::ReadLines(LogPath(kStatusLog), 255);
  // A missing or short file, or an empty code line, counts as no data; the size test also guards
  // the indexing below.
  if (lines.size() < 3 || lines[2].empty()) {
    *code = kSelfTestNoDataCode;
    date->clear();
    name->clear();
    return false;
  }
  *name = selftest_log::Cut(lines[0], selftest_log::kStatusNameMax);
  *date = selftest_log::Cut(lines[1], selftest_log::kStatusDateMax);
  *code = lines[2][0] - '0';
  // Only the first character of the code line is used: '3' gives 3, while a letter or a minus sign
  // falls outside 0 to 9 and becomes the no-data code.
  if (*code < 0 || *code > 9) *code = kSelfTestNoDataCode;
  // The outputs are already filled here, so false with a code and a name means that the date was
  // not recognised.
  return IsValidDate(*date);
}

// Appends to `*date` and then cuts it to kDateLength, so the caller should pass an empty string.
// It stays untouched if the file is missing or its first line is no run header.
void cSelfTestLog::ReadRunDate(std::string_view name, std::string* date) {
  const std::vector<std::string> lines =
      selftest_log::ReadLines(LogPath(name), selftest_log::kRunLineMax);
  if (lines.empty()) return;
  const std::string& first = lines[0];
  // The length test keeps the subtraction in the substr call below from wrapping.
  if (first.find(selftest_log::kRunHeader) == std::string::npos || first.size() < kDateLength)
    return;
  *date += first.substr(first.size() - kDateLength);
  *date = selftest_log::Cut(*date, kDateLength);
}

// The window is cleared before reading, so a missing file leaves it empty.
void cSelfTestLog::LoadFileIntoWindow(const std::string& path) {
  ClearWindow();
  for (const std::string& line : selftest_log::ReadLines(path, selftest_log::kWindowLineMax))
    AppendToWindow(line);
}

// Writes to the user dialog directly, whoever owns the run, and so bypasses WindowsOff.
void cSelfTestLog::ShowCustomerLog() {
  cSelfTestNeighbours& n = SelfTestNeighbours();
  n.ClearWindow(kUserSelfTestDialog);
  std::vector<std::string> lines =
      selftest_log::ReadLines(LogPath(kCustomerLog), selftest_log::kWindowLineMax);
  // The file's last line is not shown; a file of one line therefore shows nothing.
  if (!lines.empty()) lines.pop_back();
  for (const std::string& line : lines) n.AppendToWindow(kUserSelfTestDialog, line);
}

std::vector<std::string> cSelfTestLog::ReadLogLines(std::string_view name) {
  return selftest_log::ReadLines(LogPath(name), selftest_log::kWindowLineMax);
}

void cSelfTestLog::ClearAllLogs() {
  std::vector<plat::vfs::FindData> found;
  plat::vfs::FindAll(std::string(kFolder) + "\\*.txt", found);
  const std::string status = std::string(kStatusLog) + selftest_log::kExtension;
  for (const plat::vfs::FindData& f : found) {
    // The status file is spared, so GetStatus can still report the last result after the logs are
    // cleared.
    if (f.name == status) continue;
    plat::vfs::DeleteFile(std::string(kFolder) + "\\" + f.name);
  }
  cScopeFile f;
  // The existence test leaves alone a log that could not be deleted; otherwise a short placeholder
  // takes its place, and the customer log's is what the window shows at the end.
  if (!LogExists(kCustomerLog) && f.Open(LogPath(kCustomerLog), "w")) {
    f.WriteText(std::string(selftest_log::kPrintEmpty) + "\n" + FormatNow() + "\n" +
                selftest_log::kNoDataWord + "\n");
    f.Close();
  }
  if (!LogExists(kServiceLog) && f.Open(LogPath(kServiceLog), "w")) {
    f.WriteText(FormatNow() + "\n" + selftest_log::kPrintEmpty + "\n");
    f.Close();
  }
  LoadFileIntoWindow(LogPath(kCustomerLog));
}

// Like the two helpers below, takes a bare log name; LogPath adds the folder and the extension.
bool cSelfTestLog::LogExists(std::string_view name) const {
  return plat::vfs::Exists(LogPath(name));
}
bool cSelfTestLog::RemoveLog(std::string_view name) const {
  return plat::vfs::DeleteFile(LogPath(name));
}
bool cSelfTestLog::RenameLog(std::string_view from, std::string_view to) const {
  return plat::vfs::MoveFile(LogPath(from), LogPath(to));
}
