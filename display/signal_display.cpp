#include "display/signal_display.h"

std::unique_ptr<cSignalDisplay> cWaveformSignalDisplayFactory::Create(cBaseSignal* signal) {
  return std::make_unique<cWaveformSignalDisplay>(signal);
}
