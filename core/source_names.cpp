/*
 * Maps source ids to names, colours and labels by searching constant tables whose entries point
 * into the phrase table, and derives from them the run-time list of selectable sources.
 * SetSourceChannelSets only stores the channel sets; RebuildSourceNames and RebuildSourceLists
 * must run afterwards for names, list, counts and masks to follow. The rebuild functions write
 * phrase entries in place, so the tables stay constant while the texts change. A separate part at
 * the end indexes label records by label number, filled from tables installed in slots.
 */
#include "core/source_names.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/instrument_info.h"
#include "core/phrases.h"

namespace {

constexpr uint8_t kStyle = 0x20;
// Labels are found by adding the source index to a base: source 5 has its label at 870 + 5 = 875
// and its compact label at 1469 + 5 = 1474.
constexpr int kFirstLabelPhrase = 870;
constexpr int kFirstCompactLabelPhrase = 1469;
constexpr int kLastLabelledSource = 54;

// Phrases the names are built from.
constexpr int kPhraseChannel = 11;
constexpr int kPhraseExternal = 18;
constexpr int kPhraseMemory = 80;
constexpr int kPhraseFunction = 81;
constexpr int kPhraseBus = 968;
constexpr int kPhraseAllWaveforms = 101;

// Name phrases of the sources (editable entries).
constexpr int kChannelNamePhrase = 814;    // 814-817
constexpr int kBusNamePhrase = 850;        // 850-853
constexpr int kMemoryNamePhrase = 854;     // 854-857
constexpr int kFunctionNamePhrase = 862;   // 862-865
constexpr int kHistogramNamePhrase = 866;
constexpr int kColorGradeNamePhrase = 867;

constexpr sSourceEntry E(int32_t id, uint8_t colour, int phrase) {
  return {id, colour, kStyle, &gPhraseTable[phrase]};
}

}  // namespace

// The order is that of the menus, not of the ids: 48-51 stand before 40-43, and 44-47 come near
// the end. An id is therefore no index into this table and has to go through Find.
const sSourceEntry g_SourceTable[kSourceCount] = {
    E(0, 0x15, 814), E(1, 0x16, 815), E(2, 0x17, 816), E(3, 0x18, 817),
    E(4, 0x19, 818), E(5, 0x19, 819), E(6, 0x19, 820), E(7, 0x19, 821),
    E(8, 0x19, 822), E(9, 0x19, 823), E(10, 0x19, 824), E(11, 0x19, 825),
    E(12, 0x19, 826), E(13, 0x19, 827), E(14, 0x19, 828), E(15, 0x19, 829),
    E(16, 0x19, 830), E(17, 0x19, 831), E(18, 0x19, 832), E(19, 0x19, 833),
    E(20, 0x19, 834), E(21, 0x19, 835), E(22, 0x19, 836), E(23, 0x19, 837),
    E(24, 0x19, 838), E(25, 0x19, 839), E(26, 0x19, 840), E(27, 0x19, 841),
    E(28, 0x19, 842), E(29, 0x19, 843), E(30, 0x19, 844), E(31, 0x19, 845),
    E(32, 0x19, 846), E(33, 0x19, 847), E(34, 0x19, 848), E(35, 0x19, 849),
    E(36, 0x1B, 850), E(37, 0x1B, 851), E(38, 0x1B, 852), E(39, 0x1B, 853),
    E(48, 0x15, 862), E(49, 0x16, 863), E(50, 0x17, 864), E(51, 0x18, 865),
    E(40, 0x1C, 854), E(41, 0x1C, 855), E(42, 0x1C, 856), E(43, 0x1C, 857),
    E(52, 0x1C, 866), E(53, 0x37, 867),
    E(44, 0x15, 858), E(45, 0x16, 859), E(46, 0x17, 860), E(47, 0x18, 861),
    E(54, 0x1B, 868), E(55, 0x1B, kPhraseAllWaveforms),
};

