/*
 * Loads a command file into memory as trimmed lines and runs command text through an execute
 * callback that returns the reply. File access ends with the constructor, so a run works on the
 * kept lines alone. RunKvibLine handles one line and hands back its reply, while RunKvibFile drops
 * the replies and stops at the first line that leaves an error.
 */
#include "platform/os/host_file.h"
#include "remote/kvib_file_reader.h"

#include <cstdlib>
#include <fstream>

#include "core/user_messages.h"
#include "platform/os/vfs.h"

namespace {

constexpr char kClearErrors[] = "*cls;";
constexpr char kHeaderOn[] = ":syst:head on;";
constexpr char kErrorQuery[] = ":syst:err? string;";
constexpr char kFileErrorQuery[] = ":SYST:ERR? STRING;";
constexpr char kComment[] = "//";
// A file line's command and a typed line are at most this long.
constexpr size_t kCommandChars = 1023;
// Lines of this many characters or fewer are left out.
constexpr size_t kShortestSkipped = 1;

// A command file larger than this is refused.
constexpr size_t kMaxCommandFileBytes = size_t{16} << 20;

}  // namespace

cKvibFileReader::cKvibFileReader(const std::string& path) {
  plat::vfs::Resolved where;
  std::string text;
  plat::FileProblem problem;
  // The order matters: the read needs where.hostPath, which Check fills in first. Any failure here
  // leaves lines_ empty.
  if (!plat::vfs::Sandbox().Check(path, &where) || !where.exists ||
      plat::vfs::IsDirectory(path) ||
      !plat::ReadWholeRegularFile(where.hostPath, kMaxCommandFileBytes, &text, &problem)) {
    if (!problem.text.empty()) std::fprintf(stderr, "Vantor: command file: %s\n", problem.text.c_str());
    error_ = kFileNotFound;
    ShowUserMessageWith(kFileNotFound, path.c_str(), -1);
    return;
  }
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // The carriage return goes before the length tests, so "A\r" counts as one character and is
    // left out.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLineChars) line.resize(kMaxLineChars);
    if (line.size() <= kShortestSkipped) continue;
    lines_.push_back(line);
  }
}

std::string KvibLineCommand(const std::string& line, bool header) {
  // With the header, "*IDN?" becomes ":syst:head on;*IDN?;".
  std::string text = line.substr(0, kCommandChars);
  return (header ? kHeaderOn : "") + text + ";";
}

std::string KvibErrorQuery(bool header) {
  return std::string(header ? kHeaderOn : "") + kErrorQuery + ";";
}

bool KvibFileCommand(const std::string& line, std::string* command) {
  std::string text = line.substr(0, kCommandChars);
  // A line starting with "//" yields no command; "*RST // x" becomes "*RST ;" and a newline.
  if (const size_t at = text.find(kComment); at != std::string::npos) {
    text.resize(at);
    if (text.empty()) return false;
  }
  *command = text + ";\n";
  return true;
}

void RunKvibLine(const KvibExecute& execute, const std::string& line, bool header,
                 bool errorChecking, std::string* reply, std::string* error) {
  // Clearing first keeps errors of earlier commands out of this line's error answer.
  execute(kClearErrors);
  *reply = execute(KvibLineCommand(line, header));
  error->clear();
  if (errorChecking) *error = execute(KvibErrorQuery(header));
}

std::string RunKvibFile(const KvibExecute& execute, const cKvibFileReader& file) {
  execute(kClearErrors);
  for (int32_t i = 0; i < file.GetLineCount(); ++i) {
    std::string command;
    if (!KvibFileCommand(file.GetLine(i), &command)) continue;
    execute(command);
    const std::string error = execute(kFileErrorQuery);
    // atoi reads the leading number: "-113,..." ends the run, "0,..." goes on.
    if (std::atoi(error.c_str()) != 0) return "line " + std::to_string(i + 1) + ": " + error;
  }
  return {};
}
