// Setup slots: the stored setups (slots 0-9), the scratch and undo slots, the default setup (14),
// the NVRAM banks (15, 16), the self-test save area (17) and the current-state files (18, 19);
// saving, recalling and the choice of the setup a start recalls.
//
// Slots:  0-9 setup<n>.set through the shared image buffer; 10, 13 re-issue the run state only;
// 11 the shared buffer (file loads, remote transfers); 12 autoscale undo; 14 default setup;
// 15, 16 NVRAM banks; 17 the shared buffer without reapplying the self test; 18, 19 the
// current-state files current0.set and current1.set.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "settings/control.h"
#include "settings/control_db.h"

struct sGroupTag;

constexpr int32_t kDefaultSetupSlot = 14;
constexpr int32_t kScratchSetupSlot = 11;
constexpr int32_t kUndoAutoscaleSlot = 12;
constexpr int32_t kNvramSetupSlot1 = 15;
constexpr int32_t kNvramSetupSlot2 = 16;
constexpr int32_t kSelfTestSetupSlot = 17;
constexpr int32_t kCurrentStateSlot = 18;

constexpr int32_t kMsgFileNotFound = 105;
constexpr int32_t kMsgDefaultSetupInstalled = 173;
constexpr int32_t kMsgFactoryDefaultsInstalled = 174;

// The slot a start recalls: 14 (default setup) when the start-up marker in the board NVRAM is not
// 'Z' (the previous start did not finish) or bank 1 is not valid; 15 when the instrument keeps its
// current setup in NVRAM; otherwise 18 when current0.set loads, else 14. Fills every live block
// with its factory contents first.
int32_t ChooseStartupSetup();
// Saves the current settings to a slot (0..19; others do nothing). 1 on success, 0 on failure.
int32_t SaveSetup(int32_t slot, int32_t withPolygons);
// Recalls a slot. 1 on success, 0 on failure. `counted` raises the recall depth for the duration
// (a factory default when the slot is 14); `apply` writes the recalled blocks at once.
int32_t RecallSetup(int32_t slot, int32_t apply, int32_t counted);
// The recall of the user interface: the default-setup key and the start-up. Only a raised recall
// depth (an explicit factory default) deletes the stored waveform memories.
int32_t RecallSetupFromUi(int32_t slot, int32_t apply, int32_t counted);
// Saves the current state (NVRAM or current0.set; `force` writes the file even on instruments
// that normally do not).
void SaveCurrentSetup(int32_t force);
// Loads a setup file into the shared buffer and, with `recall`, installs it. 0, a file error code,
// 112 (not a setup file) or 1 (image refused or recall failed).
int32_t LoadSetupFile(std::string_view path, int32_t showMessages, int32_t recall);
// Saves the current settings with the mask polygons to a setup file of the user's choosing
// through the shared buffer (slot 11). 0 or the file error code. The caller checks a path that
// comes from outside against the user folders first.
int32_t SaveSetupToFile(std::string_view path, int32_t showMessages);
// The path of stored setup n: C:\scope\setups\setup<n>.set.
const char* StoredSetupPath(int32_t n);

// The recall depth: raised (+1) and lowered (-1, never below 0); a recall is in progress while it
// is above 0.
void AdjustRecallDepth(int32_t raise);
bool IsRecallInProgress();
// Raises the depth for its lifetime when asked.
class cRecallDepthGuard {
 public:
  explicit cRecallDepthGuard(bool raise) : raised_(raise) {
    if (raise) AdjustRecallDepth(1);
  }
  ~cRecallDepthGuard() {
    if (raised_) AdjustRecallDepth(-1);
  }
  cRecallDepthGuard(const cRecallDepthGuard&) = delete;
  cRecallDepthGuard& operator=(const cRecallDepthGuard&) = delete;

 private:
  bool raised_;
};

// Set while the default setup is (being) recalled.
extern int32_t g_DefaultSetupFlag;
// While a recall reapplies the control groups the analysis requests' reapply flag (g_ReapplyFlag)
// is 1, so that group handlers tell a recall from a user change.

// The slot the setup keys and remote save/recall use (0..12, 11 after a default setup).
int32_t GetSelectedSetupSlot();
void SelectSetupSlot(int32_t slot);
void SelectScratchSlot();
// Copies every section's shadow into its live block.
void CopyAllShadowsToState();
// Sets (clears) the skip flag of each listed control: (group, id) pairs ended by group 0.
void SetControlsSkipFlag(const int32_t* pairs);
void ClearControlsSkipFlag(const int32_t* pairs);

