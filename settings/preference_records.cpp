/*
 * Routes the change and validation callbacks of a dozen preference records, and the group's
 * life-cycle handlers, to one replaceable owner object. The lookup functions hand out plain
 * function pointers by record id, and those functions ask for the owner at the moment they run, so
 * a record never holds a pointer to it. An owner that overrides neither re-apply nor reset gets
 * the group-wide functions for them.
 */
#include "settings/preference_records.h"

#include "core/contract.h"
#include "settings/control_db.h"

namespace {

cContract<cPreferenceRecords> g_preferenceRecords;

// The drag window (18) is not listed, so its lookup gives null.
constexpr int32_t kNotifiedIds[] = {kPrefDragItem,     kPrefDragPointer,       kPrefHelpLanguage,
                                    kPrefVoiceConfiguration, kPrefDisplayMode, kPrefWebAccess,
                                    kPrefWebUsers,     kPrefDragEnd,           kPrefExternalMonitor,
                                    kPrefJitterApp,    kPrefDisplayProperties, kPrefWebServer};
constexpr int32_t kValidatedIds[] = {kPrefWebAccess, kPrefExternalMonitor, kPrefWebServer};

void PreferenceRecordChanged(sControl* control, uint32_t flags) {
  PreferenceRecords().Changed(control, flags);
}

void PreferenceRecordValidate(sControl* control, sControlRequest* request) {
  PreferenceRecords().Validate(control, request);
}

}  // namespace

void cPreferenceRecords::Reapply(int32_t force) { MarkGroupChanged(kGroupPreferences, 0, force); }
void cPreferenceRecords::Reset() { ResetGroupDefaults(kGroupPreferences, 0); }

cPreferenceRecords& PreferenceRecords() { return g_preferenceRecords.Get(); }
void InstallPreferenceRecords(std::unique_ptr<cPreferenceRecords> impl) {
  g_preferenceRecords.Install(std::move(impl));
}

ControlNotifyFn PreferenceRecordNotify(int32_t id) {
  for (int32_t n : kNotifiedIds)
    if (n == id) return PreferenceRecordChanged;
  return nullptr;
}

ControlValidateFn PreferenceRecordValidator(int32_t id) {
  for (int32_t n : kValidatedIds)
    if (n == id) return PreferenceRecordValidate;
  return nullptr;
}

// The drag items, the jitter application and the display properties get 0, which adds no flag.
uint32_t PreferenceRecordFlags(int32_t id) {
  switch (id) {
    case kPrefDisplayMode:
    case kPrefWebAccess:
    case kPrefWebUsers:
    case kPrefWebServer: return kCtlSkip;
    case kPrefHelpLanguage:
    case kPrefVoiceConfiguration:
    case kPrefExternalMonitor: return kCtlPreference;
    default: return 0;
  }
}

void PreferenceRecordsAfterInit(int32_t) { PreferenceRecords().AfterInit(); }
void PreferenceRecordsReapply(int32_t, int32_t force) { PreferenceRecords().Reapply(force); }
void PreferenceRecordsReset(int32_t) { PreferenceRecords().Reset(); }
