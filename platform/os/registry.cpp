#include "platform/os/registry.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/host_file.h"
#include "platform/os/root.h"

// Hive file format (one file per hive, sorted, readable, every byte sequence representable):
//
//   ; Vantor registry hive HKLM
//
//   [SOFTWARE\Corvane\Lumetrum\FileDlg]
//   "FleetexeArgs"=sz:"C:\\scope\\util\\gpib.gpb DVALUE=%d"
//   "Active"=dword:00000000
//   "Password"=hex:0a,1b,2c
//   "List"=multi_sz:"a","b"
//   "Odd"=hex(1):61,62            <- any type, or string data without its terminator
//   @=sz:"default value"
//
// Key headers list the key's path below the hive ("[]" is the hive's root key); every key has a
// header, so empty keys survive. In key names the bytes below 0x20 and from 0x7F, '%', '[' and
// ']' are written as %HH. Quoted strings escape '\' and '"' with a backslash and other bytes
// below 0x20 or from 0x7F as \xHH. sz: and expand_sz: data carry one implied terminating NUL;
// multi_sz: items each carry their NUL plus one final NUL ("multi_sz:" alone is a single NUL).
// Lines starting with ';' are comments.

namespace plat::reg {
namespace {

constexpr const char* kHiveNames[2] = {"HKCU", "HKLM"};
constexpr size_t kMaxHiveFile = 256u << 20;

int HiveIndex(Hive h) {
  switch (h) {
    case Hive::CurrentUser: return 0;
    case Hive::LocalMachine: return 1;
  }
  return -1;
}

char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string RegistryFold(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = FoldChar(c);
  return r;
}

// ---- the tree

struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};

struct Node {
  std::string name;
  std::map<std::string, Value> values;                     // by folded name
  std::map<std::string, std::unique_ptr<Node>> children;  // by folded name
};

// Splits a key path into components; see Key::Create for the rules.
DWORD SplitPath(std::string_view path, std::vector<std::string>* parts) {
  parts->clear();
  if (path.empty()) return ERROR_SUCCESS;
  if (path.front() == '\\') return ERROR_BAD_PATHNAME;
  if (path.back() == '\\') path.remove_suffix(1);
  if (path.size() > kMaxKeyPathLength) return ERROR_INVALID_PARAMETER;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('\\', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    if (part.empty()) return ERROR_BAD_PATHNAME;
    if (part.size() > kMaxKeyNameLength || part.find('\0') != std::string_view::npos)
      return ERROR_INVALID_PARAMETER;
    if (parts->size() == kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    parts->emplace_back(part);
    pos = end + 1;
  }
  return ERROR_SUCCESS;
}

std::string JoinPath(const std::vector<std::string>& parts) {
  std::string r;
  for (const auto& p : parts) {
    if (!r.empty()) r += '\\';
    r += p;
  }
  return r;
}

DWORD CheckValueName(std::string_view name) {
  if (name.size() > kMaxValueNameLength || name.find('\0') != std::string_view::npos)
    return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

template <class N>
N* RegistryFind(N& root, const std::vector<std::string>& parts) {
  N* n = &root;
  for (const auto& p : parts) {
    auto it = n->children.find(RegistryFold(p));
    if (it == n->children.end()) return nullptr;
    n = it->second.get();
  }
  return n;
}

// ---- text format

const char kHex[] = "0123456789ABCDEF";
const char kHexLower[] = "0123456789abcdef";

void AppendKeyName(std::string& out, std::string_view name) {
  for (unsigned char c : name) {
    if (c < 0x20 || c >= 0x7F || c == '%' || c == '[' || c == ']') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void AppendHexBytes(std::string& out, std::string_view data) {
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) out += ',';
    unsigned char c = static_cast<unsigned char>(data[i]);
    out += kHexLower[c >> 4];
    out += kHexLower[c & 15];
  }
}

std::string EncodeMulti(const std::vector<std::string>& items) {
  std::string d;
  for (const auto& s : items) {
    d += s;
    d += '\0';
  }
  d += '\0';
  return d;
}

// The items of REG_MULTI_SZ data when the data is exactly EncodeMulti(items).
bool SplitMultiExact(const std::string& d, std::vector<std::string>* items) {
  items->clear();
  if (d.size() == 1 && d[0] == '\0') return true;
  if (d.size() < 2 || d[d.size() - 1] != '\0' || d[d.size() - 2] != '\0') return false;
  size_t pos = 0, end = d.size() - 1;
  while (pos < end) {
    size_t z = d.find('\0', pos);
    items->push_back(d.substr(pos, z - pos));
    pos = z + 1;
  }
  return true;
}

void AppendValue(std::string& out, const Value& v) {
  if (v.name.empty()) out += '@';
  else AppendQuoted(out, v.name);
  out += '=';
  const std::string& d = v.data;
  std::vector<std::string> items;
  if (v.type == REG_DWORD && d.size() == 4) {
    uint32_t x = 0;
    for (int i = 3; i >= 0; --i) x = (x << 8) | static_cast<unsigned char>(d[static_cast<size_t>(i)]);
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", x);
    out += buf;
  } else if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && !d.empty() && d.back() == '\0') {
    out += v.type == REG_SZ ? "sz:" : "expand_sz:";
    AppendQuoted(out, std::string_view(d).substr(0, d.size() - 1));
  } else if (v.type == REG_MULTI_SZ && SplitMultiExact(d, &items)) {
    out += "multi_sz:";
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) out += ',';
      AppendQuoted(out, items[i]);
    }
  } else if (v.type == REG_BINARY) {
    out += "hex:";
    AppendHexBytes(out, d);
  } else {
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
    out += buf;
    AppendHexBytes(out, d);
  }
  out += '\n';
}

