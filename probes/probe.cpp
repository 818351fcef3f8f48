/*
 * Builds the object for a probe type, fills it with blocks of data, and works out ranges and
 * calibration results from them. CreateProbeObject picks the class; Identify must then run to load
 * the gain and input blocks from the built-in tables. The unique kind adds its text, capabilities,
 * accessories and control groups from tables too, while the smart kind reads an image from the
 * probe's memory over the bus. Until a block is set its accessors answer with fixed defaults.
 * Ranges and calibrations join the blocks with the settings, adapters and head looked up by input
 * number.
 */
#include "probes/probe.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/scope_timer.h"
#include "platform/os/file.h"
#include "probes/probe_bus.h"
#include "probes/probe_cal.h"
#include "probes/probe_ctrl_grp.h"
#include "probes/probe_globals.h"
#include "probes/probe_settings.h"
#include "probes/probe_tables.h"
#include "probes/smart_probe_image.h"

namespace {

// N comes from the array itself, so the text is cut to N - 1 characters and stays terminated; null
// gives an empty text.
template <size_t N>
void CopyText(char (&out)[N], const char* text) {
  std::snprintf(out, N, "%s", text ? text : "");
}

constexpr uint32_t kOffsetModelRegister = 0x40;
// Keep clears bits 5 and 6 and Set puts bit 6 back: a register of 0xFF becomes 0x9F, then 0xDF.
constexpr uint32_t kOffsetModelKeep = 0x9F, kOffsetModelSet = 0x40;
constexpr double kOffsetModelResetWait = 2.0;
constexpr int32_t kDifferentialFirstKind = 18, kDifferentialLastKind = 26;

}  // namespace

// ---- Accessories

cProbeExtension::cProbeExtension(int32_t index, const sProbeAccessoryDesc& desc)
    : index_(index), desc_(desc) {
  // The texts are copied and desc_ is then pointed at the copies, so the description does not
  // depend on the caller's strings. Its pointers are good as long as this object lives.
  CopyText(vendor_, desc.vendor);
  CopyText(part_, desc.partNumber);
  CopyText(longName_, desc.longName);
  CopyText(shortName_, desc.shortName);
  desc_.vendor = vendor_;
  desc_.partNumber = part_;
  desc_.longName = longName_;
  desc_.shortName = shortName_;
}

cProbeHead::cProbeHead(int32_t index, const sProbeAccessoryDesc& desc, const sProbeHeadRef& ref)
    : cProbeExtension(index, desc), ref_(ref) {}

// Both ends count: kinds 18 and 26 give 1, kinds 17 and 27 give 0.
int32_t cProbeHead::IsDifferential() const {
  return GetKind() >= kDifferentialFirstKind && GetKind() <= kDifferentialLastKind ? 1 : 0;
}

// ---- Probe

cProbe::cProbe(int32_t type, int32_t input, cProbeHwIF* hw)
    : cal_(MakeProbeCal(type, input, hw)),
      type_(type),
      input_(input),
      genericCal_(type == kProbeQ4821A || type == kProbeQ4822A || type == kProbeQ4897A ? 0 : 1) {}

cProbe::~cProbe() = default;

// A null leaves the present object in place, because the calibration methods use cal_ without a
// test.
void cProbe::SetCal(std::unique_ptr<cProbeCal> cal) {
  if (cal) cal_ = std::move(cal);
}

