/*
 * Carries out automation calls from other programs inside the running application. A call reaches
 * cComIntfc::Call as a member number with its arguments, and there becomes a panel event, a read
 * of a control or signal set, a user message, or a request to the installed cComIntfcNeighbours.
 * Callers give legacy group and control numbers, so these pass through TranslateLegacyControl
 * before they select a control. A setting whose control is missing or of the wrong kind reads as
 * 0. The objects and the class object share g_module, and the class object is on offer between
 * RegisterComIntfcFactory and RevokeComIntfcFactory.
 */
#include "services/com_intfc.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/run_state.h"
#include "core/signal_set.h"
#include "core/startup_trace.h"
#include "core/user_messages.h"
#include "platform/com/class_object.h"
#include "platform/com/class_registry.h"
#include "platform/os/vfs.h"
#include "settings/channel_sets.h"
#include "signals/constant_sets.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/setup_slots.h"
#include "services/legacy_control_map.h"
#include "services/web_control.h"

const com::Guid CLSID_ComIntfc{0x6B1E0D21, 0x4C7A, 0x4F3E, {0x9A, 0x52, 0x1D, 0x60, 0x8E, 0x27, 0xC4, 0x11}};
const com::Guid DIID_ComIntfc{0x6B1E0D20, 0x4C7A, 0x4F3E, {0x9A, 0x52, 0x1D, 0x60, 0x8E, 0x27, 0xC4, 0x11}};