// One key: its header (skipped for the root key without values) and its values.
void AppendKey(std::string& out, const Node& n, std::string_view header, bool isRoot) {
  if (isRoot && n.values.empty()) return;
  out += '[';
  out += header;
  out += "]\n";
  for (const auto& [k, v] : n.values) AppendValue(out, v);
  out += '\n';
}

// Every key in depth-first order, parents before their children, through an explicit stack and
// one header buffer that grows and shrinks with the depth: the time is linear in the output.
void AppendTree(std::string& out, const Node& root) {
  struct Level {
    const Node* node;
    std::map<std::string, std::unique_ptr<Node>>::const_iterator next;
    size_t headerLength;  // of the parent's header, restored when this level is left
  };
  std::string header;
  std::vector<Level> stack;
  AppendKey(out, root, header, true);
  stack.push_back({&root, root.children.begin(), 0});
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next == top.node->children.end()) {
      header.resize(top.headerLength);
      stack.pop_back();
      continue;
    }
    const Node& child = *(top.next++)->second;
    const size_t parentLength = header.size();
    if (stack.size() > 1) header += '\\';
    AppendKeyName(header, child.name);
    AppendKey(out, child, header, false);
    stack.push_back({&child, child.children.begin(), parentLength});
  }
}

std::string Serialize(const Node& root, int hive) {
  std::string out = "; Vantor registry hive ";
  out += kHiveNames[hive];
  out += "\n\n";
  AppendTree(out, root);
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A cursor over one line of the hive file.
struct LineParser {
  std::string_view s;
  size_t pos = 0;

  bool Eat(std::string_view lit) {
    if (s.substr(pos, lit.size()) != lit) return false;
    pos += lit.size();
    return true;
  }
  bool AtEnd() const { return pos == s.size(); }

  bool Quoted(std::string* out) {
    out->clear();
    if (!Eat("\"")) return false;
    while (pos < s.size()) {
      char c = s[pos++];
      if (c == '"') return true;
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (pos >= s.size()) return false;
      char e = s[pos++];
      if (e == '\\' || e == '"') {
        out->push_back(e);
      } else if (e == 'x' && pos + 2 <= s.size() && HexDigit(s[pos]) >= 0 &&
                 HexDigit(s[pos + 1]) >= 0) {
        out->push_back(static_cast<char>(HexDigit(s[pos]) * 16 + HexDigit(s[pos + 1])));
        pos += 2;
      } else {
        return false;
      }
    }
    return false;
  }

  // Comma-separated two-digit hex bytes up to the end of the line (possibly none).
  bool HexBytes(std::string* out) {
    out->clear();
    if (AtEnd()) return true;
    for (;;) {
      if (pos + 2 > s.size()) return false;
      int hi = HexDigit(s[pos]), lo = HexDigit(s[pos + 1]);
      if (hi < 0 || lo < 0) return false;
      out->push_back(static_cast<char>(hi * 16 + lo));
      pos += 2;
      if (AtEnd()) return true;
      if (!Eat(",")) return false;
    }
  }

  // 1 to 8 hex digits ending at `stop` (or the end of the line when stop is 0).
  bool HexNumber(uint32_t* out, char stop) {
    uint32_t x = 0;
    size_t n = 0;
    while (pos < s.size() && s[pos] != stop) {
      int d = HexDigit(s[pos]);
      if (d < 0 || ++n > 8) return false;
      x = x * 16 + static_cast<uint32_t>(d);
      ++pos;
    }
    *out = x;
    return n > 0;
  }
};

// The components of a key header's name; null, or what is wrong with it.
const char* ParseKeyName(std::string_view text, std::vector<std::string>* parts) {
  parts->clear();
  if (text.empty()) return nullptr;
  std::string cur;
  size_t pathLength = 0;  // the decoded path with its separators
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      if (cur.empty()) return "bad key name";
      if (parts->size() + 1 == kMaxKeyDepth) return "key nested too deep";
      parts->push_back(std::move(cur));
      cur.clear();
    } else if (c == '%') {
      if (i + 2 >= text.size()) return "bad key name";
      int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
      if (hi < 0 || lo < 0) return "bad key name";
      cur.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '[' || c == ']') {
      return "bad key name";
    } else {
      cur.push_back(c);
    }
    if (cur.size() > kMaxKeyNameLength) return "bad key name";
    if (++pathLength > kMaxKeyPathLength) return "key path too long";
  }
  if (cur.empty()) return "bad key name";
  parts->push_back(std::move(cur));
  return nullptr;
}

bool ParseValueLine(std::string_view line, Value* v) {
  LineParser p{line};
  if (p.Eat("@")) {
    v->name.clear();
  } else if (!p.Quoted(&v->name) || v->name.empty() || v->name.size() > kMaxValueNameLength) {
    return false;
  }
  if (!p.Eat("=")) return false;
  v->data.clear();
  if (p.Eat("dword:")) {
    uint32_t x = 0;
    if (!p.HexNumber(&x, 0) || !p.AtEnd()) return false;
    v->type = REG_DWORD;
    for (int i = 0; i < 4; ++i) v->data.push_back(static_cast<char>((x >> (8 * i)) & 0xFF));
    return true;
  }
  const bool sz = p.Eat("sz:");
  if (sz || p.Eat("expand_sz:")) {
    v->type = sz ? REG_SZ : REG_EXPAND_SZ;
    if (!p.Quoted(&v->data) || !p.AtEnd()) return false;
    v->data.push_back('\0');
    return true;
  }
  if (p.Eat("multi_sz:")) {
    std::vector<std::string> items;
    while (!p.AtEnd()) {
      if (!items.empty() && !p.Eat(",")) return false;
      std::string item;
      if (!p.Quoted(&item)) return false;
      items.push_back(std::move(item));
    }
    v->type = REG_MULTI_SZ;
    v->data = EncodeMulti(items);
    return true;
  }
  if (p.Eat("hex:")) {
    v->type = REG_BINARY;
    return p.HexBytes(&v->data);
  }
  if (p.Eat("hex(")) {
    uint32_t t = 0;
    if (!p.HexNumber(&t, ')') || !p.Eat("):")) return false;
    v->type = t;
    return p.HexBytes(&v->data);
  }
  return false;
}

