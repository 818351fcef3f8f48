/*
 * Reads a text file and, for each line with a ">" or ">>", writes the text before the sign and a
 * CR LF to the file named after it. The source is read whole first; then each target is checked,
 * opened and written before the next line is looked at. The first failure shows a message and ends
 * the run, so files written for earlier lines remain.
 */
#include "platform/os/host_file.h"
#include "remote/redirected_lines.h"

#include <fstream>
#include <string>

#include "core/file_utils.h"
#include "core/user_messages.h"
#include "platform/os/vfs.h"
#include "platform/ui/message_box.h"

namespace {

constexpr const char kAppendSign[] = ">>";
constexpr const char kWriteSign[] = ">";
constexpr const char kOpenError[] = "File open error";
constexpr const char kWriteError[] = "File write error";

eRedirectResult Fail(eRedirectResult result, const char* text) {
  ui::MessageBox(nullptr, text, nullptr, MB_OK);
  return result;
}

// The "\r" is cut at the end because getline splits at "\n" alone and leaves it on CR LF lines.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The host path of a target a line names, once it passed the user-folder check.
eRedirectResult CheckedTarget(const std::string& name, std::string& host) {
  if (const int status = CheckPathAllowed(name); status != 0) {
    ShowUserMessageWith(status, name.c_str(), -1);
    return kRedirectRefused;
  }
  plat::vfs::Resolved where;
  // The target itself may be missing, since it can be created, but its folder must exist.
  if (!plat::vfs::Resolve(name, where) || !where.parentExists || plat::vfs::IsDirectory(name))
    return Fail(kRedirectOpenError, kOpenError);
  host = where.hostPath;
  return kRedirectDone;
}

}  // namespace

// A redirected output file larger than this is refused.
constexpr size_t kMaxRedirectedFileBytes = size_t{16} << 20;

eRedirectResult WriteRedirectedLines(std::string_view path) {
  plat::vfs::Resolved source;
  if (!plat::vfs::Resolve(path, source) || !source.exists)
    return Fail(kRedirectOpenError, kOpenError);
  std::string text;
  plat::FileProblem problem;
  // The limit of 16777216 bytes applies to this source file.
  if (!plat::ReadWholeRegularFile(source.hostPath, kMaxRedirectedFileBytes, &text, &problem))
    return Fail(kRedirectOpenError, kOpenError);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t sign = line.find(kWriteSign);
    if (sign == std::string::npos) continue;
    // "abc >> log.txt" appends "abc ", blank included, to log.txt.
    const bool append = line.compare(sign, sizeof kAppendSign - 1, kAppendSign) == 0;
    const size_t nameAt = sign + (append ? sizeof kAppendSign - 1 : sizeof kWriteSign - 1);
    const std::string name = Trimmed(line.substr(nameAt));
    std::string host;
    if (const eRedirectResult r = CheckedTarget(name, host); r != kRedirectDone) return r;
    // With ">" a later line naming the same file replaces what an earlier one wrote.
    std::ofstream out(host, append ? std::ios::app : std::ios::trunc);
    if (!out) return Fail(kRedirectOpenError, kOpenError);
    out << line.substr(0, sign) << "\r\n";
    // Forces buffered text out so that a write error shows in the test below.
    out.flush();
    if (!out) return Fail(kRedirectWriteError, kWriteError);
  }
  return kRedirectDone;
}