// Keeps its own copy, so the caller's block may go away afterwards. Null returns 0 and leaves the
// earlier block as it was; the other block setters do the same.
int32_t cProbe::SetGainBlock(const sProbeGainBlock* block) {
  if (!block) return 0;
  gain_ = std::make_unique<sProbeGainBlock>(*block);
  return 1;
}
int32_t cProbe::SetInputBlock(const sProbeInputBlock* block) {
  if (!block) return 0;
  inputBlock_ = std::make_unique<sProbeInputBlock>(*block);
  return 1;
}
int32_t cProbe::SetTextBlock(const sProbeTextBlock* block) {
  if (!block) return 0;
  // The copy is finished before it replaces text_, and the swap frees the old block, so text
  // pointers taken from the accessors earlier are no longer valid.
  auto t = std::make_unique<sProbeTextBlock>(*block);
  // Every text is kept terminated, whatever the source held.
  t->vendor[sizeof t->vendor - 1] = 0;
  t->model[sizeof t->model - 1] = 0;
  t->description[sizeof t->description - 1] = 0;
  t->serial[sizeof t->serial - 1] = 0;
  t->extra1[sizeof t->extra1 - 1] = 0;
  t->extra2[sizeof t->extra2 - 1] = 0;
  text_ = std::move(t);
  return 1;
}
int32_t cProbe::SetCapabilityBlock(const sProbeCapBlock* block) {
  if (!block) return 0;
  auto c = std::make_unique<sProbeCapBlock>(*block);
  // These flags are reduced to 0 or 1, so a stored 2 reads back as 1; flag3 keeps the value it
  // came with.
  c->flag0 = c->flag0 != 0;
  c->modeFlagA = c->modeFlagA != 0;
  c->modeFlagB = c->modeFlagB != 0;
  c->rangeMode = c->rangeMode != 0;
  c->invertOffset = c->invertOffset != 0;
  cap_ = std::move(c);
  return 1;
}

int32_t cProbe::SetAccessories(const sProbeAccessoryList* list) {
  if (!list) return 0;
  // Pointers handed out earlier by GetAdapter and GetHead end here. A list without entries still
  // clears both; only a null list keeps the old ones.
  adapters_.clear();
  heads_.clear();
  for (int32_t i = 0; list->adapters && i < list->adapterCount; ++i) {
    // An index without a description is skipped, so positions in adapters_ can differ from those
    // in the list: if the second of three is unknown, the third lands at position 1.
    if (const sProbeAccessoryDesc* d = AdapterDesc(list->adapters[i]))
      adapters_.push_back(std::make_unique<cProbeAdapter>(list->adapters[i], *d));
  }
  for (int32_t i = 0; list->heads && i < list->headCount; ++i) {
    const sProbeHeadRef& ref = list->heads[i];
    if (const sProbeAccessoryDesc* d = HeadDesc(ref.head))
      heads_.push_back(std::make_unique<cProbeHead>(ref.head, *d, ref));
  }
  defaultAdapter_ = list->defaultAdapter;
  // Bit 0 belongs to the adapters and bit 1 to the heads: flags of 2 give adapterFlag_ 0 and
  // headFlag_ 1.
  adapterFlag_ = list->flags & 1;
  defaultHead_ = list->defaultHead;
  headFlag_ = (list->flags >> 1) & 1;
  return 1;
}

int32_t cProbe::SetCtrlGrps(const sProbeCtrlGrpList* list, int32_t input) {
  if (!list) return 0;
  groups_.clear();
  // Room for four groups: a list with more keeps its first four.
  for (int32_t i = 0; list->groups && i < list->count && i < kMaxProbeCtrlGrps; ++i)
    groups_.push_back(MakeProbeCtrlGrp(list->groups[i], input));
  return 1;
}

// Both setters run before the results are joined, so a missing gain block does not keep the input
// block from being set, though the answer is then 0.
int32_t cProbe::SetBuiltInBlocks(int32_t id) {
  const int32_t g = SetGainBlock(BuiltInGainBlock(id));
  const int32_t i = SetInputBlock(BuiltInInputBlock(id));
  return g && i ? 1 : 0;
}

// The common first step; the overrides below call it before they add their own data.
int32_t cProbe::Identify() { return SetBuiltInBlocks(type_); }

// The name comes from the kind's own GetFileName, which uses the model and, for some kinds, the
// vendor and serial. Call it after those texts are set.
void cProbe::NameCalibrationLog() {
  char name[kProbeFileNameSize] = {};
  GetFileName(name);
  cal_->SetLogName(name);
}

// ---- Block accessors

