#include "settings/setup_slots.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/nvram.h"
#include "core/analysis_requests.h"
#include "core/block_checksum.h"
#include "core/contract.h"
#include "core/credits_menu.h"
#include "core/instrument_info.h"
#include "core/key_bindings.h"
#include "core/run_state.h"
#include "core/startup_trace.h"
#include "core/user_messages.h"
#include "platform/os/vfs.h"
#include "settings/channel_groups.h"
#include "settings/control_db.h"
#include "settings/fft_callbacks.h"
#include "settings/mask_polygons.h"
#include "settings/settings_bracket.h"
#include "settings/setup_file.h"

int32_t g_DefaultSetupFlag = 0;

namespace {

std::atomic<int32_t> g_recallDepth{0};
constexpr uint8_t kStartupDone = 0x5A;  // 'Z'
constexpr int32_t kLastSlot = 19;
constexpr int32_t kAllGroups = 44;
constexpr size_t kMarkerBytes = 4;  // before the image: the transfer marker is the last of them

// A slot buffer: four bytes in front (the transfer marker), then image and polygon block. Its
// bytes are made, zero, when first asked for: until then it holds zeros without memory.
struct SlotBuffer {
  std::vector<uint8_t> bytes;
  size_t length = 0;  // bytes of image and polygons present
  uint8_t* data() {
    if (bytes.empty()) bytes.assign(kMarkerBytes + kSetupBufferSize, 0);
    return bytes.data();
  }
  uint8_t* image() { return data() + kMarkerBytes; }
};

struct SlotState {
  SlotBuffer shared, undo, current;
  // Where a setup file is read before it is taken: a refused file leaves the shared buffer as it
  // was, and a taken one trades places with it instead of being copied.
  SlotBuffer incoming;
  int32_t selected = kScratchSetupSlot;
  std::string setupFileName;
};
SlotState& SetupSlotState() {
  static SlotState s;
  return s;
}

const char* const kSetupPaths[10] = {
    "C:\\scope\\setups\\setup0.set", "C:\\scope\\setups\\setup1.set",
    "C:\\scope\\setups\\setup2.set", "C:\\scope\\setups\\setup3.set",
    "C:\\scope\\setups\\setup4.set", "C:\\scope\\setups\\setup5.set",
    "C:\\scope\\setups\\setup6.set", "C:\\scope\\setups\\setup7.set",
    "C:\\scope\\setups\\setup8.set", "C:\\scope\\setups\\setup9.set"};
const char* const kCurrentPaths[2] = {"C:\\scope\\setups\\current0.set",
                                      "C:\\scope\\setups\\current1.set"};

// The signal-source controls re-validated after every recall (group in the low half, id in the
// high half).
constexpr uint32_t Pair(uint32_t group, uint32_t id) { return group | (id << 16); }
const uint32_t kSourceSelection[] = {Pair(20, 2),   Pair(20, 3),   Pair(23, 16),  Pair(23, 1),
                                     Pair(35, 84),  Pair(35, 136), Pair(35, 137), Pair(35, 138),
                                     Pair(35, 139), Pair(35, 146), Pair(26, 1),   0};

void DeleteStoredMemoryFiles() {
  char path[64];
  for (int32_t n = 1; n <= 4; ++n) {
    std::snprintf(path, sizeof(path), "C:\\scope\\memories\\memory%d.wfm", n);
    plat::vfs::DeleteFile(path);
  }
}
cContract<cSetupSlotNeighbours> g_setupSlotsNeighbours;
cSetupSlotNeighbours& Neighbours() { return g_setupSlotsNeighbours.Get(); }

// After a recall: the source selections are checked again, and the FFT peak level (which took
// any stored value while the groups were reapplied) takes the unit and limits of its source.
void RefreshSources() {
  ValidateFftPeakLevel(nullptr, nullptr);
  MarkControlListRefresh(nullptr, 0, kSourceSelection);
  UpdateControls(0, kAllGroups);
}

// Sections whose blocks no control group owns yet take recalled bytes straight into the live
// block; everything else reaches it through its controls.
void CopyUnownedShadows() {
  const sSetupSection* sections = GetSetupSections();
  for (int32_t s = 0; s < kSetupSectionCount; ++s)
    if (IsSetupSectionHeldHere(s) && sections[s].shadow != sections[s].state)
      std::memcpy(sections[s].state, sections[s].shadow, sections[s].size);
}

SlotBuffer* ImageBufferOf(int32_t slot) {
  if ((slot >= 0 && slot <= 9) || slot == kScratchSetupSlot || slot == kSelfTestSetupSlot)
    return &SetupSlotState().shared;
  if (slot == kUndoAutoscaleSlot) return &SetupSlotState().undo;
  if (slot == kCurrentStateSlot || slot == kCurrentStateSlot + 1) return &SetupSlotState().current;
  return nullptr;
}

// ---- NVRAM record

#pragma pack(push, 1)
struct sSetupNvramHeader {
  uint32_t length;
  uint32_t valid;
  uint32_t runState;
  uint16_t check;
  uint32_t layoutIndex;
  uint32_t layoutRevision;
  int32_t modelId;
  uint16_t sectionSizes[kSetupSectionCount];
};
#pragma pack(pop)
static_assert(sizeof(sSetupNvramHeader) == kSetupNvramHeaderSize);
static_assert(offsetof(sSetupNvramHeader, check) == 12);

size_t NvramRecordLength() {
  size_t n = sizeof(sSetupNvramHeader);
  const sSetupSection* sections = GetSetupSections();
  for (int32_t s = 0; s < kSetupSectionCount; ++s) n += sections[s].size;
  return n;
}

bool SaveNvram(int32_t slot) {
  cMonolNvRamStream* stream = g_pNvRamStream;
  const size_t length = NvramRecordLength();
  if (!stream || stream->Size() < length) return false;
  const sSetupSection* sections = GetSetupSections();
  sSetupNvramHeader h{};
  h.length = static_cast<uint32_t>(length);
  h.valid = 1;
  h.runState = static_cast<uint32_t>(GetRunState());
  h.check = 1;
  h.layoutIndex = kSetupLayoutIndex;
  h.layoutRevision = kSetupLayoutRevision;
  h.modelId = g_InstrumentInfo.GetModelId();
  for (int32_t s = 0; s < kSetupSectionCount; ++s) h.sectionSizes[s] = sections[s].size;
  std::vector<uint8_t> record(length);
  std::memcpy(record.data(), &h, sizeof(h));
  size_t at = sizeof(h);
  for (int32_t s = 0; s < kSetupSectionCount; ++s) {
    std::memcpy(record.data() + at, sections[s].state, sections[s].size);
    at += sections[s].size;
  }
  // The check's high byte makes the record's cells sum to 0 (modulo 256).
  uint8_t sum = 0;
  for (const uint8_t b : record) sum = static_cast<uint8_t>(sum + b);
  record[offsetof(sSetupNvramHeader, check) + 1] = static_cast<uint8_t>(0x100 - sum);
  const uint8_t bank = slot == kNvramSetupSlot1 ? 0 : 1;
  cMonolNvRam* valid = bank == 0 ? g_pNvBank1Valid : g_pNvBank2Valid;
  // A record the bank already holds whole is not written again: every rewrite leaves the bank
  // invalid for its length, and an instrument killed then starts from the default setup.
  if (valid && valid->Read() != 0 && (!g_pNvBankSelect || g_pNvBankSelect->Read() == bank)) {
    std::vector<uint8_t> stored(length);
    stream->ReadAt(stored.data(), length, 0);
    if (stored == record) return true;
  }
  // Bank 1 is invalid while its record is rewritten: a start in between takes the default setup
  // rather than half a record.
  if (g_pNvBank1Valid) g_pNvBank1Valid->Write(0);
  stream->Rewind();
  stream->Write(record.data(), length);
  if (g_pNvBankSelect) g_pNvBankSelect->Write(bank);
  if (valid) valid->Write(1);
  return true;
}

// Checks the whole NVRAM record and leaves the stream at its first section.
bool OpenNvramRecord(sSetupNvramHeader* header) {
  cMonolNvRamStream* stream = g_pNvRamStream;
  if (!stream) return false;
  const sSetupSection* sections = GetSetupSections();
  stream->Rewind();
  sSetupNvramHeader& h = *header;
  stream->Read(&h, sizeof(h));
  if (h.valid == 0 || (h.check & 0xFF) != 1 || h.layoutIndex != kSetupLayoutIndex ||
      h.layoutRevision != kSetupLayoutRevision || h.modelId != g_InstrumentInfo.GetModelId() ||
      h.length != NvramRecordLength() || h.length > stream->Size() ||
      stream->Checksum(h.length) != 0)
    return false;
  for (int32_t s = 0; s < kSetupSectionCount; ++s)
    if (h.sectionSizes[s] != sections[s].size) return false;
  return true;
}

// Reads and checks the whole record before anything is installed.
bool RecallNvram(int32_t apply) {
  sSetupNvramHeader h{};
  if (!OpenNvramRecord(&h)) return false;
  cMonolNvRamStream* stream = g_pNvRamStream;
  const sSetupSection* sections = GetSetupSections();
  SetRunState(h.runState ? 1 : 0);
  for (int32_t s = 0; s < kSetupSectionCount; ++s) {
    stream->Read(sections[s].shadow, sections[s].size);
    if (apply) std::memcpy(sections[s].state, sections[s].shadow, sections[s].size);
  }
  ++g_ReapplyFlag;
  for (int32_t g = 0; g < kAllGroups; ++g) ReapplyGroup(g, 0, apply);
  UpdateControls(apply, kAllGroups);
  --g_ReapplyFlag;
  RefreshSources();
  return true;
}

// Set by the start-up's choice of setup: a start that ends in the default setup takes the user
// preferences from the last stored state (a start that did not finish, or that was told to use
// the default setup, must not cost the user their preferences).
bool g_preferencesFromStoredState = false;

// The sections of the last stored state (NVRAM record or current-state file), each as stored;
// empty when there is none that passes every check.
std::vector<std::vector<uint8_t>> ReadStoredStateSections() {
  std::vector<std::vector<uint8_t>> out;
  const sSetupSection* sections = GetSetupSections();
  if (KeepsSetupInNvram()) {
    sSetupNvramHeader h{};
    if (!OpenNvramRecord(&h)) return out;
    out.resize(kSetupSectionCount);
    for (int32_t s = 0; s < kSetupSectionCount; ++s) {
      out[s].resize(sections[s].size);
      g_pNvRamStream->Read(out[s].data(), sections[s].size);
    }
    return out;
  }
  std::vector<uint8_t> image(kSetupBufferSize);
  size_t length = 0;
  if (ReadSetupFile(kCurrentPaths[0], image.data(), &length) != 0) return out;
  std::vector<std::vector<uint8_t>> found(kSetupSectionCount);
  for (int32_t s = 0; s < kSetupSectionCount; ++s) {
    size_t size = 0;
    const uint8_t* bytes = FindSetupImageSection(image.data(), length, s, &size);
    if (!bytes) return out;
    found[s].assign(bytes, bytes + size);
  }
  return found;
}

// Puts the stored values of the preference controls whose cells lie in the setup sections into
// those cells; nothing else of the stored state is taken.
void TakeStoredPreferences() {
  const std::vector<std::vector<uint8_t>> stored = ReadStoredStateSections();
  if (stored.empty()) return;
  const sSetupSection* sections = GetSetupSections();
  for (int32_t g = 0; g < kAllGroups; ++g) {
    int32_t count = 0;
    const sControlSlot* slots = GetGroupSlots(g, &count);
    for (int32_t i = 0; i < count; ++i) {
      const sControl* c = slots[i].control;
      if (!c || !(c->flags & kCtlPreference)) continue;
      const sControlCells cells = GetControlCells(c);
      auto* cell = static_cast<uint8_t*>(cells.current);
      const size_t n = cells.size;
      if (!cell || n == 0) continue;
      for (int32_t s = 0; s < kSetupSectionCount; ++s) {
        const uint8_t* base = sections[s].state;
        if (cell < base || cell >= base + sections[s].size) continue;
        const size_t offset = static_cast<size_t>(cell - base);
        if (offset + n <= sections[s].size && offset + n <= stored[s].size()) {
          std::memcpy(cell, stored[s].data() + offset, n);
          if (c->kind == kControlText) cell[n - 1] = 0;
        }
        break;
      }
    }
  }
}

void RecallDefault(int32_t apply) {
  if (std::exchange(g_preferencesFromStoredState, false) && apply) TakeStoredPreferences();
  SetRunState(1);
  Neighbours().ShowRunStopState(1);
  ++g_ReapplyFlag;
  // The start-up raises the flag for the whole start when it starts from the default setup.
  const int32_t defaultSetupFlag = g_DefaultSetupFlag;
  g_DefaultSetupFlag = 1;
  const sSetupSection* sections = GetSetupSections();
  // Blocks no group owns yet take their factory contents here; the groups reset their own
  // (and keep the user preferences).
  for (int32_t s = 0; s < kSetupSectionCount; ++s)
    if (s != kSetupPolygonSection && IsSetupSectionHeldHere(s))
      std::memcpy(sections[s].shadow, sections[s].defaults, sections[s].size);
  for (int32_t g = 0; g < kAllGroups; ++g) ResetGroup(g, 0);
  if (apply) {
    // The blocks are overwritten from their shadows: the preferences' shadows must hold their
    // current values first, or a plain default setup would reset them (a factory default, with
    // the depth raised, leaves their defaults there).
    for (int32_t g = 0; g < kAllGroups; ++g) {
      int32_t count = 0;
      const sControlSlot* slots = GetGroupSlots(g, &count);
      std::vector<sControl*> list;
      for (int32_t i = 0; i < count; ++i)
        if (slots[i].control && (slots[i].control->flags & kCtlPreference))
          list.push_back(slots[i].control);
      list.push_back(nullptr);
      SaveControlsToShadow(list.data());
    }
    CopyAllShadowsToState();
  }
  UpdateControls(apply, kAllGroups);
  --g_ReapplyFlag;
  g_DefaultSetupFlag = defaultSetupFlag;
  RefreshSources();
  SelectScratchSlot();
}

}  // namespace

