#include "settings/setup_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/block_checksum.h"
#include "core/file_utils.h"
#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "math/function_settings.h"
#include "platform/os/vfs.h"
#include "settings/channel_groups.h"
#include "settings/control_db.h"
#include "settings/control_groups.h"
#include "settings/control_values.h"
#include "settings/mask_polygons.h"
#include "settings/digital_pods.h"
#include "settings/display_settings.h"
#include "settings/measure_slots_section.h"

namespace {

// Section sizes of the current layout, in section order.
constexpr uint16_t kSectionSizes[kSetupSectionCount] = {
    68,  92,   528,  584, 200, 200,  200, 200,  152, 292, 292,  292,  292, 2596, 2624, 76,  1212, 280,
    160, 16,   44,   4,   36,  4,    4,   1148, 128, 1832, 1744, 108,  104, 564,  40,   24,  4344};
// The control group whose settings block each section copies; -1 for blocks kept here until
// their owners take them over, -2 for the measurement slots (the second block of group 35).
constexpr int8_t kSectionGroups[kSetupSectionCount] = {
    2,  4,  3,  24, 9,  10, 11, 12, 13, 14, 15, 16, 17, 35, -2, 20, 26, 25,
    37, 19, 38, -1, -1, -1, -1, 22, 21, -1, 23, 18, -1, -1, 39, 1,  34};

constexpr size_t kPolygonHeadBytes = sizeof(sMaskPolygonRecordHead);
constexpr size_t kPointBytes = sizeof(sMaskPoint);

constexpr uint32_t SumSizes() {
  uint32_t sum = 0;
  for (uint16_t s : kSectionSizes) sum += s;
  return sum;
}
static_assert(kSetupHeaderSize + SumSizes() == kSetupImageSize);

// Blocks kept here: live, shadow and factory contents of each.
struct OwnBlock {
  std::vector<uint8_t> state, shadow, defaults;
};

struct SectionTable {
  sSetupSection sections[kSetupSectionCount];
  OwnBlock own[kSetupSectionCount];
  SectionTable() {
    uint16_t offset = kSetupHeaderSize;
    for (int32_t s = 0; s < kSetupSectionCount; ++s) {
      const uint16_t size = kSectionSizes[s];
      sSettingsBlock block{nullptr, nullptr, nullptr, 0};
      if (kSectionGroups[s] == -2) {
        block = GetMeasureSetupSlotsBlock();
      } else if (kSectionGroups[s] >= 0) {
        block = GetGroupSettingsBlock(kSectionGroups[s]);
      }
      sSetupSection& sec = sections[s];
      if (block.current && block.size == size) {
        sec = {block.current, block.shadow, block.defaults, size, offset};
      } else {
        OwnBlock& o = own[s];
        o.state.assign(size, 0);
        o.shadow.assign(size, 0);
        o.defaults.assign(size, 0);
        sec = {o.state.data(), o.shadow.data(), o.defaults.data(), size, offset};
      }
      // The polygon header is written straight into its live block by a recall.
      if (s == kSetupPolygonSection) sec.shadow = sec.state;
      offset = static_cast<uint16_t>(offset + size);
    }
  }
};

SectionTable& SetupFileTable() {
  static SectionTable t;
  return t;
}

// Header length of a layout with n sections.
size_t HeaderLength(uint32_t sections) { return 28 + 4 * ((sections + 1) / 2); }

sSetupImageHeader ReadHeader(const uint8_t* image) {
  sSetupImageHeader h;
  std::memcpy(&h, image, sizeof(h));
  return h;
}

// Collects the in-use polygons behind the image; returns the bytes written after it.
size_t CollectPolygons(uint8_t* image, size_t capacity, sMaskPolygonBlockHeader* head) {
  size_t at = kSetupImageSize;
  uint32_t count = 0;
  for (int32_t n = 0; n < kMaskPolygonSlots; ++n) {
    const sMaskPolygon* p = GetMaskPolygon(n);
    if (p->state != 1) continue;
    const uint32_t points = std::min<uint32_t>(p->count, kMaskPolygonMaxPoints);
    const size_t need = kPolygonHeadBytes + points * kPointBytes;
    if (at + need > capacity) break;
    sMaskPolygonRecordHead rec{n, static_cast<int32_t>(points), p->closed};
    std::memcpy(image + at, &rec, sizeof(rec));
    std::memcpy(image + at + kPolygonHeadBytes, GetMaskPolygonPoints(n), points * kPointBytes);
    at += need;
    ++count;
  }
  head->count = count;
  head->skip = 0;
  head->totalSize = static_cast<uint32_t>(sizeof(sMaskPolygonBlockHeader) + (at - kSetupImageSize));
  std::memset(head->name, 0, sizeof(head->name));
  std::strncpy(head->name, GetMaskName(), sizeof(head->name) - 1);
  return at - kSetupImageSize;
}

// True when every setting of the image that a control keeps in a section's block is one the
// control can hold: a choice among its entries (or -1, "none"), a finite number. A control whose
// cell lies outside the blocks (a group that packs its record) is checked by its group's reapply.
// The function section is not looked at here: its own check puts a damaged function right
// (RevalidateFunctionSection). `at` are the sections' places in the image.
bool AreStoredSettingsSound(const uint8_t* image, const size_t* at) {
  const SectionTable& t = SetupFileTable();
  const uint8_t* functions = GetGroupSettingsBlock(kGroupFirstFunction).current;
  for (int32_t g = 0; g < kControlGroupCount; ++g) {
    int32_t count = 0;
    const sControlSlot* slots = GetGroupSlots(g, &count);
    for (int32_t i = 0; i < count; ++i) {
      const sControl* c = slots[i].control;
      const sControlCells cells = GetControlCells(c);
      const auto* cell = static_cast<const uint8_t*>(cells.current);
      if (!cell || cells.size == 0) continue;
      for (int32_t s = 0; s < kSetupSectionCount; ++s) {
        const sSetupSection& sec = t.sections[s];
        if (cell < sec.state || cell + cells.size > sec.state + sec.size) continue;
        if (sec.state == functions) break;
        const uint8_t* stored = image + at[s] + (cell - sec.state);
        if (c->kind == kControlOneOfN) {
          const sOneOfNValue& v = c->value->oneofn;
          int32_t value;
          std::memcpy(&value, stored, sizeof value);
          if (v.entries && v.count > 0 && value != -1 &&
              FindOneOfNEntry(v.entries, value, v.count) < 0)
            return false;
        } else if (c->kind == kControlContinuous) {
          const sContinuousValue& v = c->value->continuous;
          if (v.subtype == kSubtypeDouble) {
            double value;
            std::memcpy(&value, stored, sizeof value);
            if (!std::isfinite(value)) return false;
          } else if (v.subtype == kSubtypeFloat) {
            float value;
            std::memcpy(&value, stored, sizeof value);
            if (!std::isfinite(value)) return false;
          }
        }
        break;
      }
    }
  }
  return true;
}

}  // namespace

