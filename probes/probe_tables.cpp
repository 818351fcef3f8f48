/*
 * Holds the fixed descriptions of probe types, adapters, heads and smart-probe models, and hands
 * out pointers to them by index. The blocks for type ids are assembled together on the first
 * request: defaults go down first, then the coded types and the named models overwrite them. The
 * tables refer to one another by position, so the order of entries is part of the data: accessory
 * lists hold indices into the adapter and head tables, and a descriptor's kind picks its names.
 * SmartProbeModelIndex turns a model name into the index that the other smart-model lookups take.
 * Lookups check the range first and answer null, or "" for accessory names, when the index is
 * outside.
 */
#include "probes/probe_tables.h"

#include <cstring>
#include <iterator>

namespace {

constexpr sUnits kProbeTablesVolts = {kUnitVolt, kUnitConstant, 1, 0};
constexpr sUnits kAmperes = {kUnitAmpere, kUnitConstant, 1, 0};
constexpr sUnits kProbeTablesRatio = {kUnitRatio, kUnitConstant, 1, 0};
constexpr sUnits kNoUnits = {0, kUnitConstant, 1, 0};
constexpr const char* kVendor = "Corvane Technologies";

// The position is the type id, so an entry cannot be moved without renaming a probe. Ids 15-17
// repeat the text of id 5, whose gain and input values they also share in kCodedRows.
constexpr const char* kTypeNames[kProbeTypeNameCount] = {
    "No Probe",           "User Defined Probe", "Unknown Probe",       "1:1 1M Ohm Probe",
    "1:1 50 Ohm Probe",   "10:1 1M Ohm Probe",  "10:1 50 Ohm Probe",   "100:1 1M Ohm Probe",
    "100:1 50 Ohm Probe", "5:1 50 Ohm Probe",   "20:1 50 Ohm Probe",   "20:1 1M Ohm Probe",
    "50:1 50 Ohm Probe",  "200:1 50 Ohm Probe", "1000:1 1M Ohm Probe", "10:1 1M Ohm Probe",
    "10:1 1M Ohm Probe",  "10:1 1M Ohm Probe",  "100:1 1M Ohm Probe",  "20:1 1M Ohm Probe"};

struct sKindNames {
  const char* longName;
  const char* shortName;
};
// Indexed by the kind stored in each accessory descriptor. Several kinds share the same text, for
// example 9, 12 and 15 are all "SE Browser", so a name does not identify a kind.
constexpr sKindNames kKindNames[kAccessoryKindCount] = {
    {"No Adapter", "No Adapter"},        {"5:1 Atten", "5:1 Atten"},
    {"10:1 Atten", "10:1 Atten"},        {"20:1 Atten", "20:1 Atten"},
    {"50:1 Atten", "50:1 Atten"},        {"100:1 Atten", "100:1 Atten"},
    {"AC Coupler", "AC Coupler"},        {"Misc Adapter", "Misc Adapter"},
    {"No Head", "No Head"},              {"SE Browser", "SE Brwsr"},
    {"SE Socketed", "SE Sckt"},          {"SE Solder-In", "SE Sldr"},
    {"SE Browser", "SE Brwsr"},          {"SE Socketed", "SE Sckt"},
    {"SE Solder-In", "SE Sldr"},         {"SE Browser", "SE Brwsr"},
    {"SE Socketed", "SE Sckt"},          {"SE Solder-In", "SE Sldr"},
    {"Diff Browser", "DF Brwsr"},        {"Diff Socketed", "DF Sckt"},
    {"Diff Solder-In", "DF Sldr"},       {"Diff Browser", "DF Brwsr"},
    {"Diff Socketed", "DF Sckt"},        {"Diff Solder-In", "DF Sldr"},
    {"Diff Browser", "DF Brwsr"},        {"Diff Solder-In", "DF Sldr"},
    {"Diff SMA", "DF SMA"},              {"1:1 Probe", "1:1 Probe"},
    {"10:1 Probe", "10:1 Probe"},        {"20:1 Probe", "20:1 Probe"},
    {"100:1 Probe", "100:1 Probe"},      {"R6174A Probe", "R6174A Probe"}};

// ---- Gain and input blocks of ids 0-42

struct sCodedRow {
  // Ids that share one set of values. Real ids must come first, because reading stops at the first
  // negative one; a row with all four places used, such as 5, 15, 16, 17, needs no end mark.
  int32_t ids[4];
  float gain;
  int32_t message;
  // Follows the type name: 1 for the 1M Ohm types and 0 for the 50 Ohm ones. Ids 5 and 6 are both
  // 10:1 with gain 0.1 and differ only here.
  int32_t impedance;
};
// Resistor-coded and unknown types (ids -1 end a row).
constexpr sCodedRow kCodedRows[] = {
    {{3, -1, -1, -1}, 1.0f, 55, 1},     {{4, -1, -1, -1}, 1.0f, 55, 0},
    {{5, 15, 16, 17}, 0.1f, 57, 1},     {{6, -1, -1, -1}, 0.1f, 57, 0},
    {{7, 18, -1, -1}, 0.01f, 156, 1},   {{8, 13, -1, -1}, 0.01f, 156, 0},
    {{9, -1, -1, -1}, 0.2f, 153, 0},    {{11, 19, -1, -1}, 0.05f, 154, 1},
    {{10, -1, -1, -1}, 0.05f, 154, 0},  {{12, -1, -1, -1}, 0.02f, 155, 0},
    {{14, -1, -1, -1}, 0.001f, 158, 1}};
constexpr int32_t kCodedFlags = 0xD4;
constexpr int32_t kModelMessage = 209;

// Gain and input blocks are indexed by the type id itself. Text and capability blocks start at
// kProbe7353A, so that id must be subtracted before indexing them.
struct sBuiltIn {
  sProbeGainBlock gain[kProbeLastId + 2];
  sProbeInputBlock input[kProbeLastId + 2];
  sProbeTextBlock text[kProbeLastId - kProbe7353A + 1];
  sProbeCapBlock cap[kProbeLastId - kProbe7353A + 1];
};

// Fills the block by member order, so a change to the order of members in sProbeInputBlock must be
// repeated here. The caller chooses message, impedance and flags; the rest is the same for each
// built-in type until changed afterwards.
sProbeInputBlock InputBlock(int32_t message, int32_t impedance, int32_t flags) {
  return {message, 0.0f, impedance, 1, kProbeTablesVolts, kProbeTablesRatio, flags};
}

// Expects a zeroed block. Each strncpy leaves the last byte of its field untouched, so a name that
// fills the field is terminated only because that byte was already 0.
void SetText(sProbeTextBlock& t, const char* model, const char* description, float bw,
             float bw2, float r, float c, float maxIn) {
  std::strncpy(t.vendor, kVendor, sizeof t.vendor - 1);
  std::strncpy(t.model, model, sizeof t.model - 1);
  std::strncpy(t.description, description, sizeof t.description - 1);
  t.modeCode = 1;
  t.bandwidth = bw;
  t.bandwidth2 = bw2;
  t.resistance = r;
  t.capacitance = c;
  t.maxInput = maxIn;
}

// Builds a range centred on zero, in the order minimum, maximum, resolution: Sym(0.3f, 0.001f)
// gives -0.3 to 0.3 in steps of 0.001.
sProbeRange Sym(float v, float res) { return {-v, v, res}; }

// The six flags are given in the order of the assignments below, not by name. Only three of the
// ranges are written; the others keep what the block held, which is zero for blocks from
// MakeBuiltIn.
void SetCap(sProbeCapBlock& c, const int32_t (&flags)[6], sProbeRange dyn, sProbeRange cm,
            sProbeRange off) {
  c.flag0 = flags[0];
  c.modeFlagA = flags[1];
  c.modeFlagB = flags[2];
  c.flag3 = flags[3];
  c.rangeMode = flags[4];
  c.invertOffset = flags[5];
  c.ranges[kRangeDynamic] = dyn;
  c.ranges[kRangeCommonMode] = cm;
  c.ranges[kRangeOffset] = off;
}

// Works from general to particular, and later steps overwrite earlier ones, so the order of the
// steps matters. An id that no later step names keeps the defaults.
sBuiltIn MakeBuiltIn() {
  sBuiltIn b{};
  // Unity gain and no input flags for each id. Ids up to kProbeUnknown get message 58, later ones
  // the message used for models.
  for (int32_t id = 0; id <= kProbeLastId; ++id) {
    b.gain[id] = {1.0f, 0.0f, 1.0f, 0.0f, 1};
    b.input[id] = InputBlock(id <= kProbeUnknown ? 58 : kModelMessage, 1, 0);
  }
  for (const sCodedRow& row : kCodedRows) {
    for (int32_t id : row.ids) {
      if (id < 0) break;
      // Only the gain factor changes here, the other gain members keep their defaults, while the
      // input block is replaced whole. For id 7 the result is gain 0.01 with message 156 and
      // impedance 1.
      b.gain[id].gain = row.gain;
      b.input[id] = InputBlock(row.message, row.impedance, kCodedFlags);
    }
  }
  // Replaces both blocks of the id entirely, so any exception for one model has to be set after
  // this call.
  auto model = [&](int32_t id, float gain, float offsetGain, float delay, int32_t impedance) {
    b.gain[id] = {gain, 0.0f, offsetGain, delay, 1};
    b.input[id] = InputBlock(kModelMessage, impedance, kCodedFlags);
  };
  model(kProbe7353A, 1.0f, 0.052f, 1.05e-8f, 0);
  model(kProbe7352A, 0.1f, 0.427f, 8.1e-9f, 0);
  model(kProbeQ4821A, 0.2f, 1.0f, 0.0f, 0);
  model(kProbeQ4822A, 0.2f, 1.0f, 0.0f, 0);
  model(kProbe7347A, 0.1f, 1.0f, 2.8e-8f, 1);
  // The current probe departs from the common values in two places: its offset gain may not be
  // calibrated, and its input is in amperes instead of volts. Moved before model(), both settings
  // would be lost.
  b.gain[kProbe7347A].offsetGainCalAllowed = 0;
  b.input[kProbe7347A].units = kAmperes;
  model(kProbeQ4897A, 0.86f, 0.186f, 0.0f, 0);

  // These helpers turn an id into a position in the shorter arrays, so they may only be given ids
  // from kProbe7353A to kProbeLastId.
  auto text = [&](int32_t id) -> sProbeTextBlock& { return b.text[id - kProbe7353A]; };
  auto cap = [&](int32_t id) -> sProbeCapBlock& { return b.cap[id - kProbe7353A]; };
  // Gives ids without a description of their own a usable mode code and flags, with empty strings
  // and zero ranges. The SetText and SetCap calls further down overwrite this for the named
  // models, so the loop must run first.
  for (int32_t id = kProbe7353A; id <= kProbeLastId; ++id) {
    text(id).modeCode = 1;
    SetCap(cap(id), {1, 1, 1, 0, 1, 0}, {}, {}, {});
  }
  SetText(text(kProbe7353A), "7353A", "Differential Probe", 2e8f, -2e8f, 1e6f, 7e-12f, 200);
  SetCap(cap(kProbe7353A), {1, 1, 0, 0, 1, 0}, Sym(0.3f, 0.001f), Sym(18, 0.001f),
         Sym(18, 0.001f));
  SetText(text(kProbe7352A), "7352A", "Active Probe", 2.5e9f, -2.5e9f, 1e6f, 6e-13f, 40);
  SetCap(cap(kProbe7352A), {1, 0, 1, 0, 1, 0}, Sym(5, 0), {}, Sym(20, 0.001f));
  SetText(text(kProbeQ4821A), "Q4821A", "Telecom Probe Adapter", 1e8f, 10000, 0, 0, 5);
  SetCap(cap(kProbeQ4821A), {1, 0, 1, 0, 0, 0}, Sym(5, 0.001f), Sym(300, 0.001f), {});
  SetText(text(kProbeQ4822A), "Q4822A", "Telecom Probe Adapter", 1e9f, 0, 75, 0, 5);
  SetCap(cap(kProbeQ4822A), {1, 0, 1, 0, 0, 0}, Sym(5, 0.001f), {}, {});
  SetText(text(kProbe7347A), "7347A", "Current Probe", 5e7f, 0, 0, 0, 15);
  SetCap(cap(kProbe7347A), {1, 0, 1, 0, 0, 0}, {}, {}, {});
  SetText(text(kProbeQ4897A), "Q4897A", "1 MOhm Input Converter", 5e8f, 0, 1e6f, 1.2e-11f, 100);
  SetCap(cap(kProbeQ4897A), {1, 0, 1, 0, 1, 1}, Sym(0.8f, 0), {}, Sym(5, 0.0001f));
  return b;
}

// The table is built on the first call and then lives until the program ends, so pointers into it
// stay valid. The language guarantees a single construction even when several threads call at
// once.
const sBuiltIn& BuiltIn() {
  static const sBuiltIn b = MakeBuiltIn();
  return b;
}

// ---- Accessories

constexpr sProbeAccessoryDesc Adapter(const char* part, float gain, float lfr, float bw, float r,
                                      float c, float maxIn, float maxCm, int32_t unit,
                                      int32_t kind) {
  // Takes both names from the kind, so a descriptor cannot disagree with kKindNames. The kind must
  // therefore be a valid index; -1 is possible only in entries written out by hand.
  return {kVendor,
          part,
          kKindNames[kind].longName,
          kKindNames[kind].shortName,
          gain,
          1.0f,
          lfr,
          bw,
          r,
          c,
          maxIn,
          maxCm,
          {unit, kUnitConstant, 1, 0},
          kind};
}
// Positions are used as indices by the kAdapters lists further down, so new entries belong at the
// end. Entry 0 stands for no adapter: its strings are null, its gain is 1, and its kind of -1
// yields "" from the name lookups. Entry 3 shows a normal case: gain 0.01 with kind 5, "100:1
// Atten".
const sProbeAccessoryDesc kAdapters[kAdapterDescCount] = {
    {nullptr, nullptr, nullptr, nullptr, 1, 1, 0, 0, 0, 0, 0, 0, kNoUnits, -1},
    Adapter("7418-9350", 1, 15, 2e8f, 1e6f, 7e-12f, 200, 500, 0, 6),
    Adapter("7418-9351", 0.1f, 0, 2e8f, 9e6f, 3.5e-12f, 500, 500, 0, 2),
    Adapter("7418-9352", 0.01f, 0, 2e8f, 1e7f, 2e-12f, 500, 500, 0, 5),
    Adapter("09377-51402", 1, 0, 5e8f, 1e6f, 0, 42, 42, 0, 6),
    Adapter("09377-51403", 0.1f, 0, 5e8f, 0, 0, 42, 42, 0, 2),
    Adapter("09382-51405", 0.1f, 0, 1e9f, 0, 0, 42, 42, 0, 2),
    Adapter("09382-51406", 0.05f, 0, 1e9f, 0, 0, 42, 42, 0, 3),
    Adapter("Standard 1:1", 1, 0, 0, 0, 0, 0, 0, 0, 27),
    Adapter("Standard 10:1", 0.1f, 0, 0, 0, 0, 0, 0, 0, 28),
    Adapter("Standard 20:1", 0.05f, 0, 0, 0, 0, 0, 0, 0, 29),
    Adapter("Standard 100:1", 0.01f, 0, 0, 0, 0, 0, 0, 0, 30),
    Adapter("R6174A", 0.1f, 0, 5e7f, 0, 0, 15, 0, kUnitAmpere, 31)};

// Differs from Adapter in its fixed values: 0.71 in place of 1, one capacitance for all heads and
// no units. The capacitance that depends on head and mode comes from kHeadCr instead.
constexpr sProbeAccessoryDesc Head(const char* part, float gain, float lfr, float bw, float r,
                                   float maxIn, float maxCm, int32_t kind) {
  return {kVendor,    part,       kKindNames[kind].longName, kKindNames[kind].shortName,
          gain,       0.71f,      lfr,
          bw,         r,          3e-13f,
          maxIn,      maxCm,      kNoUnits,
          kind};
}
// The same positions index kHeadCr and appear in the head orders and in BandwidthColumn, so all of
// them must change together. Entry 0 carries texts, unlike entry 0 of the adapters, which has null
// strings.
const sProbeAccessoryDesc kHeads[kHeadDescCount] = {
    {"", "No Head", "Undefined", "?", 1, 0.71f, 0, 0, 0, 0, 0, 0, kNoUnits, -1},
    Head("Q4876A", 0.1f, 15, 7e9f, 25000, 30, 40, 12),
    Head("???", 0.1f, 15, 7e9f, 25000, 30, 40, 13),
    Head("Q4879A", 0.1f, 15, 7e9f, 25000, 30, 40, 14),
    Head("Q4875A", 0.1f, 15, 7e9f, 25000, 30, 40, 21),
    Head("Q4878A", 0.1f, 15, 7e9f, 25000, 30, 40, 22),
    Head("Q4877A", 0.1f, 15, 7e9f, 25000, 30, 40, 23),
    Head("Q4895A", 0.3f, 0, 7e9f, 50, 3.3f, 2.24f, 26),
    Head("R9281A", 0.1f, 0, 1.2e10f, 50, 30, 40, 25)};

// ---- Settings groups

constexpr sProbeSettingDesc kCoupling7353[] = {{"DC", "DC", 1, 0, 3, 3, 1},
                                               {"AC 1.7 Hz LFR1", "AC 1.7 Hz LFR1", 1, 1.7f, 3, 1, 3},
                                               {"AC 0.14 Hz LFR2", "AC 0.14 Hz LFR2", 1, 0.14f, 3, 0, 4}};
constexpr sProbeSettingDesc kImpQ4821[] = {{"100 Ohms", "100 Ohms", 1, 100, 3, 2, 2},
                                           {"110 Ohms", "110 Ohms", 1, 110, 3, 3, 3},
                                           {"120 Ohms", "120 Ohms", 1, 120, 3, 1, 4}};
constexpr sProbeSettingDesc kAttenQ4897[] = {{"1:1", "", 1, 1, 2, 0, 1},
                                             {"10:1", "", 0.1f, 0.1f, 2, 2, 2}};
// The fourth value repeats the corner frequency in the name, 7 for "AC 7 Hz", and is 0 for DC.
constexpr sProbeSettingDesc kCouplingQ4897[] = {{"DC", "DC", 1, 0, 1, 1, 1},
                                                {"AC 7 Hz", "AC 7 Hz", 1, 7, 1, 0, 2}};
// Both tables for this model hold output over input: "1:10" gain is 10, while "10:1" attenuation
// is 0.1.
constexpr sProbeSettingDesc kGain7354[] = {{"1:1", "", 1, 1, 1, 0, 1},
                                           {"1:10", "", 10, 10, 1, 1, 3}};
constexpr sProbeSettingDesc kAtten7354[] = {{"1:1", "", 1, 1, 2, 2, 1},
                                            {"10:1", "", 0.1f, 0.1f, 2, 0, 2}};

// The leading count must equal the number of rows in the settings table named last; nothing
// derives it from the array.
constexpr sProbeCtrlGrpDesc kGroups7353[] = {
    {3, "Coupling", kSwitchGroupAddress, kGrpCoupling, kGrpWriteOnly, kCoupling7353}};
constexpr sProbeCtrlGrpDesc kGroupsQ4821[] = {
    {3, "Input Imp", kSwitchGroupAddress, kGrpImpedance, kGrpReadOnly | kGrpDialogFlag,
     kImpQ4821}};
constexpr sProbeCtrlGrpDesc kGroupsQ4897[] = {
    {2, "Atten", kSwitchGroupAddress, kGrpAtten, kGrpWriteOnly, kAttenQ4897},
    {2, "Coupling", kSwitchGroupAddress, kGrpCoupling, kGrpWriteOnly, kCouplingQ4897}};
constexpr sProbeCtrlGrpDesc kGroups7354[] = {{2, "Gain", 0x40, kGrpGain, 0, kGain7354},
                                             {2, "Atten", 0x40, kGrpAtten, 0, kAtten7354}};

constexpr sProbeCtrlGrpList kList7353 = {1, kGroups7353};
constexpr sProbeCtrlGrpList kListQ4821 = {1, kGroupsQ4821};
constexpr sProbeCtrlGrpList kListQ4897 = {2, kGroupsQ4897};
constexpr sProbeCtrlGrpList kList7354 = {2, kGroups7354};
constexpr sProbeCtrlGrpList kNoGroups = {0, nullptr};

// ---- Accessory lists

constexpr int32_t kAdapters7353[] = {0, 1, 2, 3};
constexpr int32_t kAdaptersQ4897[] = {0, 8, 9, 10, 11, 12};
constexpr int32_t kAdapters7354[] = {0, 4, 5};
constexpr int32_t kAdapters7359[] = {0, 4, 6, 7};
constexpr sProbeAccessoryList kAcc7353 = {4, kAdapters7353, 0, 0, nullptr, 0, 1};
constexpr sProbeAccessoryList kAccQ4897 = {6, kAdaptersQ4897, 2, 0, nullptr, 0, 1};
constexpr sProbeAccessoryList kAcc7354 = {3, kAdapters7354, 0, 0, nullptr, 0, 1};
constexpr sProbeAccessoryList kAcc7359 = {4, kAdapters7359, 0, 0, nullptr, 0, 1};
constexpr sProbeAccessoryList kNoAccessories = {0, nullptr, 0, 0, nullptr, 0, 0};

// Head capacitance and resistance in the two modes, by head descriptor.
struct sHeadCr {
  float c[2], r[2];
};
constexpr sHeadCr kHeadCr[kHeadDescCount] = {
    {{0, 0}, {0, 0}},
    {{6.5e-13f, 6.5e-13f}, {25000, 25000}},
    {{0, 0}, {0, 0}},
    {{5e-13f, 5e-13f}, {25000, 25000}},
    {{5.7e-13f, 3.2e-13f}, {25000, 50000}},
    {{5.6e-13f, 3.4e-13f}, {25000, 50000}},
    {{4.4e-13f, 2.7e-13f}, {25000, 50000}},
    {{0, 0}, {50, 50}},
    {{4.4e-13f, 2.7e-13f}, {25000, 50000}}};

constexpr int32_t kAmpHeadCount = 8;
// Head descriptor indices in list order. Descriptor 2 is left out, which is why there are 8 heads
// for 9 descriptors. The 7369A has the same heads but places 8 directly after 0.
constexpr int32_t kAmpHeadOrder[kAmpHeadCount] = {0, 1, 3, 4, 5, 6, 7, 8};
constexpr int32_t kAmp7369HeadOrder[kAmpHeadCount] = {0, 8, 1, 3, 4, 5, 6, 7};
// Bandwidth of heads 1, 3, 4, 5, 6, 7, 8 by amplifier model (7330A .. 7369A).
constexpr float kAmpBandwidth[5][7] = {
    {1.5e9f, 1.5e9f, 1.5e9f, 1.5e9f, 1.5e9f, 1.5e9f, 1.5e9f},
    {3.5e9f, 3.5e9f, 3.5e9f, 3.5e9f, 3.5e9f, 3.5e9f, 3.5e9f},
    {5e9f, 5e9f, 5e9f, 5e9f, 5e9f, 5e9f, 7e9f},
    {5.5e9f, 5.2e9f, 6e9f, 7e9f, 7e9f, 7e9f, 7e9f},
    {5.5e9f, 5.2e9f, 6e9f, 7e9f, 7e9f, 1.21e10f, 1.23e10f}};

struct sAmpLists {
  sProbeHeadRef heads[5][kAmpHeadCount];
  sProbeAccessoryList lists[5];
};

// Maps a head descriptor to its column in kAmpBandwidth: head 4 gives column 2. Heads 0 and 2 have
// no column and give -1.
int32_t BandwidthColumn(int32_t head) {
  constexpr int32_t kOrder[] = {1, 3, 4, 5, 6, 7, 8};
  for (int32_t i = 0; i < 7; ++i)
    if (kOrder[i] == head) return i;
  return -1;
}

sAmpLists MakeAmpLists() {
  sAmpLists a{};
  for (int32_t m = 0; m < 5; ++m) {
    // Row 4 is the 7369A, the one model with its own head order.
    const int32_t* order = m == 4 ? kAmp7369HeadOrder : kAmpHeadOrder;
    for (int32_t i = 0; i < kAmpHeadCount; ++i) {
      const int32_t h = order[i];
      const int32_t col = BandwidthColumn(h);
      // Head 0 has no bandwidth column, so it gets 0 rather than an index of -1. For the 7334A,
      // row 3, head 4 reads column 2, which is 6e9.
      const float bw = col < 0 ? 0.0f : kAmpBandwidth[m][col];
      sProbeHeadRef& ref = a.heads[m][i];
      ref.head = h;
      // Bandwidth is the same in both modes; capacitance and resistance may differ. Head 4 has
      // 25000 in the first mode and 50000 in the second.
      for (int32_t mode = 0; mode < 2; ++mode) {
        ref.mode[mode][0] = bw;
        ref.mode[mode][1] = kHeadCr[h].c[mode];
        ref.mode[mode][2] = kHeadCr[h].r[mode];
      }
    }
    a.lists[m] = {0, nullptr, 0, kAmpHeadCount, a.heads[m], 1, 2};
  }
  return a;
}

const sAmpLists& AmpLists() {
  static const sAmpLists a = MakeAmpLists();
  return a;
}

// The position is the model index, and the lookups below depend on the grouping: 0 and 1 are
// differential, 2 to 4 active, and from kFirstAmplifierModel on come the amplifiers, in the row
// order of kAmpBandwidth.
constexpr const char* kSmartModels[kSmartProbeModelCount] = {
    "7354A", "7359A", "7356A", "7357A", "7358A", "7330A", "7331A", "7332A", "7334A", "7369A"};
constexpr sSmartModelExtras kDifferential = {"Differential Probe", 5.5e-9f};
constexpr sSmartModelExtras kActive = {"Active Probe", 5.5e-9f};
constexpr int32_t kFirstAmplifierModel = 5;

}  // namespace

