// Registered window messages. Programs that share the root agree on the numbers through one
// table in run/: a name per line, the line's index giving the number (0xC000 + index). The table
// is read and extended under an exclusive file lock; a process keeps what it learnt.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/os/root.h"
#include "platform/ui/message.h"
#include "platform/ui/wm_state.h"

namespace ui {
namespace {

constexpr UINT kFirst = MAXINTATOM_MESSAGE;
constexpr size_t kCapacity = 0x10000 - kFirst;
constexpr size_t kMaxName = 255;
// A table larger than a full one is not ours to trust further than this.
constexpr size_t kMaxTableBytes = kCapacity * (kMaxName + 1);

struct Registry {
  std::mutex mutex;
  std::string table;                          // the table the ids below came from
  std::unordered_map<std::string, UINT> ids;  // by lower-case name
  UINT nextLocal = kFirst;
};

Registry& R() {
  static Registry* registry = new Registry;
  return *registry;
}

bool ValidName(const char* name) {
  if (!name || !*name) return false;
  size_t n = 0;
  for (const char* p = name; *p; ++p, ++n) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || n >= kMaxName) return false;
  }
  return true;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

enum class TableResult { kFound, kFull, kUnavailable };

// Finds the name in the shared table, appending it when it is new.
TableResult FromTable(const std::string& path, const std::string& name, const std::string& key,
                      UINT* id) {
  const std::string dir = path.substr(0, path.rfind('/'));
  if (!plat::MakeDirs(dir, 0700)) return TableResult::kUnavailable;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return TableResult::kUnavailable;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }  // also releases the lock
  } closer{fd};
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return TableResult::kUnavailable;
  }

  std::string content;
  char buffer[4096];
  bool oversized = false;
  for (;;) {
    const ssize_t r = ::read(fd, buffer, sizeof buffer);
    if (r < 0) {
      if (errno == EINTR) continue;
      return TableResult::kUnavailable;
    }
    if (r == 0) break;
    content.append(buffer, static_cast<size_t>(r));
    if (content.size() > kMaxTableBytes) {
      oversized = true;
      content.resize(kMaxTableBytes);
      break;
    }
  }

  size_t lines = 0;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    if (lines < kCapacity && detail::Lower(std::string_view(content).substr(start, end - start)) == key) {
      *id = kFirst + static_cast<UINT>(lines);
      return TableResult::kFound;
    }
    ++lines;
    start = end + 1;
  }
  if (oversized || lines >= kCapacity) return TableResult::kFull;

  std::string line;
  if (!content.empty() && content.back() != '\n') line += '\n';  // close a line cut short
  line += name;
  line += '\n';
  if (::lseek(fd, 0, SEEK_END) < 0 || !WriteAll(fd, line)) return TableResult::kUnavailable;
  *id = kFirst + static_cast<UINT>(lines);
  return TableResult::kFound;
}

}  // namespace

UINT RegisterWindowMessage(const char* name) {
  if (!ValidName(name)) {
    plat::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string key = detail::Lower(name);
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  // A program keeps one root; only tests move to another, and then learn its table afresh.
  const std::string table = plat::RootPath("run/window_messages");
  if (table != r.table) {
    r.table = table;
    r.ids.clear();
    r.nextLocal = kFirst;
  }
  if (auto it = r.ids.find(key); it != r.ids.end()) return it->second;

  UINT id = 0;
  switch (FromTable(table, name, key, &id)) {
    case TableResult::kFound:
      break;
    case TableResult::kFull:
      plat::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    case TableResult::kUnavailable:
      // Without the shared table the numbers still hold within this program.
      if (r.nextLocal > 0xFFFF) {
        plat::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
      }
      id = r.nextLocal;
      break;
  }
  r.ids[key] = id;
  r.nextLocal = std::max(r.nextLocal, id + 1);
  return id;
}

}  // namespace ui