namespace com_intfc {

using com::Variant;
using com::VT_BOOL;
using com::VT_BSTR;
using com::VT_BYREF;
using com::VT_DATE;
using com::VT_EMPTY;
using com::VT_I2;
using com::VT_I4;
using com::VT_R8;
// Text arguments arrive by reference, so Call reads them through pbstr.
constexpr uint16_t kStrRef = VT_BSTR | VT_BYREF;

// Call fetches the implementation anew each time, so one installed later is used from the next
// call on.
cContract<cComIntfcNeighbours> g_neighbours;
// Must stay above g_factory, which takes its address: within one source file, objects are
// constructed in order of definition and destroyed in reverse.
com::cModuleState g_module;
// A single flag and not a count: several requests made before TakePublishNextTrigger runs are
// answered by one publication.
std::atomic<bool> g_publishNextTrigger{false};
// Images saved since the temp folder was last emptied, not counting the one saved by the emptying
// call itself.
int32_t g_imageCounter = 0;
// Zero means that no class object is registered; registering and revoking both test it.
uint32_t g_cookie = 0;

// The advisory message and the listening messages.
constexpr int32_t kAdvisoryMessage = 203;
constexpr int32_t kAdvisoryType = 5;
constexpr int32_t kAdvisoryPriority = 35;
constexpr uint32_t kAdvisoryDuration = 0x80003000u;
constexpr int32_t kListeningMessage = 86;
constexpr int32_t kListeningSuspendedMessage = 87;
constexpr int32_t kPreferenceGroup = 18;
constexpr int32_t kWebAccessControl = 27;
constexpr int32_t kWebUsersControl = 28;
constexpr int32_t kExternalTriggerSource = 36;
constexpr int32_t kSavedImages = 5;
constexpr uint16_t kBinaryQuery = 0x8000;
// Added to the topic number the caller gives, so topic 5 is requested as 0x10005.
constexpr uint32_t kHelpIdBase = 0x10000;
constexpr const char* kWebTempFolder = "C:\\scope\\web\\temp";

// Members in DISPID order (1-36).
const com::sDispMember kMembers[] = {
    {"Momentary", {VT_I2, VT_I2}, VT_EMPTY},
    {"OneofN", {VT_I2, VT_I2, VT_I2}, VT_EMPTY},
    {"Continuous", {VT_I2, VT_I2, VT_R8, VT_BOOL}, VT_EMPTY},
    {"Advisory", {kStrRef, VT_BOOL}, VT_EMPTY},
    {"ProbeName", {VT_I2}, VT_BSTR},
    {"ChannelsOn", {}, VT_I2},
    {"SaveSetup", {kStrRef}, VT_I4},
    {"LoadSetup", {kStrRef}, VT_I4},
    {"LoadWaveform", {VT_I2, VT_I2, kStrRef}, VT_I4},
    {"SaveWaveform", {VT_I2, VT_I2, kStrRef}, VT_I4},
    {"SaveScreen", {kStrRef, VT_I2}, VT_I4},
    {"ProbeAtten", {VT_I2}, VT_BSTR},
    {"OneofNSetting", {VT_I2, VT_I2}, VT_I4},
    {"ContinuousSetting", {VT_I2, VT_I2}, VT_R8},
    {"LaunchHelpContext", {VT_I4}, VT_EMPTY},
    {"CloseHelpContext", {}, VT_EMPTY},
    {"LaunchHelpPopup", {VT_I4}, VT_EMPTY},
    {"CloseHelpPopup", {}, VT_EMPTY},
    {"ChannelsAvailable", {}, VT_I2},
    {"EdgeSourcesAvailable", {}, VT_I2},
    {"ExtTrigAvailable", {}, VT_I2},
    {"VoiceAnnunciator", {VT_I2}, VT_EMPTY},
    {"WebAccessEnabled", {}, VT_I2},
    {"SaveScreenDefault", {kStrRef}, VT_I4},
    {"VNCAuthenticatePasswd", {kStrRef}, VT_BOOL},
    {"VNCPasswordSize", {}, VT_I2},
    {"LastPWChange", {}, VT_DATE},
    {"PublishNextTrigger", {}, VT_EMPTY},
    {"NumWebControlSessions", {}, VT_I2},
    {"SaveImage", {}, VT_BSTR},
    {"CalInProgress", {}, VT_BOOL},
    {"WindowsDisplay", {VT_I2}, VT_EMPTY},
    {"HasDigital", {}, VT_BOOL},
    {"HasSelectableImpedance", {}, VT_BOOL},
    {"HasSelectableTrigCoupling", {}, VT_BOOL},
    {"HasSelectableTrigHyst", {}, VT_BOOL},
};

// The numbers follow from position alone, starting at 1, and must match the order of kMembers. A
// member inserted in one list but not at the same place in the other makes every later name call
// the wrong case.
enum eMember : int32_t {
  kMomentary = 1, kOneofN, kContinuous, kAdvisory, kProbeName, kChannelsOn, kSaveSetup,
  kLoadSetup, kLoadWaveform, kSaveWaveform, kSaveScreen, kProbeAtten, kOneofNSetting,
  kContinuousSetting, kLaunchHelpContext, kCloseHelpContext, kLaunchHelpPopup, kCloseHelpPopup,
  kChannelsAvailable, kEdgeSourcesAvailable, kExtTrigAvailable, kVoiceAnnunciator,
  kWebAccessEnabled, kSaveScreenDefault, kVNCAuthenticatePasswd, kVNCPasswordSize, kLastPWChange,
  kPublishNextTrigger, kNumWebControlSessions, kSaveImage, kCalInProgress, kWindowsDisplay,
  kHasDigital, kHasSelectableImpedance, kHasSelectableTrigCoupling, kHasSelectableTrigHyst,
};

enum ePanelEventKind : int32_t { kPanelMomentary, kPanelOneOfN, kPanelContinuous };

// Momentary, OneofN and Continuous: a negative group is the quiet variant, which leaves the
// message line as it is.
void PostEvent(ePanelEventKind kind, int32_t group, int32_t control, int32_t value,
               double absolute, bool isAbsolute) {
  bool clearMessage = true;
  if (group < 0) {
    group = -group;
    clearMessage = false;
  }
  // Only a one-of-N value has a legacy numbering to translate. The other kinds pass -1 here and
  // keep the caller's own value, which is why e.value is chosen by kind below.
  const sLegacyControl current =
      TranslateLegacyControl({group, control, kind == kPanelOneOfN ? value : -1}, kLegacyToCurrent);
  sPanelEvent e;
  e.group = current.group;
  e.id = current.control;
  e.value = kind == kPanelOneOfN ? current.value : value;
  e.absolute = isAbsolute ? 1 : 0;
  e.number = absolute;
  if (!g_neighbours.Get().PostPanelEvent(e, clearMessage))
    std::fprintf(stderr, "automation: panel event (%d, %d) dropped: no view, or it has 64 waiting\n",
                 e.group, e.id);
}

// Packs signals 0 to 3 into bits 0 to 3 and ignores any higher row in the set. With channels 0 and
// 2 present the result is 1 + 4 = 5.
int16_t ChannelBits(const sSignalSet& set) {
  int16_t bits = 0;
  for (int32_t ch = 0; ch < 4; ++ch)
    if (set.Contains(ch)) bits = static_cast<int16_t>(bits | (1 << ch));
  return bits;
}

// Turns a relative amount into the step count of a panel event. For example, -1.9 gives -1, 65537
// wraps to 1, and 40000.7 becomes 40000 and then 40000 - 65536 = -25536.
int32_t ContinuousStep(double value) {
  // Truncated toward zero, then its low 16 bits as a signed count.
  const double t = std::trunc(value);
  // The remainder brings a large finite value into the range of int64_t before the cast, where
  // converting an out-of-range double would be undefined. The low 16 bits don't change, because
  // 2^32 is a multiple of 2^16.
  const auto wide = static_cast<int64_t>(std::fmod(t, 4294967296.0));
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(wide) & 0xFFFFu));
}

