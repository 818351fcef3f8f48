/*
 * Finds out which instrument is running and answers questions about it. The model comes from
 * g_ModelTable: FindModelEntry picks an entry and SelectModel or LoadSerialNumber publishes it in
 * an atomic pointer, through which the capability queries read. What the board and its NVRAM know
 * arrives through the installed cInstrumentInfoNeighbours, whose defaults stand for an unread
 * board. Forced options must be set before a selection, since they take effect only when the entry
 * is picked again.
 */
#include "core/instrument_info.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/contract.h"
#include "core/options.h"
#include "core/startup_trace.h"
#include "platform/os/file.h"
#include "platform/os/sysinfo.h"
#include "platform/os/vfs.h"

// The current model starts as table entry 0, so Model() can be dereferenced even before
// SelectModel has run.
cInstrumentInfo g_InstrumentInfo;

namespace {
constexpr const char* kSerialFile = "C:\\scope\\data\\SerNum";
constexpr const char* kNoSerial = "No Serial";
std::atomic<int32_t> g_windowsVersion{8};  // 8: not computed yet
std::atomic<int32_t> g_helpLanguage{0};
cContract<cInstrumentInfoNeighbours> g_instrumentInfoNeighbours;

// Falls back to the first entry instead of null, because callers dereference the result unchecked.
const sModelEntry* EntryWithId(int32_t id) {
  for (const sModelEntry& e : g_ModelTable)
    if (e.modelId == id) return &e;
  return &g_ModelTable[0];
}
}  // namespace

cInstrumentInfoNeighbours& InstrumentInfoNeighbours() { return g_instrumentInfoNeighbours.Get(); }

void InstallInstrumentInfoNeighbours(std::unique_ptr<cInstrumentInfoNeighbours> impl) {
  g_instrumentInfoNeighbours.Install(std::move(impl));
}

const sModelEntry* cInstrumentInfo::FindModelEntry() const {
  // g_HwPresent is a global apart from this object's hwPresent_ flags, so SetHwPresent has no
  // influence here. Without hardware and with nothing forced, the id looked up is 21.
  if (!g_HwPresent.load()) return EntryWithId(forcedModelId_ != 0 ? forcedModelId_ : kNoHardwareModelId);
  const int32_t boardId = InstrumentInfoNeighbours().AcqBoardId();
  if (boardId == cInstrumentInfoNeighbours::kUnreadBoardId)
    return EntryWithId(forcedModelId_);  // entry 0 unless a model is forced
  // A board that told its id decides what it is: a forced model cannot make it another board.
  const int32_t id = ModelIdFromBoardId(boardId);
  // The exchange comes last, so the flag is spent only on a real mismatch, and of several threads
  // just one prints. SetForcedModelId rearms it.
  if (forcedModelId_ != 0 && forcedModelId_ != id &&
      !forcedMismatchLogged_.exchange(true, std::memory_order_relaxed))
    std::fprintf(stderr,
                 "Vantor: the board reports id %d (model %d); the forced model %d is ignored.\n",
                 boardId, id, forcedModelId_);
  return EntryWithId(id);
}

int32_t cInstrumentInfo::SelectModel() {
  TraceStartupCall("cInstrumentInfo::SelectModel");
  const sModelEntry* e = FindModelEntry();
  // The release store pairs with the acquire load in Model().
  model_.store(e, std::memory_order_release);
  return e->modelId;
}

const char* cInstrumentInfo::GetModelName(bool useIdn) const {
  if (useIdn && g_pIdnText) return g_pIdnText;
  return Model().modelNumber;
}

bool cInstrumentInfo::IsMuxingEnabled() const {
  return Model().muxing != 0 && g_CmdSwitches.muxing != 0;
}

bool cInstrumentInfo::IsVelmarOrTolviModel() {
  // Static, so it asks the global object, whichever instance the caller holds.
  const int32_t id = g_InstrumentInfo.GetModelId();
  return id >= 21 && id <= 25;
}

bool cInstrumentInfo::IsRealModelPair(int32_t id) const {
  const int32_t current = GetModelId();
  return current >= 5 && current <= 25 && id >= 5 && id <= 25;
}

bool cInstrumentInfo::HasKrnTrigger() const {
  // The krnQuery switch counts only on a mixed-signal model, while krn is enough on any model. For
  // a Kandor, bit 2 of the board revision decides; the unread revision 16 has that bit clear, so
  // an unread board does not claim the chip.
  if (IsMixedSignal() && g_CmdSwitches.krnQuery != 0) return true;
  if (g_CmdSwitches.krn != 0) return true;
  if (IsKandorModel() && (InstrumentInfoNeighbours().AcqBoardRevision() & 0x4) != 0) return true;
  return IsTolviModel();
}

int32_t cInstrumentInfo::ModelIdFromName(const char* text) {
  if (!text) return 0;
  // Characters after the sixth are ignored, so models sharing those six resolve to the earlier
  // table entry. A shorter text matches only a model number that ends at the same place.
  for (const sModelEntry& e : g_ModelTable)
    if (std::strncmp(e.modelNumber, text, 6) == 0) return e.modelId;
  return 0;
}

const char* cInstrumentInfo::ModelNameFromId(int32_t id) {
  for (const sModelEntry& e : g_ModelTable)
    if (e.modelId == id) return e.modelNumber;
  return nullptr;
}

