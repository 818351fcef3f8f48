/*
 * Turns entry files into menu entries that each hold a command id until they are cleared. Load
 * passes a path to LoadFile, which reads the text, cuts it into blocks and has
 * ParseUxtendMenuBlock fill an entry from each menu block. An id is then taken from the shared
 * g_taken table, so a rejected block costs none. Clear hands the ids back and may end programs
 * still running before it drops the entries that refer to them.
 */
#include "platform/os/host_file.h"
#include "services/uxtend_mgr.h"

#include <cctype>
#include <cstdlib>
#include <strings.h>

#include "core/startup_trace.h"
#include "platform/os/process.h"
#include "platform/os/vfs.h"

cUxtendMgr g_UxtendMgr;

namespace uxtend_mgr {

constexpr std::string_view kBlockStart = "UXTEND_ITEM_";
constexpr std::string_view kBlockEnd = "UXTEND_END_ITEM;";
constexpr std::string_view kMenuType = "MENU";
// Entry files larger than this are not read (a menu file is a few kilobytes).
constexpr uint64_t kMaxFileBytes = 4u << 20;
constexpr size_t kMaxPathBytes = 4096;

// Slot i stands for command id kUxtendFirstCommand + i, so slot 4 is id 57052.
bool g_taken[kUxtendMaxEntries];

// The first occurrence of `word` at or after `from` that is not directly after "#".
size_t FindKeyword(std::string_view text, std::string_view word, size_t from) {
  // Position 0 is tested first because there is no character before it to look at. Only a "#"
  // touching the word hides it: "# UXTEND_ITEM_" with a blank between is still found.
  for (size_t at = text.find(word, from); at != std::string_view::npos; at = text.find(word, at + 1))
    if (at == 0 || text[at - 1] != '#') return at;
  return std::string_view::npos;
}

// The value of "KEY={...}": present when the key is found; a missing "}" gives an empty value.
bool KeyValue(std::string_view block, std::string_view key, std::string* value) {
  // The key is passed with its "={", which keeps "MENU_RUN={" from matching "MENU_RUN_ARGS={". For
  // "MENU_POS={4}" the value starts right after the brace and is "4".
  const size_t at = FindKeyword(block, key, 0);
  if (at == std::string_view::npos) return false;
  const size_t start = at + key.size();
  const size_t end = block.find('}', start);
  *value = end == std::string_view::npos ? std::string() : std::string(block.substr(start, end - start));
  return true;
}

// The casts to unsigned char matter: std::isspace is undefined for negative values, which plain
// char can give for bytes above 127.
std::string UxtendTrim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// `missing` separates an absent file from one that is too large or unreadable. LoadFile creates a
// file only in the first case, so an existing file that could not be read is not overwritten.
bool ReadFile(const char* path, std::string* text, bool* missing) {
  *missing = !plat::vfs::Exists(path);
  if (*missing) return false;
  plat::vfs::FileInfo info;
  if (!plat::vfs::GetFileInfo(path, info) || info.size > kMaxFileBytes) return false;
  const std::string host = plat::vfs::ToHostPath(path);
  plat::FileProblem problem;
  if (!host.empty() && plat::ReadWholeRegularFile(host, kMaxFileBytes, text, &problem)) return true;
  std::fprintf(stderr, "Vantor: user menu entries not read: %s\n",
               host.empty() ? path : problem.text.c_str());
  return false;
}

}  // namespace uxtend_mgr

const char* UxtendExampleText() {
  return "Lumetra Uxtend entry file.\n"
         "Remove the '#' character to enable the example entry below.\n"
         "\n"
         "#UXTEND_ITEM_MENU\n"
         "   MENU_PATH={MAIN\\Measure\\Deruduro}\n"
         "   MENU_RUN={C:\\scope\\util\\Deruduro.exe}\n"
         "   MENU_RUN_ARGS={}\n"
         "   MENU_POS={4}\n"
         "   MENU_SEP={BEFORE}\n"
         "   UXTEND_FLAGS={ALLOW_MULTIPLE_RUNNING}\n"
         "UXTEND_END_ITEM;\n";
}

