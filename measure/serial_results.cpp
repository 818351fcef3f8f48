/*
 * Keeps the serial outputs in one map keyed by instance address, with the PCI Express edges in a
 * list of their own. Reading adds no entry, while writing creates one on first use.
 */
#include "measure/serial_results.h"

#include <map>

namespace {
std::map<const sMeasInstance*, sSerialResults>& Store() {
  static std::map<const sMeasInstance*, sSerialResults> store;
  return store;
}
}  // namespace

const sSerialResults& SerialResultsOf(const sMeasInstance* instance) {
  static const sSerialResults kEmpty;
  const auto it = Store().find(instance);
  return it != Store().end() ? it->second : kEmpty;
}

// The pointer stays valid while other instances are added, until this entry is dropped or all are
// cleared.
sSerialResults* WritableSerialResults(const sMeasInstance* instance) {
  return instance != nullptr ? &Store()[instance] : nullptr;
}

void DropSerialResults(const sMeasInstance* instance) {
  const auto it = Store().find(instance);
  if (it == Store().end()) return;
  // The view lives inside the entry, so it has to be restored before the erase.
  RestoreRecordView(it->second.fullRecord.signal, &it->second.fullRecord);
  Store().erase(it);
}

void ClearSerialResults() {
  for (auto& [instance, results] : Store())
    RestoreRecordView(results.fullRecord.signal, &results.fullRecord);
  Store().clear();
  PciExpressEdges().clear();
}

std::vector<double>& PciExpressEdges() {
  static std::vector<double> edges;
  return edges;
}