cSetupSlotNeighbours& SetupSlotNeighbours() { return Neighbours(); }
void InstallSetupSlotNeighbours(std::unique_ptr<cSetupSlotNeighbours> impl) {
  g_setupSlotsNeighbours.Install(std::move(impl));
}

void cSetupSlotNeighbours::ClearStoredMemories() { DeleteStoredMemoryFiles(); }
// Without the run controls the recalled run state is simply taken.
void cSetupSlotNeighbours::StartRun() { SetRunState(1); }
void cSetupSlotNeighbours::StopRun() { SetRunState(0); }

void ResetSetupSlots() {
  SlotState& s = SetupSlotState();
  for (SlotBuffer* b : {&s.shared, &s.undo, &s.current}) {
    std::fill(b->bytes.begin(), b->bytes.end(), 0);
    b->length = 0;
  }
  s.selected = kScratchSetupSlot;
  s.setupFileName.clear();
  g_recallDepth = 0;
  g_DefaultSetupFlag = 0;
  g_ReapplyFlag = 0;
}

const char* StoredSetupPath(int32_t n) { return n >= 0 && n <= 9 ? kSetupPaths[n] : ""; }

int32_t GetSelectedSetupSlot() { return SetupSlotState().selected; }
void SelectSetupSlot(int32_t slot) {
  if (slot >= 0 && slot <= 12) SetupSlotState().selected = slot;
}
void SelectScratchSlot() { SetupSlotState().selected = kScratchSetupSlot; }

