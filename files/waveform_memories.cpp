/*
 * Keeps the waveform memories, a run of signals starting at kFirstMemory, each with a file of its
 * own. A store goes through that file: the source is saved to it and the file is then loaded into
 * the memory's signal. ShowLoadedMemory brings the controls and the display into line with a new
 * record; it works on the memory last given to SetCurrentMemory, so that number must be set first.
 * The group object at the end passes the files group's calls on to these functions.
 */
#include "files/waveform_memories.h"

#include <atomic>
#include <cstdio>

#include "core/file_utils.h"
#include "core/signal_set.h"
#include "core/user_messages.h"
#include "files/transfer_queries.h"
#include "files/wfm_file_io.h"
#include "measure/one_shot.h"
#include "platform/os/vfs.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/files_group.h"
#include "settings/memory_controls.h"
#include "settings/settings_bracket.h"
#include "signals/data_format.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_classes.h"
#include "signals/signal_mgr.h"

namespace {

constexpr int32_t kMessageDataNotValid = 41;
constexpr int32_t kMessageLoadedInto = 43;
constexpr int32_t kAuxRecord = 5;
constexpr int32_t kMemoryGroup = 25;
constexpr int32_t kStoreTarget = 50;  // the memory the last store went into
constexpr uint32_t kMemoryChangeBits = 0x27;  // new data, scale, display and redraw

// Stays a valid index: it starts at 0, and SetCurrentMemory silently drops a number out of range.
std::atomic<int32_t> g_currentMemory{0};

// Memory numbers count from 0 in the code; file names and messages show them plus 1.
bool MemoryOk(int32_t m) { return m >= 0 && m < kMemoryCount; }

// Does not check m, so a caller passes a loop index or a number already checked. Null when there
// is no signal manager.
cScopeSignal* MemorySignal(int32_t m) { return g_pSignalMgr ? g_pSignalMgr->Signal(kFirstMemory + m) : nullptr; }

// Empties a memory: back on the shared placeholder block, kind 0, no data.
void BlankMemory(cScopeSignal& s) {
  // The main record is only an alias of buffer 2, so the placeholder has to be put into buffer 2
  // before the alias is made.
  if (cSignalBufferMgr* mgr = s.GetBufferMgr()) {
    mgr->FreeTypedBuffer(kAuxRecord);
    mgr->SetTypedBuffer(MemoryPlaceholderBlock(), kMemoryPlaceholderBytes, 2);
    mgr->AliasTypedBuffer(2, kMainRecord);
  }
  s.SetKind(0, kContextCurrent);
  s.SetValidFlag(0);
  s.SetAcquiredDataCount(0);
  s.SetLastIndex(0, kContextCurrent);
  s.SetLastIndex(0, kContextStored);
  // Comes after the buffers and the kind are reset, so the no-data code is that of the format the
  // signal reports now.
  s.FillRecord(NoDataCode(s.GetDataFormat(kContextCurrent)));
  s.RecreateDisplay();
}

}  // namespace

std::string MemoryFilePath(int32_t memory) {
  char path[64];
  std::snprintf(path, sizeof path, "C:\\scope\\memories\\memory%d.wfm", memory + 1);
  return path;
}

int32_t CurrentMemory() { return g_currentMemory.load(); }
void SetCurrentMemory(int32_t memory) {
  if (MemoryOk(memory)) g_currentMemory.store(memory);
}

// Answers 0 for source -1 or a bad memory number, otherwise the code of the step that ended the
// store, so the result can be a save code or a load code. Storing a memory into itself ends after
// the save, since its signal already holds the record.
uint16_t StoreToMemory(int32_t range, int32_t source, int32_t memory, bool show) {
  if (source == -1 || !MemoryOk(memory)) return 0;
  PauseAcquisition();
  // A channel whose settings changed since its record came in (a new timebase) first takes a
  // whole record at its new settings: the memory never holds the old record or a torn one.
  const bool fresh = EnsureFreshAcquisition(source, source, kOneShotNoTimeout) == 0;
  // Looked at only after the acquisition above, which may have brought in a new record.
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  if (!fresh || s == nullptr || s->GetAcquiredDataCount() == 0 || s->GetValidFlag() == 0) {
    ShowUserMessage(kMessageDataNotValid);
    return kWfmSaveNoData;
  }
  const std::string path = MemoryFilePath(memory);
  const uint16_t saved = SaveWaveformFile(range, source, path, show);
  if (saved != kWfmSaveOk || source == kFirstMemory + memory) return saved;
  const uint16_t loaded = LoadWaveformFile(kFirstMemory + memory, path, show, 1);
  if (loaded != kWfmLoadOk) return loaded;
  // Reached only when the load worked, so a failed store leaves the previous target selected.
  SetOneOfNById(kMemoryGroup, kStoreTarget, memory);
  char name[16];
  std::snprintf(name, sizeof name, "Memory %d", memory + 1);
  ShowUserMessageWith(kMessageLoadedInto, name, -1);
  return kWfmLoadOk;
}