bool RegistryParse(std::string_view text, Node* root, std::string* reason) {
  root->values.clear();
  root->children.clear();
  Node* cur = nullptr;
  size_t lineNo = 0;
  size_t pos = 0;
  std::vector<std::string> parts;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto fail = [&](const char* what) {
      *reason = "line " + std::to_string(lineNo) + ": " + what;
      return false;
    };
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']') return fail("key header without ']'");
      if (const char* bad = ParseKeyName(line.substr(1, line.size() - 2), &parts)) return fail(bad);
      cur = root;
      for (auto& part : parts) {
        auto& slot = cur->children[RegistryFold(part)];
        if (!slot) {
          slot = std::make_unique<Node>();
          slot->name = part;
        }
        cur = slot.get();
      }
      continue;
    }
    if (!cur) return fail("value outside a key");
    Value v;
    if (!ParseValueLine(line, &v)) return fail("malformed value");
    if (v.data.size() > kMaxValueData) return fail("value too large");
    cur->values[RegistryFold(v.name)] = std::move(v);
  }
  return true;
}

// ---- files

struct FileId {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0, ctimeNs = 0;
  bool operator==(const FileId&) const = default;
};

FileId IdOf(const struct stat& st) {
  FileId id;
  id.exists = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  id.ctimeNs = int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  return id;
}

struct RegistryFd {
  int fd = -1;
  explicit RegistryFd(int f) : fd(f) {}
  ~RegistryFd() {
    if (fd >= 0) ::close(fd);
  }
  RegistryFd(const RegistryFd&) = delete;
  RegistryFd& operator=(const RegistryFd&) = delete;
};

// Reads the whole file; false on an I/O error or a file larger than kMaxHiveFile.
bool ReadAll(int fd, std::string* out, std::string* reason) {
  out->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      *reason = std::string("cannot read: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    out->append(buf, static_cast<size_t>(n));
    if (out->size() > kMaxHiveFile) {
      *reason = "file too large";
      return false;
    }
  }
}

std::atomic<void (*)()> g_commitHook{nullptr};

// What the calling thread's last failure on a hive file was (see LastFileProblem).
thread_local std::string t_fileProblem;

DWORD FileFailure(DWORD error, const std::string& path, std::string_view what, int err) {
  t_fileProblem = plat::DescribeFileProblem(path, what, err).text;
  return error;
}

// Why the registry folder cannot be used: a file in its place, or the host's reason.
std::string FolderProblem(const std::string& dir, int err) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
    return dir + ": cannot make the registry folder: a file is in its place";
  return plat::DescribeFileProblem(dir, "cannot make the registry folder", err).text;
}

struct CorruptEntry {
  std::string root;
  CorruptHiveReport report;
};
std::mutex g_corruptLock;
std::vector<CorruptEntry> g_corrupt;

// A change to the tree, kept until it is durable: replayed over the file's tree when another
// program replaced the hive meanwhile. It owns what it needs and does the same on every run.
using Change = std::function<DWORD(Node& root, bool& changed)>;

// The commit window (0: every change is written before it returns) and the clock it runs on.
std::atomic<int64_t> g_commitWindowMs{0};
std::atomic<uint64_t (*)()> g_commitClock{nullptr};