uint8_t* SharedSetupImage() { return SetupSlotState().shared.image(); }
size_t SharedSetupImageLength() { return SetupSlotState().shared.length; }
void SetSharedSetupImageLength(size_t length) {
  SetupSlotState().shared.length = length < kSetupBufferSize ? length : kSetupBufferSize;
}

void InitSetupTransferBlock() {
  SlotBuffer& b = SetupSlotState().shared;
  b.data()[kMarkerBytes - 1] = 6;
  const sSetupSection* sections = GetSetupSections();
  for (int32_t s = 0; s < kSetupSectionCount; ++s)
    std::memcpy(b.image() + offsetof(sSetupImageHeader, sectionSizes) + 2 * s, &sections[s].size,
                2);
}

void CopyAllShadowsToState() {
  const sSetupSection* sections = GetSetupSections();
  for (int32_t s = 0; s < kSetupSectionCount; ++s)
    if (sections[s].shadow != sections[s].state)
      std::memcpy(sections[s].state, sections[s].shadow, sections[s].size);
}

namespace {
void SetSkip(const int32_t* pairs, bool on) {
  for (; pairs && pairs[0] != 0; pairs += 2) {
    sControl* c = FindControl(pairs[0], pairs[1]);
    if (!c) continue;
    if (on) {
      c->flags |= kCtlSkip;
    } else {
      c->flags &= ~kCtlSkip;
    }
  }
}
}  // namespace
void SetControlsSkipFlag(const int32_t* pairs) { SetSkip(pairs, true); }
void ClearControlsSkipFlag(const int32_t* pairs) { SetSkip(pairs, false); }