// The shared image buffer (slot 11): the remote transfer marker byte lies just before it.
uint8_t* SharedSetupImage();
size_t SharedSetupImageLength();
void SetSharedSetupImageLength(size_t length);
void InitSetupTransferBlock();

// The setup keys (notify callbacks of the Momentary controls of the utilities group, 37): ids 3
// and 6 save the selected slot, 5 loads setup<selected>.set with messages and recall, 15 loads the
// file the file dialogs named, 7 recalls the selected slot, 8 is the Default Setup key.
constexpr int32_t kSetupCtlSelectedSlot = 4;
constexpr int32_t kSetupCtlDefaultSetup = 8;
void OnSaveSetupKey(sControl* control, uint32_t flags);
void OnLoadSetupKey(sControl* control, uint32_t flags);
void OnLoadNamedSetupKey(sControl* control, uint32_t flags);
void OnRecallSetupKey(sControl* control, uint32_t flags);
// The Default Setup key: pauses a running acquisition, closes every dialog and puts the dialogs
// back at their default places, then recalls the default setup.
void DefaultSetupPressed(sControl* control, uint32_t flags);
// The setup-file name the file dialogs keep for the key of id 15.
void SetSetupFileName(std::string_view path);
// After-init of the utilities group: the transfer block and front-panel key 51 bound to the
// Default Setup control.
void InitSetupControls();

// The utilities group (37) with the setup keys (ids 3, 5, 6, 7, 15 and the Default Setup key 8)
// and the selected slot (id 4, 0..12, default 11), joined to the group's other controls
// (`others`, null-terminated; ids the keys use are replaced). Its after-init is InitSetupControls
// with the front-panel codes of the group bound, then the owner's after-init; the owner's reapply
// and reset are the group's.
const sGroupTag* SetupKeysGroupDescriptor(sControl* const* others, sGroupHandlers owner = {});

// Remote setup transfers. The learn string a remote client receives: the transfer marker byte (6)
// followed by the current setup image (slot 11, built without polygons), `*length` bytes in all
// (the image's size, so the image's last byte does not travel; the receiver restores it).
const uint8_t* BuildRemoteSetupBlock(size_t* length);
// A learn string received from a remote client: its learn revision byte, then the image (at most
// its 20584 bytes). Checked as a recalled slot is before anything changes, then recalled through
// slot 11. 0 when recalled; 119 more bytes than an image; 112 empty, a learn revision above 20, an
// image cut short, damaged or of another instrument, or refused by the recall (the current
// setup stays).
constexpr int32_t kMsgTooManyBytes = 119;
int32_t RecallRemoteSetupBlock(const uint8_t* data, size_t length);

// The NVRAM record of the setup banks.
constexpr size_t kSetupNvramHeaderSize = 96;

// What the slots need of the display, the main view, the mask test, the file services and the
// run controls. The application installs their implementation at start-up; until it does, the
// defaults stand in: the stored memories' files are deleted, the recalled run state is taken as
// it is (run 1, stop 0), and nothing else happens.
class cSetupSlotNeighbours {
 public:
  virtual ~cSetupSlotNeighbours() = default;
  // Deletes C:\scope\memories\memory1.wfm to memory4.wfm and clears the waveform memories.
  virtual void ClearStoredMemories();
  // The rest of a factory default's user-interface reset (horizontal dialog, label list, file
  // dialog histories).
  virtual void ResetUserInterfaceState() {}
  // Before an image is built: the undo-default-setup and undo-autoscale commands become
  // unavailable and the zoom history is cleared.
  virtual void BeforeImageSave() {}
  // The display's recall flag after a recall (1 image or NVRAM, 0 run state only).
  virtual void NotifyDisplayRecall(int32_t /*recalled*/) {}
  // After recalled polygons: the mask test loads its mask file again by name.
  virtual void ReloadMaskFile() {}
  // Before the default setup is recalled: the mask test keeps the mask in force as its undo copy
  // (Current.msk moves to Undo.msk) for Undo Default Setup.
  virtual void KeepMaskForUndo() {}
  // Closes every dialog and puts their remembered positions back to the defaults (run through
  // the GUI action queue).
  virtual void CloseAllDialogs() {}
  // The run and stop buttons show the running (1) or stopped (0) state.
  virtual void ShowRunStopState(int32_t /*running*/) {}
  // The run controls' Run and Stop, which carry out a recalled run state.
  virtual void StartRun();
  virtual void StopRun();
};
cSetupSlotNeighbours& SetupSlotNeighbours();  // never null
void InstallSetupSlotNeighbours(std::unique_ptr<cSetupSlotNeighbours> impl);  // null: defaults

// Empties the slot buffers and clears the flags and the depth (tests, a new start).
void ResetSetupSlots();