const sSetupSection* GetSetupSections() { return SetupFileTable().sections; }

bool IsSetupSectionHeldHere(int32_t section) {
  return section >= 0 && section < kSetupSectionCount &&
         !SetupFileTable().own[section].state.empty();
}

size_t BuildSetupImage(uint8_t* image, size_t capacity, uint32_t runState, bool withPolygons) {
  if (!image || capacity < kSetupImageSize) return 0;
  const SectionTable& t = SetupFileTable();
  // The measurement slots are kept by the measurement engine; the block takes them now.
  StoreMeasureSlotsSection();
  // The user colours and the active grids are kept by the display settings.
  StoreDisplaySettingsSections();
  // The inputs' probe settings are kept by the probe code; the channel records take them now.
  RecordChannelProbes();
  std::memset(image, 0, kSetupImageSize);
  sSetupImageHeader h{};
  h.size = kSetupImageSize;
  h.valid = 1;
  h.runState = runState;
  h.layoutIndex = kSetupLayoutIndex;
  h.layoutRevision = kSetupLayoutRevision;
  h.modelId = g_InstrumentInfo.GetModelId();
  for (int32_t s = 0; s < kSetupSectionCount; ++s) h.sectionSizes[s] = t.sections[s].size;
  std::memcpy(image, &h, sizeof(h));

  sMaskPolygonBlockHeader polygons{};
  size_t polygonBytes = 0;
  if (withPolygons) polygonBytes = CollectPolygons(image, capacity, &polygons);
  std::memcpy(t.sections[kSetupPolygonSection].state, &polygons, sizeof(polygons));

  for (const sSetupSection& sec : t.sections) std::memcpy(image + sec.offset, sec.state, sec.size);
  SetBlockChecksum(image, image + offsetof(sSetupImageHeader, checksum), kSetupImageSize);
  return polygonBytes;
}