int32_t ChooseStartupSetup() {
  TraceStartupCall("ChooseStartupSetup");
  const sSetupSection* sections = GetSetupSections();
  for (int32_t s = 0; s < kSetupSectionCount; ++s)
    std::memcpy(sections[s].state, sections[s].defaults, sections[s].size);
  const bool finished = g_pNvStartupMarker && g_pNvStartupMarker->Read() == kStartupDone;
  const bool bank1Valid = g_pNvBank1Valid && g_pNvBank1Valid->Read() != 0;
  g_preferencesFromStoredState = bank1Valid;
  if (!finished || !bank1Valid) return kDefaultSetupSlot;
  if (KeepsSetupInNvram()) return kNvramSetupSlot1;
  if (LoadSetupFile(kCurrentPaths[0], 0, 0) != 0) return kDefaultSetupSlot;
  SlotState& st = SetupSlotState();
  st.current.bytes = st.shared.bytes;
  st.current.length = st.shared.length;
  return kCurrentStateSlot;
}

int32_t SaveSetup(int32_t slot, int32_t withPolygons) {
  if (slot < 0 || slot > kLastSlot) return 0;
  // The start-up trace follows the stored setups it makes.
  if (slot <= 9) TraceStartupCall("SaveSetup");
  if (slot == 10 || slot == 13 || slot == kDefaultSetupSlot) return 1;
  if (slot == kNvramSetupSlot1 || slot == kNvramSetupSlot2) return SaveNvram(slot) ? 1 : 0;
  SlotBuffer* buffer = ImageBufferOf(slot);
  Neighbours().BeforeImageSave();
  const bool polygons = withPolygons != 0 && slot != kCurrentStateSlot && slot != kCurrentStateSlot + 1;
  const size_t polygonBytes = BuildSetupImage(buffer->image(), kSetupBufferSize,
                                              static_cast<uint32_t>(GetRunState()), polygons);
  buffer->length = kSetupImageSize + polygonBytes;
  if (slot <= 9) return WriteSetupFile(kSetupPaths[slot], buffer->image(), polygonBytes, true) ? 0 : 1;
  if (slot >= kCurrentStateSlot)
    return WriteSetupFile(kCurrentPaths[slot - kCurrentStateSlot], buffer->image(), 0, false) ? 0 : 1;
  return 1;
}

