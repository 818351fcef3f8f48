// The waveform display's display of one signal: the signals own one each and reach it through
// their cSignalDisplay; the factory below makes them and is installed for the signals at start-up
// (InstallSignalDisplayFactory). It turns the signal's samples into the pixels of its display
// plane through the current window's strategy and look-up table.
//
// This holds the operations the signals call; the drawing is added here.
#pragma once
#include <memory>

#include "signals/signal_display.h"

class cWaveformSignalDisplay : public cSignalDisplay {
 public:
  using cSignalDisplay::cSignalDisplay;
};

class cWaveformSignalDisplayFactory final : public cSignalDisplayFactory {
 public:
  std::unique_ptr<cSignalDisplay> Create(cBaseSignal* signal) override;
};
