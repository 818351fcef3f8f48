// The probe controls: the settings of each input's probe as controls of the control database,
// group 5 + input (group 7 only on a model with a third input). Their values live in the input's
// probe settings records (current and shadow, probes/probe_settings.h); their callbacks carry a
// change to the probe object, the channel's controls and the channel's signal, and run the probe
// procedures: re-initialisation after a probe was identified, saving, auto zero and the head list.
// The two calibrations that controls 9 and 10 start are probes/probe_cal_runs.h.
//
// Item ids of the probe pages: 41000 + 400 x input + control id.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

struct sControl;
struct sGroupTag;

namespace probe_ctl {
constexpr int32_t kReinit = 0, kSave = 1, kRefreshSetup = 2, kInputKind = 3, kDisplayedUnits = 4,
                  kAttenDb = 5, kAttenRatio = 6, kAttenUnits = 7, kProbeUnits = 8,
                  kCalibrateAtten = 9, kCalibrateSkew = 10, kAttenSource = 11, kSkewSource = 12,
                  kHeadEntry = 13, kHeadType = 14, kEditHeadType = 15, kHeadLabel = 16,
                  kHeadInUse = 17, kAddHead = 19, kStoreHead = 20, kDeleteHead = 21,
                  kDeleteAllHeads = 22, kExtScaling = 23, kExtAttenUnits = 24, kExtUnits = 25,
                  kExtRatio = 26, kExtDb = 27, kExtOffset = 28, kFirstAdapterSlot = 30,
                  kFirstSettingsGroup = 35, kAutoZero = 39;
constexpr int32_t kAdapterSlots = 5, kAdapterChoices = 6, kSettingChoices = 5, kHeadTypes = 24;
constexpr int32_t kUnitsRatio = 16, kUnitsDecibel = 7;
// The head label keeps at most 7 characters; a selected entry's label longer than 6 reads "Head".
constexpr int32_t kHeadLabelChars = 7, kHeadLabelKept = 6;
// The dialog item of a probe control on the probe pages.
constexpr int32_t kItemBase = 41000, kItemsPerInput = 400;
constexpr int32_t ItemId(int32_t input, int32_t id) { return kItemBase + kItemsPerInput * input + id; }
// Knob step tables: decades 10^-18 .. 10^18, and the decibel steps.
constexpr int32_t kDecadeSteps = 37, kDbSteps = 29;
}  // namespace probe_ctl

// The null-terminated control list of input n (0-3); null outside.
sControl* const* GetProbeControlList(int32_t n);
// Control `id` of input n's probe group, null when the group does not hold it.
sControl* ProbeControl(int32_t n, int32_t id);
// The group descriptor of input n: the list, no group handlers. An input the model does not have
// gets an empty group.
const sGroupTag* ProbeControlsDescriptor(int32_t n);
// Marks every control of input n's list that is not a Momentary control changed.
void MarkProbeListChanged(int32_t n);

// Control 0: input n's record re-initialised from its probe (the probe's configuration file when
// one loads, else the default record with the probe's own values).
void ReinitProbeFromProbe(int32_t n);

// Input n's attenuation set at once to `ratio`, in ratio units, both forms of the record (and
// its shadow, which a recall's reapply takes) agreeing, and handed to the probe.
void SetProbeAttenuationNow(int32_t n, float ratio);

// The knob step tables (ascending).
const float* ProbeDecadeSteps();
const double* ProbeDbSteps();

// The calibration nesting counter: while it is above 0 an attenuation change does not reset the
// calibration statuses.
void RaiseProbeCalNesting();
void LowerProbeCalNesting();
int32_t ProbeCalNesting();

// The run-time texts of the probe controls of input n: the head entries' display texts (what
// control 13 lists) and the head types' (14, 15), rebuilt by their list builders.
const char* ProbeHeadEntryText(int32_t n, int32_t entry);
const char* ProbeHeadTypeText(int32_t n, int32_t type);

// Before the head dialog opens, through the user-interface setters: for an added head the head
// label (16) takes the default label of the next entry ("Head<k>"); for an edited one the label
// and the head type (15) take the selected entry's.
void PrepareHeadDialog(int32_t n, bool edit);

// A head's display text: "label (name:suffix)", "label (name)", "name:suffix" or "name", cut to
// the `size` bytes of `out` (always terminated). Returns out.
char* FormatHeadText(const char* label, const char* name, const char* suffix, char* out,
                     size_t size);

// The probe dialog interface: how probe code refreshes the open probe pages. The probe pages
// install theirs; the default has no pages.
class cProbeDlgIF {
 public:
  virtual ~cProbeDlgIF() = default;
  // The open setup / calibration page of input n runs its update.
  virtual void RefreshSetupPage(int32_t /*n*/) {}
  virtual void RefreshCalPage(int32_t /*n*/) {}
};
cProbeDlgIF& ProbeDlgIF();  // never null
void InstallProbeDlgIF(std::unique_ptr<cProbeDlgIF> impl);