const char* ProbeTypeName(int32_t id) {
  return id >= 0 && id < kProbeTypeNameCount ? kTypeNames[id] : nullptr;
}
const char* AccessoryLongName(int32_t kind) {
  return kind >= 0 && kind < kAccessoryKindCount ? kKindNames[kind].longName : "";
}
const char* AccessoryShortName(int32_t kind) {
  return kind >= 0 && kind < kAccessoryKindCount ? kKindNames[kind].shortName : "";
}

const sProbeGainBlock* BuiltInGainBlock(int32_t id) {
  return id >= 0 && id <= kProbeLastId ? &BuiltIn().gain[id] : nullptr;
}
const sProbeInputBlock* BuiltInInputBlock(int32_t id) {
  return id >= 0 && id <= kProbeLastId ? &BuiltIn().input[id] : nullptr;
}
const sProbeTextBlock* BuiltInTextBlock(int32_t id) {
  return id >= kProbe7353A && id <= kProbeLastId ? &BuiltIn().text[id - kProbe7353A] : nullptr;
}
const sProbeCapBlock* BuiltInCapBlock(int32_t id) {
  return id >= kProbe7353A && id <= kProbeLastId ? &BuiltIn().cap[id - kProbe7353A] : nullptr;
}
// Null means the id lies outside the range that has lists; a known id without accessories gets a
// list with count 0. Callers can tell the two apart.
const sProbeAccessoryList* BuiltInAccessories(int32_t id) {
  if (id < kProbe7353A || id > kProbeLastId) return nullptr;
  if (id == kProbe7353A) return &kAcc7353;
  if (id == kProbeQ4897A) return &kAccQ4897;
  return &kNoAccessories;
}
const sProbeCtrlGrpList* BuiltInCtrlGrps(int32_t id) {
  if (id < kProbe7353A || id > kProbeLastId) return nullptr;
  if (id == kProbe7353A) return &kList7353;
  if (id == kProbeQ4821A) return &kListQ4821;
  if (id == kProbeQ4897A) return &kListQ4897;
  return &kNoGroups;
}

