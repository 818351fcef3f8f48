#include "families/velmar/velmar_ostrel_debug.h"

#include <climits>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "calibration/param_text/param_text_file.h"
#include "core/signal_set.h"
#include "families/velmar/velmar_acq_hw_vars.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_factor_file.h"
#include "families/velmar/velmar_debug_cells.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_ostrel_mgr.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_quillon_acquire.h"
#include "platform/os/file.h"
#include "settings/control.h"
#include "settings/control_store.h"
#include "settings/control_values.h"

namespace Velmar {

namespace ostrel_debug {

constexpr int32_t kServiceGroup = 40;
constexpr int32_t kFileNameBytes = 4096;
constexpr uint32_t kFileNameCharSet = 32;  // letters, digits and _:\,.
constexpr int32_t kDecimationFactors[kOstrelDecimations] = {1, 2, 4, 5, 8, 10, 16, 20, 40, 80};
// "/80" is refused in two-channel mode.
constexpr int32_t kLastTwoChannelDecimation = 8;
constexpr uint32_t kMaxAcqValue = INT32_MAX;
constexpr int32_t kStreamSubModes = 10;

template <typename T>
using Cells = sDebugCells<T>;

struct TextCells {
  explicit TextCells(const char* text)
      : current(kFileNameBytes, '\0'), shadow(kFileNameBytes, '\0'), defaults(text) {
    current.assign(text);
    current.resize(kFileNameBytes, '\0');
    shadow = current;
  }
  std::string current, shadow, defaults;
};

struct Storage : sControlStore {
  Storage() : sControlStore(kServiceGroup) {}
  Cells<int32_t> chip{0}, operation{0}, displayMode{0}, decimation{0}, twoChannel{0};
  Cells<uint32_t> delay{0}, acqOffset{0}, acqPoints{800};
  TextCells fileName{"c:\\scope\\cal\\ostrel.txt"}, acqFileName{"c:\\scope\\data\\raw.txt"};
  sLimitsUInt delayLimits{0, 0, 1, 1};
  std::deque<sLimitsUInt> limits;
  sSignalSet allowedDecimations{kOstrelDecimations, 0, kOstrelDecimations - 1};
  std::vector<sControl*> terminated;
};

Storage& S() {
  static Storage s;
  return s;
}

cOstrelChip* SelectedChip() {
  return g_pVelmarHwObj ? g_pVelmarHwObj->OstrelChip(S().chip.current) : nullptr;
}

// The delay's highest value follows the decimation chosen.
void SetDelayRange(sControl*, sControlRequest*) {
  S().delayLimits.max = static_cast<uint32_t>(OstrelDecimationFactor(S().decimation.current) - 1);
}

void SetDecimationChoices(sControl*, sControlRequest*) {
  const int32_t last = S().twoChannel.current ? kLastTwoChannelDecimation : kOstrelDecimations - 1;
  S().allowedDecimations = sSignalSet(kOstrelDecimations, 0, last);
}

void OnSelect(sControl*, uint32_t) { LoadChipControls(); }
void OnFileToChip(sControl*, uint32_t) { ReadChipFactorsFile(); }
void OnChipToFile(sControl*, uint32_t) { WriteChipFactorsFile(); }
void OnBist(sControl*, uint32_t) { WriteBistReport(); }
void OnApplyDecimation(sControl*, uint32_t) { ApplyDecimation(); }
void OnAcq(sControl*, uint32_t) { DumpRawAcq(); }
void OnStream(sControl*, uint32_t) { DumpStreamAcq(); }
void OnDump(sControl*, uint32_t) { DumpDumpAcq(); }
void OnReset(sControl*, uint32_t) { ResetOstrelChips(); }
void OnTest(sControl*, uint32_t) { RetestChip(); }

sControl* AddChoiceList(int32_t id, const char* name,
                        const std::vector<std::pair<int32_t, const char*>>& choices,
                        Cells<int32_t>& cells, ControlNotifyFn notify) {
  Storage& s = S();
  auto& e = s.entries.emplace_back();
  for (const auto& [value, label] : choices) e.push_back({value, 0, 0, s.Name(label), nullptr});
  sOneOfNValue v{static_cast<int32_t>(e.size()),
                 0,
                 0,
                 &cells.current,
                 &cells.defaults,
                 e.data(),
                 nullptr,
                 nullptr,
                 &cells.shadow};
  return s.Add(id, kControlOneOfN, kCtlSkip, name, &s.values.emplace_back(v), notify);
}

sControl* AddUInt(int32_t id, const char* name, sLimitsUInt* limits, Cells<uint32_t>& cells,
                  ControlValidateFn validate) {
  Storage& s = S();
  sContinuousValue v{
      kSubtypeUInt,  0,       10,     0, nullptr, limits, validate, &cells.current, &cells.defaults,
      &cells.shadow, nullptr, nullptr};
  return s.Add(id, kControlContinuous, kCtlSkip | (validate ? kCtlPreValidate : 0u), name,
               &s.values.emplace_back(v), nullptr);
}

void AddText(int32_t id, const char* name, TextCells& cells) {
  Storage& s = S();
  sTextValue v{kFileNameBytes, kFileNameCharSet, cells.current.data(), cells.defaults.c_str(),
               cells.shadow.data()};
  s.Add(id, kControlText, kCtlSkip, name, &s.values.emplace_back(v), nullptr);
}

void AddButton(int32_t id, const char* name, ControlNotifyFn notify) {
  S().Add(id, kControlMomentary, kCtlSkip, name, nullptr, notify);
}

void Build() {
  Storage& s = S();
  const std::vector<std::pair<int32_t, const char*>> offOn = {{0, "Off"}, {1, "On"}};
  AddChoiceList(kOstrelSelectCtl, "Ostrel Select",
                {{0, "ostrel 0"}, {1, "ostrel 1"}, {2, "ostrel 2"}, {3, "ostrel 3"}}, s.chip,
                OnSelect);
  AddChoiceList(kOstrelOperationCtl, "Operation",
                {{1, "Timing"},
                 {0, "Gain"},
                 {3, "Control"},
                 {4, "Config"},
                 {2, "Power"},
                 {6, "Test"},
                 {5, "Test Idle"},
                 {7, "Decimation"},
                 {8, "Rostel"},
                 {9, "Acq Control"},
                 {10, "Mem Control"}},
                s.operation, nullptr);
  AddText(kOstrelFileNameCtl, "Filename", s.fileName);
  AddButton(kOstrelFileToChipCtl, "File --> Ostrel", OnFileToChip);
  AddButton(kOstrelChipToFileCtl, "Ostrel --> File", OnChipToFile);
  AddButton(kOstrelSelectFileCtl, "Select File...", nullptr);
  AddButton(kOstrelDoBistCtl, "Do BIST", OnBist);
  AddButton(kOstrelViewBistCtl, "View BIST...", nullptr);
  AddChoiceList(kOstrelDisplayModeCtl, "Display Mode", offOn, s.displayMode, nullptr);
  AddButton(kOstrelApplyDecimationCtl, nullptr, OnApplyDecimation);
  AddUInt(kOstrelDelayCtl, "MDelay", &s.delayLimits, s.delay, SetDelayRange);
  std::vector<std::pair<int32_t, const char*>> factors;
  static const char* const kFactorNames[kOstrelDecimations] = {"/1",  "/2",  "/4",  "/5",  "/8",
                                                               "/10", "/16", "/20", "/40", "/80"};
  for (int32_t i = 0; i < kOstrelDecimations; ++i) factors.emplace_back(i, kFactorNames[i]);
  sControl* ndec = AddChoiceList(kOstrelNdecCtl, "Ostrel NDEC", factors, s.decimation, nullptr);
  ndec->value->oneofn.allowed = &s.allowedDecimations;
  ndec->value->oneofn.validate = SetDecimationChoices;
  ndec->flags |= kCtlPreValidate;
  AddChoiceList(kOstrelTwoChannelsCtl, "Two Channels", offOn, s.twoChannel, nullptr);
  AddUInt(kOstrelAcqOffsetCtl, "OstrelAcqOffset",
          &s.limits.emplace_back(sLimitsUInt{0, kMaxAcqValue, 1, 1}), s.acqOffset, nullptr);
  AddUInt(kOstrelAcqPointsCtl, "OstrelNAcqPts",
          &s.limits.emplace_back(sLimitsUInt{1, kMaxAcqValue, 1, 1}), s.acqPoints, nullptr);
  AddText(kOstrelAcqFileNameCtl, "AcqFilename", s.acqFileName);
  AddButton(kOstrelDoAcqCtl, "Do Acq", OnAcq);
  AddButton(kOstrelDoStreamCtl, "Do DoStream", OnStream);
  AddButton(kOstrelDoDumpCtl, "Do DoDump", OnDump);
  AddButton(kOstrelViewAcqCtl, "View Acq...", nullptr);
  AddButton(kOstrelResetCtl, "Reset", OnReset);
  AddButton(kOstrelTestCtl, "Test", OnTest);
  s.terminated = s.list;
  s.terminated.push_back(nullptr);
}

sControl* Find(int32_t id) {
  for (sControl* c : S().list)
    if (c->id == id) return c;
  return nullptr;
}

const char* FileName(const TextCells& cells) { return cells.current.c_str(); }

// The record of the acquisition file, its time step by the chosen decimation or the stream's.
void WriteRecord(const int16_t* codes, int32_t count, double step) {
  const char* path = FileName(S().acqFileName);
  if (!codes || count <= 0 || path[0] == '\0') return;
  WriteOstrelRecord(path, codes, count, step);
}

}  // namespace ostrel_debug

int32_t OstrelDecimationFactor(int32_t index) {
  return index >= 0 && index < kOstrelDecimations ? ostrel_debug::kDecimationFactors[index] : 1;
}

sControl* const* OstrelDebugControls() {
  if (ostrel_debug::S().terminated.empty()) ostrel_debug::Build();
  return ostrel_debug::S().terminated.data();
}

void LoadChipControls() {
  using namespace ostrel_debug;
  cOstrelChip* chip = SelectedChip();
  if (!chip) return;
  Storage& s = S();
  s.decimation.current = s.decimation.shadow = chip->GetSampleMode();
  s.delay.current = s.delay.shadow = static_cast<uint32_t>(chip->GetSubMode());
  s.twoChannel.current = s.twoChannel.shadow = chip->GetTwoChannel();
  for (int32_t id : {kOstrelNdecCtl, kOstrelDelayCtl, kOstrelTwoChannelsCtl})
    if (sControl* c = Find(id)) NotifyControlChanged(c);
}

void ReadChipFactorsFile() {
  using namespace ostrel_debug;
  const char* path = FileName(S().fileName);
  if (path[0] == '\0') return;
  PauseAcquisitionWhenRunning();
  cParamTextFile file;
  if (!file.Open(path, false)) return;
  const int32_t n = S().chip.current;
  const bool read = sCalFactorFile{&ActiveVelmarCalBlock().header, &file}.ReadOstrelFactors(n) != 0;
  file.Close();
  // The chip takes the factors it was given.
  if (read && g_pVelmarHwObj) g_pVelmarHwObj->ApplyOstrelCal(n);
  LoadChipControls();
}

void WriteChipFactorsFile() {
  using namespace ostrel_debug;
  const char* path = FileName(S().fileName);
  if (path[0] == '\0') return;
  PauseAcquisitionWhenRunning();
  cParamTextFile file;
  if (!file.Open(path, true)) return;
  sCalFactorFile{&ActiveVelmarCalBlock().header, &file}.WriteOstrelFactors(S().chip.current);
  file.Close();
  LoadChipControls();
}

void WriteBistReport() {
  using namespace ostrel_debug;
  PauseAcquisitionWhenRunning();
  cOstrelChip* chip = SelectedChip();
  if (!chip) return;
  plat::crt::File file;
  if (!file.Open(kOstrelBistReportPath, "w")) return;
  int32_t badBits = 0;
  const int32_t failedGroups = chip->CountBadBits(&badBits);
  std::string out;
  cOstrelChip::WriteBistSummary(&out, failedGroups, badBits);
  chip->WriteBistResults(&out);
  file.Write(out.data(), 1, out.size());
  file.Close();
}

void ApplyDecimation() {
  using namespace ostrel_debug;
  PauseAcquisitionWhenRunning();
  cOstrelChip* chip = SelectedChip();
  if (!chip) return;
  Storage& s = S();
  chip->SetSampleMode(s.decimation.current, static_cast<int32_t>(s.delay.current),
                      s.twoChannel.current);
}

void DumpRawAcq() {
  using namespace ostrel_debug;
  PauseAcquisitionWhenRunning();
  LoadChipControls();
  Storage& s = S();
  if (!g_pOstrelAcquire) return;
  sOstrelAcqRequest request;
  request.channel = s.chip.current;
  request.points = static_cast<int32_t>(s.acqPoints.current);
  request.startOffset = static_cast<int32_t>(s.acqOffset.current);
  if (!g_pOstrelAcquire->Setup(request)) return;
  int16_t* codes = nullptr;
  if (!g_pOstrelAcquire->Acquire(&codes, 0)) return;
  WriteRecord(codes, g_pOstrelAcquire->Points(),
              OstrelDecimationFactor(s.decimation.current) * kOstrelSampleSeconds);
}

void DumpStreamAcq() {
  using namespace ostrel_debug;
  PauseAcquisitionWhenRunning();
  Storage& s = S();
  cOstrelChip* chip = SelectedChip();
  if (!chip || !g_pOstrelAcquireStream) return;
  chip->SetSampleMode(static_cast<int32_t>(s.acqOffset.current % kStreamSubModes), 0);
  int32_t channel = s.chip.current;
  if (g_pVelmarAcqHwVars) g_pVelmarAcqHwVars->MapChannelMode(s.chip.current, &channel);
  sOstrelStreamRequest request;
  request.channel = channel;
  request.points = static_cast<int32_t>(s.acqPoints.current);
  if (!g_pOstrelAcquireStream->Setup(request)) return;
  int16_t* codes = nullptr;
  if (!g_pOstrelAcquireStream->Acquire(&codes)) return;
  WriteRecord(codes, g_pOstrelAcquireStream->Points(), kOstrelStreamSampleSeconds);
}

void DumpDumpAcq() {
  using namespace ostrel_debug;
  PauseAcquisitionWhenRunning();
  LoadChipControls();
  Storage& s = S();
  if (!g_pOstrelDump) return;
  sOstrelAcqRequest request;
  request.channel = s.chip.current;
  request.points = static_cast<int32_t>(s.acqPoints.current);
  request.startOffset = static_cast<int32_t>(s.acqOffset.current);
  if (!g_pOstrelDump->Setup(request)) return;
  int16_t* codes = nullptr;
  if (!g_pOstrelDump->Acquire(&codes, 0)) return;
  WriteRecord(codes, g_pOstrelDump->Points(),
              OstrelDecimationFactor(s.decimation.current) * kOstrelSampleSeconds);
}

void ResetOstrelChips() {
  PauseAcquisitionWhenRunning();
  if (g_pVelmarHwObj && g_pVelmarHwObj->OstrelMgr())
    g_pVelmarHwObj->OstrelMgr()->RestartAdcClocks();
}

void RetestChip() {
  using namespace ostrel_debug;
  PauseAcquisitionWhenRunning();
  cOstrelChip* chip = SelectedChip();
  if (!chip) return;
  chip->WriteTestReport();
  chip->ProgramAll();
  g_pVelmarHwObj->ApplyOstrelCal(S().chip.current);
}

bool WriteOstrelRecord(const char* path, const int16_t* codes, int32_t count, double step) {
  plat::crt::File file;
  if (!path || !file.Open(path, "w")) return false;
  std::string out;
  char line[64];
  for (int32_t i = 0; i < count; ++i) {
    const int n = std::snprintf(line, sizeof line, "%2.9e %d\n", i * step, codes[i]);
    if (n > 0) out.append(line, static_cast<size_t>(n));
  }
  file.Write(out.data(), 1, out.size());
  return file.Close();
}

}  // namespace Velmar
