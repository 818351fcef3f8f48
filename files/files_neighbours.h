// What the waveform files need of the modules above them: the remote sessions' status events.
// Until the application installs the implementation, events go nowhere.
#pragma once
#include <cstdint>
#include <memory>

class cFilesNeighbours {
 public:
  virtual ~cFilesNeighbours() = default;
  // Reports a status event to every remote session (137: no valid data to export).
  virtual void ReportEvent(int32_t /*code*/) {}
};
cFilesNeighbours& FilesNeighbours();  // never null
void InstallFilesNeighbours(std::unique_ptr<cFilesNeighbours> impl);  // null: defaults
