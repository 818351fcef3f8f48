/*
 * Keeps the trace log in step with its control and writes the trace lines. Apply compares the
 * control with active_ and runs SwitchOn or SwitchOff; SwitchOn resolves the path, opens the file
 * through OpenFile and writes the heading. A refused name or file ends in Fail, which puts the
 * control back to 0. The public calls take lock_, and the private ones count on the caller holding
 * it.
 */
#include "services/debug_log.h"

#include <cstdio>

#include "core/file_utils.h"
#include "core/instrument_info.h"
#include "core/message_dialog.h"
#include "core/time_stamp.h"
#include "core/user_messages.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"
#include "services/utility_neighbours.h"
#include "services/utility_ops.h"
#include "settings/utility_controls.h"

namespace {

constexpr int32_t kMsgFileExists = 104;
constexpr int32_t kDebugLogMsgFileNotFound = 105;
constexpr char kBoxTitle[] = "Lumetra";
constexpr char kLanguage[] = "VANTOR";
constexpr size_t kLineChars = 512;

// The result is cut to 511 characters, and the format must hold exactly one %s.
std::string Format(const char* format, const std::string& text) {
  char line[kLineChars];
  std::snprintf(line, sizeof line, format, text.c_str());
  return line;
}

}  // namespace

// Defined here because the header only declares plat::crt::File, and destroying file_ needs the
// complete type.
cRemoteDebugLog::cRemoteDebugLog() = default;
cRemoteDebugLog::~cRemoteDebugLog() = default;

cRemoteDebugLog& RemoteDebugLog() {
  static cRemoteDebugLog log;
  return log;
}

void FormatDateTimeText(std::string* date, std::string* time) {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  sTimeStamp now{};
  GetTimeStamp(now);
  // A month outside 1-12 falls back to JAN, which keeps the index inside the table.
  const int month = now.month >= 1 && now.month <= 12 ? now.month - 1 : 0;
  char text[32];
  // The stamp counts years from 1960, so 64 prints as 2024.
  std::snprintf(text, sizeof text, "%.2d %s %.4d", now.day, kMonths[month], now.years + 1960);
  *date = text;
  std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", now.hours, now.minutes, now.seconds);
  *time = text;
}

bool cRemoteDebugLog::IsActive() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return active_;
}

bool cRemoteDebugLog::IsFileOpen() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return file_ != nullptr;
}

std::string cRemoteDebugLog::FilePath() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return path_;
}

void cRemoteDebugLog::Apply() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const bool on = UtilityValue(kUtilDebugLog) == 1;
  // A repeated value does nothing, so new output, file or mode settings take effect only when the
  // log is switched off and on again.
  if (on == active_) return;
  if (on)
    SwitchOn();
  else
    SwitchOff();
}

void cRemoteDebugLog::Write(const std::string& text) {
  if (file_) file_->Write(text.data(), 1, text.size());
}

bool cRemoteDebugLog::WriteLine(std::string_view line) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!file_) return false;
  Write(std::string(line) + "\r\n");
  return true;
}

bool cRemoteDebugLog::SwitchOn() {
  cUtilityNeighbours& n = UtilityNeighbours();
  active_ = true;
  n.SetRemoteDebugActive(true);
  const int32_t output = UtilityValue(kUtilDebugOutput);
  const bool toFile = output == kDebugToFile || output == kDebugToBoth;
  const bool toScreen = output == kDebugToScreen || output == kDebugToBoth;
  if (toFile) {
    const std::string name = UtilityText(kUtilDebugFile);
    if (!DebugFilePath(name, &path_)) {
      ShowUserMessageWith(kMsgFileExists, name.c_str(), -1);
      Fail();
      return false;
    }
    plat::vfs::SetCurrentDirectory(n.DataDirectory());
  }
  if (toScreen) n.ShowDebugWindow(true);
  n.NotifyDebugSinks(0);
  if (!toFile) return true;
  // Must come before the heading, since Write drops text while no file is open.
  if (!OpenFile(UtilityValue(kUtilDebugFileMode) == 1)) {
    Fail();
    return false;
  }
  std::string date, time;
  FormatDateTimeText(&date, &time);
  Write(Format("\tDate:\t%s\r\n", date));
  Write(Format("\tTime:\t%s\r\n", time));
  Write(Format("\tModel:\t%s\r\n", g_InstrumentInfo.GetModelName(0)));
  Write(Format("\tSerial#:\t%s\r\n", g_InstrumentInfo.GetSerialNumber()));
  Write(Format("\tGPIB Language:\t%s\r\n\n", kLanguage));
  n.ShowDebugFileName(path_);
  return true;
}

// Append needs an existing file; replacing one needs a yes from the user, except under a remote
// command, which overwrites without asking.
bool cRemoteDebugLog::OpenFile(bool append) {
  cUtilityNeighbours& n = UtilityNeighbours();
  const bool exists = plat::vfs::Exists(path_);
  if (append && !exists) {
    if (n.IsRemoteCommand())
      ShowUserMessageWith(kDebugLogMsgFileNotFound, path_.c_str(), -1);
    else
      ShowMessageBox(0, Format("File %s does not exist; Cannot append", path_).c_str(), kBoxTitle,
                     false, true, false);
    return false;
  }
  if (!append && exists && !n.IsRemoteCommand() &&
      ShowMessageBox(0, Format("File %s exists; Do you want to replace it?", path_).c_str(),
                     kBoxTitle, true, true, false) != kMessageDlgOkId)
    return false;
  // Held locally until the open succeeds, so a failure leaves file_ null. Mode "ab" keeps the old
  // contents, "wb" empties the file.
  auto file = std::make_unique<plat::crt::File>();
  if (!file->Open(path_, append ? "ab" : "wb")) {
    ShowUserMessageWith(MapWin32Error(plat::GetLastError()), path_.c_str(), -1);
    return false;
  }
  file_ = std::move(file);
  Write(Format(append ? "\r\n\tDebug information file %s appended\r\n"
                      : "\r\n\tDebug information file %s\r\n",
               path_));
  return true;
}

// With the control back at 0 and active_ false, setting the control to 1 again makes Apply try
// anew.
void cRemoteDebugLog::Fail() {
  if (file_) file_->Close();
  file_.reset();
  StoreUtilityValue(kUtilDebugLog, 0);
  active_ = false;
  UtilityNeighbours().SetRemoteDebugActive(false);
  UtilityNeighbours().NotifyDebugSinks(1);
}

// The file closes last, so a line written by this thread during the notification still reaches it;
// path_ keeps naming the last file.
void cRemoteDebugLog::SwitchOff() {
  cUtilityNeighbours& n = UtilityNeighbours();
  n.ShowDebugWindow(false);
  n.NotifyDebugSinks(1);
  active_ = false;
  n.SetRemoteDebugActive(false);
  if (file_) file_->Close();
  file_.reset();
}