int32_t RecallSetup(int32_t slot, int32_t apply, int32_t counted) {
  TraceStartupCall("RecallSetup");
  cRecallDepthGuard depth(counted != 0);
  if (g_AcqRunning) PauseAcquisition();
  if (slot < 0 || slot > kLastSlot) return 0;

  if (slot != kDefaultSetupSlot) g_preferencesFromStoredState = false;
  int32_t recalled = 1;
  if (slot == 10 || slot == 13) {
    recalled = 0;
  } else if (slot == kDefaultSetupSlot) {
    RecallDefault(apply);
  } else if (slot == kNvramSetupSlot1 || slot == kNvramSetupSlot2) {
    if (!RecallNvram(apply)) {
      // An invalid record costs the current state, never the user's preferences or data.
      RecallSetup(kDefaultSetupSlot, apply, 0);
      return 0;
    }
  } else {
    SlotBuffer* buffer = ImageBufferOf(slot);
    uint8_t* image = buffer->image();
    if (ValidateSetupImage(image, buffer->length) != 0) {
      ShowUserMessage(kMsgNotSetupFile);
      return 0;
    }
    if (!IsSetupImageIntact(image, buffer->length)) {
      RecallSetup(kDefaultSetupSlot, apply, 0);
      ShowUserMessage(kMsgNotSetupFile);
      return 0;
    }
    sSetupImageHeader h;
    std::memcpy(&h, image, sizeof(h));
    bool polygons = false;
    if (InstallSetupImage(image, buffer->length, &polygons) != 0) {
      ShowUserMessage(kMsgNotSetupFile);
      return 0;
    }
    CopyUnownedShadows();
    SetRunState(h.runState ? 1 : 0);
    Neighbours().ShowRunStopState(h.runState ? 1 : 0);
    RestoreChannelProbes();
    ++g_ReapplyFlag;
    for (int32_t g = 0; g < kAllGroups; ++g)
      if (!(slot == kSelfTestSetupSlot && g == kGroupSelfTest)) ReapplyGroup(g, 0, apply);
    UpdateControls(apply, kAllGroups);
    if (polygons) Neighbours().ReloadMaskFile();
    --g_ReapplyFlag;
    RefreshSources();
  }

  // The recalled run state is carried out by the action that leads to it.
  const int32_t inverted = GetRunState() ? 0 : 1;
  SetRunState(inverted);
  if (inverted == 1) {
    Neighbours().StopRun();
  } else {
    Neighbours().StartRun();
  }
  Neighbours().NotifyDisplayRecall(recalled);
  return 1;
}