// Five entries stand for all the digital channels, under ids 4, 11, 19, 27 and 35. Other digital
// ids, such as 12, have no entry here.
const sSourceEntry g_GroupedSourceTable[kGroupedSourceCount] = {
    E(0, 0x15, 814), E(1, 0x16, 815), E(2, 0x17, 816), E(3, 0x18, 817),
    E(4, 0x19, 1458), E(11, 0x19, 1383), E(19, 0x19, 1384), E(27, 0x19, 1385),
    E(35, 0x19, 1386),
    E(36, 0x1B, 850), E(37, 0x1B, 851), E(38, 0x1B, 852), E(39, 0x1B, 853),
    E(48, 0x15, 862), E(49, 0x16, 863), E(50, 0x17, 864), E(51, 0x18, 865),
    E(40, 0x1C, 854), E(41, 0x1C, 855), E(42, 0x1C, 856), E(43, 0x1C, 857),
    E(52, 0x1C, 866), E(53, 0x37, 867),
    E(44, 0x15, 858), E(45, 0x16, 859), E(46, 0x17, 860), E(47, 0x18, 861),
    E(54, 0x1B, 868), E(55, 0x1B, kPhraseAllWaveforms),
};

namespace {

// The run-time state. Used on the GUI thread and by remote sessions inside the settings
// bracket, which serialises them.
sSourceEntry g_runTimeList[kSourceCount];
sSourceCounts g_counts{};
sSignalSet g_masks[3];
sSignalSet g_installedChannels(kSignalCount, 0, 3);
sSignalSet g_externalInputs(kSignalCount);

const sSourceEntry* Find(const sSourceEntry* table, int count, int32_t id) {
  for (int i = 0; i < count; ++i)
    if (table[i].sourceId == id) return &table[i];
  return nullptr;
}

const char* NameOf(const sSourceEntry& e) {
  // The pointer is followed on each call, so a rebuilt name shows without touching the source
  // entry.
  const char* text = *e.name;
  return text ? text : "";
}

// Writes "<phrase> <digit>" (or the phrase alone without a digit) into an editable name entry.
void SetName(int namePhrase, int wordPhrase, char digit) {
  // snprintf cuts a longer text to this buffer and still terminates it.
  char text[kEditablePhraseSize + 8];
  if (digit)
    std::snprintf(text, sizeof text, "%s %c", GetPhrase(wordPhrase), digit);
  else
    std::snprintf(text, sizeof text, "%s", GetPhrase(wordPhrase));
  SetPhraseBufferText(namePhrase, text);
}

struct ClearedList {
  ClearedList() {
    // Zeroed entries would carry id 0, which is the first analog channel, so unused ones are
    // marked -1 before the first rebuild. Their name pointer is set too, so following it is valid.
    for (auto& e : g_runTimeList) e = {-1, 0, 0, &gPhraseTable[kPhraseAllWaveforms]};
  }
};
ClearedList g_clearedList;

}  // namespace

const char* GetSourceName(int32_t sourceId, uint8_t* colour, bool grouped) {
  const sSourceEntry* e = nullptr;
  if (grouped && sourceId >= 4 && sourceId <= 35)
    e = Find(g_GroupedSourceTable, kGroupedSourceCount, sourceId);
  // A digital id that heads no group, such as 12, falls back to its single-channel entry even when
  // grouped is asked for.
  if (!e) e = Find(g_SourceTable, kSourceCount, sourceId);
  if (!e) return "";
  if (colour) *colour = e->colour;
  return NameOf(*e);
}

const char* GetSourceNameById(int32_t sourceId) {
  const sSourceEntry* e = Find(g_SourceTable, kSourceCount, sourceId);
  return e ? NameOf(*e) : "";
}

