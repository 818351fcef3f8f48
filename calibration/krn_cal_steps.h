// The secondary trigger chip's nine calibration steps as the families whose boards carry the chip
// list them (Kandor, Tolvi): one set of step objects, their run order, and the calibration groups
// the families register (a name and its steps).
#pragma once
#include <array>
#include <initializer_list>
#include <memory>

#include "calibration/krn_edge_cal.h"
#include "calibration/krn_trig_cal.h"

struct sCalLogEntry;

struct sKrnSteps {
  cKrnOsc1TuneCal osc1;
  cKrnOsc2TuneCal osc2;
  cKrnClockAlignmentCal clockAlign;
  cDigitalSkewCal digitalSkew;
  cKrnSEDResCal sedRes;
  cKrnOscDurIntOscVexClkCal intOscVex;
  cKrnOscDurExtOscVexClkCal extOscVex;
  cKrnOscDurIntOscKrnClkCal intOscKrn;
  cKrnOscDurExtOscKrnClkCal extOscKrn;
};

constexpr int32_t kKrnStepCount = 9;

sKrnSteps& KrnSteps();
// The nine steps in the order the channel lists run them.
std::array<cCal*, kKrnStepCount> KrnStepsInRunOrder();
// A calibration group of the given steps (the name cut to the entry's size).
std::unique_ptr<sCalLogEntry> MakeCalGroup(const char* name, std::initializer_list<cCal*> steps);
