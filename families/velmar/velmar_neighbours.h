// What the Velmar family needs of the subsystems above it: the beeper, the remote sessions'
// acquisition event and the time-scale step's dialog. The application installs the
// implementation; the defaults do nothing (the dialog's answers Skip).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace Velmar {

class cVelmarNeighbours {
 public:
  static constexpr int32_t kTimeScaleCalibrate = 1, kTimeScaleSkip = 2, kTimeScaleDefault = 3;
  virtual ~cVelmarNeighbours() = default;
  virtual void Beep(int32_t /*hertz*/, int32_t /*milliseconds*/) {}
  // The remote sessions learn that something happened on channel n (0-3).
  virtual void ReportAcquisitionEvent(int32_t /*channel*/) {}
  // The "Time Scale Calibration" dialog over the calibration's window, showing the time-scale
  // error of the factors in use and of the factory's: 1 Calibrate, 2 Skip, 3 Default.
  virtual int32_t AskTimeScaleCalibration(const std::string& /*existing*/,
                                          const std::string& /*factory*/) {
    return kTimeScaleSkip;
  }
};

cVelmarNeighbours& VelmarNeighbours();
void InstallVelmarNeighbours(std::unique_ptr<cVelmarNeighbours> impl);

}  // namespace Velmar