int32_t AllocateUxtendCommand() {
  // Scanning from slot 0 makes a freed low id the next one handed out.
  for (int32_t i = 0; i < kUxtendMaxEntries; ++i) {
    if (!uxtend_mgr::g_taken[i]) {
      uxtend_mgr::g_taken[i] = true;
      return kUxtendFirstCommand + i;
    }
  }
  return kUxtendNoCommand;
}

void FreeUxtendCommand(int32_t id) {
  // kUxtendNoCommand lies just past the pool, so freeing an entry that never got an id does
  // nothing.
  if (id >= kUxtendFirstCommand && id < kUxtendFirstCommand + kUxtendMaxEntries)
    uxtend_mgr::g_taken[id - kUxtendFirstCommand] = false;
}

// Fills a local entry and moves it to `out` at the very end, so a rejected block leaves the
// caller's entry untouched. Keys may stand in any order, because each one is searched from the
// start of the block.
bool ParseUxtendMenuBlock(std::string_view block, sUxtendMenuEntry* out) {
  using namespace uxtend_mgr;
  sUxtendMenuEntry e;
  std::string value;
  if (KeyValue(block, "UXTEND_FLAGS={", &value)) {
    // The flag names are looked for as substrings, so any separator between them will do and
    // unknown words are ignored.
    if (value.find("SHOW_RUN_OPTIONS") != std::string::npos) e.flags |= kUxtendShowRunOptions;
    if (value.find("ALLOW_MULTIPLE_RUNNING") != std::string::npos) e.flags |= kUxtendAllowMultipleRunning;
    if (value.find("LEAVE_RUNNING_AFTER_EXIT") != std::string::npos) e.flags |= kUxtendLeaveRunningAfterExit;
  }
  // MENU_PATH: the top menu, then the rest (at least two more components).
  if (!KeyValue(block, "MENU_PATH={", &value) || value.size() > kMaxPathBytes) return false;
  size_t start = 0;
  while (start < value.size() && value[start] == '\\') ++start;
  // With MAIN\Measure\Deruduro the cut falls after MAIN: topMenu is "MAIN", the rest is
  // "Measure\Deruduro", and one separator gives levels = 2.
  const size_t cut = value.find('\\', start);
  if (cut == std::string::npos) return false;
  e.topMenu = UxtendTrim(std::string_view(value).substr(start, cut - start));
  std::string rest = UxtendTrim(std::string_view(value).substr(cut + 1));
  if (e.topMenu.empty() || rest.empty()) return false;
  // A trailing backslash marks an entry that only creates a submenu, which is why no program is
  // demanded of it below.
  e.submenuOnly = rest.back() == '\\';
  // Each pass searches again from the start, so a run of three backslashes shrinks to two and then
  // to one. This must come before the count, or doubled backslashes would raise the level number.
  for (size_t at; (at = rest.find("\\\\")) != std::string::npos;) rest.replace(at, 2, "\\");
  int32_t separators = 0;
  for (char c : rest) separators += c == '\\';
  if (separators == 0) return false;
  e.levels = separators + 1;
  e.restOfPath = rest;
  if (!e.submenuOnly) {
    if (!KeyValue(block, "MENU_RUN={", &value)) return false;
    e.program = UxtendTrim(value);
    if (e.program.empty() || e.program.size() > kMaxPathBytes) return false;
    // Arguments are optional and, unlike the program, kept untrimmed.
    if (KeyValue(block, "MENU_RUN_ARGS={", &value)) e.arguments = value;
  }
  if (KeyValue(block, "MENU_SEP={", &value)) {
    const struct {
      const char* word;
      eUxtendSeparator mode;
    } words[] = {{"NONE", kSepNone}, {"BEFORE", kSepBefore}, {"AFTER", kSepAfter},
                 {"BEFORE_AND_AFTER", kSepBeforeAndAfter}};
    // The comparison ignores case but not blanks, so an unknown or padded word leaves the
    // separator at kSepNone. The size test also refuses a value with an embedded zero byte, where
    // strcasecmp would stop early.
    for (const auto& w : words)
      if (strcasecmp(value.c_str(), w.word) == 0 && value.size() == std::string_view(w.word).size()) e.separator = w.mode;
  }
  if (KeyValue(block, "MENU_POS={", &value)) {
    // Parsing stops at the first character that is not a digit: " +4x" gives 4. Without a leading
    // digit the position keeps its default of -1, which appends.
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    if (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i]))) {
      int64_t n = 0;
      while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])) && n < 1000000000)
        n = n * 10 + (value[i++] - '0');
      e.position = static_cast<int32_t>(negative ? -n : n);
    }
  }
  *out = std::move(e);
  return true;
}

