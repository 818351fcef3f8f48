// What the marker commands need of the markers, which stand above the command set: the three
// readouts (marker 1, marker 2 and their delta) and whether any signal can carry markers. The
// markers install their answers at start-up; until then no readout has a value, and the signals
// markers can use are the shown channels, memories and functions.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// A readout's status above this means it holds no value.
inline constexpr int32_t kMarkerLastValidStatus = 3;

struct sMarkerReadout {
  int32_t status = kMarkerLastValidStatus + 1;
  std::string xText;  // the X position as the readout shows it
  double y = 0;
  int32_t digits = 0;    // significant digits of the Y value
  int32_t exponent = 0;  // the decade of its resolution
};

enum eMarkerReadout : int32_t { kReadoutMarker1, kReadoutMarker2, kReadoutDelta };

class cMarkerCommandNeighbours {
 public:
  virtual ~cMarkerCommandNeighbours() = default;
  virtual sMarkerReadout Readout(eMarkerReadout) { return {}; }
  // At least one installed and shown channel, shown memory or shown function or other derived
  // signal.
  virtual bool AnyMarkerCapableSignal();
};
cMarkerCommandNeighbours& MarkerCommandNeighbours();  // never null
void InstallMarkerCommandNeighbours(std::unique_ptr<cMarkerCommandNeighbours> impl);
