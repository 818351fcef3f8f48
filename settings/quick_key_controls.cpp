/*
 * Builds the control records of the quick key once, on first use, over static storage, and works
 * out the file name that each mode uses. The chosen numbers and options live in g_state, which the
 * records point into, while the file names are read from the registry at each call.
 * QuickKeyTargetName joins the two: it takes a mode's base name and inserts the suffix held by the
 * matching control. The readers go through the control database by group and id, so the records
 * must have been joined into group 35 before them.
 */
#include "settings/quick_key_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <strings.h>
#include <vector>

#include "core/registry_values.h"
#include "measure/meas_definitions.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/measure_setup.h"

namespace quick_key_controls {

constexpr int32_t kGroup = 35;
constexpr int32_t kSuffixDigits = 3;

const char* const kModeNames[kQuickKeyModeCount] = {"Fleetmeas",  "Fleetprint", "Fleetwaveform",
                                                   "Fleetscreen", "Fleetsetup", "Fleetrun",
                                                   "Fleetmacro"};
const char* const kOff = "OFF";
const char* const kOn = "ON";
// What mode 0 places until the user chooses: peak-to-peak, frequency, rise time, fall time and
// rms voltage.
constexpr int32_t kDefaultMeasurements[kQuickKeyMeasurementCount] = {34, 31, 28, 29, 46};
constexpr const char* kDefaultWaveformBase = "C:\\scope\\data\\wave.wfm";
constexpr const char* kDefaultScreenBase = "C:\\scope\\data\\scr.bmp";
constexpr const char* kDefaultSetupName = "C:\\scope\\setups\\Fleetsetup.set";

// The current values of the controls. The records keep pointers to these members, so the object
// has to live as long as they do.
struct sState {
  int32_t mode = kQuickMeasure;
  int32_t measurements[kQuickKeyMeasurementCount] = {};
  int32_t screenSuffix = 0, waveformType = 0, waveformSuffix = 0, increment = 0, multiRun = 0;
  int32_t imageOptions[kImageOptionLastId - kImageOptionFirstId + 1] = {};
  int32_t imageFormat = 0, textHeader = 0;
};
sState g_state;

// Records kept for the program's life.
struct sMade {
  // Deques, because adding at the end leaves the existing elements where they are. The records
  // point at values, limits and cells made earlier, and a growing vector would move those and
  // leave the pointers dangling.
  std::deque<sControl> controls;
  std::deque<sControlValue> values;
  std::deque<std::vector<sOneOfNEntry>> entries;
  std::deque<int32_t> cells;
  std::deque<sLimitsInt> limits;
  std::vector<sControl*> list;
  // Each control's current cell and default.
  std::vector<std::pair<int32_t*, int32_t>> defaults;
  // The measurement lists show the definitions' names.
  std::vector<const char*> typeNames;
};

// Each call makes a new cell, so a control's default and its shadow never share storage.
int32_t* Cell(sMade& m, int32_t v) { return &m.cells.emplace_back(v); }

void Add(sMade& m, int32_t id, int32_t kind, sControlValue* value, int32_t* current,
         int32_t def) {
  // The key's configuration is no part of the stored setup: recalls and default setups pass it
  // over (ResetQuickKeyControls puts it back).
  m.controls.push_back(sControl{kind, kCtlSkip, kGroup, id, nullptr, value, nullptr, nullptr, 0,
                                nullptr});
  m.list.push_back(&m.controls.back());
  m.defaults.push_back({current, def});
}

// Only the default and shadow cells are filled from def; *current is left as it is. The caller
// must make it agree beforehand, as Build does for the measurements; the other choices already
// start at their default.
void Choice(sMade& m, int32_t id, int32_t* current, int32_t count, const char* const* names,
            int32_t def) {
  auto& e = m.entries.emplace_back();
  // An entry points at the slot in names, not at the text, so the array itself must outlive the
  // records. Without names the choices are plain numbers.
  for (int32_t v = 0; v < count; ++v)
    e.push_back(sOneOfNEntry{v, 0, 0, names ? &names[v] : nullptr, nullptr});
  sControlValue& value = m.values.emplace_back(
      sOneOfNValue{count, 0, 0, current, Cell(m, def), e.data(), nullptr, nullptr, Cell(m, def)});
  Add(m, id, kControlOneOfN, &value, current, def);
}

void Number(sMade& m, int32_t id, int32_t* current) {
  sLimitsInt& l = m.limits.emplace_back(sLimitsInt{0, kQuickKeyNumberMax, 1, 1});
  sControlValue& value = m.values.emplace_back(sContinuousValue{
      kSubtypeInt, 0, 10, 0, nullptr, &l, nullptr, current, Cell(m, 0), Cell(m, 0), nullptr,
      nullptr});
  Add(m, id, kControlContinuous, &value, current, 0);
}

sMade& Build() {
  static sMade m;
  sState& s = g_state;
  Choice(m, kQuickKeyModeId, &s.mode, kQuickKeyModeCount, kModeNames, kQuickMeasure);
  // The name table is completed before the first measurement list is made, since the entries take
  // addresses inside it and a later push_back could move them.
  for (int32_t t = 0; t < kMeasTypeCount; ++t) m.typeNames.push_back(GetMeasDef(t).name);
  for (int32_t k = 0; k < kQuickKeyMeasurementCount; ++k) {
    s.measurements[k] = kDefaultMeasurements[k];
    Choice(m, kQuickKeyFirstMeasurementId + k, &s.measurements[k], kMeasTypeCount,
           m.typeNames.data(), kDefaultMeasurements[k]);
  }
  Number(m, kQuickKeyScreenSuffixId, &s.screenSuffix);
  Choice(m, kQuickKeyWaveformTypeId, &s.waveformType, kQuickKeyWaveformTypes, nullptr, 0);
  Number(m, kQuickKeyWaveformSuffixId, &s.waveformSuffix);
  Number(m, kQuickKeyIncrementId, &s.increment);
  static const char* const kOffOn[] = {kOff, kOn};
  Choice(m, kQuickKeyMultiRunId, &s.multiRun, 2, kOffOn, 0);
  for (int32_t id = kImageOptionFirstId; id <= kImageOptionLastId; ++id)
    Choice(m, id, &s.imageOptions[id - kImageOptionFirstId], 2, kOffOn, 0);
  static const char* const kFormats[kImageFormatChoices] = {"BMP", "PCX", "GIF", "TIFF", "JPEG"};
  Choice(m, kImageFormatChoiceId, &s.imageFormat, kImageFormatChoices, kFormats, 0);
  Choice(m, kTextHeaderChoiceId, &s.textHeader, 2, kOffOn, 0);
  m.list.push_back(nullptr);
  return m;
}

// The static reference makes Build run once; a second run would append the same controls again to
// the same lists.
sMade& Made() {
  static sMade& made = Build();
  return made;
}

// The registry value and default of a mode's file name; false for a mode without one.
bool FileValue(int32_t mode, const char** value, const char** def) {
  // Measuring, printing and the macro mode have no registry value. For them the outputs stay
  // untouched and the caller sees false.
  switch (mode) {
    case kQuickWaveform: *value = kQuickWaveformNameValue; *def = kDefaultWaveformBase; return true;
    case kQuickScreen: *value = kQuickScreenNameValue; *def = kDefaultScreenBase; return true;
    case kQuickSetup: *value = kQuickSetupNameValue; *def = kDefaultSetupName; return true;
    case kQuickRun: *value = kQuickProgramNameValue; *def = kQuickProgramDefault; return true;
    default: return false;
  }
}

}  // namespace quick_key_controls