cUxtendMgr::~cUxtendMgr() { Clear(false); }

int32_t cUxtendMgr::Clear(bool uninstall) {
  TraceStartupCall("cUxtendMgr::Clear");
  // Uninstalling comes first because it works on the entries that are dropped below.
  if (uninstall) UninstallAll();
  for (const auto& e : entries_) {
    FreeUxtendCommand(e.command);
    // Either flag is enough to spare the program.
    const bool letRun = e.flags & (kUxtendAllowMultipleRunning | kUxtendLeaveRunningAfterExit);
    if (!letRun && e.process && e.process->ExitCode() == STILL_ACTIVE) e.process->Terminate(0);
  }
  const auto count = static_cast<int32_t>(entries_.size());
  entries_.clear();
  loaded_.clear();
  isLoaded_ = false;
  installed_ = 0;
  return count;
}

bool cUxtendMgr::Load(const char* path) {
  TraceStartupCall("cUxtendMgr::Load");
  const bool added = LoadFile(path);
  // The flag stays set once a file has added entries; a later file that adds none does not reset
  // it, only Clear does.
  isLoaded_ = isLoaded_ || added;
  return added;
}

bool cUxtendMgr::LoadFile(const char* path) {
  using namespace uxtend_mgr;
  if (!path) return false;
  const bool isDefault = std::string_view(path) == kUxtendDefaultFile;
  std::string text;
  bool missing = false;
  if (!ReadFile(path, &text, &missing)) {
    if (missing) plat::vfs::ReplaceFileContents(path, isDefault ? UxtendExampleText() : "");
    return false;
  }
  // Listed before the empty check, so an empty file counts as loaded although it adds nothing.
  loaded_.emplace_back(path);
  if (text.empty()) {
    if (isDefault) plat::vfs::ReplaceFileContents(path, UxtendExampleText());
    return false;
  }
  bool added = false;
  const std::string_view all(text);
  for (size_t at = FindKeyword(all, kBlockStart, 0); at != std::string_view::npos;) {
    // The end keyword is searched without the "#" rule, so a commented end line still closes a
    // block. A block without an end stops the scan, and the entries found before it are kept.
    const size_t end = all.find(kBlockEnd, at);
    if (end == std::string_view::npos) break;
    const size_t type = at + kBlockStart.size();
    // The type must be followed by white space inside the block, so "UXTEND_ITEM_MENUX" is not
    // taken for a menu item.
    const bool isMenu = all.compare(type, kMenuType.size(), kMenuType) == 0 &&
                        type + kMenuType.size() < end &&
                        std::isspace(static_cast<unsigned char>(all[type + kMenuType.size()]));
    sUxtendMenuEntry entry;
    if (isMenu && static_cast<int32_t>(entries_.size()) < kUxtendMaxEntries &&
        ParseUxtendMenuBlock(all.substr(type + kMenuType.size(), end - type - kMenuType.size()), &entry)) {
      entry.command = AllocateUxtendCommand();
      if (entry.command != kUxtendNoCommand) {
        entries_.push_back(std::move(entry));
        added = true;
      }
    }
    // Continuing after the end keyword skips the block's contents, whether or not it was accepted.
    at = FindKeyword(all, kBlockStart, end + kBlockEnd.size());
  }
  return added;
}

