/*
 * Reads the `key = value` lines of platform.conf into memory and answers typed lookups from them.
 * Each lookup by key goes through ConfigLookup, which tries the overrides before the cached file;
 * the typed getters then convert the text and decide what a value that does not fit gives. One
 * mutex guards the overrides, the cache and its loaded flag, and the file is read while it is
 * held. Reload only marks the cache stale, so the next lookup that needs the file pays for the
 * read.
 */
#include "platform/os/config.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <sstream>
#include <map>
#include <mutex>
#include <optional>

#include "platform/os/host_file.h"
#include "platform/os/root.h"

namespace plat::config {
namespace {

struct State {
  std::mutex lock;
  bool loaded = false;
  std::vector<std::pair<std::string, std::string>> file;  // in file order, keys folded
  std::map<std::string, std::string> overrides;
};

State& S() {
  static State s;
  return s;
}

std::string Fold(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::tolower(c); });
  return r;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// A configuration of a few hundred lines; a larger file is no configuration.
constexpr size_t kMaxConfigBytes = size_t{1} << 20;

// An empty result stands for a missing, refused or empty file alike. Only the cached load passes
// true for `nameProblems`, so FileText prints nothing; a missing file is not reported either way.
std::string ReadConfigText(bool nameProblems) {
  std::string text;
  plat::FileProblem problem;
  if (plat::ReadWholeRegularFile(RootPath("platform.conf"), kMaxConfigBytes, &text, &problem))
    return text;
  if (nameProblems && problem.error != ENOENT)
    std::fprintf(stderr, "Vantor: %s; platform.conf is not read, the defaults serve.\n",
                 problem.text.c_str());
  return {};
}

void LoadLocked(State& s) {
  if (s.loaded) return;
  // Set before the read, so a missing file is not looked for again on each lookup until Reload.
  s.loaded = true;
  s.file.clear();
  std::istringstream in(ReadConfigText(true));
  std::string line;
  while (std::getline(in, line)) {
    // The cut comes first, so a '#' inside a value ends it too: `a = x#y` gives "x".
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Fold(Trim(std::string_view(line).substr(0, eq)));
    if (key.empty()) continue;
    s.file.emplace_back(key, Trim(std::string_view(line).substr(eq + 1)));
  }
}

std::optional<std::string> ConfigLookup(std::string_view key) {
  State& s = S();
  std::lock_guard lock(s.lock);
  std::string k = Fold(key);
  if (auto it = s.overrides.find(k); it != s.overrides.end()) return it->second;
  LoadLocked(s);
  // Backwards, so that the last of several lines with one key wins.
  for (auto it = s.file.rbegin(); it != s.file.rend(); ++it)
    if (it->first == k) return it->second;
  return std::nullopt;
}

}  // namespace

std::string FileText() { return ReadConfigText(false); }

std::string Get(std::string_view key, std::string_view fallback) {
  auto v = ConfigLookup(key);
  return v ? *v : std::string(fallback);
}

int64_t GetInt(std::string_view key, int64_t fallback) {
  auto v = ConfigLookup(key);
  if (!v || v->empty()) return fallback;
  try {
    size_t used = 0;
    // Base 0 reads 0x10 as 16. `used` must cover the whole text: "12ms" stops after 2 of 4
    // characters and gives the fallback; a number out of range throws and does too.
    long long n = std::stoll(*v, &used, 0);
    return used == v->size() ? n : fallback;
  } catch (...) {
    return fallback;
  }
}

std::optional<int32_t> GetPort(std::string_view key, int32_t fallback, std::string* problem) {
  constexpr size_t kMaxPortDigits = 5;
  constexpr int32_t kMaxPort = 65535;
  auto v = ConfigLookup(key);
  if (!v) return fallback;
  // At most five digits keeps std::stoi in range (99999) before the comparison with 65535.
  const bool digits = !v->empty() && v->size() <= kMaxPortDigits &&
                      std::all_of(v->begin(), v->end(), [](unsigned char c) { return std::isdigit(c); });
  if (digits && std::stoi(*v) <= kMaxPort) return std::stoi(*v);
  if (problem)
    *problem = "\"" + std::string(key) + "\" in platform.conf must be a port number 0-65535, not \"" +
               *v + "\"";
  return std::nullopt;
}

bool GetBool(std::string_view key, bool fallback) {
  auto v = ConfigLookup(key);
  if (!v) return fallback;
  std::string f = Fold(*v);
  if (f == "1" || f == "yes" || f == "true" || f == "on") return true;
  if (f == "0" || f == "no" || f == "false" || f == "off") return false;
  return fallback;
}

std::vector<std::pair<std::string, std::string>> WithPrefix(std::string_view prefix) {
  State& s = S();
  std::lock_guard lock(s.lock);
  LoadLocked(s);
  std::string p = Fold(prefix);
  std::vector<std::pair<std::string, std::string>> out;
  auto add = [&](const std::string& k, const std::string& v) {
    if (k.compare(0, p.size(), p) != 0) return;
    // A repeated key keeps its first place but takes the newest value; overrides are added second
    // and so win.
    auto it = std::find_if(out.begin(), out.end(), [&](auto& e) { return e.first == k; });
    if (it != out.end()) it->second = v; else out.emplace_back(k, v);
  };
  for (auto& [k, v] : s.file) add(k, v);
  for (auto& [k, v] : s.overrides) add(k, v);
  return out;
}

void Set(std::string_view key, std::string_view value) {
  State& s = S();
  std::lock_guard lock(s.lock);
  s.overrides[Fold(key)] = std::string(value);
}

void Reload() {
  State& s = S();
  std::lock_guard lock(s.lock);
  s.loaded = false;
  s.overrides.clear();
}

}  // namespace plat::config