float cProbe::GetGain() const { return gain_ ? gain_->gain : 0.0f; }
// A gain of 0, which is also the answer without a gain block, gives 0 instead of a division by
// zero; a gain of 10 gives 0.1.
float cProbe::GetInverseGain() const {
  const float g = GetGain();
  return g != 0.0f ? 1.0f / g : 0.0f;
}
float cProbe::GetDefaultOffset() const { return gain_ ? gain_->defaultOffset : 0.0f; }
float cProbe::GetDefaultOffsetGain() const { return gain_ ? gain_->defaultOffsetGain : 0.0f; }
float cProbe::GetDefaultDelay() const { return gain_ ? gain_->defaultDelay : 0.0f; }
int32_t cProbe::IsOffsetGainCalAllowed() const {
  return gain_ ? (gain_->offsetGainCalAllowed != 0) : 1;
}
int32_t cProbe::GetNameMessage() const { return inputBlock_ ? inputBlock_->nameMessage : 0; }
int32_t cProbe::GetRequiredImpedance() const { return inputBlock_ ? inputBlock_->impedance : 4; }
int32_t cProbe::GetRequiredCoupling() const { return inputBlock_ ? inputBlock_->coupling : 8; }
// Points into the input block: null before one is set, and no longer valid once SetInputBlock
// replaces it.
const sUnits* cProbe::GetUnits() const { return inputBlock_ ? &inputBlock_->units : nullptr; }
const sUnits* cProbe::GetSecondUnits() const {
  return inputBlock_ ? &inputBlock_->secondUnits : nullptr;
}
int32_t cProbe::GetInputFlags() const { return inputBlock_ ? inputBlock_->flags : 0; }
const char* cProbe::GetVendor() const { return text_ ? text_->vendor : ""; }
const char* cProbe::GetModel() const { return text_ ? text_->model : ""; }
const char* cProbe::GetDescription() const { return text_ ? text_->description : ""; }
const char* cProbe::GetSerial() const { return text_ ? text_->serial : ""; }
int32_t cProbe::GetSerialSuffix() const { return text_ ? text_->serialSuffix : 0; }
int32_t cProbe::GetModeCode() const { return text_ ? text_->modeCode : 8; }
float cProbe::GetBandwidth() const { return text_ ? text_->bandwidth : 0.0f; }
float cProbe::GetResistance() const { return text_ ? text_->resistance : 0.0f; }
float cProbe::GetCapacitance() const { return text_ ? text_->capacitance : 0.0f; }
float cProbe::GetMaxInput() const { return text_ ? text_->maxInput : 0.0f; }

// The type's table name serves only while there is no text block. A text block with an empty model
// gives "Unknown probe", even if the type has a name.
const char* cProbe::GetModelName() const {
  if (text_ && text_->model[0]) return text_->model;
  if (!text_) {
    if (const char* name = ProbeTypeName(type_)) return name;
  }
  return "Unknown probe";
}

int32_t cProbe::GetFlag0() const { return cap_ ? cap_->flag0 : 0; }
int32_t cProbe::GetModeFlagA() const { return cap_ ? cap_->modeFlagA : 0; }
int32_t cProbe::GetModeFlagB() const { return cap_ ? cap_->modeFlagB : 0; }
int32_t cProbe::GetFlag3() const { return cap_ ? cap_->flag3 : 0; }
int32_t cProbe::GetRangeMode() const { return cap_ ? cap_->rangeMode : 0; }
int32_t cProbe::GetInvertOffset() const { return cap_ ? cap_->invertOffset : 0; }
// A missing block or an index outside the table gives a range of zeros, whereas the range methods
// further down answer kFallbackRange.
sProbeRange cProbe::GetRange(int32_t which) const {
  if (!cap_ || which < 0 || which >= kProbeRangeCount) return {0, 0, 0};
  return cap_->ranges[which];
}

// ---- Accessories and groups