const char* GetSourceLabel(int32_t index, uint8_t* colour, bool grouped, bool compact) {
  if (index < 0 || index > kLastLabelledSource) return "";
  if (colour) {
    // The run-time list is searched by id because its positions shift with the installed channels.
    const sSourceEntry* e = Find(g_runTimeList, kSourceCount, index);
    if (!e) e = Find(g_SourceTable, kSourceCount, index);
    if (e) *colour = e->colour;
  }
  if (index >= 4 && index <= 35) {
    // The null colour keeps the one already chosen above from the run-time list.
    if (grouped) return GetSourceName(index, nullptr, true);
    if (compact) return GetPhrase(kFirstCompactLabelPhrase + index);
  } else if (compact) {
    return GetPhrase(kFirstCompactLabelPhrase + index);
  }
  return GetPhrase(kFirstLabelPhrase + index);
}

const char* GetChannelLabelBuffer(int32_t index) { return GetSourceLabelBuffer(index + 4); }

const char* GetSourceLabelBuffer(int32_t index) {
  if (index < 0 || index > kLastLabelledSource) return "";
  return GetPhrase(kFirstLabelPhrase + index);
}

bool IsChannelIndex(int32_t n) { return n >= 0 && n <= 3; }

int32_t CountHighBytes(const sSignalSet& set) {
  int32_t n = 0;
  // The mask picks bits 7, 15, 23 and 31 of each word. A set holding ids 7, 8 and 15 has first
  // word 0x8180 and counts 2, as id 8 is not the top bit of its byte.
  for (uint32_t w : set.words)
    for (int b = 0; b < 4; ++b)
      if (w & (0x80u << (8 * b))) ++n;
  return n;
}

void SetSourceChannelSets(const sSignalSet& installedChannels, const sSignalSet& externalInputs) {
  g_installedChannels = installedChannels;
  g_externalInputs = externalInputs;
}

void RebuildChannelLabels() {
  for (int c = 0; c < 4; ++c) {
    // The label is a one-character string whose character also ends the channel name, so on a
    // two-channel model the fourth input uses E in both unless it is external.
    const char label[2] = {
        static_cast<char>(g_InstrumentInfo.IsTwoChannel() && c == 3 ? 'E' : '1' + c), '\0'};
    SetPhraseBufferText(kFirstLabelPhrase + c, label);
    if (g_externalInputs.Contains(c))
      SetName(kChannelNamePhrase + c, kPhraseExternal, 0);
    else
      SetName(kChannelNamePhrase + c, kPhraseChannel, label[0]);
  }
}

void RebuildSourceNames() {
  RebuildChannelLabels();
  for (int i = 0; i < 4; ++i) {
    SetName(kBusNamePhrase + i, kPhraseBus, static_cast<char>('1' + i));
    SetName(kMemoryNamePhrase + i, kPhraseMemory, static_cast<char>('1' + i));
    // These four phrases belong to source ids 48-51. The names of ids 44-47 use phrases 858-861,
    // which this function leaves alone.
    SetName(kFunctionNamePhrase + i, kPhraseFunction, static_cast<char>('1' + i));
  }
  SetPhraseBufferText(kHistogramNamePhrase, "histogram");
  SetPhraseBufferText(kColorGradeNamePhrase, "color grade");
}