void cInstrumentInfo::SetHwPresent(int32_t n) {
  if (n < 0 || n > kAllHwPresent) return;
  if (n == kAllHwPresent) {
    hwPresent_[kAllHwPresent].store(1);
  } else {
    // Naming a single part ends the all-present state but keeps single flags set earlier: after 2,
    // 6 and 3, flags 2 and 3 are set and 6 is clear.
    hwPresent_[kAllHwPresent].store(0);
    hwPresent_[n].store(1);
  }
}

bool cInstrumentInfo::IsHwPresent(int32_t n) const {
  if (hwPresent_[kAllHwPresent].load()) return true;
  return n >= 0 && n < kAllHwPresent && hwPresent_[n].load() != 0;
}

// Gives the raw flag, unlike IsHwPresent: after SetHwPresent(6) alone, flag 2 reads 0 here
// although IsHwPresent(2) is true.
int32_t cInstrumentInfo::GetHwPresentFlag(int32_t n) const {
  if (n < 0 || n > kAllHwPresent) return 0;
  return hwPresent_[n].load();
}

void cInstrumentInfo::ClearHwPresent() {
  for (auto& f : hwPresent_) f.store(0);
}

void cInstrumentInfo::LoadSerialNumber() {
  TraceStartupCall("cInstrumentInfo::LoadSerialNumber");
  model_.store(FindModelEntry(), std::memory_order_release);
  // Set before the file is tried, so the early return leaves this text in place. An empty file, in
  // contrast, gives an empty serial number.
  std::strcpy(serial_, kNoSerial);
  plat::crt::File f;
  if (!f.Open(kSerialFile, "rb")) return;
  char text[kSerialChars + 1] = {};
  const size_t n = f.Read(text, 1, sizeof text);
  f.Close();
  // The file's eleventh byte need not be a NUL, so the end is forced here.
  text[kSerialChars] = '\0';
  if (n < sizeof text) text[n] = '\0';
  std::memcpy(serial_, text, sizeof serial_);
}

bool cInstrumentInfo::SaveSerialNumber(const char* text) {
  char record[kSerialChars + 1] = {};
  if (text) std::strncpy(record, text, kSerialChars);
  // The number in memory changes before the file is written, so GetSerialNumber gives the new text
  // even when this returns false.
  std::memcpy(serial_, record, sizeof serial_);
  // The explicit size keeps the padding NULs: the file is 11 bytes long even for a short number.
  return plat::vfs::ReplaceFileContents(kSerialFile, std::string_view(record, sizeof record));
}

void cInstrumentInfo::WriteSerialToNvram(const char* text) {
  char record[kSerialChars] = {};
  // The NVRAM keeps exactly ten cells, without a terminator.
  if (text) std::memcpy(record, text, strnlen(text, kSerialChars));
  InstrumentInfoNeighbours().WriteNvramSerial(record, kSerialChars);
}

// The buffer must hold 11 bytes. It is cleared first because the default neighbour leaves the
// cells untouched, which then reads as an empty string.
char* cInstrumentInfo::ReadSerialFromNvram(char* buffer) {
  if (!buffer) return buffer;
  std::memset(buffer, 0, kSerialChars + 1);
  InstrumentInfoNeighbours().ReadNvramSerial(buffer, kSerialChars);
  buffer[kSerialChars] = '\0';
  return buffer;
}

bool cInstrumentInfo::SetComputerName(const char* text) {
  return plat::sysinfo::SetComputerName(text ? text : "") == ERROR_SUCCESS;
}

char* cInstrumentInfo::GetComputerName(char* buffer) {
  if (!buffer) return buffer;
  const std::string name = plat::sysinfo::ComputerName();
  // The buffer needs 17 bytes: up to 16 characters and the NUL.
  const size_t n = name.size() < 16 ? name.size() : 16;
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return buffer;
}

bool cInstrumentInfo::IsMousePresent() {
  // Only a found mouse is remembered; until then each call asks the system again.
  if (mousePresent_.load()) return true;
  if (plat::sysinfo::MousePresent()) mousePresent_.store(1);
  return mousePresent_.load() != 0;
}

const char* GetSoftwareRevision() { return "A.03.60"; }

bool IsReleaseRevision() {
  // The cast keeps a negative char out of toupper, where it would be undefined.
  return std::toupper(static_cast<unsigned char>(GetSoftwareRevision()[0])) == 'A';
}

bool KeepsSetupInNvram() {
  return InstrumentInfoNeighbours().IsBoardWindowMapped() && g_CmdSwitches.forceNoNvram == 0;
}

bool SavesSetupFiles() { return g_CmdSwitches.alwaysSaveSetups != 0 || KeepsSetupInNvram(); }

int32_t WindowsVersionClassOf(uint32_t platform, uint32_t major, uint32_t minor) {
  if (platform == 0xC000) {
    if (minor == 0) return 1;
    if (minor == 10) return 2;
    if (minor == 90) return 3;
    if (minor > 90) return 7;
    return 0;
  }
  if (major == 4) return 4;
  if (major == 5) return minor == 0 ? 5 : 6;
  if (major > 5) return 7;
  return 0;
}

int32_t GetWindowsVersion() {
  int32_t v = g_windowsVersion.load();
  if (v == 8) {
    // The layer keeps the class of the system the instrument believes it runs on.
    v = static_cast<int32_t>(plat::sysinfo::WindowsVersionClass());
    g_windowsVersion.store(v);
  }
  return v;
}

int32_t GetHelpLanguage() { return g_helpLanguage.load(); }

void SetHelpLanguage(int32_t index) {
  // An index outside 0-9 is ignored and the previous language stays.
  if (index >= 0 && index <= 9) g_helpLanguage.store(index);
}