cProbeAdapter* cProbe::GetAdapter(int32_t i) const {
  return i >= 0 && i < GetAdapterCount() ? adapters_[i].get() : nullptr;
}
cProbeHead* cProbe::GetHead(int32_t i) const {
  return i >= 0 && i < GetHeadCount() ? heads_[i].get() : nullptr;
}
// Returns the position in adapters_, fit for GetAdapter, of the first AC coupler, or -1.
int32_t cProbe::FindAcCoupler() const {
  for (int32_t i = 0; i < GetAdapterCount(); ++i)
    if (adapters_[i]->GetKind() == kAccessoryAcCoupler) return i;
  return -1;
}
cProbeCtrlGrp* cProbe::GetCtrlGrp(int32_t i) const {
  return i >= 0 && i < GetCtrlGrpCount() ? groups_[i].get() : nullptr;
}
cProbeCtrlGrp* cProbe::FindCtrlGrp(int32_t kind) const {
  for (const auto& g : groups_)
    if (g->GetKind() == kind) return g.get();
  return nullptr;
}
// The return value says whether the group exists, not whether the code is valid: a current index
// outside the group's settings still returns 1, with a code of 0.
int32_t cProbe::GetCtrlGrpSetting(int32_t kind, int32_t* code) const {
  if (code) *code = 0;
  cProbeCtrlGrp* g = FindCtrlGrp(kind);
  if (!g) return 0;
  const int32_t i = g->ReadCurrent();
  if (code) *code = i >= 0 && i < g->GetCount() ? g->GetSettingCode(i) : 0;
  return 1;
}

// The whole name must match, so a model with a suffix is not taken.
bool cProbe::IsI2COffsetModel() const {
  const char* m = GetModelName();
  return std::strcmp(m, "7354A") == 0 || std::strcmp(m, "7359A") == 0;
}

void cProbe::ResetI2COffsetModel() {
  // Other models, and a run without a bus, pass through with nothing written.
  if (!IsI2COffsetModel() || !g_pProbeI2CBus) return;
  int32_t count = 1, ok = 0;
  const uint32_t v = g_pProbeI2CBus->ReadValue(input_, kOffsetModelRegister, &count, &ok);
  g_pProbeI2CBus->WriteValue(input_, kOffsetModelRegister, 1,
                             (v & kOffsetModelKeep) | kOffsetModelSet);
  // count is passed by pointer and can come back changed, so it is set again before the second
  // read. That read's value is not used.
  count = 1;
  g_pProbeI2CBus->ReadValue(input_, kOffsetModelRegister, &count, &ok);
  g_ScopeTimerTable.Delay(kOffsetModelResetWait);
}

bool cProbe::IsQ4897WithAdapter() const {
  return type_ == kProbeQ4897A && FirstAdapterSelection(input_) != 0;
}

// ---- Ranges

namespace {

// Looks at the first adapter alone. When this holds, the dynamic and offset ranges are the
// fallback, whatever the capability block says.
bool CurrentAdapterSelected(const cProbe& p) {
  cProbeAdapter* a = FindFirstAdapter(p.GetInput(), 0);
  return p.GetType() == kProbeQ4897A && a && a->GetKind() == kAccessoryCurrentAdapter;
}

// The selected adapter, else the selected head: the accessory whose limits apply.
const sProbeAccessoryDesc* SelectedAccessory(int32_t n) {
  if (cProbeAdapter* a = FindFirstAdapter(n, 0)) return &a->Desc();
  if (cProbeHead* h = GetSelectedHead(n, -1)) return &h->Desc();
  return nullptr;
}

// The resolution scales with the ends, so the number of steps across the range stays the same.
sProbeRange Scaled(sProbeRange r, float f) { return {r.min * f, r.max * f, r.resolution * f}; }

void LimitTo(sProbeRange* r, float limit) {
  if (limit != 0.0f && limit < r->max) *r = {-limit, limit, r->resolution};
}

}  // namespace

// Divides the stored range by the total gain: a range of -1 to 1 with gains 0.1, 1 and 1 becomes
// -10 to 10.
sProbeRange cProbe::GetDynamicRange() {
  if (!cap_ || CurrentAdapterSelected(*this)) return kFallbackRange;
  const float divisor =
      ProbeSettingsGainProduct(input_) * ProbeAdapterGainProduct(input_) * ProbeHeadGain(input_);
  // A zero, infinite or NaN product has no usable inverse, so the fallback stands in for it.
  if (divisor == 0.0f || !std::isfinite(divisor)) return kFallbackRange;
  return Scaled(cap_->ranges[kRangeDynamic], 1.0f / divisor);
}

