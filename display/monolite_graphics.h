// The display board's graphics: one process-wide object made at start-up with the waveform-area
// rectangle and deleted at exit.
//
// This holds what the start-up and the shutdown need; the planes, persistence and drawing are
// added here.
#pragma once
#include "platform/ui/windef.h"

class cMonoliteGraphics {
 public:
  cMonoliteGraphics();
  ~cMonoliteGraphics();
  cMonoliteGraphics(const cMonoliteGraphics&) = delete;
  cMonoliteGraphics& operator=(const cMonoliteGraphics&) = delete;

  void SetWaveArea(const RECT& area);
  const RECT& GetWaveArea() const { return waveArea_; }

 private:
  RECT waveArea_;
};

extern cMonoliteGraphics* g_pMonoliteGraphics;

// Deletes the window-strategy singletons (shutdown).
void DeleteWindowSigStrategies();
