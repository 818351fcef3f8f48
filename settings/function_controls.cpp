#include "settings/function_controls.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstddef>
#include <vector>

#include "core/instrument_info.h"
#include "core/options.h"
#include "math/derived_defs.h"
#include "math/function_definitions.h"
#include "math/function_lists.h"
#include "math/function_settings.h"
#include "math/operator_kinds.h"
#include "settings/control.h"
#include "settings/control_groups.h"
#include "settings/fft_callbacks.h"

namespace {

constexpr int32_t kOperandCount = 4;
constexpr int32_t kOperandEntries = 56;  // signals 0-54 and the constant entry
constexpr int32_t kOperatorEntries = kKindSlice - kKindMagnify + 1;

struct sFunctionControls {
  sFuncSettings own[3]{};  // current, shadow, factory until the section is bound
  int32_t ownAverages[3] = {16, 16, 16};
  int32_t ownSmooth[3] = {5, 5, 5};
  sOneOfNEntry offOn[2];
  sOneOfNEntry operands[kOperandEntries];
  sOneOfNEntry operators[kOperatorEntries];
  sOneOfNEntry modes[2];
  sLimitsInt averageLimits{kMinAverages, kMaxAverages, 1, 1};
  sLimitsInt smoothLimits{kMinSmoothPoints, kMaxSmoothPoints, 2, 2};
  // Display, operands 1-4, operator, vertical and horizontal modes, averages, smoothing points.
  std::array<sControlValue, 10> values{
      sOneOfNValue{}, sOneOfNValue{}, sOneOfNValue{}, sOneOfNValue{},     sOneOfNValue{},
      sOneOfNValue{}, sOneOfNValue{}, sOneOfNValue{}, sContinuousValue{}, sContinuousValue{}};
  std::array<sControl, 10> controls{};
  sControl* list[16] = {};
};

std::array<sFunctionControls, kMathFunctionCount>& All() {
  static std::array<sFunctionControls, kMathFunctionCount> all;
  return all;
}

int32_t FunctionOf(const sControl* c) { return c ? c->group - kGroupFirstFunction : -1; }

bool InUse(int32_t n) {
  const sFuncSettings* r = FunctionRecord(n);
  return r && (r->display != 0 || IsDerivedDefined(n));
}

void DisplayChanged(sControl* c, uint32_t) {
  const int32_t n = FunctionOf(c);
  sFuncSettings* r = FunctionRecord(n);
  if (r == nullptr) return;
  if (n >= kFirstUserFunction) {
    SetFunctionDisplayed(n, r->display != 0);
  } else if (r->display != 0) {
    EnsureFunctionDefinition(kEnsureDefine, 0, kFirstFunction + n);
  } else {
    EnsureFunctionDefinition(kEnsureRemove, 0, kFirstFunction + n);
  }
}

void OperandChanged(sControl* c, uint32_t) {
  const int32_t n = FunctionOf(c);
  sFuncSettings* r = FunctionRecord(n);
  if (r == nullptr) return;
  if (c->id >= kFnCtlOperand1 && c->id < kFnCtlOperand1 + 2) {
    const bool constant = r->sources[c->id - kFnCtlOperand1] == kConstantEntry;
    uint32_t& kind = c->id == kFnCtlOperand1 ? r->operand1Kind : r->operand2Kind;
    kind = constant ? kOperandConstant : kOperandSignal;
  }
  if (c->id == kFnCtlOperator) {
    if (KindAllowsMode(r->operatorKind, kModeMeasurementSlot))
      r->operand1Kind = kOperandMeasurement;
    else if (r->operand1Kind == kOperandMeasurement)
      r->operand1Kind = kOperandSignal;
    r->scaleFlags |= kScaleHorizontalRequest | kScaleVerticalRequest;
  }
  if (InUse(n)) RedefineFunctionsAfterChange(n);
}

void Build(sFunctionControls& f, int32_t n) {
  const int32_t group = FunctionGroup(n);
  for (int32_t i = 0; i < 2; ++i) f.offOn[i] = sOneOfNEntry{i, 0, 0, nullptr, nullptr};
  for (int32_t i = 0; i < 2; ++i) f.modes[i] = sOneOfNEntry{i, 0, 0, nullptr, nullptr};
  for (int32_t i = 0; i < kOperandEntries; ++i)
    f.operands[i] = sOneOfNEntry{i, 0, 0, nullptr, nullptr};
  for (int32_t i = 0; i < kOperatorEntries; ++i)
    f.operators[i] = sOneOfNEntry{kKindMagnify + i, 0, 0, nullptr, nullptr};
  auto oneOfN = [](int32_t count, sOneOfNEntry* entries) {
    return sControlValue(
        sOneOfNValue{count, 0, 0, nullptr, nullptr, entries, nullptr, nullptr, nullptr});
  };
  f.values[0] = oneOfN(2, f.offOn);
  for (int32_t i = 0; i < kOperandCount; ++i) f.values[1 + i] = oneOfN(kOperandEntries, f.operands);
  f.values[5] = oneOfN(kOperatorEntries, f.operators);
  f.values[6] = oneOfN(2, f.modes);
  f.values[7] = oneOfN(2, f.modes);
  f.values[8] =
      sControlValue(sContinuousValue{kSubtypeInt, 0, 6, 0, nullptr, &f.averageLimits, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr});
  f.values[9] =
      sControlValue(sContinuousValue{kSubtypeInt, 0, 6, 0, nullptr, &f.smoothLimits, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr});
  struct sSpec {
    int32_t kind, id, value;
    ControlNotifyFn notify;
  };
  const sSpec specs[] = {
      {kControlOneOfN, kFnCtlDisplay, 0, DisplayChanged},
      {kControlOneOfN, 1, 1, OperandChanged},
      {kControlOneOfN, 2, 2, OperandChanged},
      {kControlOneOfN, 3, 3, OperandChanged},
      {kControlOneOfN, 4, 4, OperandChanged},
      {kControlOneOfN, kFnCtlOperator, 5, OperandChanged},
      {kControlOneOfN, kFnCtlVerticalMode, 6, nullptr},
      {kControlOneOfN, kFnCtlHorizontalMode, 7, nullptr},
      {kControlContinuous, kFnCtlAverages, 8, OperandChanged},
      {kControlContinuous, kFnCtlSmoothPoints, 9, OperandChanged},
  };
  size_t k = 0;
  for (const sSpec& s : specs) {
    f.controls[k] =
        sControl{s.kind,   0,       group, s.id,   nullptr, &f.values[static_cast<size_t>(s.value)],
                 s.notify, nullptr, 0,     nullptr};
    f.list[k] = &f.controls[k];
    ++k;
  }
  if (sControl* const* fft = FftFunctionControls(n))
    for (; *fft && k + 1 < std::size(f.list); ++fft) f.list[k++] = *fft;
  f.list[k] = nullptr;
}

// Points the controls of one function at the copies of its record and side values.
void Bind(sFunctionControls& f, sFuncSettings* rec[3], int32_t* averages[3], int32_t* smooth[3]) {
  auto bindOneOfN = [](sControlValue& v, int32_t* cur, int32_t* sh, int32_t* def) {
    v.oneofn.current = cur;
    v.oneofn.shadow = sh;
    v.oneofn.defaultValue = def;
  };
  auto bindContinuous = [](sControlValue& v, void* cur, void* sh, void* def) {
    v.continuous.current = cur;
    v.continuous.shadow = sh;
    v.continuous.defaultValue = def;
  };
  auto i32 = [](auto* p) { return reinterpret_cast<int32_t*>(p); };
  bindOneOfN(f.values[0], i32(&rec[0]->display), i32(&rec[1]->display), i32(&rec[2]->display));
  for (int32_t i = 0; i < kOperandCount; ++i)
    bindOneOfN(f.values[1 + static_cast<size_t>(i)], &rec[0]->sources[i], &rec[1]->sources[i],
               &rec[2]->sources[i]);
  bindOneOfN(f.values[5], &rec[0]->operatorKind, &rec[1]->operatorKind, &rec[2]->operatorKind);
  bindOneOfN(f.values[6], i32(&rec[0]->verticalMode), i32(&rec[1]->verticalMode),
             i32(&rec[2]->verticalMode));
  bindOneOfN(f.values[7], i32(&rec[0]->horizontalMode), i32(&rec[1]->horizontalMode),
             i32(&rec[2]->horizontalMode));
  bindContinuous(f.values[8], averages[0], averages[1], averages[2]);
  bindContinuous(f.values[9], smooth[0], smooth[1], smooth[2]);
}

bool g_built = [] {
  for (int32_t n = 0; n < kMathFunctionCount; ++n) {
    sFunctionControls& f = All()[static_cast<size_t>(n)];
    Build(f, n);
    for (sFuncSettings& r : f.own) r.measurementSlot = -1;
    sFuncSettings* rec[3] = {&f.own[0], &f.own[1], &f.own[2]};
    int32_t* av[3] = {&f.ownAverages[0], &f.ownAverages[1], &f.ownAverages[2]};
    int32_t* sm[3] = {&f.ownSmooth[0], &f.ownSmooth[1], &f.ownSmooth[2]};
    Bind(f, rec, av, sm);
  }
  return true;
}();

}  // namespace