int32_t RecallSetupFromUi(int32_t slot, int32_t apply, int32_t counted) {
  TraceStartupCall("RecallSetupFromUi");
  cRecallDepthGuard depth(counted != 0);
  const bool factory = IsRecallInProgress();
  if (factory) {
    Neighbours().ResetUserInterfaceState();
    Neighbours().ClearStoredMemories();
  }
  if (slot == kDefaultSetupSlot) Neighbours().KeepMaskForUndo();
  ResetMaskTest();
  SetCreditsMenuShown(false);
  const int32_t result = RecallSetup(slot, apply, 0);
  ShowUserMessage(factory ? kMsgFactoryDefaultsInstalled : kMsgDefaultSetupInstalled);
  SaveCurrentSetup(1);
  return result;
}

void SaveCurrentSetup(int32_t force) {
  if (KeepsSetupInNvram()) {
    SaveSetup(kNvramSetupSlot1, 0);
  } else if (force || SavesSetupFiles()) {
    SaveSetup(kCurrentStateSlot, 0);
  }
}

int32_t LoadSetupFile(std::string_view path, int32_t showMessages, int32_t recall) {
  const std::string pathText(path);
  if (showMessages) ShowProgressMessage(kMsgLoading, 6);
  SlotBuffer& shared = SetupSlotState().shared;
  SlotBuffer& incoming = SetupSlotState().incoming;
  size_t length = 0;
  const int32_t error = ReadSetupFile(path, incoming.image(), &length);
  if (showMessages) ShowProgressMessage(kMsgLoading, 1);
  if (error) {
    if (showMessages) ShowUserMessageWith(error, pathText.c_str(), -1);
    return error;
  }
  if (ValidateSetupImage(incoming.image(), length) != 0) {
    if (showMessages) ShowUserMessage(kMsgNotSetupFile);
    return 1;
  }
  // The bytes before the image (the transfer marker) stay the shared buffer's own.
  std::memcpy(incoming.data(), shared.data(), kMarkerBytes);
  shared.bytes.swap(incoming.bytes);
  shared.length = length;
  if (!recall) return 0;
  if (RecallSetup(kScratchSetupSlot, 1, 0)) {
    if (showMessages) ShowUserMessage(kMsgSetupRecalled);
    return 0;
  }
  ShowUserMessage(kMsgLoadingFailed);
  return 1;
}