uint64_t CommitClockMs() {
  if (auto clock = g_commitClock.load()) return clock();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void ScheduleCommit();

struct HiveState {
  std::mutex m;
  std::string root;  // the root the cache belongs to
  bool loaded = false;
  FileId id;
  Node tree;
  // The changes made since the hive was last written, oldest first, and when they are due to be
  // written (on the commit clock; 0: nothing scheduled).
  std::vector<Change> pending;
  uint64_t dueMs = 0;
  // The file the tree was read from (or written to), kept open: while it is open its inode
  // number cannot be reused, so a file with the same identity is the same file. Hives are only
  // ever replaced by rename, never changed in place.
  int heldFd = -1;

  int index = 0;
  std::string dir, file, lockFile;

  void Paths() {
    const std::string& r = Root();
    if (r != root || dir.empty()) {
      // Changes still pending belong to the hive of the root they were made under.
      if (!pending.empty() && !dir.empty()) Flush();
      pending.clear();
      dueMs = 0;
      root = r;
      Forget();
      dir = RootPath("registry");
      file = dir + "/" + kHiveNames[index] + ".reg";
      lockFile = dir + "/" + kHiveNames[index] + ".lock";
    }
  }

  // Holds the hive's lock file exclusively while it lives.
  struct FileLock {
    int fd = -1;
    explicit FileLock(const HiveState& h) {
      if (!MakeDirs(h.dir, 0700)) {
        t_fileProblem = FolderProblem(h.dir, errno);
        return;
      }
      fd = ::open(h.lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0) {
        FileFailure(0, h.lockFile, "cannot open the lock file", errno);
        return;
      }
      while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
          FileFailure(0, h.lockFile, "cannot lock", errno);
          ::close(fd);
          fd = -1;
          return;
        }
      }
    }
    ~FileLock() {
      if (fd >= 0) ::close(fd);  // closing releases the lock
    }
    bool ok() const { return fd >= 0; }
  };

  void Hold(int fd) {
    if (heldFd >= 0) ::close(heldFd);
    heldFd = fd;
  }
  // Drops the cache: the next operation reads the file again.
  void Forget() {
    loaded = false;
    Hold(-1);
  }
  void SetEmpty() {
    tree.values.clear();
    tree.children.clear();
    id = FileId{};
    loaded = true;
    Hold(-1);
    Replay();
  }
  // The pending changes again over a tree just read from the file.
  void Replay() {
    for (const Change& change : pending) {
      bool changed = false;
      change(tree, changed);
    }
  }

  // Renames the corrupt file aside (under the lock file) unless it has been replaced meanwhile.
  // Returns false when the file changed, so that the caller reads it again.
  bool MoveAside(const FileId& seen, const std::string& reason, bool haveLock) {
    std::unique_ptr<FileLock> lock;
    if (!haveLock) lock = std::make_unique<FileLock>(*this);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    if (!(IdOf(st) == seen)) return false;
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    gmtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string base = file + ".corrupt-" + stamp + "-" + std::to_string(::getpid());
    std::string aside = base;
    for (int n = 1; ::access(aside.c_str(), F_OK) == 0 && n < 1000; ++n)
      aside = base + "-" + std::to_string(n);
    if (::rename(file.c_str(), aside.c_str()) != 0) aside.clear();
    std::fprintf(stderr, "registry: hive %s (%s) is corrupt (%s); %s%s; it starts empty\n",
                 kHiveNames[index], file.c_str(), reason.c_str(),
                 aside.empty() ? "could not move it aside" : "moved aside to ", aside.c_str());
    std::lock_guard g(g_corruptLock);
    g_corrupt.push_back({root, {index == 0 ? Hive::CurrentUser : Hive::LocalMachine, aside, reason}});
    return true;
  }

  // Brings the tree up to date with the file. Called with `m` held.
  DWORD Refresh(bool haveLock) {
    Paths();
    return Load(haveLock);
  }
  // Refresh for the paths as they are.
  DWORD Load(bool haveLock) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      struct stat st {};
      if (::stat(file.c_str(), &st) != 0) {
        if (errno != ENOENT)
          return FileFailure(ERROR_CANTREAD, file, "cannot reach the hive", errno);
        if (!loaded || id.exists) SetEmpty();
        return ERROR_SUCCESS;
      }
      if (loaded && IdOf(st) == id) return ERROR_SUCCESS;
      // Without blocking: a pipe put in the hive's place is no hive, and must not stop us.
      RegistryFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
      if (fd.fd < 0) {
        if (errno == ENOENT) continue;
        return FileFailure(ERROR_CANTREAD, file, "cannot open the hive", errno);
      }
      if (::fstat(fd.fd, &st) != 0) return FileFailure(ERROR_CANTREAD, file, "cannot read", errno);
      FileId seen = IdOf(st);
      std::string text, reason;
      bool ok = S_ISREG(st.st_mode) ? ReadAll(fd.fd, &text, &reason)
                                    : (reason = "not a regular file", false);
      Node fresh;
      if (ok) ok = RegistryParse(text, &fresh, &reason);
      if (ok) {
        tree = std::move(fresh);
        id = seen;
        loaded = true;
        Hold(fd.fd);
        fd.fd = -1;
        Replay();
        return ERROR_SUCCESS;
      }
      if (MoveAside(seen, reason, haveLock)) {
        SetEmpty();
        return ERROR_SUCCESS;
      }
    }
    return FileFailure(ERROR_CANTREAD, file, "keeps changing while it is read", 0);
  }

  // Writes the tree over the hive file. Called with `m` and the lock file held, so nobody else
  // replaces the file between the write and the look at its identity afterwards.
  DWORD Commit() {
    plat::ReplaceOptions options;
    options.mode = 0600;
    options.beforeRename = [](const std::string&, plat::FileProblem*) {
      if (auto hook = g_commitHook.load()) hook();
      return true;
    };
    plat::FileProblem problem;
    if (!plat::ReplaceFile(file, Serialize(tree, index), &problem, options)) {
      Forget();  // the file still holds the old hive: read it again next time
      t_fileProblem = problem.text;
      return ERROR_CANTWRITE;
    }
    RegistryFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.fd >= 0 && ::fstat(fd.fd, &st) == 0) {
      id = IdOf(st);
      Hold(fd.fd);
      fd.fd = -1;
    } else {
      Forget();
    }
    return ERROR_SUCCESS;
  }

  // Writes the pending changes in one replace, over the file as it is now (other programs' changes
  // kept). Called with `m` held. On a failure the file keeps the last durable hive; the changes
  // stay pending, and the next change or flush tries again.
  DWORD Flush() {
    dueMs = 0;
    if (pending.empty()) return ERROR_SUCCESS;
    FileLock lock(*this);
    if (!lock.ok()) return ERROR_CANTWRITE;
    if (DWORD r = Load(true); r != ERROR_SUCCESS) return r;
    return CommitPending();
  }
  // Commit with the lock file held and the tree loaded under it.
  DWORD CommitPending() {
    if (DWORD r = Commit(); r != ERROR_SUCCESS) return r;
    pending.clear();
    dueMs = 0;
    return ERROR_SUCCESS;
  }
};

void HoldHivesForFork();
void ReleaseHivesAfterFork();
void ReleaseHivesInChild();
std::atomic<void (*)()> g_forkHook{nullptr};

HiveState& RegistryState(int index) {
  static HiveState* states = [] {
    auto* s = new HiveState[2];
    s[0].index = 0;
    s[1].index = 1;
    // A fork copies only the forking thread: a hive lock that another thread (the committer, a
    // flush) holds at that moment would stay held in the child for ever, and its first registry
    // call would hang. The fork waits until no thread is inside a hive.
    ::pthread_atfork(HoldHivesForFork, ReleaseHivesAfterFork, ReleaseHivesInChild);
    return s;
  }();
  return states[index];
}

void HoldHivesForFork() {
  if (auto hook = g_forkHook.load()) hook();
  RegistryState(0).m.lock();
  RegistryState(1).m.lock();
}