int32_t ValidateSetupImage(const uint8_t* image, size_t length) {
  if (!image || length < kSetupHeaderSize) return kMsgNotSetupFile;
  const sSetupImageHeader h = ReadHeader(image);
  if (!g_InstrumentInfo.IsRealModelPair(h.modelId)) return kMsgNotSetupFile;
  static constexpr uint32_t kRevisionOfIndex[] = {12, 0, 1, 2, 4};
  if (h.layoutIndex > 4 || h.layoutRevision != kRevisionOfIndex[h.layoutIndex])
    return kMsgNotSetupFile;
  // Images of the older section layouts would need their owners' former block layouts to be
  // converted; this instrument has never written them, so they are refused.
  if (h.layoutIndex != static_cast<uint32_t>(kSetupLayoutIndex)) return kMsgNotSetupFile;
  return 0;
}

bool IsSetupImageIntact(const uint8_t* image, size_t length) {
  if (!image || length < kSetupHeaderSize) return false;
  const sSetupImageHeader h = ReadHeader(image);
  if (h.size < kSetupImageMinSize || h.size > kSetupImageMaxSize || h.size > length) return false;
  return ChecksumIsZero(image, h.size) && h.valid != 0;
}

const uint8_t* FindSetupImageSection(const uint8_t* image, size_t length, int32_t section,
                                     size_t* size) {
  if (size) *size = 0;
  if (section < 0 || section >= kSetupSectionCount || ValidateSetupImage(image, length) != 0 ||
      !IsSetupImageIntact(image, length))
    return nullptr;
  const sSetupImageHeader h = ReadHeader(image);
  const size_t imageEnd = std::min<size_t>(h.size, length);
  size_t pos = HeaderLength(kSetupSectionCount);
  for (int32_t s = 0; s < section; ++s) pos += h.sectionSizes[s];
  if (pos + h.sectionSizes[section] > imageEnd) return nullptr;
  if (size) *size = h.sectionSizes[section];
  return image + pos;
}

int32_t InstallSetupImage(uint8_t* image, size_t length, bool* polygonsInstalled) {
  if (polygonsInstalled) *polygonsInstalled = false;
  if (ValidateSetupImage(image, length) != 0) return kMsgNotSetupFile;
  const sSetupImageHeader h = ReadHeader(image);
  const size_t imageEnd = std::min<size_t>(h.size, length);
  const SectionTable& t = SetupFileTable();

  // Every section inside the image, each of its group's size: the layout fixes the sizes, and a
  // table that says otherwise is damaged (a section of size 0 would leave its group as it was).
  size_t pos = HeaderLength(kSetupSectionCount);
  size_t at[kSetupSectionCount];
  for (int32_t s = 0; s < kSetupSectionCount; ++s) {
    at[s] = pos;
    if (h.sectionSizes[s] != t.sections[s].size || pos + h.sectionSizes[s] > imageEnd)
      return kMsgNotSetupFile;
    pos += h.sectionSizes[s];
  }
  // The pods' sections are put in range first (an image saved before the pods kept their
  // settings there holds zeros).
  for (int32_t s = 0; s < kSetupSectionCount; ++s)
    if (kSectionGroups[s] >= kGroupFirstPod && kSectionGroups[s] < kGroupFirstPod + kPodCount)
      SanitizePodSettings(kSectionGroups[s] - kGroupFirstPod, image + at[s], h.sectionSizes[s]);
  // Settings no control can hold (damaged sections) would each be put right with a message of
  // their own: the image is refused whole instead.
  if (!AreStoredSettingsSound(image, at)) return kMsgNotSetupFile;

  // A slot table whose counts or indexes lie outside their tables is refused like any bad setup.
  if (!IsMeasureSlotsSectionValid(image + at[kMeasureSlotsSection],
                                  h.sectionSizes[kMeasureSlotsSection]))
    return kMsgNotSetupFile;

  // The polygon header and, when they are to be reinstalled, the polygons behind the sections.
  sMaskPolygonBlockHeader ph{};
  std::memcpy(&ph, image + at[kSetupPolygonSection],
              std::min<size_t>(h.sectionSizes[kSetupPolygonSection], sizeof(ph)));
  ph.name[sizeof(ph.name) - 1] = 0;
  const bool reinstall = ph.count > 0 && ph.skip == 0;
  if (reinstall) {
    if (ph.count > static_cast<uint32_t>(kMaskPolygonSlots)) return kMsgNotSetupFile;
    size_t p = pos;
    for (uint32_t i = 0; i < ph.count; ++i) {
      if (p + kPolygonHeadBytes > length) return kMsgNotSetupFile;
      sMaskPolygonRecordHead rec;
      std::memcpy(&rec, image + p, sizeof(rec));
      if (rec.index < 0 || rec.index >= kMaskPolygonSlots || rec.pointCount < 0 ||
          rec.pointCount > kMaskPolygonMaxPoints)
        return kMsgNotSetupFile;
      p += kPolygonHeadBytes + static_cast<size_t>(rec.pointCount) * kPointBytes;
      if (p > length) return kMsgNotSetupFile;
    }
  }

  // Everything checked: install.
  for (int32_t s = 0; s < kSetupSectionCount; ++s) {
    const sSetupSection& sec = t.sections[s];
    std::memcpy(sec.shadow, image + at[s], sec.size);
  }
  // A recalled function section is checked before its values serve as indices or sizes.
  const sSettingsBlock functions = GetGroupSettingsBlock(kGroupFirstFunction);
  if (functions.shadow && functions.size >= sizeof(sFunctionSection))
    RevalidateFunctionSection(reinterpret_cast<sFunctionSection*>(functions.shadow));
  // The stored name is terminated in the live block as well.
  std::memcpy(t.sections[kSetupPolygonSection].state, &ph,
              std::min<size_t>(sizeof(ph), t.sections[kSetupPolygonSection].size));
  if (reinstall) {
    ClearMaskPolygons(1);
    size_t p = pos;
    for (uint32_t i = 0; i < ph.count; ++i) {
      sMaskPolygonRecordHead rec;
      std::memcpy(&rec, image + p, sizeof(rec));
      p += kPolygonHeadBytes;
      if (rec.pointCount > 0) {
        sMaskPolygon* poly = GetMaskPolygon(rec.index);
        poly->state = kPolygonValid;
        poly->count = static_cast<uint16_t>(rec.pointCount);
        poly->closed = rec.word != 0 ? 1 : 0;
        if (rec.index < kMaskOwnPolygons) SetMaskPolygonDefined(rec.index, true);
        std::memcpy(GetMaskPolygonPoints(rec.index), image + p,
                    static_cast<size_t>(rec.pointCount) * kPointBytes);
      }
      p += static_cast<size_t>(rec.pointCount) * kPointBytes;
    }
    SetMaskName(ph.name);
    SetMaskLoaded();
    MarkMaskPolygonsRecalled();
    if (polygonsInstalled) *polygonsInstalled = true;
  }
  for (int32_t s = 0; s < kSetupSectionCount; ++s) {
    const uint16_t size = t.sections[s].size;
    std::memcpy(image + offsetof(sSetupImageHeader, sectionSizes) + 2 * s, &size, 2);
  }
  return 0;
}

