// The measure-all program's windows across its processes: each shown window is an entry under the
// root's run/ folder (a folder only this user may enter), held by its live process: a Unix socket
// the process listens on and a file with the window's title. A close request connects to the
// socket of a live entry whose title matches; entries of processes that have ended are removed.
#pragma once
#include <atomic>
#include <string>
#include <vector>

namespace deruduro {

class cWindowEntry {
 public:
  cWindowEntry() = default;
  ~cWindowEntry();
  cWindowEntry(const cWindowEntry&) = delete;
  cWindowEntry& operator=(const cWindowEntry&) = delete;
  // Registers this process's window under `title`; false when the entry cannot be made.
  bool Open(const std::string& title);
  // Waits until a close request arrives (true) or `stop` is set (false).
  bool WaitForClose(const std::atomic<bool>& stop);

 private:
  int listener_ = -1;
  std::string socketPath_;
  std::string titlePath_;
};

// Asks every other live window whose title is one of `titles` to close; true when any was found.
bool CloseOtherWindows(const std::vector<std::string>& titles);

}  // namespace deruduro
