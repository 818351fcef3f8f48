// The self-test log: every line a run reports goes to the owner dialog's window and to the log
// files under C:\scope\selftest: the numbered file of the run (<short id><n>.txt, n 0-9), the
// service log SerTestLog.txt, the customer log SelfTestLog.txt (runs of the user dialog only),
// the last-test file LastTestLog.txt and the status file StStatus.txt. Lines carry the text
// windows' markup ("&B", "&U", "&E", "&C<n>&"), kept unchanged in the files.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/file.h"

// Dialog ids of the run's owners.
inline constexpr int32_t kUserSelfTestDialog = 212;
inline constexpr int32_t kServiceTestPageDialog = 132;
inline constexpr int32_t kTestLogPageDialog = 133;

// Status codes of the status file besides the run results.
inline constexpr int32_t kSelfTestRunningCode = 5;
inline constexpr int32_t kSelfTestNoDataCode = 6;

// A file that writes nothing while it is not open.
class cScopeFile {
 public:
  bool Open(const std::string& path, const char* mode) { return file_.Open(path, mode); }
  void Close() {
    if (file_.IsOpen()) file_.Close();
  }
  bool IsOpen() const { return file_.IsOpen(); }
  // 1 when the text was written, 0 otherwise.
  int32_t WriteText(std::string_view text);

 private:
  plat::crt::File file_;
};

class cSelfTestLog {
 public:
  static constexpr const char* kFolder = "C:\\scope\\selftest";
  static constexpr const char* kCustomerLog = "SelfTestLog";
  static constexpr const char* kServiceLog = "SerTestLog";
  static constexpr const char* kLastTestLog = "LastTestLog";
  static constexpr const char* kStatusLog = "StStatus";
  static constexpr size_t kStatusPairMax = 79;
  static constexpr size_t kLineMax = 119;
  static constexpr int32_t kWarningSlots = 20;
  static constexpr int32_t kNumberedFiles = 10;
  static constexpr size_t kShortIdMax = 14;
  static constexpr size_t kDateLength = 20;

  // Writes the default contents of the four named files that are missing.
  cSelfTestLog();
  ~cSelfTestLog();

  static std::string LogPath(std::string_view name);
  // "%.2d %s %.4d %02d:%02d:%02d": day, month abbreviation, year, time.
  static std::string FormatNow();
  static bool IsValidDate(std::string_view date);
  int32_t OwnerDialogId() const;

  // ---- the owner's window
  void ClearWindow();
  void AppendToWindow(const std::string& text);
  void SetRunning(bool running, const char* name);
  void ClearStatus();
  void SetStatus(const std::string& text);
  void SetStatusPair(std::string_view a, std::string_view b);

  // ---- lines
  void WriteToFiles(const std::string& text);
  void WriteToFilesDual(const std::string& plain, const std::string& marked);
  int32_t DisplayLine(const std::string& text);
  int32_t ShowLine(const std::string& text);
  void DisplayDual(const std::string& plain, const std::string& marked);
  // The line writer of every test body.
  int32_t WriteLine(std::string_view text);
  static void AppendMarked(std::string_view text, std::string* out, int32_t c1, int32_t c2 = 0,
                           int32_t c3 = 0, int32_t c4 = 0);
  static std::string MarkName(std::string_view name);
  // A null-terminated list of lines.
  void AddWarningLines(const char* const* lines);
  void FlushWarnings();
  int32_t WarningCount() const { return warningCount_; }
  void WriteRunHeader();
  void WriteTesting(std::string_view name);
  void WriteResult(std::string_view name, int32_t code);
  void WriteFinalResult(int32_t code);
  void WriteLoopCounts(int32_t passed, int32_t failed, int32_t completed, int32_t requested);
  void WriteLoopStatus();

  // ---- files
  void OpenRunLogs();
  void CloseRunLogs();
  std::string NextNumberedName(std::string_view base);
  void WriteStatusFile(int32_t result);
  void WriteLastTestFile(int32_t result);
  // During a run: code 5, now, the current node. Else the status file; false when it is
  // missing, short or its date is not valid.
  bool GetStatus(int32_t* code, std::string* date, std::string* name);
  // The date of a run log's header line appended to `date`.
  void ReadRunDate(std::string_view name, std::string* date);
  void LoadFileIntoWindow(const std::string& path);
  void ShowCustomerLog();
  // Every line of a log (by its name), each cut to the longest a window shows.
  static std::vector<std::string> ReadLogLines(std::string_view name);
  void ClearAllLogs();
  bool LogExists(std::string_view name) const;
  bool RemoveLog(std::string_view name) const;
  bool RenameLog(std::string_view from, std::string_view to) const;

 private:
  std::string Indent(int32_t base) const;
  bool WindowsOff() const;
  static std::string ResultSuffix(int32_t code, bool finalLine);
  static void WriteDefault(std::string_view name);

  cScopeFile runFile_, customerLog_, serviceLog_, lastTest_, status_;
  const char* warnings_[kWarningSlots] = {};
  std::string warningStore_[kWarningSlots];
  int32_t warningCount_ = 0;
};

cSelfTestLog* CurrentSelfTestLog();
void SetCurrentSelfTestLog(cSelfTestLog* log);