void ReleaseHivesAfterFork() {
  RegistryState(1).m.unlock();
  RegistryState(0).m.unlock();
}

// Runs fn(const Node& root) on the current tree.
template <class Fn>
DWORD Read(Hive hive, Fn&& fn) {
  int i = HiveIndex(hive);
  if (i < 0) return ERROR_INVALID_HANDLE;
  HiveState& h = RegistryState(i);
  std::lock_guard g(h.m);
  t_fileProblem.clear();
  if (DWORD r = h.Refresh(false); r != ERROR_SUCCESS) return r;
  return fn(static_cast<const Node&>(h.tree));
}

// Runs the change on the current tree. Without a commit window it runs under the hive's lock file
// and the hive is written before the call returns; with one, the change joins the pending ones and
// is written with them when the window has passed (or at a flush). The change alters nothing when
// it fails; `changedOut` says whether it altered the tree.
DWORD Write(Hive hive, Change change, bool* changedOut = nullptr) {
  int i = HiveIndex(hive);
  if (i < 0) return ERROR_INVALID_HANDLE;
  HiveState& h = RegistryState(i);
  std::lock_guard g(h.m);
  t_fileProblem.clear();
  h.Paths();
  const int64_t window = g_commitWindowMs.load();
  bool changed = false;
  if (window <= 0) {
    HiveState::FileLock lock(h);
    if (!lock.ok()) return ERROR_CANTWRITE;
    if (DWORD r = h.Load(true); r != ERROR_SUCCESS) return r;
    DWORD r = change(h.tree, changed);
    if (changedOut) *changedOut = changed;
    if (r != ERROR_SUCCESS || !changed) return r;
    // A failed write drops this change (the file is read again), as it reports.
    return h.CommitPending();
  }
  // A change that could never reach the disk is refused now, not lost at its commit.
  if (!MakeDirs(h.dir, 0700)) {
    t_fileProblem = FolderProblem(h.dir, errno);
    return ERROR_CANTWRITE;
  }
  if (DWORD r = h.Load(false); r != ERROR_SUCCESS) return r;
  DWORD r = change(h.tree, changed);
  if (changedOut) *changedOut = changed;
  if (r != ERROR_SUCCESS || !changed) return r;
  h.pending.push_back(std::move(change));
  if (h.dueMs == 0) {
    h.dueMs = CommitClockMs() + static_cast<uint64_t>(window);
    ScheduleCommit();
  }
  return ERROR_SUCCESS;
}

// ---- the committer: one thread that writes each hive's pending changes once their window has
// passed. Started with the first scheduled commit; a forked child starts its own.

struct Committer {
  std::mutex m;
  std::condition_variable wake;
  bool started = false;
  bool signalled = false;
};
Committer* g_committer = new Committer;  // never destroyed: the thread outlives main

// Writes the hives whose window has passed; the milliseconds until the next one is due (0: none).
uint64_t CommitDue() {
  uint64_t next = 0;
  for (int i = 0; i < 2; ++i) {
    HiveState& h = RegistryState(i);
    std::lock_guard g(h.m);
    if (h.dueMs == 0) continue;
    const uint64_t now = CommitClockMs();
    if (now < h.dueMs) {
      const uint64_t wait = h.dueMs - now;
      next = next == 0 ? wait : std::min(next, wait);
      continue;
    }
    t_fileProblem.clear();
    if (h.Flush() != ERROR_SUCCESS)
      std::fprintf(stderr, "registry: hive %s could not be written (%s); its file keeps the last "
                   "written hive and the changes stay pending\n",
                   kHiveNames[i], t_fileProblem.c_str());
  }
  return next;
}

void CommitterLoop(Committer* c) {
  std::unique_lock l(c->m);
  for (;;) {
    c->wake.wait(l, [c] { return c->signalled; });
    c->signalled = false;
    for (;;) {
      l.unlock();
      const uint64_t next = CommitDue();
      l.lock();
      if (next == 0) break;
      c->wake.wait_for(l, std::chrono::milliseconds(next));
      c->signalled = false;
    }
  }
}

// On a thread of its own: the exiting thread's thread-locals are gone by now.
void FlushAtExit() { std::thread([] { FlushAll(); }).join(); }

// The child has no committer thread: it starts its own with its first scheduled commit.
void ReleaseHivesInChild() {
  if (g_committer->started) g_committer = new Committer;
  ReleaseHivesAfterFork();
}

// Called with a hive's `m` held.
void ScheduleCommit() {
  Committer* c = g_committer;
  {
    std::lock_guard l(c->m);
    if (!c->started) {
      c->started = true;
      static const bool hooks = [] {
        std::atexit(FlushAtExit);
        return true;
      }();
      (void)hooks;
      std::thread(CommitterLoop, c).detach();
    }
    c->signalled = true;
  }
  c->wake.notify_one();
}

bool IsStringType(DWORD t) { return t == REG_SZ || t == REG_EXPAND_SZ || t == REG_MULTI_SZ; }

// Copies a value the way RegQueryValueEx does.
DWORD CopyOut(const Value& v, DWORD* type, void* data, DWORD* size) {
  if (type) *type = v.type;
  const DWORD n = static_cast<DWORD>(v.data.size());
  if (!data) {
    if (size) *size = n;
    return ERROR_SUCCESS;
  }
  const DWORD room = *size;
  *size = n;
  if (room < n) return ERROR_MORE_DATA;
  std::memcpy(data, v.data.data(), n);
  if (IsStringType(v.type) && (n == 0 || v.data.back() != '\0') && room > n)
    static_cast<char*>(data)[n] = '\0';
  return ERROR_SUCCESS;
}