sProbeRange cProbe::GetOffsetRange() {
  if (!cap_ || CurrentAdapterSelected(*this)) return kFallbackRange;
  sProbeRange r = Scaled(cap_->ranges[kRangeOffset], GetProbeHardwareAttenuation(input_));
  cProbeHead* head = GetSelectedHead(input_, -1);
  // The SMA head replaces both ends but keeps the scaled resolution. The accessory limit comes
  // afterwards so that it can still narrow this: a maxInput of 1 leaves -1 to 1.
  if (head && head->GetKind() == kAccessorySmaHead) r = {-2.5f, 2.5f, r.resolution};
  if (const sProbeAccessoryDesc* a = SelectedAccessory(input_)) LimitTo(&r, a->maxInput);
  return r;
}

// The current adapter makes no difference here, and the accessory's limit is maxCommonMode, not
// maxInput.
sProbeRange cProbe::GetCommonModeRange() {
  if (!cap_) return kFallbackRange;
  sProbeRange r = Scaled(cap_->ranges[kRangeCommonMode], GetProbeHardwareAttenuation(input_));
  if (const sProbeAccessoryDesc* a = SelectedAccessory(input_)) LimitTo(&r, a->maxCommonMode);
  return r;
}

sProbeRange cProbe::GetCommonModeOffsetRange() {
  if (!cap_) return kFallbackRange;
  return Scaled(cap_->ranges[kRangeCommonModeOffset], GetProbeHardwareAttenuation(input_));
}

// ---- Calibrations

float cProbe::AccessoryGainProduct() const {
  // Leaves out the head's gain, which GetDynamicRange does count.
  return ProbeSettingsGainProduct(input_) * ProbeAdapterGainProduct(input_);
}

// The calibration's own result decides first; the value is checked only after a success.
int32_t cProbe::MapCalResult(int32_t result, float value, float nominal) {
  if (result == kCalObjectCancelled) return kProbeCalCancelled;
  if (result != 0) return kProbeCalFailed;
  // A negative nominal turns the limits round, hence fmin and fmax. With factors of 0.9 and 1.1, a
  // nominal of -10 gives -9 and -11, and the window runs from -11 to -9, ends included.
  const float a = kProbeCalLowLimit * nominal, b = kProbeCalHighLimit * nominal;
  if (value >= std::fmin(a, b) && value <= std::fmax(a, b)) return kProbeCalDone;
  // A value outside the window, or a NaN, is put to the calibration object; a refusal counts as
  // cancelled, not as failed.
  return cal_->AcceptOutsideLimits(value, nominal) ? kProbeCalAccepted : kProbeCalCancelled;
}

int32_t cProbe::CalibrateAttenuation(float* gain) {
  const float nominal = GetDefaultProbeGain(input_);
  float g = nominal;
  const int32_t r = cal_->CalibrateGain(GetDynamicRange(), nominal, GetRangeMode(), &g);
  // The check comes before the division below, since g has to be compared with nominal on the
  // scale it was measured on.
  const int32_t result = MapCalResult(r, g, nominal);
  const float product = AccessoryGainProduct();
  // Takes the settings' and adapters' share out of the result: 0.05 with a product of 0.5 gives
  // 0.1. A product of 0 leaves g as it is. *gain is written after a failure or cancel too, so
  // callers must look at the result.
  if (product != 0.0f) g /= product;
  if (gain) *gain = g;
  return result;
}

int32_t cProbe::CalibrateOffsetGain(float* offset, float* gain) {
  // Nothing is measured here: the default gain and a zero offset are reported as done.
  if (!gain_ || !gain_->offsetGainCalAllowed) {
    if (offset) *offset = 0.0f;
    // The :: reaches the free function that takes an input number; the member of the same name
    // would hide it.
    if (gain) *gain = ::GetDefaultOffsetGain(input_);
    return kProbeCalDone;
  }
  const float nominal = ::GetDefaultOffsetGain(input_);
  float g = nominal, o = 0.0f;
  const int32_t r =
      cal_->CalibrateOffsetGain(GetOffsetRange(), GetCalibratedProbeGain(input_), nominal, &g, &o);
  if (offset) *offset = o;
  if (gain) *gain = g;
  return MapCalResult(r, g, nominal);
}

