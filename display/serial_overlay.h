// The serial-decode overlay that the analog traces draw over themselves: when a signal's display
// flags for the window ask for 8b10b symbols (0x10) or a protocol decode (0x20), the trace's
// drawing hands the signal to the serial analysis above the display. Installed by the
// application; the default draws nothing.
#pragma once
#include <cstdint>
#include <memory>

constexpr uint32_t kSymbolDisplayFlag = 0x10;
constexpr uint32_t kProtocolDecodeFlag = 0x20;
constexpr uint32_t kSerialOverlayFlags = kSymbolDisplayFlag | kProtocolDecodeFlag;

class cSerialOverlayNeighbours {
 public:
  virtual ~cSerialOverlayNeighbours() = default;
  virtual void DrawSerialDecode(int32_t /*id*/) {}
};
cSerialOverlayNeighbours& SerialOverlayNeighbours();  // never null
void InstallSerialOverlayNeighbours(
    std::unique_ptr<cSerialOverlayNeighbours> impl);  // null: defaults
