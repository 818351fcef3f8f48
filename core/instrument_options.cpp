/*
 * Builds the option list by appending each designation that applies, so the order of the steps is
 * the order reported.
 */
#include "core/instrument_options.h"

#include "core/model_table.h"

namespace {

constexpr int32_t kPointsPerMegapoint = 1000000;
constexpr const char* kMixedSignalDesignation = "MSO";

void AppendDesignation(std::string* list, const std::string& designation) {
  if (!list->empty()) *list += ",";
  *list += designation;
}

}  // namespace

std::string OptionDesignations(const sModelEntry& model, int32_t memoryDepth) {
  std::string list;
  // The division drops the remainder: 2500000 points give "2M", and 999999 give no designation.
  if (memoryDepth >= kPointsPerMegapoint)
    AppendDesignation(&list, std::to_string(memoryDepth / kPointsPerMegapoint) + "M");
  if ((model.flags & kModelFlagMixedSignal) != 0 && model.digitalPods > 0)
    AppendDesignation(&list, kMixedSignalDesignation);
  return list;
}