using namespace quick_key_controls;

sControl* const* QuickKeyControls() { return Made().list.data(); }

void ResetQuickKeyControls() {
  // Writes the current cells directly, so no control request is made and no notify entry runs. The
  // shadow cells keep their values.
  for (auto& [cell, def] : Made().defaults) *cell = def;
}

int32_t QuickKeyMode() { return std::clamp<int32_t>(GetControlInt(kGroup, kQuickKeyModeId), 0, kQuickMacro); }

std::string QuickKeyFileName(int32_t mode) {
  if (mode == kQuickMacro) return std::string(kQuickMacroFolder) + kQuickMacroFile;
  const char* value = nullptr;
  const char* def = nullptr;
  if (!FileValue(mode, &value, &def)) return "";
  char text[kQuickKeyPathSize];
  // The default goes into the buffer first because the registry call receives the same buffer for
  // its default and its result.
  std::snprintf(text, sizeof text, "%s", def);
  ReadOrCreateRegistryText(text, sizeof text, kFileDlgKey, value);
  return text;
}

bool StoreQuickKeyFileName(int32_t mode, const std::string& name) {
  const char* value = nullptr;
  const char* def = nullptr;
  if (!FileValue(mode, &value, &def)) return false;
  return WriteRegistryText(name.c_str(), kQuickKeyPathSize, kFileDlgKey, value);
}

std::string QuickKeyNumberedName(const std::string& base, double suffix) {
  // With suffix 7, "wave.wfm" becomes "wave007.wfm", and with 1234 it becomes "wave1234.wfm", as
  // three digits are a minimum. A name such as ".wfm" has its only dot first, so it counts as all
  // stem and gives ".wfm007".
  const size_t dot = base.rfind('.');
  const bool split = dot != std::string::npos && dot != 0;
  const std::string stem = split ? base.substr(0, dot) : base;
  const std::string extension = split ? base.substr(dot) : "";
  // The clamp comes before the conversion to an integer, which is undefined for a double out of
  // range. So -3 gives 0, 2.5 gives 3, and infinity or NaN gives 0.
  const double held = std::isfinite(suffix) ? std::clamp(std::round(suffix), 0.0,
                                                         static_cast<double>(kQuickKeyNumberMax))
                                            : 0.0;
  char number[16];
  std::snprintf(number, sizeof number, "%0*d", kSuffixDigits, static_cast<int32_t>(held));
  return stem + number + extension;
}

std::string QuickKeyTargetName(int32_t mode) {
  switch (mode) {
    case kQuickWaveform:
      return QuickKeyNumberedName(QuickKeyFileName(mode),
                                  GetControlInt(kGroup, kQuickKeyWaveformSuffixId));
    case kQuickScreen:
      return QuickKeyNumberedName(QuickKeyFileName(mode),
                                  GetControlInt(kGroup, kQuickKeyScreenSuffixId));
    case kQuickSetup:
    case kQuickRun:
    case kQuickMacro: return QuickKeyFileName(mode);
    default: return "";
  }
}

// When the names differ only in case, *arguments is not touched and the arguments in use can stay.
// A change to another program replaces them, so text meant for the old one is not passed on.
bool QuickKeyProgramArguments(const std::string& oldProgram, const std::string& newProgram,
                              std::string* arguments) {
  if (strcasecmp(oldProgram.c_str(), newProgram.c_str()) == 0) return false;
  *arguments = strcasecmp(newProgram.c_str(), kQuickProgramDefault) == 0 ? kFleetexeArgsDefault : "";
  return true;
}
