// Fuzz target: the user menu extension file parser. Each input is loaded as an entry file on a
// private root; every kept entry must have a top menu, a path of two levels or more and a command
// id of the pool, and never more than 100 are kept.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/os/vfs.h"
#include "services/uxtend_mgr.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/uxtend-fuzz-XXXXXX";
  if (!mkdtemp(folder)) return 0;
  setenv("VANTOR_ROOT", folder, 1);
  plat::vfs::CreateDirectories("C:\\scope\\config");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  sUxtendMenuEntry entry;
  ParseUxtendMenuBlock(text, &entry);
  if (!plat::vfs::ReplaceFileContents("C:\\scope\\config\\fuzz.txt", text)) return 0;
  cUxtendMgr mgr;
  mgr.Load("C:\\scope\\config\\fuzz.txt");
  if (mgr.Entries().size() > kUxtendMaxEntries) std::abort();
  for (const auto& e : mgr.Entries()) {
    if (e.topMenu.empty() || e.levels < 2 || e.command < kUxtendFirstCommand || e.command >= kUxtendNoCommand)
      std::abort();
    if (!e.submenuOnly && e.program.empty()) std::abort();
  }
  mgr.Clear(false);
  return 0;
}
