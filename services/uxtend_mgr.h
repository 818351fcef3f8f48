// The user menu extension manager: user-defined menu entries read from definition files
// (C:\scope\bin\zaro.dat, C:\scope\config\Uxtend.txt) and built into the menus.
#pragma once
#include <string>
#include <vector>

class cUxtendMgr {
 public:
  // Forgets every definition loaded so far.
  void Reset();
  // Loads a definition file; false when it cannot be read.
  bool Load(const char* path);
  // Builds the menu entries from what was loaded.
  void BuildMenuEntries();
  // The files loaded since the last reset, in order.
  const std::vector<std::string>& LoadedFiles() const { return loaded_; }

 private:
  std::vector<std::string> loaded_;
};

extern cUxtendMgr g_UxtendMgr;
