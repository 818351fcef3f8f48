// The remote-command debug log, switched by control 10 of the utility group: while it is on, the
// remote sessions trace their commands and replies to the debug text window, to a file or to both
// (control 11). The file (control 13; a name not on the floppy goes into C:\scope\data) is created
// or appended to (control 12) and starts with a block naming the file, the date, the time, the
// instrument and the command language. A file that cannot be used switches the log off again
// after its message.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace plat::crt {
class File;
}

class cRemoteDebugLog {
 public:
  cRemoteDebugLog();
  ~cRemoteDebugLog();

  // Control 10 changed: the log switches on or off by its value (nothing when it already is).
  void Apply();
  bool IsActive() const;
  bool IsFileOpen() const;
  // The log file's full path (empty before the first file).
  std::string FilePath() const;
  // One trace line, ended with CR LF, into the open file; false without one.
  bool WriteLine(std::string_view line);

 private:
  bool SwitchOn();
  void SwitchOff();
  // A failure: control 10 back to off, debugging inactive, the sinks told.
  void Fail();
  bool OpenFile(bool append);
  void Write(const std::string& text);

  mutable std::recursive_mutex lock_;
  bool active_ = false;
  std::unique_ptr<plat::crt::File> file_;
  std::string path_;
};

cRemoteDebugLog& RemoteDebugLog();

// The date as "dd MON yyyy" and the time as "hh:mm:ss" of the current time stamp.
void FormatDateTimeText(std::string* date, std::string* time);
