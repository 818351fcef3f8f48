// What the colour-grade database and eye measurements need of the subsystems above the engine:
// which channels feed the database, a channel's dark calibration and extinction-ratio correction,
// the board temperature, and the eye width the jitter and eye analysis holds. The defaults answer
// for an instrument whose database is fed by channel 0 alone, with no dark calibration, no
// correction and no jitter analysis.
#pragma once
#include <cstdint>
#include <memory>

struct sDarkCalibration {
  int32_t state = 0;         // 3: calibrated
  float temperature = 0.0f;  // board temperature when it was taken, degrees
  float darkLevel = 0.0f;    // volts
};

class cDatabaseAnalysisNeighbours {
 public:
  virtual ~cDatabaseAnalysisNeighbours() = default;
  // The channels among the database's sources (a function source stands for its own sources):
  // how many, and the first of them in *channel.
  virtual int32_t DatabaseChannels(int32_t* channel) {
    *channel = 0;
    return 1;
  }
  // The channel's dark calibration; false when it has none. The default is right: no setting
  // takes a per-channel dark calibration.
  virtual bool DarkCalibration(int32_t /*channel*/, sDarkCalibration* /*out*/) { return false; }
  // The channel's extinction-ratio correction in percent; false when it is off.
  // The default is right: no setting switches a correction on.
  virtual bool ExtinctionCorrection(int32_t /*channel*/, float* /*percent*/) { return false; }
  // The board temperature now, degrees.
  virtual float BoardTemperature() { return 0.0f; }
  // While the jitter analysis runs in its eye mode: the eye width and status it computed last.
  // The default is right: the jitter and eye library computes no eye width (its eye results are
  // the eye's points and the TIE statistics), so the eye width measures its own.
  virtual bool HeldEyeWidth(double* /*width*/, int32_t* /*status*/) { return false; }
  // Raised when a measurement's settings changed (the engine re-reads them).
  // The default is right: the option hooks and the dark-calibration check write the settings
  // block in place and the eye measurements read it at each evaluation: nothing to re-read.
  virtual void MeasurementSettingsChanged() {}
};
cDatabaseAnalysisNeighbours& DatabaseAnalysisNeighbours();  // never null
void InstallDatabaseAnalysisNeighbours(std::unique_ptr<cDatabaseAnalysisNeighbours> impl);