sControl* const* FunctionGroupControls(int32_t n) {
  (void)g_built;
  return n >= 0 && n < kMathFunctionCount ? All()[static_cast<size_t>(n)].list : nullptr;
}

namespace {

// The "operator" entries: the user list for Function 1-4, every kind for the internal functions.
void SetOperatorEntries() {
  const sOperatorLists lists =
      BuildOperatorLists(g_InstrumentInfo.GetModelFlags(), g_CmdSwitches.internalMode != 0);
  for (int32_t n = 0; n < kMathFunctionCount; ++n) {
    sFunctionControls& f = All()[static_cast<size_t>(n)];
    const std::vector<int32_t>& kinds = n >= kFirstUserFunction ? lists.user : lists.internal;
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(kinds.size()), kOperatorEntries);
    for (int32_t i = 0; i < count; ++i)
      f.operators[i] = sOneOfNEntry{kinds[static_cast<size_t>(i)], 0, 0, nullptr, nullptr};
    f.values[5].oneofn.count = count;
  }
}

}  // namespace

void InitFunctionControls() {
  SetOperatorEntries();
  const sSettingsBlock block = GetGroupSettingsBlock(FunctionGroup(0));
  if (!block.current || !block.shadow || !block.defaults || block.size < sizeof(sFunctionSection))
    return;
  sFunctionSection* copies[3] = {reinterpret_cast<sFunctionSection*>(block.current),
                                 reinterpret_cast<sFunctionSection*>(block.shadow),
                                 reinterpret_cast<sFunctionSection*>(block.defaults)};
  for (sFunctionSection* s : copies) WriteFunctionDefaults(s);
  for (int32_t n = 0; n < kMathFunctionCount; ++n) {
    sFuncSettings* rec[3] = {&copies[0]->functions[n], &copies[1]->functions[n],
                             &copies[2]->functions[n]};
    int32_t* av[3] = {&copies[0]->averages[n], &copies[1]->averages[n], &copies[2]->averages[n]};
    int32_t* sm[3] = {&copies[0]->smoothPoints[n], &copies[1]->smoothPoints[n],
                      &copies[2]->smoothPoints[n]};
    Bind(All()[static_cast<size_t>(n)], rec, av, sm);
  }
}

namespace {

class cFunctionSectionAnswers final : public cFunctionSettingsNeighbours {
 public:
  sFunctionSection* Current() override {
    return Section(GetGroupSettingsBlock(FunctionGroup(0)).current);
  }
  sFunctionSection* Pending() override {
    return Section(GetGroupSettingsBlock(FunctionGroup(0)).shadow);
  }

 private:
  sFunctionSection* Section(uint8_t* bytes) {
    return bytes ? reinterpret_cast<sFunctionSection*>(bytes)
                 : cFunctionSettingsNeighbours::Current();
  }
};

}  // namespace

std::unique_ptr<cFunctionSettingsNeighbours> MakeFunctionSectionAnswers() {
  return std::make_unique<cFunctionSectionAnswers>();
}
