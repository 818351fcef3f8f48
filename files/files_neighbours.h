// What the waveform files need of the modules above them: the remote sessions' status events and
// the memory-controller debug controls' preset for reading the digital activity. Until the
// application installs the implementation, events go nowhere and the controls stay as they are.
#pragma once
#include <cstdint>
#include <memory>

class cFilesNeighbours {
 public:
  virtual ~cFilesNeighbours() = default;
  // Reports a status event to every remote session (137: no valid data to export).
  virtual void ReportEvent(int32_t /*code*/) {}
  // Turns the memory-controller debug controls to the digital chip's activity block, so that
  // the activity read that follows reads that word whatever the debug panel had chosen.
  virtual void SelectDigitalActivityAccess() {}
};
cFilesNeighbours& FilesNeighbours();  // never null
void InstallFilesNeighbours(std::unique_ptr<cFilesNeighbours> impl);  // null: defaults
