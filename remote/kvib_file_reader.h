// Command files and single commands run at the instrument through the internal session: the
// reader that loads a text file of commands, and the steps the command dialog takes with a line
// typed in or with a whole file.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The text lines of a command file. Lines are read up to 255 characters (a longer line is cut
// there and the reading goes on with the next line); a line of 0 or 1 character is left out. A
// file that cannot be opened leaves the list empty, sets the error 105 and shows message 105
// with the file's name.
class cKvibFileReader {
 public:
  explicit cKvibFileReader(const std::string& path);
  int32_t GetLineCount() const { return static_cast<int32_t>(lines_.size()); }
  int32_t GetError() const { return error_; }
  // Line i (0-based); std::out_of_range outside the list.
  const std::string& GetLine(int32_t i) const { return lines_.at(static_cast<size_t>(i)); }

  static constexpr size_t kMaxLineChars = 255;
  static constexpr int32_t kFileNotFound = 105;

 private:
  std::vector<std::string> lines_;
  int32_t error_ = 0;
};

// Runs a command string and answers its reply (the internal session's ExecuteInternalCommand).
using KvibExecute = std::function<std::string(const std::string& command)>;

// The command of a typed line: ":syst:head on;" in front when the header box is checked, ";"
// after it.
std::string KvibLineCommand(const std::string& line, bool header);
// The error query run after it with error checking on.
std::string KvibErrorQuery(bool header);
// The command of a file line: cut at "//", ";\n" after it; false (nothing to run) when nothing
// is left before the "//".
bool KvibFileCommand(const std::string& line, std::string* command);

// Runs a typed line the way the command dialog's Execute button does: the error queue cleared,
// the line run, then the error query when `errorChecking`. `reply` and `error` receive the
// replies (error empty without error checking).
void RunKvibLine(const KvibExecute& execute, const std::string& line, bool header,
                 bool errorChecking, std::string* reply, std::string* error);
// Runs every line of a file in order after clearing the error queue; the first line that leaves
// an error stops the run and answers "line N: " with the error reply; empty when every line ran.
std::string RunKvibFile(const KvibExecute& execute, const cKvibFileReader& file);
