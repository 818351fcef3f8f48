// The records of group 18 whose behaviour belongs above the settings: the connectivity settings
// (help language, the voice program's signal, the display mode, web access, the web-control
// users, the monitor of launched programs, the jitter application, the display properties and
// the web server) and the graticule drag items (the grabbed item, the pointer position and the
// drag end). Their notify and validate entries and the group's life-cycle handlers call the
// installed owner. The defaults do what the group does without one: nothing on a change, the
// plain reset and re-apply.
#pragma once
#include <cstdint>
#include <memory>

#include "settings/control.h"

// The ids of group 18 these records use.
constexpr int32_t kPrefDragItem = 5;
constexpr int32_t kPrefDragPointer = 11;
constexpr int32_t kPrefDragWindow = 18;
constexpr int32_t kPrefHelpLanguage = 19;
constexpr int32_t kPrefVoiceConfiguration = 25;
constexpr int32_t kPrefDisplayMode = 26;
constexpr int32_t kPrefWebAccess = 27;
constexpr int32_t kPrefWebUsers = 28;
constexpr int32_t kPrefDragEnd = 29;
constexpr int32_t kPrefExternalMonitor = 31;
constexpr int32_t kPrefJitterApp = 32;
constexpr int32_t kPrefDisplayProperties = 33;
constexpr int32_t kPrefWebServer = 34;

class cPreferenceRecords {
 public:
  virtual ~cPreferenceRecords() = default;
  // After a change of one of the records above (flags: the request's).
  virtual void Changed(sControl* /*control*/, uint32_t /*flags*/) {}
  // Before web access (27), the monitor (31) or the web server (34) takes a request; may change
  // the requested value.
  virtual void Validate(sControl* /*control*/, sControlRequest* /*request*/) {}
  // The group's after-start-up, re-apply and reset-defaults handlers.
  virtual void AfterInit() {}
  virtual void Reapply(int32_t force);
  virtual void Reset();
};
cPreferenceRecords& PreferenceRecords();  // never null
void InstallPreferenceRecords(std::unique_ptr<cPreferenceRecords> impl);  // null: defaults

// The notify and validate entries of record `id` that call the installed owner; null for the
// ids it does not take.
ControlNotifyFn PreferenceRecordNotify(int32_t id);
ControlValidateFn PreferenceRecordValidator(int32_t id);
// The flags record `id` adds to its stand-in's: the states of the machine (the web server, web
// access, the users, the display mode) are passed over by default setups, group-wide marking and
// recalls, so that no setup switches the web server or disconnects users; the user's choices
// (help language, voice signal, monitor) survive a plain default setup.
uint32_t PreferenceRecordFlags(int32_t id);
// The group's handlers as the control database calls them.
void PreferenceRecordsAfterInit(int32_t group);
void PreferenceRecordsReapply(int32_t group, int32_t force);
void PreferenceRecordsReset(int32_t group);
