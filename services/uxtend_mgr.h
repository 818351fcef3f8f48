// The user menu extension: menu entries that start the user's own programs, read from the entry
// files (the joined add-on files C:\scope\bin\dnetxu.dat and C:\scope\config\Uxtend.txt).
//
// File grammar (lines mean nothing): a block runs from "UXTEND_ITEM_MENU" and one blank to the
// next "UXTEND_END_ITEM;"; inside it the keys MENU_PATH, MENU_RUN, MENU_RUN_ARGS, MENU_FLAGS,
// MENU_SEP, MENU_POS and UXTEND_FLAGS, each "KEY={value}". A keyword directly after "#" is not
// seen. Blocks of another type, and blocks without a path of three components or a program, are
// dropped; at most 100 entries are kept, each with a command id of the pool 57048-57147.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/windef.h"

namespace plat {
class Process;
}

inline constexpr int32_t kUxtendMaxEntries = 100;
inline constexpr int32_t kUxtendFirstCommand = 57048;
inline constexpr int32_t kUxtendNoCommand = 57148;
inline constexpr int32_t kUxtendMaxPopups = 16;
inline constexpr const char* kUxtendDefaultFile = "C:\\scope\\config\\Uxtend.txt";

// UXTEND_FLAGS bits.
inline constexpr uint32_t kUxtendShowRunOptions = 0x1;
inline constexpr uint32_t kUxtendAllowMultipleRunning = 0x2;
inline constexpr uint32_t kUxtendLeaveRunningAfterExit = 0x4;

enum eUxtendSeparator : int32_t { kSepNone = 0, kSepBefore = 1, kSepAfter = 2, kSepBeforeAndAfter = 3 };

struct sUxtendMenuEntry {
  uint32_t flags = 0;
  int32_t command = kUxtendNoCommand;
  std::string topMenu;
  std::string restOfPath;
  std::string program;
  std::string arguments;
  uint32_t menuFlags = 0;
  eUxtendSeparator separator = kSepNone;
  int32_t position = -1;  // -1: append
  int32_t levels = 0;
  bool submenuOnly = false;

  // Set while the entry is in a menu tree: the separators it added (kSepBefore, kSepAfter bits)
  // and the pop-up menus it created, each with its text and the path level it stands at.
  struct sCreatedPopup {
    HMENU menu{};
    std::string text;
    int32_t level = 0;
  };
  bool inserted = false;
  uint32_t separatorsAdded = 0;
  std::vector<sCreatedPopup> popups;
  // The program last started for the entry.
  std::shared_ptr<plat::Process> process;
};

// Reads one block's text (between the item type and the end keyword); false when the block is
// not a usable entry.
bool ParseUxtendMenuBlock(std::string_view block, sUxtendMenuEntry* out);
// The text written into a missing or empty default entry file.
const char* UxtendExampleText();

// The command-id pool of the user's menu entries: the lowest free id, or kUxtendNoCommand.
int32_t AllocateUxtendCommand();
void FreeUxtendCommand(int32_t id);

class cUxtendMgr {
 public:
  // Clears without taking the entries out of the menus (the menus go with the program).
  ~cUxtendMgr();
  // Forgets every entry and the files loaded; with `uninstall` the entries leave the menus
  // first. An entry's program still running is ended unless the entry lets it run on
  // (ALLOW_MULTIPLE_RUNNING or LEAVE_RUNNING_AFTER_EXIT); its command id goes back to the pool.
  // The count of entries forgotten.
  int32_t Clear(bool uninstall);
  // LoadFile, its result kept in the loaded flag. The file's name is listed when it was read.
  bool Load(const char* path);
  // True when at least one entry was added. A missing file is created (with the example text
  // when it is the default file, which also gets it when empty).
  bool LoadFile(const char* path);
  // Puts every entry into the menu tree named "MAIN" (when the main window has one); the count
  // inserted, added to the installed count.
  int32_t InstallAll();
  // Takes every entry out of that tree again; the count removed, taken from the installed count.
  int32_t UninstallAll();
  int32_t Refresh(bool install) { return install ? InstallAll() : UninstallAll(); }
  // Every entry (in load order) whose path starts at `topName` into `menu`; the count inserted.
  // The menu's separators are tidied when any was.
  int32_t InsertAllInto(HMENU menu, const std::string& topName);
  // The same in reverse load order, out of `menu`.
  int32_t RemoveAllFrom(HMENU menu, const std::string& topName);
  // Runs the entry of a menu command; false when no entry has the command. `started` (when
  // given) tells whether a program was started.
  bool RunCommand(int32_t command, bool* started = nullptr);
  int32_t IndexOfCommand(int32_t command) const;
  int32_t CommandOfIndex(int32_t index) const;
  int32_t InstalledCount() const { return installed_; }
  const std::vector<std::string>& LoadedFiles() const { return loaded_; }
  const std::vector<sUxtendMenuEntry>& Entries() const { return entries_; }
  bool IsLoaded() const { return isLoaded_; }

 private:
  std::vector<std::string> loaded_;
  std::vector<sUxtendMenuEntry> entries_;
  bool isLoaded_ = false;
  int32_t installed_ = 0;
};

// One entry's menu work, in its menu tree `menu` whose name is `topName`.
bool InsertUxtendEntry(sUxtendMenuEntry& entry, HMENU menu, const std::string& topName);
bool RemoveUxtendEntry(sUxtendMenuEntry& entry, HMENU menu, const std::string& topName);
// Starts an entry's program once its run rules allow it (a program still running is raised
// instead, unless several may run; the Run Options dialog when asked for); true when started.
bool RunUxtendEntry(sUxtendMenuEntry& entry);
// Starts `program` with `arguments` (split by the system's command-line rules) through the
// program map; message 147 when it cannot start.
bool LaunchUxtendProgram(sUxtendMenuEntry& entry);
// The name an entry shows (the last component of its path, without "&"; "Menu" without one).
std::string UxtendEntryName(const sUxtendMenuEntry& entry);

extern cUxtendMgr g_UxtendMgr;