void AdjustRecallDepth(int32_t raise) {
  if (raise > 0) {
    ++g_recallDepth;
  } else {
    int32_t depth = g_recallDepth.load();
    while (depth > 0 && !g_recallDepth.compare_exchange_weak(depth, depth - 1)) {
    }
  }
}

bool IsRecallInProgress() { return g_recallDepth.load() > 0; }

void OnSaveSetupKey(sControl*, uint32_t) { SaveSetup(GetSelectedSetupSlot(), 0); }

void OnLoadSetupKey(sControl*, uint32_t) {
  const int32_t slot = GetSelectedSetupSlot();
  // Only the stored setups have files of their own.
  if (slot >= 0 && slot <= 9) LoadSetupFile(kSetupPaths[slot], 1, 1);
}

void OnLoadNamedSetupKey(sControl*, uint32_t) {
  if (!SetupSlotState().setupFileName.empty()) LoadSetupFile(SetupSlotState().setupFileName, 1, 1);
}

void OnRecallSetupKey(sControl*, uint32_t) { RecallSetup(GetSelectedSetupSlot(), 0, 0); }

void DefaultSetupPressed(sControl*, uint32_t) {
  if (g_AcqRunning) PauseAcquisition();
  Neighbours().CloseAllDialogs();
  RecallSetupFromUi(kDefaultSetupSlot, 0, 0);
}

void SetSetupFileName(std::string_view path) { SetupSlotState().setupFileName.assign(path); }

void InitSetupControls() {
  InitSetupTransferBlock();
  if (sControl* key = FindControl(kGroupUtilities, kSetupCtlDefaultSetup))
    BindFrontPanelKey(51, key, 32);
}

int32_t SaveSetupToFile(std::string_view path, int32_t showMessages) {
  SlotBuffer& b = SetupSlotState().shared;
  Neighbours().BeforeImageSave();
  const size_t polygonBytes =
      BuildSetupImage(b.image(), kSetupBufferSize, static_cast<uint32_t>(GetRunState()), true);
  b.length = kSetupImageSize + polygonBytes;
  return WriteSetupFile(path, b.image(), polygonBytes, showMessages != 0);
}

namespace {

// The selected slot is the value of control 4 of the utilities group.
int32_t g_selectedShadow = kScratchSetupSlot;
const int32_t kSelectedDefault = kScratchSetupSlot;
sLimitsInt g_selectedLimits{0, 12, 1, 1};
sControlValue g_vSelected{sContinuousValue{kSubtypeInt, 0, 2, 0, nullptr, &g_selectedLimits,
                                           nullptr, nullptr, &kSelectedDefault, &g_selectedShadow,
                                           nullptr, nullptr}};
const char* const kNameSelected = "setup slot";
constexpr int32_t kKeyIds[] = {3, 4, 5, 6, 7, 8, 15};
// The utilities group's momentary control that switches both trigger actions off.
constexpr int32_t kTriggerActionsOffId = 28;

sControl g_keys[] = {
    {kControlMomentary, kCtlSkip, kGroupUtilities, 3, nullptr, nullptr, OnSaveSetupKey, nullptr, 0, nullptr},
    {kControlContinuous, 0, kGroupUtilities, 4, &kNameSelected, &g_vSelected, nullptr, nullptr, 0, nullptr},
    {kControlMomentary, kCtlSkip, kGroupUtilities, 5, nullptr, nullptr, OnLoadSetupKey, nullptr, 0, nullptr},
    {kControlMomentary, kCtlSkip, kGroupUtilities, 6, nullptr, nullptr, OnSaveSetupKey, nullptr, 0, nullptr},
    {kControlMomentary, kCtlSkip, kGroupUtilities, 7, nullptr, nullptr, OnRecallSetupKey, nullptr, 0, nullptr},
    {kControlMomentary, kCtlSkip, kGroupUtilities, 8, nullptr, nullptr, DefaultSetupPressed, nullptr, 0, nullptr},
    {kControlMomentary, kCtlSkip, kGroupUtilities, 15, nullptr, nullptr, OnLoadNamedSetupKey, nullptr, 0, nullptr},
};
std::vector<sControl*> g_keysList;
std::vector<sGroupTag> g_keysDescriptor;
sGroupHandlers g_ownerHandlers{};

// The front-panel codes of the group: both trigger actions off, and the setup keys.
struct sUtilityKey {
  int32_t code, id;
};
constexpr sUtilityKey kUtilityKeys[] = {
    {434, kTriggerActionsOffId}, {439, 5}, {442, 3}, {440, 7}, {441, 15}};

void UtilitiesAfterInit(int32_t group) {
  InitSetupControls();
  for (const sUtilityKey& k : kUtilityKeys)
    if (sControl* c = FindControl(kGroupUtilities, k.id)) BindFrontPanelKey(k.code, c, kBindKey);
  if (g_ownerHandlers.afterInit) g_ownerHandlers.afterInit(group);
}

}  // namespace

