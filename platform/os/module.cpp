/*
 * Imitates a dynamic loader with an in-memory table. Register files a list of exports under a
 * normalised name, LoadLibrary turns a name into a handle, and GetProcAddress searches the exports
 * behind that handle. Handles are plain numbers cast to a pointer type and must never be
 * dereferenced. One lock guards the table, and failures are reported through the thread's last
 * error.
 */
#include "platform/os/module.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace plat {
namespace {

struct Library {
  uintptr_t id = 0;
  int loads = 0;
  std::vector<ModuleExport> exports;
};

struct Table {
  std::mutex lock;
  uintptr_t nextId = 0x10000;
  std::map<std::string, Library> byName;  // normalised file name
};

Table& T() {
  static Table* t = new Table;
  return *t;
}

// "Foo" becomes "foo.dll" and "Foo." becomes "foo". The folder is cut off first, so a dot in a
// folder name does not count as an extension. The result can be empty, for "dir/" or ".", which
// callers must handle.
std::string Normalize(std::string_view name) {
  if (size_t nul = name.find('\0'); nul != std::string_view::npos) name = name.substr(0, nul);
  if (size_t slash = name.find_last_of("\\/"); slash != std::string_view::npos)
    name = name.substr(slash + 1);
  std::string r;
  for (char c : name) r += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (r.empty()) return r;
  if (r.back() == '.') r.pop_back();  // "no extension, do not add one"
  else if (r.find('.') == std::string::npos) r += ".dll";
  return r;
}

// The caller must hold t.lock, and the pointer is good only until the entry is erased. A null
// handle matches nothing, as ids start at 0x10000.
Library* ByHandle(Table& t, HMODULE h) {
  auto id = reinterpret_cast<uintptr_t>(h);
  for (auto& [name, lib] : t.byName)
    if (lib.id == id) return &lib;
  return nullptr;
}

template <class Match>
FARPROC ModuleFind(HMODULE module, Match&& match) {
  Table& t = T();
  std::lock_guard g(t.lock);
  Library* lib = ByHandle(t, module);
  if (!lib) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  for (const auto& e : lib->exports)
    if (e.proc && match(e)) return e.proc;
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

}  // namespace

HMODULE LoadLibrary(std::string_view fileName) {
  std::string key = Normalize(fileName);
  Table& t = T();
  std::lock_guard g(t.lock);
  auto it = t.byName.find(key);
  if (key.empty() || it == t.byName.end()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  ++it->second.loads;
  return reinterpret_cast<HMODULE>(it->second.id);
}

BOOL FreeLibrary(HMODULE module) {
  Table& t = T();
  std::lock_guard g(t.lock);
  Library* lib = ByHandle(t, module);
  if (!lib) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The entry stays at zero loads, and extra frees do not push the count below zero.
  if (lib->loads > 0) --lib->loads;
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, std::string_view name) {
  if (size_t nul = name.find('\0'); nul != std::string_view::npos) name = name.substr(0, nul);
  return ModuleFind(module, [&](const ModuleExport& e) { return e.name && name == e.name; });
}

FARPROC GetProcAddress(HMODULE module, WORD ordinal) {
  // Ordinal 0 marks an export known by name only, so asking for 0 must not match those.
  return ModuleFind(module,
                    [&](const ModuleExport& e) { return ordinal != 0 && e.ordinal == ordinal; });
}

namespace module {

void Register(std::string_view fileName, std::vector<ModuleExport> exports) {
  std::string key = Normalize(fileName);
  if (key.empty()) return;
  Table& t = T();
  std::lock_guard g(t.lock);
  Library& lib = t.byName[key];
  // A fresh id, also when the name is already present, is what cuts off old handles: an entry
  // first registered as 0x10000 and then replaced becomes 0x10010, and 0x10000 is not issued
  // again.
  lib.id = t.nextId;
  t.nextId += 0x10;
  lib.loads = 0;
  lib.exports = std::move(exports);
}

bool Unregister(std::string_view fileName) {
  Table& t = T();
  std::lock_guard g(t.lock);
  return t.byName.erase(Normalize(fileName)) > 0;
}

int LoadCount(std::string_view fileName) {
  Table& t = T();
  std::lock_guard g(t.lock);
  auto it = t.byName.find(Normalize(fileName));
  return it == t.byName.end() ? 0 : it->second.loads;
}

}  // namespace module
}  // namespace plat
