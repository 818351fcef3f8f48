/*
 * Lets separate processes find and close each other's windows through files in a shared run
 * folder. Open creates a listening socket and a title file named after the process id, and
 * WaitForClose then serves that socket until a request arrives or it is told to stop.
 * CloseOtherWindows, run in another process, scans the folder, uses a connection attempt to tell
 * live entries from leftovers, and sends the request where the title matches.
 */
#include "tools/deruduro/window_registry.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/os/root.h"

namespace deruduro {
namespace {

constexpr const char* kPrefix = "deruduro-";
constexpr const char* kSocketSuffix = ".sock";
constexpr const char* kTitleSuffix = ".title";
constexpr const char* kCloseRequest = "close\n";
constexpr int kPollMs = 100;
constexpr int kBacklog = 4;

std::string RunFolder() {
  const std::string dir = plat::RootPath("run");
  plat::MakeDirs(dir, 0700);
  return dir;
}

bool FillAddress(const std::string& path, sockaddr_un* a) {
  std::memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  // The path must leave room for a terminating zero, which the memset above has already put there.
  if (path.size() >= sizeof a->sun_path) return false;
  std::memcpy(a->sun_path, path.c_str(), path.size());
  return true;
}

// Connects to an entry's socket: -1 when nobody listens there.
int ConnectTo(const std::string& path) {
  sockaddr_un a;
  if (!FillAddress(path, &a)) return -1;
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

std::string ReadTitle(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Also cleans up after an Open that failed half way, since each member shows whether there is
// something to undo.
cWindowEntry::~cWindowEntry() {
  if (listener_ >= 0) ::close(listener_);
  if (!socketPath_.empty()) ::unlink(socketPath_.c_str());
  if (!titlePath_.empty()) ::unlink(titlePath_.c_str());
}

bool cWindowEntry::Open(const std::string& title) {
  // The process id makes the name unique among running processes, but a leftover from an ended one
  // may bear the same id. It is unlinked below because bind fails on an existing path.
  const std::string base = RunFolder() + "/" + kPrefix + std::to_string(::getpid());
  socketPath_ = base + kSocketSuffix;
  titlePath_ = base + kTitleSuffix;
  ::unlink(socketPath_.c_str());
  sockaddr_un a;
  if (!FillAddress(socketPath_, &a)) return false;
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return false;
  // The mask makes the socket accessible to its owner only. It applies to the whole process, so it
  // is put back right after bind.
  const mode_t old = ::umask(0077);
  const bool bound = ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::umask(old);
  if (!bound || ::listen(listener_, kBacklog) != 0) return false;
  // Written without a line end, because CloseOtherWindows compares the whole file with its titles.
  std::ofstream(titlePath_) << title;
  return true;
}

bool cWindowEntry::WaitForClose(const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd p{listener_, POLLIN, 0};
    // Waits in slices of 100 ms so that a change of `stop` is noticed soon even when nobody
    // connects.
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    const int c = ::accept(listener_, nullptr, nullptr);
    if (c < 0) continue;
    // Zero filled and read one byte short, so the text is always terminated for strcmp. A caller
    // that connects and leaves without sending, as CloseOtherWindows does when the title differs,
    // makes recv return 0 and the wait goes on.
    char request[16] = {};
    pollfd q{c, POLLIN, 0};
    const bool got = ::poll(&q, 1, kPollMs) > 0 &&
                     ::recv(c, request, sizeof request - 1, 0) > 0 &&
                     std::strcmp(request, kCloseRequest) == 0;
    ::close(c);
    if (got) return true;
  }
  return false;
}

bool CloseOtherWindows(const std::vector<std::string>& titles) {
  const std::string dir = RunFolder();
  const std::string own = std::string(kPrefix) + std::to_string(::getpid()) + kSocketSuffix;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  // Names are gathered first and handled after closedir, so entries are not removed while the
  // folder is being read.
  std::vector<std::string> sockets;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    // The length test keeps the compare position from running below zero for names shorter than
    // the suffix.
    if (name.rfind(kPrefix, 0) == 0 && name.size() > std::strlen(kSocketSuffix) &&
        name.compare(name.size() - std::strlen(kSocketSuffix), std::string::npos, kSocketSuffix) == 0 &&
        name != own)
      sockets.push_back(name);
  }
  ::closedir(d);
  bool found = false;
  for (const std::string& name : sockets) {
    const std::string socketPath = dir + "/" + name;
    // Swaps the suffix, so "deruduro-42.sock" leads to "deruduro-42.title".
    const std::string titlePath =
        socketPath.substr(0, socketPath.size() - std::strlen(kSocketSuffix)) + kTitleSuffix;
    const int s = ConnectTo(socketPath);
    if (s < 0) {
      // Its process has ended.
      ::unlink(socketPath.c_str());
      ::unlink(titlePath.c_str());
      continue;
    }
    const std::string title = ReadTitle(titlePath);
    // The result tells that a matching live entry was found, not that its window has closed by the
    // time of return.
    if (std::find(titles.begin(), titles.end(), title) != titles.end()) {
      ::send(s, kCloseRequest, std::strlen(kCloseRequest), MSG_NOSIGNAL);
      found = true;
    }
    ::close(s);
  }
  return found;
}

}  // namespace deruduro
