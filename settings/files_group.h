// What control group 25 (the waveform memories and files) needs of its owner above: once the
// group is built at start-up, the memory files are loaded. Until the owner is installed nothing
// is loaded.
#pragma once
#include <cstdint>
#include <memory>

class cFilesGroupNeighbours {
 public:
  virtual ~cFilesGroupNeighbours() = default;
  // Loads every waveform memory whose file exists.
  virtual void LoadMemoryFiles() {}
};
cFilesGroupNeighbours& FilesGroupNeighbours();  // never null
void InstallFilesGroupNeighbours(std::unique_ptr<cFilesGroupNeighbours> impl);  // null: defaults

// The group's after-init handler.
void FilesGroupAfterInit(int32_t group);
