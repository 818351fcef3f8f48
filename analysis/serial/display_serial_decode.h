// The serial decode drawn over a signal's waveform each time the waveform is drawn: for
// high-speed links the 8b10b symbols and ordered sets, boxed on the clock edges that clock
// recovery found; for low-speed buses the SPI or I2C annotations; or the reason it cannot.
//
// Everything comes from the results of the serial measurement instances on the signal and from
// the serial-analysis parameter block; nothing is kept between drawings. Runs on the thread that
// draws signals (the analyzer), inside the signal's drawing.
#pragma once
#include <cstdint>

#include "display/serial_overlay.h"

class cScopeGraphics;

class cDisplaySerialDecode {
 public:
  // Draws through the given graphics layer (null: the one graphics object).
  explicit cDisplaySerialDecode(cScopeGraphics* graphics = nullptr) : graphics_(graphics) {}
  virtual ~cDisplaySerialDecode() = default;

  // The symbols when the signal's display flags for its window ask for them, then the protocol
  // decode when they ask for that. A signal id without a signal draws nothing.
  void Draw(int32_t signalId);
  // The SPI or I2C decode of the signal's bit list, or the standard's failure text.
  void DrawProtocolDecode(int32_t signalId);
  // The 8b10b symbols and ordered sets over the recovered clock edges, or a failure text.
  void DrawSymbols(int32_t signalId);

 private:
  cScopeGraphics* Graphics() const;
  cScopeGraphics* graphics_;
};

// The traces' overlay: one decode drawing for each signal drawn with a decode flag.
class cSerialDecodeOverlay : public cSerialOverlayNeighbours {
 public:
  void DrawSerialDecode(int32_t id) override;
};