// Finds the value `name` of the key at `path`, then fn(const Value&).
template <class Fn>
DWORD WithValue(Hive hive, const std::string& path, std::string_view name, Fn&& fn) {
  if (DWORD r = CheckValueName(name); r != ERROR_SUCCESS) return r;
  std::vector<std::string> parts;
  if (SplitPath(path, &parts) != ERROR_SUCCESS) return ERROR_INVALID_HANDLE;
  return Read(hive, [&](const Node& root) -> DWORD {
    const Node* n = RegistryFind(root, parts);
    if (!n) return ERROR_KEY_DELETED;
    auto it = n->values.find(RegistryFold(name));
    if (it == n->values.end()) return ERROR_FILE_NOT_FOUND;
    return fn(it->second);
  });
}

}  // namespace

bool HiveFromName(std::string_view name, Hive* out) {
  std::string f = RegistryFold(name);
  if (f == "hklm" || f == "hkey_local_machine") {
    *out = Hive::LocalMachine;
    return true;
  }
  if (f == "hkcu" || f == "hkey_current_user") {
    *out = Hive::CurrentUser;
    return true;
  }
  return false;
}

const char* HiveName(Hive hive) {
  int i = HiveIndex(hive);
  return i < 0 ? nullptr : kHiveNames[i];
}

// ---- Key

