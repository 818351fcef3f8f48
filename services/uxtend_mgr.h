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
  ~cUxtendMgr();
  // Forgets every entry (their command ids go back to the pool) and the files loaded.
  void Reset();
  // LoadFile, its result kept in the loaded flag. The file's name is listed when it was read.
  bool Load(const char* path);
  // True when at least one entry was added. A missing file is created (with the example text
  // when it is the default file, which also gets it when empty).
  bool LoadFile(const char* path);
  // Builds the menu entries from what was loaded.
  void BuildMenuEntries();
  const std::vector<std::string>& LoadedFiles() const { return loaded_; }
  const std::vector<sUxtendMenuEntry>& Entries() const { return entries_; }
  bool IsLoaded() const { return isLoaded_; }

 private:
  std::vector<std::string> loaded_;
  std::vector<sUxtendMenuEntry> entries_;
  bool isLoaded_ = false;
};

extern cUxtendMgr g_UxtendMgr;
