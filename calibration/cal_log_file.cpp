/*
 * Writes the calibration log's text window to a named file in the temp folder, under a heading
 * with the software revision, machine name, date and time. SaveCalTextLog checks the name, then
 * uses the helpers to find the last written row and to strip the padding from each row.
 */
#include "calibration/cal_log_file.h"

#include <cstring>
#include <ctime>
#include <string>

#include "calibration/cal_step.h"
#include "core/instrument_info.h"
#include "display/text_win.h"
#include "platform/os/file.h"
#include "platform/os/inst_time.h"

namespace cal_log_file {

constexpr const char* kTempFolder = "C:\\scope\\temp\\";
constexpr size_t kComputerNameChars = 64;

// A plain file name: no folder part and no way out of the temp folder.
bool IsPlainName(const char* name) {
  // "cal.txt" passes; "a\b", "C:x" and ".." do not, since the name is appended to the folder as it
  // stands.
  if (!name || !*name) return false;
  if (std::strpbrk(name, "\\/:") != nullptr) return false;
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// The last row the log wrote: rows past it are blank.
int32_t LastWrittenRow(const sTextWin& window) {
  // Searches from the bottom; -1 for a blank window makes the caller's loop write no rows.
  for (int32_t r = window.Rows() - 1; r >= 0; --r)
    if (window.RowText(r).find_first_not_of(' ') != std::string::npos) return r;
  return -1;
}

std::string TrimmedRight(std::string text) {
  // A row of blanks becomes an empty line.
  const size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace cal_log_file

int32_t SaveCalTextLog(const char* name, const sTextWin* window) {
  if (!cal_log_file::IsPlainName(name)) return 0;
  plat::crt::File file;
  if (!file.Open(std::string(cal_log_file::kTempFolder) + name, "w")) return 0;
  char computer[cal_log_file::kComputerNameChars] = {};
  g_InstrumentInfo.GetComputerName(computer);
  std::tm now{};
  plat::insttime::ToLocal(plat::insttime::Time(), &now);
  char date[16], time[16];
  std::strftime(date, sizeof date, "%m/%d/%y", &now);
  std::strftime(time, sizeof time, "%H:%M:%S", &now);
  file.Printf("SW Rev: %s\n", GetSoftwareRevision());
  file.Printf("Machine Name: %s\n", computer);
  file.Printf("Date: %s\n", date);
  file.Printf("Time: %s\n", time);
  // Null selects the log's own window; if that is null too, the file holds just the heading.
  if (!window) window = CalLogTextWin2();
  if (window) {
    const int32_t last = cal_log_file::LastWrittenRow(*window);
    // Blank rows above the last written one are kept.
    for (int32_t r = 0; r <= last; ++r)
      file.Printf("%s\n", cal_log_file::TrimmedRight(window->RowText(r)).c_str());
  }
  return file.Close() ? 1 : 0;
}
