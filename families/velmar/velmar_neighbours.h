// What the Velmar family needs of the subsystems above it: the beeper and the remote sessions'
// acquisition event. The application installs the implementation; the defaults do nothing.
#pragma once
#include <cstdint>
#include <memory>

namespace Velmar {

class cVelmarNeighbours {
 public:
  virtual ~cVelmarNeighbours() = default;
  virtual void Beep(int32_t /*hertz*/, int32_t /*milliseconds*/) {}
  // The remote sessions learn that something happened on channel n (0-3).
  virtual void ReportAcquisitionEvent(int32_t /*channel*/) {}
};

cVelmarNeighbours& VelmarNeighbours();
void InstallVelmarNeighbours(std::unique_ptr<cVelmarNeighbours> impl);

}  // namespace Velmar
