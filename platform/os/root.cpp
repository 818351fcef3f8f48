/*
 * Picks the storage folder from the environment on first request, creates it and caches the path
 * under a lock. Later calls reuse that string until a reset empties it, as empty means not chosen
 * yet.
 */
#include "platform/os/root.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

#include "platform/os/config.h"

namespace plat {
namespace {
std::mutex g_rootLock;
std::string g_root;

// A variable set to an empty string counts as unset.
std::string ChooseRoot() {
  if (const char* r = std::getenv("VANTOR_ROOT"); r && *r) return r;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/vantor";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/vantor";
}
}  // namespace

bool MakeDirs(const std::string& hostPath, unsigned mode) {
  if (hostPath.empty()) return false;
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching past pos skips a leading slash: /a/b makes /a, then /a/b.
    size_t next = hostPath.find('/', pos + 1);
    partial = hostPath.substr(0, next);
    bool last = next == std::string::npos;
    if (!partial.empty() && partial != "/") {
      if (::mkdir(partial.c_str(), last ? mode : 0755) != 0 && errno != EEXIST) return false;
    }
    pos = next;
  }
  // EEXIST also covers a plain file, so stat must confirm a folder.
  struct stat st {};
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

const std::string& Root() {
  std::lock_guard lock(g_rootLock);
  if (g_root.empty()) {
    g_root = ChooseRoot();
    while (g_root.size() > 1 && g_root.back() == '/') g_root.pop_back();
    MakeDirs(g_root);
  }
  return g_root;
}

std::string RootPath(std::string_view relative) {
  std::string p = Root();
  if (!relative.empty() && relative.front() != '/') p += '/';
  p += relative;
  return p;
}

void ResetRoot() {
  {
    // Released before Reload, where a Root() call would otherwise deadlock.
    std::lock_guard lock(g_rootLock);
    g_root.clear();
  }
  config::Reload();
}

}  // namespace plat