const sGroupTag* SetupKeysGroupDescriptor(sControl* const* others, sGroupHandlers owner) {
  if (!g_keysDescriptor.empty()) return g_keysDescriptor.data();
  g_ownerHandlers = owner;
  g_vSelected.continuous.current = &SetupSlotState().selected;
  for (sControl& k : g_keys) g_keysList.push_back(&k);
  for (sControl* const* p = others; p && *p; ++p) {
    bool mine = false;
    for (int32_t id : kKeyIds) mine = mine || (*p)->id == id;
    if (!mine) g_keysList.push_back(*p);
  }
  g_keysList.push_back(nullptr);
  g_keysDescriptor = {GroupList(g_keysList.data()), GroupAfterInit(UtilitiesAfterInit)};
  if (owner.reapply) g_keysDescriptor.push_back(GroupReapply(owner.reapply));
  if (owner.reset) g_keysDescriptor.push_back(GroupReset(owner.reset));
  g_keysDescriptor.push_back(GroupEnd());
  return g_keysDescriptor.data();
}

const uint8_t* BuildRemoteSetupBlock(size_t* length) {
  SaveSetup(kScratchSetupSlot, 0);
  SlotBuffer& b = SetupSlotState().shared;
  b.data()[kMarkerBytes - 1] = 6;
  if (length) *length = kSetupImageSize;
  return b.data() + kMarkerBytes - 1;
}

int32_t RecallRemoteSetupBlock(const uint8_t* data, size_t length) {
  constexpr uint8_t kHighestLearnRevision = 20;
  if (!data || length < 1 || data[0] > kHighestLearnRevision) return kMsgUnknownFileType;
  const size_t present = length - 1;
  // A learn string is at most one image: more would run past the image into the polygons.
  if (present > kSetupImageSize) return kMsgTooManyBytes;
  // The image is checked aside: a refused block leaves the shared buffer and every setting as
  // they were, and no byte of an earlier image passes for part of this one.
  std::vector<uint8_t> image(kSetupBufferSize, 0);
  std::memcpy(image.data(), data + 1, present);
  size_t got = present;
  if (present >= kSetupHeaderSize) {
    sSetupImageHeader h;
    std::memcpy(&h, image.data(), sizeof(h));
    // The learn string carries one byte less than the image: the missing last byte is the one
    // that makes the byte sum zero.
    if (h.size == present + 1) {
      uint8_t sum = 0;
      for (size_t i = 0; i < present; ++i) sum = static_cast<uint8_t>(sum + image[i]);
      image[present] = static_cast<uint8_t>(0x100 - sum);
      got = present + 1;
    }
  }
  // Checked as a recall checks a slot before it changes anything: a cut or damaged image keeps
  // the current setup.
  if (ValidateSetupImage(image.data(), got) != 0 || !IsSetupImageIntact(image.data(), got))
    return kMsgUnknownFileType;
  // The pause comes first: while it waits, the instrument may keep the current setup in the
  // shared buffer (an undo point), which must not take the place of the block.
  if (g_AcqRunning) PauseAcquisition();
  SlotBuffer& shared = SetupSlotState().shared;
  std::memcpy(shared.image(), image.data(), kSetupBufferSize);
  shared.length = got;
  return RecallSetup(kScratchSetupSlot, 0, 0) ? 0 : kMsgUnknownFileType;
}
