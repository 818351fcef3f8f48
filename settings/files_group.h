// What control group 25 (the waveform memories and files) needs of its owner above: once the
// group is built at start-up, the memory files are loaded; the store control saves a signal into
// a memory; a reset to defaults clears the memories; the remote waveform transfer's query
// controls ask for their values. Until the owner is installed nothing happens and queries
// answer 0.
#pragma once
#include <cstdint>
#include <memory>

class cFilesGroupNeighbours {
 public:
  virtual ~cFilesGroupNeighbours() = default;
  // Loads every waveform memory whose file exists.
  virtual void LoadMemoryFiles() {}
  // Stores signal `source` over `range` into memory m (0-3).
  virtual void StoreToMemory(int32_t /*range*/, int32_t /*source*/, int32_t /*memory*/) {}
  // Deletes the memory files and blanks the memories.
  virtual void ClearAllMemories() {}
  // The value query control `id` (27-48) answers for the transfer source and view.
  virtual double TransferQueryValue(int32_t /*id*/, int32_t /*source*/, int32_t /*view*/) {
    return 0.0;
  }
};
cFilesGroupNeighbours& FilesGroupNeighbours();  // never null
void InstallFilesGroupNeighbours(std::unique_ptr<cFilesGroupNeighbours> impl);  // null: defaults

// The group's after-init handler.
void FilesGroupAfterInit(int32_t group);
