// The Kandor family's equivalent-time (explicit) inner loops: the HS layer's loops
// (acquisition/hs/hs_et_loops.h: one record built from many triggers, each placed by its
// measured trigger time and scattered into the finer output record by the shared plain-array
// steps) with the family's trigger time and placement. A record with a source above 5 reaches
// none of them: it is refused at bind, and logged.
//
// Beside the loops, the de-glitch of a digital record placed in equivalent time.
#pragma once
#include <cstdint>

#include "acquisition/hs/hs_et_loops.h"
#include "families/kandor/kandor_inner_loops.h"

namespace Kandor {

// The scratch record of a digital source.
constexpr int32_t kEtDigitalScratch = 32768;
// The tag bit of a filled point of a plain record.
constexpr uint16_t kEtFilled = 1;

// Removes short pulses of rarely toggling bits from a digital record of `points` points whose
// filled points the tags mark, for a step of `step` output points per sample.
void DeglitchDigital(uint16_t* data, const uint16_t* tag, int32_t points, double step);

// A record reaches the explicit loops only with sources 0-5: another is refused, and logged.
bool EtRecordAllowed(const sAcqRecord* record);

// An HS explicit loop with the family's steps that refuses records with sources above 5.
template <class Base>
class tKandorExplLoop : public tKandorLoop<Base> {
 public:
  void Prepare(sAcqRecord* record) override {
    refused_ = !EtRecordAllowed(record);
    if (!refused_) tKandorLoop<Base>::Prepare(record);
  }
  int32_t Run(sAcqRecord* record) override { return refused_ ? kAcqStopped : Base::Run(record); }

 private:
  bool refused_ = false;
};

class cKandorExplNormAcqLoop : public tKandorExplLoop<cHSExplNormAcqLoop> {};
class cKandorExplAvgAcqLoop : public tKandorExplLoop<cHSExplAvgAcqLoop> {};
class cKandorExplTrigQualAcqLoop : public tKandorExplLoop<cHSExplTrigQualAcqLoop> {};

// The family's explicit loops into the loop table.
void InstallKandorExplicitLoops();

}  // namespace Kandor
