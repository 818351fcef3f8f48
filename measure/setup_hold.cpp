/*
 * Pairs the edges of two sources for setup or hold time, with one instance on each source. The six
 * entry points differ only in the kind and in whether the caller is the first or second part, and
 * all lead to one routine. That routine uses the partner's status to decide whether to park its
 * edges and wait, or to pair them with those already parked.
 */
#include "measure/setup_hold.h"

#include "core/user_messages.h"
#include "measure/delta_phase.h"
#include "measure/jitter_frame.h"
#include "measure/meas_instances.h"
#include "measure/settings_echo.h"
#include "measure/statistic_kernels.h"
#include "measure/time_meas_support.h"

namespace {

constexpr int32_t kModeWord = 3;  // "Advanced": 0 setup, else hold

enum class eKind { kSetup, kHold, kAdvanced };

// The mode word is read from the first part whichever part is running, so both agree on the
// direction.
int32_t SetupHoldModeOf(const sMeasInstance* firstPart, eKind kind) {
  if (kind == eKind::kSetup) return kPairSetup;
  if (kind == eKind::kHold) return kPairHold;
  return firstPart->params->words[kModeWord] != 0 ? kPairHold : kPairSetup;
}

int32_t Part(sMeasInstance* i, int32_t* status, double* value, uint32_t newData, eKind kind,
             bool first) {
  *value = 0.0;
  sMeasInstance* partner = PairPartner(i);
  if (i->params == nullptr || partner == nullptr) {
    *status = kMeasStatusFailed;
    ShowUserMessage(kMeasMissingRecordMessage);
    return 0;
  }
  const int32_t other = partner->params->status;
  if (!InJitterMode(i)) {
    *status = other >= kMeasStatusFailed ? kMeasWaitingForPartner : kMeasStatusNeedsJitterMode;
    // A partner that is already waiting leaves the pair as it is.
    if (other != kMeasWaitingForPartner) MarkPairStale(i);
    return 0;
  }
  // Tells the partner, which reads this status in its own run, that this part has run.
  i->params->status = 0;
  // The waiting status is negative, so it passes this test and is handled below.
  if (other >= kMeasStatusFailed) {
    *status = kMeasWaitingForPartner;
    MarkPairStale(i);
    return 0;
  }
  sMeasInstance* firstPart = first ? i : partner;
  sMeasInstance* secondPart = first ? partner : i;
  // The first part's list is used even when the second part is the one running, so the later run
  // has a single place to look.
  if (other == kMeasWaitingForPartner) {
    // This part runs first on new data: its edges wait in the first part's list.
    *status = ParkLiveEdges(firstPart) ? kMeasWaitingForPartner : kMeasStatusFailed;
    return 0;
  }
  // With both parts on one source the first steps back and leaves the pairing to the second.
  if (first && partner->source == i->source) {
    *status = kMeasWaitingForPartner;
    return 0;
  }
  // Slopes are taken in first and second order, not in order of running, so the result does not
  // depend on which part came last.
  const int32_t firstSlope = firstPart->params->edgeDirection;
  const int32_t secondSlope = secondPart->params->edgeDirection;
  const auto* desc = static_cast<const sSignalDataDesc*>(i->params->dataDescriptor);
  PairEdgesAcrossSources(i, status, value, newData, SetupHoldModeOf(firstPart, kind), firstSlope,
                         secondSlope, desc);
  g_SettingsEcho.startSlope = firstSlope;
  g_SettingsEcho.endSlope = secondSlope;
  MarkPairStale(i);
  return 0;
}

}  // namespace

int32_t ComputeSetupFirst(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return Part(i, status, value, newData, eKind::kSetup, true);
}
int32_t ComputeSetupSecond(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return Part(i, status, value, newData, eKind::kSetup, false);
}
int32_t ComputeHoldFirst(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return Part(i, status, value, newData, eKind::kHold, true);
}
int32_t ComputeHoldSecond(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return Part(i, status, value, newData, eKind::kHold, false);
}
int32_t ComputeAdvancedFirst(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return Part(i, status, value, newData, eKind::kAdvanced, true);
}
int32_t ComputeAdvancedSecond(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return Part(i, status, value, newData, eKind::kAdvanced, false);
}