DWORD Key::Check(DWORD need) const {
  if (!open_ || HiveIndex(hive_) < 0) return ERROR_INVALID_HANDLE;
  if ((access_ & need) != need) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

DWORD Key::Create(Hive hive, std::string_view subKey, DWORD access, Key* out, DWORD* disposition) {
  if (!out) return ERROR_INVALID_PARAMETER;
  if (HiveIndex(hive) < 0) return ERROR_INVALID_HANDLE;
  std::vector<std::string> parts;
  if (DWORD r = SplitPath(subKey, &parts); r != ERROR_SUCCESS) return r;
  bool created = false;
  DWORD r = Write(
      hive,
      [parts](Node& root, bool& changed) -> DWORD {
        Node* n = &root;
        for (const auto& p : parts) {
          auto& slot = n->children[RegistryFold(p)];
          if (!slot) {
            slot = std::make_unique<Node>();
            slot->name = p;
            changed = true;
          }
          n = slot.get();
        }
        return ERROR_SUCCESS;
      },
      &created);
  if (r != ERROR_SUCCESS) return r;
  *out = Key(hive, JoinPath(parts), access);
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

DWORD Key::Open(Hive hive, std::string_view subKey, DWORD access, Key* out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  if (HiveIndex(hive) < 0) return ERROR_INVALID_HANDLE;
  std::vector<std::string> parts;
  if (DWORD r = SplitPath(subKey, &parts); r != ERROR_SUCCESS) return r;
  DWORD r = Read(hive, [&](const Node& root) -> DWORD {
    return RegistryFind(root, parts) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  if (r != ERROR_SUCCESS) return r;
  *out = Key(hive, JoinPath(parts), access);
  return ERROR_SUCCESS;
}

namespace {
std::string Below(const std::string& path, std::string_view sub) {
  if (path.empty()) return std::string(sub);
  if (sub.empty()) return path;
  return path + "\\" + std::string(sub);
}

// The key must still exist for an operation through it.
DWORD RegistryExists(Hive hive, const std::string& path) {
  std::vector<std::string> parts;
  if (SplitPath(path, &parts) != ERROR_SUCCESS) return ERROR_INVALID_HANDLE;
  return Read(hive, [&](const Node& root) -> DWORD {
    return RegistryFind(root, parts) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
  });
}
}  // namespace

DWORD Key::CreateSubKey(std::string_view subKey, DWORD access, Key* out, DWORD* disposition) const {
  if (DWORD r = Check(KEY_CREATE_SUB_KEY); r != ERROR_SUCCESS) return r;
  if (!subKey.empty() && subKey.front() == '\\') return ERROR_BAD_PATHNAME;
  if (DWORD r = RegistryExists(hive_, path_); r != ERROR_SUCCESS) return r;
  return Create(hive_, Below(path_, subKey), access, out, disposition);
}

DWORD Key::OpenSubKey(std::string_view subKey, DWORD access, Key* out) const {
  if (DWORD r = Check(0); r != ERROR_SUCCESS) return r;
  if (!subKey.empty() && subKey.front() == '\\') return ERROR_BAD_PATHNAME;
  if (DWORD r = RegistryExists(hive_, path_); r != ERROR_SUCCESS) return r;
  return Open(hive_, Below(path_, subKey), access, out);
}

DWORD Key::QueryValue(std::string_view name, DWORD* type, void* data, DWORD* size) const {
  if (DWORD r = Check(KEY_QUERY_VALUE); r != ERROR_SUCCESS) return r;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  return WithValue(hive_, path_, name, [&](const Value& v) { return CopyOut(v, type, data, size); });
}

DWORD Key::SetValue(std::string_view name, DWORD type, const void* data, DWORD size) const {
  if (DWORD r = Check(KEY_SET_VALUE); r != ERROR_SUCCESS) return r;
  if (DWORD r = CheckValueName(name); r != ERROR_SUCCESS) return r;
  if (size > kMaxValueData) return ERROR_INVALID_PARAMETER;
  if (size > 0 && !data) return ERROR_NOACCESS;
  std::string bytes(static_cast<const char*>(data), size);
  std::vector<std::string> parts;
  SplitPath(path_, &parts);
  return Write(hive_,
               [parts, name = std::string(name), type, bytes = std::move(bytes)](
                   Node& root, bool& changed) -> DWORD {
                 Node* n = RegistryFind(root, parts);
                 if (!n) return ERROR_KEY_DELETED;
                 const std::string folded = RegistryFold(name);
                 auto it = n->values.find(folded);
                 if (it != n->values.end() && it->second.type == type && it->second.data == bytes)
                   return ERROR_SUCCESS;  // unchanged: no write
                 Value& v = n->values[folded];
                 if (it == n->values.end()) v.name = name;  // an existing value keeps its case
                 v.type = type;
                 v.data = bytes;
                 changed = true;
                 return ERROR_SUCCESS;
               });
}

DWORD Key::GetDword(std::string_view name, DWORD* value) const {
  if (DWORD r = Check(KEY_QUERY_VALUE); r != ERROR_SUCCESS) return r;
  return WithValue(hive_, path_, name, [&](const Value& v) -> DWORD {
    if (v.type != REG_DWORD || v.data.size() != 4) return ERROR_UNSUPPORTED_TYPE;
    DWORD x = 0;
    for (int i = 3; i >= 0; --i) x = (x << 8) | static_cast<unsigned char>(v.data[static_cast<size_t>(i)]);
    if (value) *value = x;
    return ERROR_SUCCESS;
  });
}

DWORD Key::GetString(std::string_view name, std::string* text) const {
  if (DWORD r = Check(KEY_QUERY_VALUE); r != ERROR_SUCCESS) return r;
  return WithValue(hive_, path_, name, [&](const Value& v) -> DWORD {
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return ERROR_UNSUPPORTED_TYPE;
    if (text) *text = v.data.substr(0, v.data.find('\0'));
    return ERROR_SUCCESS;
  });
}

DWORD Key::GetString(std::string_view name, char* buffer, DWORD bufferSize, DWORD* needed) const {
  if (DWORD r = Check(KEY_QUERY_VALUE); r != ERROR_SUCCESS) return r;
  return WithValue(hive_, path_, name, [&](const Value& v) -> DWORD {
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return ERROR_UNSUPPORTED_TYPE;
    size_t need = v.data.size();
    if (v.data.empty() || v.data.back() != '\0') ++need;
    if (needed) *needed = static_cast<DWORD>(need);
    if (!buffer || bufferSize < need) return ERROR_MORE_DATA;
    std::memcpy(buffer, v.data.data(), v.data.size());
    buffer[need - 1] = '\0';
    return ERROR_SUCCESS;
  });
}

DWORD Key::GetMultiString(std::string_view name, std::vector<std::string>* items) const {
  if (DWORD r = Check(KEY_QUERY_VALUE); r != ERROR_SUCCESS) return r;
  return WithValue(hive_, path_, name, [&](const Value& v) -> DWORD {
    if (v.type != REG_MULTI_SZ) return ERROR_UNSUPPORTED_TYPE;
    if (!items) return ERROR_SUCCESS;
    items->clear();
    // Items run up to the first empty one, as every reader of such lists stops there.
    size_t pos = 0;
    while (pos < v.data.size()) {
      size_t z = v.data.find('\0', pos);
      if (z == std::string::npos) z = v.data.size();
      if (z == pos) break;
      items->push_back(v.data.substr(pos, z - pos));
      pos = z + 1;
    }
    return ERROR_SUCCESS;
  });
}

DWORD Key::GetBinary(std::string_view name, std::vector<uint8_t>* data) const {
  if (DWORD r = Check(KEY_QUERY_VALUE); r != ERROR_SUCCESS) return r;
  return WithValue(hive_, path_, name, [&](const Value& v) -> DWORD {
    if (v.type != REG_BINARY) return ERROR_UNSUPPORTED_TYPE;
    if (data) data->assign(v.data.begin(), v.data.end());
    return ERROR_SUCCESS;
  });
}

DWORD Key::SetDword(std::string_view name, DWORD value) const {
  uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  return SetValue(name, REG_DWORD, b, 4);
}

DWORD Key::SetString(std::string_view name, std::string_view text) const {
  if (text.size() >= kMaxValueData) return ERROR_INVALID_PARAMETER;
  std::string d(text);
  d.push_back('\0');
  return SetValue(name, REG_SZ, d.data(), static_cast<DWORD>(d.size()));
}

DWORD Key::SetMultiString(std::string_view name, const std::vector<std::string>& items) const {
  size_t total = 1;
  for (const auto& s : items) total += s.size() + 1;
  if (total > kMaxValueData) return ERROR_INVALID_PARAMETER;
  std::string d = EncodeMulti(items);
  return SetValue(name, REG_MULTI_SZ, d.data(), static_cast<DWORD>(d.size()));
}

DWORD Key::SetBinary(std::string_view name, const void* data, DWORD size) const {
  return SetValue(name, REG_BINARY, data, size);
}

DWORD Key::DeleteValue(std::string_view name) const {
  if (DWORD r = Check(KEY_SET_VALUE); r != ERROR_SUCCESS) return r;
  if (DWORD r = CheckValueName(name); r != ERROR_SUCCESS) return r;
  std::vector<std::string> parts;
  SplitPath(path_, &parts);
  return Write(hive_, [parts, folded = RegistryFold(name)](Node& root, bool& changed) -> DWORD {
    Node* n = RegistryFind(root, parts);
    if (!n) return ERROR_KEY_DELETED;
    if (n->values.erase(folded) == 0) return ERROR_FILE_NOT_FOUND;
    changed = true;
    return ERROR_SUCCESS;
  });
}

namespace {
DWORD DeleteKey(Hive hive, const std::string& base, std::string_view subKey, bool tree) {
  if (!subKey.empty() && subKey.front() == '\\') return ERROR_BAD_PATHNAME;
  std::vector<std::string> baseParts, subParts;
  SplitPath(base, &baseParts);
  if (DWORD r = SplitPath(subKey, &subParts); r != ERROR_SUCCESS) return r;
  return Write(hive, [tree, keyParts = std::move(baseParts), belowParts = std::move(subParts)](
                        Node& root, bool& changed) -> DWORD {
    std::vector<std::string> baseParts = keyParts, subParts = belowParts;
    Node* b = RegistryFind(root, baseParts);
    if (!b) return ERROR_KEY_DELETED;
    if (subParts.empty()) {
      if (tree) {
        // The key's own contents go; the key stays.
        changed = !b->values.empty() || !b->children.empty();
        b->values.clear();
        b->children.clear();
        return ERROR_SUCCESS;
      }
      // Deleting the key itself through its own handle; the hive's root key stays.
      if (baseParts.empty()) return ERROR_ACCESS_DENIED;
      subParts = {baseParts.back()};
      baseParts.pop_back();
      b = RegistryFind(root, baseParts);
    }
    std::vector<std::string> parentParts(subParts.begin(), subParts.end() - 1);
    Node* parent = RegistryFind(*b, parentParts);
    if (!parent) return ERROR_FILE_NOT_FOUND;
    auto it = parent->children.find(RegistryFold(subParts.back()));
    if (it == parent->children.end()) return ERROR_FILE_NOT_FOUND;
    if (!tree && !it->second->children.empty()) return ERROR_ACCESS_DENIED;
    parent->children.erase(it);
    changed = true;
    return ERROR_SUCCESS;
  });
}
}  // namespace

DWORD Key::DeleteSubKey(std::string_view subKey) const {
  if (DWORD r = Check(0); r != ERROR_SUCCESS) return r;
  return DeleteKey(hive_, path_, subKey, false);
}

DWORD Key::DeleteTree(std::string_view subKey) const {
  if (DWORD r = Check(0); r != ERROR_SUCCESS) return r;
  return DeleteKey(hive_, path_, subKey, true);
}

DWORD Key::EnumKey(DWORD index, std::string* name) const {
  if (DWORD r = Check(KEY_ENUMERATE_SUB_KEYS); r != ERROR_SUCCESS) return r;
  std::vector<std::string> parts;
  SplitPath(path_, &parts);
  return Read(hive_, [&](const Node& root) -> DWORD {
    const Node* n = RegistryFind(root, parts);
    if (!n) return ERROR_KEY_DELETED;
    if (index >= n->children.size()) return ERROR_NO_MORE_ITEMS;
    auto it = n->children.begin();
    std::advance(it, index);
    if (name) *name = it->second->name;
    return ERROR_SUCCESS;
  });
}

DWORD Key::EnumValue(DWORD index, std::string* name, DWORD* type, std::vector<uint8_t>* data) const {
  if (DWORD r = Check(KEY_QUERY_VALUE); r != ERROR_SUCCESS) return r;
  std::vector<std::string> parts;
  SplitPath(path_, &parts);
  return Read(hive_, [&](const Node& root) -> DWORD {
    const Node* n = RegistryFind(root, parts);
    if (!n) return ERROR_KEY_DELETED;
    if (index >= n->values.size()) return ERROR_NO_MORE_ITEMS;
    auto it = n->values.begin();
    std::advance(it, index);
    if (name) *name = it->second.name;
    if (type) *type = it->second.type;
    if (data) data->assign(it->second.data.begin(), it->second.data.end());
    return ERROR_SUCCESS;
  });
}

DWORD Key::QueryInfo(DWORD* subKeys, DWORD* values) const {
  if (DWORD r = Check(KEY_QUERY_VALUE); r != ERROR_SUCCESS) return r;
  std::vector<std::string> parts;
  SplitPath(path_, &parts);
  return Read(hive_, [&](const Node& root) -> DWORD {
    const Node* n = RegistryFind(root, parts);
    if (!n) return ERROR_KEY_DELETED;
    if (subKeys) *subKeys = static_cast<DWORD>(n->children.size());
    if (values) *values = static_cast<DWORD>(n->values.size());
    return ERROR_SUCCESS;
  });
}

DWORD Key::Flush() const {
  if (DWORD r = Check(0); r != ERROR_SUCCESS) return r;
  {
    HiveState& h = RegistryState(HiveIndex(hive_));
    std::lock_guard g(h.m);
    t_fileProblem.clear();
    h.Paths();
    if (DWORD r = h.Flush(); r != ERROR_SUCCESS) return r;
  }
  return RegistryExists(hive_, path_);
}

DWORD FlushAll() {
  DWORD result = ERROR_SUCCESS;
  std::string problem;
  for (int i = 0; i < 2; ++i) {
    HiveState& h = RegistryState(i);
    std::lock_guard g(h.m);
    t_fileProblem.clear();
    if (h.dir.empty()) continue;  // never used
    h.Paths();
    if (DWORD r = h.Flush(); r != ERROR_SUCCESS && result == ERROR_SUCCESS) {
      result = r;
      problem = t_fileProblem;
    }
  }
  t_fileProblem = problem;
  return result;
}

void SetCommitWindow(std::chrono::milliseconds window) {
  g_commitWindowMs.store(std::max<int64_t>(0, window.count()));
}

std::chrono::milliseconds CommitWindow() {
  return std::chrono::milliseconds(g_commitWindowMs.load());
}

void SetCommitClockForTest(uint64_t (*nowMs)()) { g_commitClock.store(nowMs); }

void CommitDueForTest() { CommitDue(); }

std::vector<CorruptHiveReport> CorruptHives() {
  const std::string& root = Root();
  std::lock_guard g(g_corruptLock);
  std::vector<CorruptHiveReport> out;
  for (const auto& e : g_corrupt)
    if (e.root == root) out.push_back(e.report);
  return out;
}

std::string HiveFilePath(Hive hive) {
  const int i = HiveIndex(hive);
  if (i < 0) return {};
  return RootPath("registry") + "/" + kHiveNames[i] + ".reg";
}

std::string LastFileProblem() { return t_fileProblem; }

void SetCommitHookForTest(void (*hook)()) { g_commitHook.store(hook); }

void SetForkHookForTest(void (*hook)()) { g_forkHook.store(hook); }

}  // namespace plat::reg
