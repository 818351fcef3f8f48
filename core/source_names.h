// Names, colours and labels of the sources a user can choose: channels, digital channels, buses,
// memories, functions and the analysis signals. Names and labels are phrase-table entries
// (core/phrases.h), so a label edit is seen by every user of the name at once.
//
// Also kept here: the ordered list of selectable sources that menus and source selectors show,
// rebuilt whenever the set of sources changes, and the label records that bind a label text to
// the controls that show it.
#pragma once
#include <cstdint>

#include "core/signal_set.h"

// One source. `name` points at the phrase-table entry of the name: following it at each use sees
// label edits.
struct sSourceEntry {
  int32_t sourceId;  // the signal id; -1 marks an unused run-time entry
  uint8_t colour;    // text-window palette index
  uint8_t style;     // 0x20
  const char* const* name;
};

constexpr int kSourceCount = 56;          // constant table and run-time list
constexpr int kGroupedSourceCount = 29;   // with the digital channels in groups
constexpr int kAllWaveformsSource = 55;   // closes the run-time list

// The constant tables, in their menu order.
extern const sSourceEntry g_SourceTable[kSourceCount];
extern const sSourceEntry g_GroupedSourceTable[kGroupedSourceCount];

// ---- names and labels

// The source's name and (through `colour`, when given) its colour. With `grouped`, an id 4-35
// names the group of digital channels it stands for where it has one ("D7-D0" for 11). An id no
// table holds gives "" and leaves the colour alone.
const char* GetSourceName(int32_t sourceId, uint8_t* colour, bool grouped);
// The name from the constant table ("" when none).
const char* GetSourceNameById(int32_t sourceId);
// The label of source `index` (0-54): with `grouped` and a digital id the group name, with
// `compact` the menu label (the digits in the font's small figures), otherwise the label ("1",
// "E", "D0", "m1", ...). The colour comes from the run-time list (the constant table when the
// source is not in the list). "" for an index outside 0-54.
const char* GetSourceLabel(int32_t index, uint8_t* colour, bool grouped, bool compact);
// The label text of source index + 4 (the digital channel labels) and of source index.
const char* GetChannelLabelBuffer(int32_t index);
const char* GetSourceLabelBuffer(int32_t index);
bool IsChannelIndex(int32_t n);
// How many of the sixteen 8-bit groups of a signal set's four words have their top bit set.
int32_t CountHighBytes(const sSignalSet& set);

// ---- rebuilding names and the source list

// The channel sets the names and the list follow: the installed channels (sources that can
// acquire: analog channels with a real input and the model's digital channels) and the analog
// inputs that are external inputs. The channel settings keep them up to date; until they do, the
// four analog channels are installed and none is external.
void SetSourceChannelSets(const sSignalSet& installedChannels, const sSignalSet& externalInputs);

// Channel labels ("1".."4", "E" for the fourth input of a two-channel model) and channel names
// ("channel 1", or "external" alone for an external input).
void RebuildChannelLabels();
// RebuildChannelLabels, then the bus, memory, function, histogram and colour-grade names.
void RebuildSourceNames();
// The run-time list: installed channels (analog first), functions 1-4, memories 1-4, histogram,
// colour grade and the four analysis signals, closed by "all waveforms"; and the counts and the
// three source masks.
void RebuildSourceLists();

struct sSourceCounts {
  int32_t analog;
  int32_t digital;
  int32_t buses;      // buses are not listed: stays 0
  int32_t functions;
  int32_t analysis;
  int32_t total;      // every entry before the closing one
};
const sSourceCounts& GetSourceCounts();
// Entry i of the run-time list (0..kSourceCount-1); null outside.
const sSourceEntry* GetRunTimeSource(int32_t i);
// Source mask 0, 1 or 2 (an empty set for other numbers).
sSignalSet GetSourceMask(int32_t mask);

// ---- label records

// Binds a label to the controls that show it. A record table is a run of records closed by one
// whose `active` word is 0.
struct sLabelRecord {
  int32_t active;  // 1 = registered by RegisterLabelRecords
  int32_t labelIndex;
  int32_t word2;
  int32_t phrase;
  int32_t word4;
  void (*update)();
  struct {
    int32_t group;
    int32_t id;
  } controls[10];  // free pairs are {9, 255}
  // The settings summary text of the record: writes at `out`, answers the end of the text.
  char* (*format)(const sLabelRecord* record, char* out) = nullptr;
};

constexpr int kLabelTableSlots = 14;
constexpr int kLabelIndexCount = 64;

// Every slot takes the empty default table; the label index is cleared.
void InitLabelTables();
// Records `record` under its label index (indexes outside 0-63 are ignored).
void RegisterLabelRecord(const sLabelRecord* record);
// Registers every record of the table whose `active` word is 1.
void RegisterLabelRecords(const sLabelRecord* table);
// Slot below 14: the slot takes the table (the default table for null) and its records are
// registered. Other slots change nothing.
void InstallRecordTable(int32_t slot, const sLabelRecord* table);
const sLabelRecord* GetRecordTable(int32_t slot);
// The record registered under a label index, or null.
const sLabelRecord* GetLabelRecord(int32_t labelIndex);