int32_t WriteSetupFile(std::string_view path, const uint8_t* image, size_t polygonBytes,
                       bool showMessages) {
  const std::string name = GetFileNamePart(path);
  if (showMessages) ShowUserMessage(kMsgSaving);
  std::string bytes(1, static_cast<char>(kSetupFileRevision));
  bytes.append(reinterpret_cast<const char*>(image), kSetupImageSize + polygonBytes);
  std::string problem;
  int32_t error = 0;
  if (!plat::vfs::ReplaceFileContents(path, bytes, &problem)) {
    error = MapWin32Error(plat::GetLastError());
    if (error == kFileOk) error = kFileErrReadOnly;  // a failure is never reported as success
    std::fprintf(stderr, "Vantor: setup not stored: %s\n", problem.c_str());
  }
  if (showMessages) ShowUserMessage(-kMsgSaving);
  if (error) {
    if (showMessages) ShowUserMessageWith(error, name.c_str(), -1);
    return error;
  }
  if (showMessages) ShowUserMessageWith(kMsgSetupSaved, name.c_str(), -1);
  return 0;
}

int32_t ReadSetupFile(std::string_view path, uint8_t* buffer, size_t* length) {
  *length = 0;
  FileHandle file = OpenFileForReadInDir(path);
  if (!file) return MapWin32Error(plat::GetLastError());
  uint8_t revision = 0;
  DWORD got = 0;
  int32_t error = ReadFileChecked(file.get(), &revision, 1, &got);
  if (!error && (got != 1 || revision != kSetupFileRevision)) {
    CloseHandleChecked(file);
    return kMsgUnknownFileType;
  }
  if (!error) error = ReadFileChecked(file.get(), buffer, kSetupBufferSize, &got);
  const int32_t closeError = CloseHandleChecked(file);
  if (!error) error = closeError;
  if (error) return error;
  // Bytes of an earlier, longer image must not pass for part of this one.
  std::memset(buffer + got, 0, kSetupBufferSize - got);
  // A truncated or damaged image (size, valid flag, check word) is no setup file; whether an
  // intact one suits this instrument is the caller's test (ValidateSetupImage).
  if (!IsSetupImageIntact(buffer, got)) {
    std::memset(buffer, 0, got);
    return kMsgNotSetupFile;
  }
  *length = got;
  return 0;
}