// Builds a file name from 16 bytes in the layout of a version 4 UUID, with dots in place of
// hyphens: groups of 8, 4, 4, 4 and 12 hex digits, then ".gif", 40 characters in all.
std::string NewImageName() {
  static const char kHex[] = "0123456789ABCDEF";
  uint8_t bytes[16];
  FILE* random = std::fopen("/dev/urandom", "rb");
  const bool ok = random && std::fread(bytes, 1, sizeof bytes, random) == sizeof bytes;
  if (random) std::fclose(random);
  // Also taken after a short read, when part of the buffer would be unset. The call counter gives
  // two names made within the same second different seeds, and the i * 37 term makes the second
  // eight bytes differ from the first eight.
  if (!ok) {
    static uint64_t fallback = 0;
    const uint64_t seed = static_cast<uint64_t>(std::time(nullptr)) ^ (++fallback * 0x9E3779B97F4A7C15ull);
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(seed >> ((i % 8) * 8)) ^ static_cast<uint8_t>(i * 37);
  }
  // The high nibble of byte 6 becomes 4, the UUID version, and the top two bits of byte 8 become
  // 10, the variant.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  std::string name;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) name += '.';
    name += kHex[bytes[i] >> 4];
    name += kHex[bytes[i] & 0xF];
  }
  return name + ".gif";
}

// Saves the screen under a fresh name for the web pages. Calls 1 to 5 only add files; call 6 finds
// the counter at 6, resets it to 0 and deletes the GIF files present before saving its own, and
// the same happens at every sixth call after that.
std::string SaveImage() {
  if (++g_imageCounter > kSavedImages) {
    g_imageCounter = 0;
    std::vector<plat::vfs::FindData> old;
    // The names are collected before the first deletion, so the folder isn't being searched while
    // its entries disappear.
    plat::vfs::FindAll(std::string(kWebTempFolder) + "\\*.gif", old);
    for (const auto& f : old) plat::vfs::DeleteFile(std::string(kWebTempFolder) + "\\" + f.name);
  }
  const std::string name = NewImageName();
  if (!plat::vfs::IsDirectory(kWebTempFolder)) plat::vfs::CreateDirectories(kWebTempFolder);
  g_neighbours.Get().SaveScreenDefault(std::string(kWebTempFolder) + "\\" + name, false);
  // The caller gets a path as the web pages use it, not the path on disk.
  return "/temp/" + name;
}

// Holds no state of its own: all that outlasts a call is in the namespace's globals, so every
// object of the class shows the same instrument.
class cComIntfc final : public com::cDispatchObject {
 public:
  cComIntfc() : cDispatchObject(DIID_ComIntfc, kMembers, &g_module) {}

