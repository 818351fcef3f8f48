/*
 * Keeps the one installed measurement engine and the state that outlives a call: the side results
 * of the last evaluation and the two list words. Calls go through the contract to the installed
 * engine, or to the base class defaults.
 */
#include "measure/measure_engine_if.h"

#include <utility>

#include "core/contract.h"

namespace {

cContract<cMeasureEngineIF> g_engine;
// What the last evaluation left beside its result.
sMeasurementSideResults g_side;
// The list words the stand-in keeps.
int32_t g_listWords[2] = {0, 0};

}  // namespace

void cMeasureEngineIF::EvaluateMeasurement(int32_t, int32_t, const sMeasureEvalSettings*,
                                           sMeasurementResult* result,
                                           sMeasurementSideResults* side) {
  if (result) *result = sMeasurementResult{};
  if (side) *side = sMeasurementSideResults{};
}

int32_t cMeasureEngineIF::MeasureOnce(int32_t, int32_t, double* value, int32_t* status) {
  if (value) *value = 0;
  if (status) *status = kMeasStatusInvalid;
  return 1;
}

void cMeasureEngineIF::GetListWords(int32_t words[2]) {
  words[0] = g_listWords[0];
  words[1] = g_listWords[1];
}

void cMeasureEngineIF::SetListWords(const int32_t words[2]) {
  g_listWords[0] = words[0];
  g_listWords[1] = words[1];
}

cMeasureEngineIF& MeasureEngineIF() { return g_engine.Get(); }

// The shared state is cleared after the exchange, whether an engine or null is installed.
void InstallMeasureEngineIF(std::unique_ptr<cMeasureEngineIF> impl) {
  g_engine.Install(std::move(impl));
  g_side = sMeasurementSideResults{};
  g_listWords[0] = g_listWords[1] = 0;
}

// Refers to the shared record, so the next evaluation changes what a held reference shows.
// One-shot measurements do not pass this record on.
const sMeasurementSideResults& MeasurementSideResults() { return g_side; }

sMeasurementResult EvaluateMeasurement(int32_t definition, int32_t source,
                                       const sMeasureEvalSettings* settings) {
  sMeasurementResult r;
  const sMeasureEvalSettings defaults;
  // Null settings become a default record (mode 0, edge 2), so an engine called from here always
  // receives one.
  MeasureEngineIF().EvaluateMeasurement(definition, source, settings ? settings : &defaults, &r,
                                        &g_side);
  return r;
}
