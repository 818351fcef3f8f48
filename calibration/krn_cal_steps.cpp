/*
 * Keeps one shared set of step objects, built at the first call, and hands out pointers into it.
 */
#include "calibration/krn_cal_steps.h"

#include <cstring>

#include "calibration/cal_mgr.h"

sKrnSteps& KrnSteps() {
  static sKrnSteps steps;
  return steps;
}

std::array<cCal*, kKrnStepCount> KrnStepsInRunOrder() {
  sKrnSteps& k = KrnSteps();
  return {&k.osc1,      &k.osc2,      &k.clockAlign, &k.digitalSkew, &k.sedRes,
          &k.intOscVex, &k.extOscVex, &k.intOscKrn,  &k.extOscKrn};
}

std::unique_ptr<sCalLogEntry> MakeCalGroup(const char* name, std::initializer_list<cCal*> steps) {
  auto entry = std::make_unique<sCalLogEntry>();
  // The last byte is not written here, so a cut name relies on the entry's initialisation for its
  // terminator.
  std::strncpy(entry->name, name, sizeof entry->name - 1);
  entry->steps.assign(steps.begin(), steps.end());
  return entry;
}