 protected:
  // Indexes the arguments without checking their number or type, so they must already match the
  // signature in kMembers. Members declared there with a result write it to r, the VT_EMPTY ones
  // leave r alone, and an unknown id returns DISP_E_MEMBERNOTFOUND.
  com::HRESULT Call(int32_t id, std::vector<Variant>& a, Variant* r) override {
    cComIntfcNeighbours& n = g_neighbours.Get();
    switch (id) {
      case kMomentary: PostEvent(kPanelMomentary, a[0].i2, a[1].i2, 0, 0, false); break;
      case kOneofN: PostEvent(kPanelOneOfN, a[0].i2, a[1].i2, a[2].i2, 0, false); break;
      case kContinuous: {
        const bool absolute = a[3].i2 != 0;
        // An absolute setting travels in the event's number with a step value of 0. A relative one
        // travels as the step count, with the untouched amount still in number.
        PostEvent(kPanelContinuous, a[0].i2, a[1].i2, absolute ? 0 : ContinuousStep(a[2].r8),
                  a[2].r8, absolute);
        break;
      }
      case kAdvisory:
        ShowUserMessage(a[1].i2 ? 0 : -kAdvisoryMessage);
        DefineUserMessage(kAdvisoryMessage, kAdvisoryType, kAdvisoryPriority, kAdvisoryDuration,
                          a[0].pbstr->c_str(), nullptr);
        break;
      case kProbeName:
      case kProbeAtten: *r = Variant::Str("Unknown"); break;
      case kChannelsOn: *r = Variant::I2(ChannelBits(g_DisplayedChannels)); break;
      case kSaveSetup: SaveSetupToFile(*a[0].pbstr, 0); *r = Variant::I4(0); break;
      case kLoadSetup: LoadSetupFile(*a[0].pbstr, 0, 1); *r = Variant::I4(0); break;
      case kLoadWaveform:
      case kSaveWaveform: {
        // An index outside the kind's range names no signal: nothing is loaded or saved.
        const int32_t row = ComIntfcSignalRow(a[0].i2, a[1].i2);
        if (row >= 0) id == kLoadWaveform ? n.LoadWaveform(row, *a[2].pbstr) : n.SaveWaveform(row, *a[2].pbstr);
        *r = Variant::I4(0);
        break;
      }
      case kSaveScreen: n.SaveScreen(*a[0].pbstr, a[1].i2 != 0); *r = Variant::I4(0); break;
      case kOneofNSetting: {
        // The -1 stands in for a value, since only the group and control are wanted here. The
        // value read later is translated back, so the caller sees the numbering it would use with
        // OneofN.
        const sLegacyControl cur = TranslateLegacyControl({a[0].i2, a[1].i2, -1}, kLegacyToCurrent);
        sControl* control = FindControl(cur.group, cur.control);
        int32_t value = 0;
        if (IsOneOfN(control))
          value = TranslateLegacyControl({cur.group, cur.control, GetOneOfNValue(control)},
                                         kCurrentToLegacy).value;
        *r = Variant::I4(value);
        break;
      }
      case kContinuousSetting: {
        const sLegacyControl cur = TranslateLegacyControl({a[0].i2, a[1].i2, -1}, kLegacyToCurrent);
        sControl* control = FindControl(cur.group, cur.control);
        double value = 0;
        if (IsContinuous(control)) {
          sControlRequest request{};
          // Set before QueryControl, after which the answer is read as a double from value.d. The
          // request starts zeroed, so no other option is passed by accident.
          request.queryFlags = kBinaryQuery;
          QueryControl(control, &request);
          value = request.value.d;
        }
        *r = Variant::R8(value);
        break;
      }
      case kLaunchHelpContext: n.Help(static_cast<uint32_t>(a[0].i4) + kHelpIdBase, kAutomationHelpContext); break;
      case kCloseHelpContext: n.Help(0, kAutomationHelpQuit); break;
      case kLaunchHelpPopup: n.HelpPopup(static_cast<uint32_t>(a[0].i4) + kHelpIdBase); break;
      case kCloseHelpPopup: n.CloseHelpPopup(); break;
      // Bits 0 to 3 are the channels and 0x800 is mixed signal. Note the opposite senses: 0x1000
      // is set when hysteresis is selectable, but 0x2000 and 0x4000 when coupling and impedance
      // are not. Four channels with no mixed signal and the default capabilities give 0x000F +
      // 0x2000 + 0x4000 = 0x600F. Bit 15 is never used, so the result stays positive.
      case kChannelsAvailable: {
        int32_t bits = ChannelBits(g_InstalledChannels);
        if (g_InstrumentInfo.IsMixedSignal()) bits |= 0x800;
        const auto caps = n.FrontEndCaps();
        if (caps.hysteresis) bits |= 0x1000;
        if (!caps.coupling) bits |= 0x2000;
        if (!caps.impedance) bits |= 0x4000;
        *r = Variant::I2(static_cast<int16_t>(bits));
        break;
      }
      case kEdgeSourcesAvailable: {
        // Bit 0x200 is reported on every instrument, while 0x100 depends on the external source
        // being in the set.
        int32_t bits = ChannelBits(g_TriggerCapableSources) | 0x200;
        if (g_TriggerCapableSources.Contains(kExternalTriggerSource)) bits |= 0x100;
        *r = Variant::I2(static_cast<int16_t>(bits));
        break;
      }
      case kExtTrigAvailable: *r = Variant::I2(ChannelBits(g_TriggerOnlyInputs)); break;
      case kVoiceAnnunciator:
        // The argument has three meanings: 1 is listening, -1 is suspended, anything else is
        // neither. The opposite message's negative id is sent first, so that the two are not left
        // up together.
        if (a[0].i2 == 1) {
          ShowUserMessage(-kListeningSuspendedMessage);
          ShowUserMessage(kListeningMessage);
        } else if (a[0].i2 == -1) {
          ShowUserMessage(-kListeningMessage);
          ShowUserMessage(kListeningSuspendedMessage);
        } else {
          ShowUserMessage(-kListeningMessage);
          ShowUserMessage(-kListeningSuspendedMessage);
        }
        break;
      case kWebAccessEnabled: {
        sControl* control = FindControl(kPreferenceGroup, kWebAccessControl);
        *r = Variant::I2(static_cast<int16_t>(IsOneOfN(control) ? GetOneOfNValue(control) : 0));
        break;
      }
      case kSaveScreenDefault: n.SaveScreenDefault(*a[0].pbstr, true); *r = Variant::I4(0); break;
      case kVNCAuthenticatePasswd: {
        std::string text = *a[0].pbstr;
        *r = Variant::Bool(CheckWebControlPassword(text));
        break;
      }
      case kVNCPasswordSize: *r = Variant::I2(static_cast<int16_t>(GetWebControlPasswordLength())); break;
      case kLastPWChange: *r = Variant::Date(static_cast<double>(GetLastPasswordChange())); break;
      case kPublishNextTrigger: g_publishNextTrigger = true; break;
      case kNumWebControlSessions: {
        sControl* control = FindControl(kPreferenceGroup, kWebUsersControl);
        double users = 0;
        if (IsContinuous(control)) {
          sControlRequest request{};
          request.queryFlags = kBinaryQuery;
          QueryControl(control, &request);
          users = request.value.d;
        }
        *r = Variant::I2(static_cast<int16_t>(users));
        break;
      }
      case kSaveImage: *r = Variant::Str(SaveImage()); break;
      case kCalInProgress: *r = Variant::Bool(g_CalInProgress.load() != 0); break;
      case kWindowsDisplay: {
        const int32_t on = a[0].i2 ? 1 : 0;
        SetControlValue(&on, FindControl(kPreferenceGroup, kWebUsersControl));
        break;
      }
      case kHasDigital: *r = Variant::Bool(g_InstrumentInfo.IsMixedSignal()); break;
      case kHasSelectableImpedance: *r = Variant::Bool(n.FrontEndCaps().impedance); break;
      case kHasSelectableTrigCoupling: *r = Variant::Bool(n.FrontEndCaps().coupling); break;
      case kHasSelectableTrigHyst: *r = Variant::Bool(n.FrontEndCaps().hysteresis); break;
      default: return com::DISP_E_MEMBERNOTFOUND;
    }
    return com::S_OK;
  }
};