const sProbeAccessoryDesc* AdapterDesc(int32_t index) {
  return index >= 0 && index < kAdapterDescCount ? &kAdapters[index] : nullptr;
}
const sProbeAccessoryDesc* HeadDesc(int32_t index) {
  return index >= 0 && index < kHeadDescCount ? &kHeads[index] : nullptr;
}

// The match is exact, including case: "7357A" gives 3, "7357a" gives -1. That -1 can be passed
// straight to the lookups below, which answer null for it.
int32_t SmartProbeModelIndex(const char* model) {
  if (!model) return -1;
  for (int32_t i = 0; i < kSmartProbeModelCount; ++i)
    if (std::strcmp(model, kSmartModels[i]) == 0) return i;
  return -1;
}
const sProbeCtrlGrpList* SmartModelCtrlGrps(int32_t index) {
  if (index < 0 || index >= kSmartProbeModelCount) return nullptr;
  return index == 0 ? &kList7354 : &kNoGroups;
}
const sProbeAccessoryList* SmartModelAccessories(int32_t index) {
  if (index < 0 || index >= kSmartProbeModelCount) return nullptr;
  if (index == 0) return &kAcc7354;
  if (index == 1) return &kAcc7359;
  // Amplifier lists are numbered from 0, so model index 7, the 7332A, uses list 2.
  if (index >= kFirstAmplifierModel) return &AmpLists().lists[index - kFirstAmplifierModel];
  return &kNoAccessories;
}
// Amplifier models have no extras and get null, although their index is valid for the other two
// lookups.
const sSmartModelExtras* SmartModelExtras(int32_t index) {
  if (index < 0 || index >= kFirstAmplifierModel) return nullptr;
  return index <= 1 ? &kDifferential : &kActive;
}