// There is no nominal to compare with, so the result is mapped directly and MapCalResult is not
// used.
int32_t cProbe::CalibrateSkew(float* skew) {
  const int32_t r = cal_->CalibrateSkew(skew);
  return r == kCalObjectCancelled ? kProbeCalCancelled : r == 0 ? kProbeCalDone : kProbeCalFailed;
}

// ---- Kinds

int32_t cUnknownProbe::CalibrateOffsetGain(float*, float*) { return kProbeCalDone; }
int32_t cUnknownProbe::GetFileName(char* buffer) {
  if (buffer) buffer[0] = 0;
  return 0;
}

// Reports done and leaves both outputs untouched, so a caller that reads them must set them first.
int32_t cStandardProbe::CalibrateOffsetGain(float*, float*) { return kProbeCalDone; }

namespace {
// snprintf returns the length the whole name needs, not what was stored. With a size of 32, a
// 40-character name gives 31; an error gives 0.
int32_t Written(int r) {
  return r < 0 ? 0 : r >= static_cast<int>(kProbeFileNameSize) ? kProbeFileNameSize - 1 : r;
}
}  // namespace

// The buffer must hold kProbeFileNameSize bytes, as its size is not passed. Channels count from 1:
// input 0 with model "M" gives "Chan1M_std".
int32_t cStandardProbe::GetFileName(char* buffer) {
  if (!buffer) return 0;
  return Written(
      std::snprintf(buffer, kProbeFileNameSize, "Chan%d%s_std", GetInput() + 1, GetModelName()));
}

int32_t cStandardProbe::Identify() {
  if (!cProbe::Identify()) return 0;
  NameCalibrationLog();
  return 1;
}

int32_t cUniqueProbe::GetFileName(char* buffer) {
  if (!buffer) return 0;
  return Written(std::snprintf(buffer, kProbeFileNameSize, "Chan%d%s%s", GetInput() + 1,
                               GetVendor(), GetModelName()));
}

// The text and capability blocks are required. A failure there returns 0 but leaves the blocks set
// so far in place.
int32_t cUniqueProbe::Identify() {
  if (!cProbe::Identify()) return 0;
  if (!SetTextBlock(BuiltInTextBlock(GetType())) || !SetCapabilityBlock(BuiltInCapBlock(GetType())))
    return 0;
  // The results are not tested: a type without accessories or control groups is still identified.
  SetAccessories(BuiltInAccessories(GetType()));
  SetCtrlGrps(BuiltInCtrlGrps(GetType()), GetInput());
  NameCalibrationLog();
  return 1;
}

// The serial and suffix keep the logs of two probes of one model apart: input 1, vendor "V", model
// "M", serial "S" and suffix 7 give "Chan2VMS007".
int32_t cSmartProbe::GetFileName(char* buffer) {
  if (!buffer) return 0;
  return Written(std::snprintf(buffer, kProbeFileNameSize, "Chan%d%s%s%s%03i", GetInput() + 1,
                               GetVendor(), GetModelName(), GetSerial(), GetSerialSuffix()));
}

