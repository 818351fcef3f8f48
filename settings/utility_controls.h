// Control group 37, the utility settings: the GPIB address, the remote-command debug log, the
// probe-bus debug commands, the upgrade notifications and checks, three view commands, and the
// e-mail settings with e-mail on trigger (the setup keys of settings/setup_slots.h join them in
// the group). The group's owner above (the e-mail service and the utility operations) does the
// work through cUtilityGroupNeighbours (settings/utility_group.h).
//
// The group's setup block is 160 bytes: the debug-log settings, the trigger-action settings and
// the debug file name. The GPIB address, the notification switches and the mail texts are the
// registry's (the owner reads them back on every reapply); the probe-bus fields only serve the
// command being run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/control_db.h"
#include "settings/control_groups.h"

// Control ids of group 37.
constexpr int32_t kUtilGpibAddress = 0;
constexpr int32_t kUtilNoAction = 2;  // and 9
constexpr int32_t kUtilDebugLog = 10;
constexpr int32_t kUtilDebugOutput = 11;    // 0 screen, 1 file, 2 screen and file
constexpr int32_t kUtilDebugFileMode = 12;  // 0 create, 1 append
constexpr int32_t kUtilDebugFile = 13;
constexpr int32_t kUtilMainWindowCommand = 16;
constexpr int32_t kUtilProbeWrite = 17;
constexpr int32_t kUtilProbeRead = 18;
constexpr int32_t kUtilProbeReadCount = 19;
constexpr int32_t kUtilProbeChannel = 20;
constexpr int32_t kUtilProbeFormat = 21;  // 0 text, 1 decimal, 2 hexadecimal, 3 real
constexpr int32_t kUtilMailOnTrigger = 22;
constexpr int32_t kUtilQuickAction = 23;
constexpr int32_t kUtilMailTo = 24;
constexpr int32_t kUtilActionCount = 25;
constexpr int32_t kUtilMailServer = 26;
constexpr int32_t kUtilMailFrom = 27;
constexpr int32_t kUtilTriggerActionsOff = 28;
constexpr int32_t kUtilSoftwareNotify = 29;
constexpr int32_t kUtilHardwareNotify = 30;
constexpr int32_t kUtilCheckSoftware = 31;
constexpr int32_t kUtilCheckHardware = 32;
constexpr int32_t kUtilReleaseNotes = 33;
constexpr int32_t kUtilUpgradePage = 34;
constexpr int32_t kUtilDataSheets = 35;
constexpr int32_t kUtilMailSubject = 37;
constexpr int32_t kUtilSpareText = 39;
constexpr int32_t kUtilAttachSetup = 40;

// Debug output choices.
constexpr int32_t kDebugToScreen = 0;
constexpr int32_t kDebugToFile = 1;
constexpr int32_t kDebugToBoth = 2;

constexpr char kDefaultEmailSubject[] = "E-mail from Lumetra.";
constexpr char kDefaultDebugFileName[] = "c:\\scope\\data\\gpib_err.txt";
constexpr size_t kMaxDebugFileChars = 127;
constexpr size_t kMaxServerChars = 256;
constexpr size_t kMaxProbeCommandChars = 255;
constexpr size_t kMaxProbeReadBytes = 255;
constexpr uint32_t kDefaultGpibAddress = 7;
constexpr uint32_t kMaxGpibAddress = 30;
constexpr int32_t kMaxTriggerActions = 1000;
constexpr int32_t kMaxTriggerMails = 20;

// The group's setup block.
struct sUtilityRecord {
  int32_t debugLog;       // 10
  int32_t debugOutput;    // 11
  int32_t debugFileMode;  // 12
  int32_t mailOnTrigger;  // 22
  int32_t quickAction;    // 23
  int32_t actionCount;    // 25
  int32_t attachSetup;    // 40
  int32_t spare;
  char debugFile[kMaxDebugFileChars + 1];  // 13
};
constexpr size_t kUtilityBlockSize = 160;
static_assert(sizeof(sUtilityRecord) == kUtilityBlockSize);

// The group's own controls (null-terminated) over its settings block; built once.
sControl* const* UtilityControls(sSettingsBlock block);
// The group's handlers; the setup keys' descriptor calls them.
sGroupHandlers UtilityGroupHandlers();

// The text of a control of the group ("" when there is none).
std::string UtilityText(int32_t id);
int32_t UtilityValue(int32_t id);
// Write a value or a text into a control's current and stored cells, without its notify: the
// owner's reapply, and a setting put back after a failure.
void StoreUtilityValue(int32_t id, int32_t value);
void StoreUtilityText(int32_t id, std::string_view text);
// The allowed choices: "off" always; "on" of the notification switches with a network, of e-mail
// on trigger while the mail set-up is complete.
void RefreshUtilityChoices();