void RebuildSourceLists() {
  // Resetting the id is enough to free an entry; its other fields are overwritten when the entry
  // is used again.
  for (auto& e : g_runTimeList) e.sourceId = -1;
  for (auto& m : g_masks) m = sSignalSet(kSignalCount);
  g_counts = {};
  int n = 0;
  auto add = [&n](int32_t id, bool m0, bool m1, bool m2) {
    const sSourceEntry* e = Find(g_SourceTable, kSourceCount, id);
    // The last entry is held back for the closing one, so the write at index n after the additions
    // stays inside the list.
    if (!e || n >= kSourceCount - 1) return;
    g_runTimeList[n++] = *e;
    if (m0) g_masks[0].Add(id);
    if (m1) g_masks[1].Add(id);
    if (m2) g_masks[2].Add(id);
  };
  // Ascending ids put the analog channels ahead of the digital ones.
  for (int id = 0; id <= 35; ++id) {
    if (!g_installedChannels.Contains(id)) continue;
    add(id, true, true, true);
    if (id < 4)
      ++g_counts.analog;
    else
      ++g_counts.digital;
  }
  for (int id = 48; id <= 51; ++id, ++g_counts.functions) add(id, true, true, true);
  for (int id = 40; id <= 43; ++id) add(id, true, true, true);
  // The masks differ in these two sources: the histogram is in masks 0 and 1, the colour grade in
  // mask 0 alone.
  add(52, true, true, false);
  add(53, true, false, false);
  // The analysis signals; the measurement trend of 45 is listed but takes part in no mask.
  add(44, true, true, true);
  add(45, false, false, false);
  add(46, true, true, true);
  add(47, true, true, true);
  g_counts.analysis = 4;
  // The total also covers memories, histogram and colour grade, which have no count of their own.
  // With four analog channels and no digital ones it is 4 + 4 + 4 + 2 + 4 = 18, and the closing
  // entry sits at index 18.
  g_counts.total = n;
  g_runTimeList[n] = {kAllWaveformsSource, 0x1B, kStyle, &gPhraseTable[kPhraseAllWaveforms]};
}

// The reference shows the live counts, so the values change under the caller at the next
// RebuildSourceLists.
const sSourceCounts& GetSourceCounts() { return g_counts; }

const sSourceEntry* GetRunTimeSource(int32_t i) {
  if (i < 0 || i >= kSourceCount) return nullptr;
  // An index past the closing entry still gives a pointer, to an entry with id -1; callers have to
  // check the id as well as null.
  return &g_runTimeList[i];
}

sSignalSet GetSourceMask(int32_t mask) {
  if (mask < 0 || mask > 2) return sSignalSet(kSignalCount);
  return g_masks[mask];
}

// ---- label records

namespace {
// Its single record has active 0, so a walk over it ends at once and a slot without a table needs
// no null check.
const sLabelRecord kDefaultLabelTable[1] = {};
const sLabelRecord* g_recordTables[kLabelTableSlots];
const sLabelRecord* g_labelIndex[kLabelIndexCount];

struct InitialTables {
  // Runs during static initialisation, after the arrays above it in this file.
  InitialTables() { InitLabelTables(); }
};
InitialTables g_initialTables;
}  // namespace

void InitLabelTables() {
  for (auto& t : g_recordTables) t = kDefaultLabelTable;
  for (auto& r : g_labelIndex) r = nullptr;
}

void RegisterLabelRecord(const sLabelRecord* record) {
  if (!record || record->labelIndex < 0 || record->labelIndex >= kLabelIndexCount) return;
  // The pointer is stored, not the record, so the record must outlive its registration. A later
  // record with the same label index replaces the earlier one.
  g_labelIndex[record->labelIndex] = record;
}

void RegisterLabelRecords(const sLabelRecord* table) {
  if (!table) return;
  // A record whose active word is neither 0 nor 1 is passed over without ending the walk. The
  // closing 0 record is required, since nothing else bounds the loop.
  for (const sLabelRecord* r = table; r->active != 0; ++r)
    if (r->active == 1) RegisterLabelRecord(r);
}

void InstallRecordTable(int32_t slot, const sLabelRecord* table) {
  if (slot < 0 || slot >= kLabelTableSlots) return;
  g_recordTables[slot] = table ? table : kDefaultLabelTable;
  // Labels registered from the slot's previous table stay in the index unless the new table has
  // the same label indexes, so a replaced table must remain alive.
  RegisterLabelRecords(g_recordTables[slot]);
}

const sLabelRecord* GetRecordTable(int32_t slot) {
  if (slot < 0 || slot >= kLabelTableSlots) return nullptr;
  return g_recordTables[slot];
}

const sLabelRecord* GetLabelRecord(int32_t labelIndex) {
  if (labelIndex < 0 || labelIndex >= kLabelIndexCount) return nullptr;
  return g_labelIndex[labelIndex];
}