// Writes the same file a store uses, replacing what the last store left there.
uint16_t SaveMemoryFile(int32_t range, int32_t memory) {
  if (!MemoryOk(memory)) return 0;
  return SaveWaveformFile(range, kFirstMemory + memory, MemoryFilePath(memory), false);
}

void LoadMemoryFiles(int32_t flag) {
  for (int32_t m = 0; m < kMemoryCount; ++m) {
    const std::string path = MemoryFilePath(m);
    // The open only asks whether the file is there; the loader gets the path. A memory without a
    // file is passed over.
    if (OpenFileForReadInDir(path)) LoadWaveformFile(kFirstMemory + m, path, false, flag);
  }
  SwitchOffEmptyMemories();
}

void ClearAllMemories() {
  for (int32_t m = 0; m < kMemoryCount; ++m) {
    // The file has to go too, or the next LoadMemoryFiles would bring the cleared record back.
    plat::vfs::DeleteFile(MemoryFilePath(m));
    if (cScopeSignal* s = MemorySignal(m)) BlankMemory(*s);
  }
}

int32_t ShowLoadedMemory(bool isDatabase, int32_t flag) {
  if (isDatabase) return 0;
  const int32_t m = CurrentMemory();
  cScopeSignal* s = MemorySignal(m);
  if (s == nullptr) return 0;
  // The bits are added to those already set, so changes still waiting to be handled are not lost.
  s->SetVerticalChangeBitsOr(kMemoryChangeBits, kContextCurrent);
  s->SetHorizontalChangeBits(s->GetHorizontalChangeBits(kContextWindow1) | kMemoryChangeBits,
                             kContextWindow1);
  s->SetHorizontalChangeBits(s->GetHorizontalChangeBits(kContextWindow2) | kMemoryChangeBits,
                             kContextWindow2);
  s->RecreateDisplay();
  // The memory's controls follow the record it now holds; the memory is analysed and drawn anew.
  SetMemoryControlsFromSignal(m);
  RedrawMemory(m, true);
  // A store or a user's load shows the memory; the memories found at start-up keep the
  // setup's display state.
  if (flag != 0 && GetControlInt(kMemoryGroup, kMemCtlDisplay + m) == 0)
    SetControlIntById(kMemoryGroup, kMemCtlDisplay + m, 1, kReqNoMessage);
  return 0;
}

namespace {

// The leading :: is needed because the methods share their names with the free functions; without
// it ClearAllMemories would call itself endlessly.
class cMemoryFilesGroup final : public cFilesGroupNeighbours {
 public:
  // Flag 0 marks a load that keeps the setup's display state.
  void LoadMemoryFiles() override { ::LoadMemoryFiles(0); }
  void StoreToMemory(int32_t range, int32_t source, int32_t memory) override {
    ::StoreToMemory(range, source, memory, true);
  }
  void ClearAllMemories() override { ::ClearAllMemories(); }
  // Reads the transfer format at each query, so the Y increment and origin follow a change of
  // format at once.
  double TransferQueryValue(int32_t id, int32_t source, int32_t view) override {
    return ::TransferQueryValue(id, source, view,
                                GetControlInt(kMemoryGroup, kMemCtlTransferFormat));
  }
};

}  // namespace

std::unique_ptr<cFilesGroupNeighbours> MakeMemoryFilesGroupNeighbours() {
  return std::make_unique<cMemoryFilesGroup>();
}