// Works in stages, each leaving its reason in error_ and returning 0 when it fails. If the
// built-in blocks are missing, error_ stays empty.
int32_t cSmartProbe::Identify() {
  error_ = "";
  if (!cProbe::Identify()) return 0;
  cProbeI2CBus* bus = g_pProbeI2CBus;
  if (!bus) {
    error_ = "no probe bus";
    return 0;
  }
  const int32_t n = GetInput();
  uint8_t signature[kSmartSignatureBytes] = {};
  int32_t count = static_cast<int32_t>(kSmartSignatureBytes);
  // count goes in as the bytes wanted and comes back as the bytes read, so a short answer is
  // refused as well.
  if (!bus->ReadBytes(n, kSmartMemoryBase + kSmartSignatureAddress, &count, signature) ||
      count != static_cast<int32_t>(kSmartSignatureBytes)) {
    error_ = "the descriptor memory does not answer";
    return 0;
  }
  // The compare is bounded because the signature fills its buffer and leaves no room for a
  // terminator.
  if (std::strncmp(reinterpret_cast<const char*>(signature), kSmartSignature,
                   kSmartSignatureBytes) != 0) {
    error_ = "the descriptor memory has no signature";
    return 0;
  }
  count = 2;
  int32_t ok = 0;
  const uint32_t length = bus->ReadValue(n, kSmartMemoryBase + kSmartLengthAddress, &count, &ok);
  // This check also bounds the loop below, which stores one byte in memory for each step up to
  // length.
  if (!ok || count != 2 || length < static_cast<uint32_t>(kSmartMinLength) ||
      length > static_cast<uint32_t>(kSmartMaxLength)) {
    error_ = "the image length is outside 80-255";
    return 0;
  }
  uint8_t memory[kSmartMemoryBytes] = {};
  int32_t read = 0;
  // Reads byte by byte and stops at the first failure, so read ends as the number of good bytes.
  for (; read < static_cast<int32_t>(length); ++read) {
    int32_t one = 1;
    if (!bus->ReadBytes(n, kSmartMemoryBase + static_cast<uint32_t>(read), &one, memory + read) ||
        one != 1)
      break;
  }
  plat::crt::File image;
  // The file is written before the length check, so a broken-off read is saved too: 100 good bytes
  // of 200 give a 100-byte file. A file that cannot be opened does not stop the identification.
  if (image.Open(kProbeImageFile, "wb")) {
    image.Write(memory, 1, static_cast<size_t>(read));
    image.Close();
  }
  if (read != static_cast<int32_t>(length)) {
    error_ = "the descriptor memory stopped answering";
    return 0;
  }
  sSmartProbeBlocks blocks;
  const char* why = nullptr;
  if (!DecodeSmartProbeImage(memory, static_cast<int32_t>(length), &blocks, &why)) {
    error_ = why ? why : "the image does not decode";
    return 0;
  }
  // The decoded gain and input blocks replace the built-in ones set at the start.
  if (!SetGainBlock(&blocks.gain) || !SetInputBlock(&blocks.input) ||
      !SetTextBlock(&blocks.text) || !SetCapabilityBlock(&blocks.cap)) {
    error_ = "the blocks could not be set";
    return 0;
  }
  // The lookup uses the model text just decoded, so it has to follow SetTextBlock.
  const int32_t model = SmartProbeModelIndex(GetModel());
  if (model < 0) {
    error_ = "the probe model is unknown";
    return 0;
  }
  // Accessories and control groups come from the model's tables, not from the probe's image.
  SetAccessories(SmartModelAccessories(model));
  SetCtrlGrps(SmartModelCtrlGrps(model), n);
  if (const sSmartModelExtras* extras = SmartModelExtras(model)) {
    // Writes straight into the blocks, which exist because the setters above succeeded; the
    // image's description and delay are replaced.
    CopyText(text_->description, extras->description);
    gain_->defaultDelay = extras->delay;
  }
  NameCalibrationLog();
  return 1;
}

// The caller owns the object and has to call Identify on it; here it only gets its type, input and
// calibration object.
std::unique_ptr<cProbe> CreateProbeObject(int32_t input, int32_t type, cProbeHwIF* hw) {
  // A number outside the known types gives null, so the result must be tested before use.
  if (type < 0 || type > kProbeLastId) return nullptr;
  if (type == kProbeNone || type == kProbeUnknown)
    return std::make_unique<cUnknownProbe>(type, input, hw);
  if (type == kProbeUser || (type >= kProbeFirstCoded && type <= kProbeLastCoded))
    return std::make_unique<cStandardProbe>(type, input, hw);
  if (type == kProbeSmart) return std::make_unique<cSmartProbe>(type, input, hw);
  // Takes the types up to kProbeQ4897A that the tests above left over, so it must stay behind
  // them.
  if (type <= kProbeQ4897A) return std::make_unique<cUniqueProbe>(type, input, hw);
  // A type in range but without a class of its own is stored as kProbeUnknown, so GetType no
  // longer tells which number was asked for.
  return std::make_unique<cUnknownProbe>(kProbeUnknown, input, hw);
}