com::cStaticClassObject<cComIntfc> g_factory(&g_module);

}  // namespace com_intfc

cComIntfcNeighbours& ComIntfcNeighbours() { return com_intfc::g_neighbours.Get(); }
void InstallComIntfcNeighbours(std::unique_ptr<cComIntfcNeighbours> impl) {
  com_intfc::g_neighbours.Install(std::move(impl));
}

com::IDispatch* CreateComIntfc() { return new com_intfc::cComIntfc(); }

// May be called again: the registration entries are rewritten, but a class object that already has
// a cookie is not registered a second time.
void RegisterComIntfcFactory() {
  TraceStartupCall("RegisterComIntfcFactory");
  InitWebControl();
  com::WriteClassRegistration(CLSID_ComIntfc, kComIntfcProgId, "");
  if (!com_intfc::g_cookie) com::RegisterClassObject(CLSID_ComIntfc, &com_intfc::g_factory, &com_intfc::g_cookie);
}

void RevokeComIntfcFactory() {
  if (com_intfc::g_cookie) com::RevokeClassObject(com_intfc::g_cookie);
  // Clearing the cookie makes a second revoke do nothing and lets a later RegisterComIntfcFactory
  // register afresh.
  com_intfc::g_cookie = 0;
}

// Callers must test for -1 before using the row, as LoadWaveform and SaveWaveform do in Call. Kind
// 2 with index 3 gives kFirstMemory + 3, and with index 4 gives -1; a kind other than 2 and 3 is
// not rejected but bounded by kSignalCount.
int32_t ComIntfcSignalRow(int32_t kind, int32_t index) {
  constexpr int32_t kMemoryKind = 2;
  constexpr int32_t kFunctionKind = 3;
  if (kind == kMemoryKind) return index >= 0 && index < kMemoryCount ? kFirstMemory + index : -1;
  if (kind == kFunctionKind) return index >= 0 && index < kFunctionCount ? kFirstFunction + index : -1;
  return index >= 0 && index < kSignalCount ? index : -1;
}

int32_t ComIntfcObjects() { return com_intfc::g_module.Objects(); }

// Reads and clears in one atomic step, so a request that arrives at the same moment is either
// taken now or kept for the next call, not lost between a read and a write.
bool TakePublishNextTrigger() { return com_intfc::g_publishNextTrigger.exchange(false); }
