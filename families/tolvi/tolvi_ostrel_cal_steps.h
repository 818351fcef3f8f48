// The Tolvi calibration steps of the Ostrel converters: each runs one sequence of the calibration
// manager of the chip serving its channel: the full calibration at 20 GSa/s "Ostr20" and at
// 40 GSa/s on the channel's interleaved pair "Ostr40", the vertical ones "OstrVert20" and
// "OstrVert40", and the slice test "Ostrel Test Cal". Static singletons the family's calibration
// manager lists.
#pragma once
#include <cstdint>

#include "calibration/cal_step.h"

namespace Tolvi {

class cTolviOstrelCalMgr;

class cTolviOstrelStep : public cCal {
 public:
  explicit cTolviOstrelStep(const char* name) : cCal(1, name) {}
  int32_t Run(int32_t channel) override;
  void NameValues(int32_t /*first*/) override {}
  void RecordValues(int32_t /*first*/) override {}

 protected:
  virtual int32_t RunOn(cTolviOstrelCalMgr& mgr, int32_t channel) = 0;
};

// "Ostr20" (is40 0) and "Ostr40" (is40 1): the full sequence; their defaults are every
// channel's converter data of their rate.
class cOstrelRateCal : public cTolviOstrelStep {
 public:
  cOstrelRateCal(const char* name, int32_t is40) : cTolviOstrelStep(name), is40_(is40) {}
  void SetDefaults(int32_t channel) override;

 protected:
  int32_t RunOn(cTolviOstrelCalMgr& mgr, int32_t channel) override;

 private:
  int32_t is40_;
};

class cOstrelRateVertCal : public cTolviOstrelStep {
 public:
  cOstrelRateVertCal(const char* name, int32_t is40) : cTolviOstrelStep(name), is40_(is40) {}

 protected:
  int32_t RunOn(cTolviOstrelCalMgr& mgr, int32_t channel) override;

 private:
  int32_t is40_;
};

class cOstrel20Cal : public cOstrelRateCal {
 public:
  cOstrel20Cal() : cOstrelRateCal("Ostr20", 0) {}
};
class cOstrel40Cal : public cOstrelRateCal {
 public:
  cOstrel40Cal() : cOstrelRateCal("Ostr40", 1) {}
};
class cOstrel20VertCal : public cOstrelRateVertCal {
 public:
  cOstrel20VertCal() : cOstrelRateVertCal("OstrVert20", 0) {}
};
class cOstrel40VertCal : public cOstrelRateVertCal {
 public:
  cOstrel40VertCal() : cOstrelRateVertCal("OstrVert40", 1) {}
};

class cOstrelTestCal : public cTolviOstrelStep {
 public:
  cOstrelTestCal() : cTolviOstrelStep("Ostrel Test Cal") {}
  void MarkUncal(int32_t /*channel*/) override {}

 protected:
  int32_t RunOn(cTolviOstrelCalMgr& mgr, int32_t channel) override;
};

cOstrel20Cal& Ostrel20Cal();
cOstrel40Cal& Ostrel40Cal();
cOstrel20VertCal& Ostrel20VertCal();
cOstrel40VertCal& Ostrel40VertCal();
cOstrelTestCal& OstrelTestCal();

}  // namespace Tolvi
