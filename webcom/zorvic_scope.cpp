/*
 * Carries the web pages' Scope calls over to the instrument's own automation object. Call picks
 * the member by dispid, Connect obtains the instrument on first need, and Forward or ForwardPath
 * invokes the matching instrument member. Members that touch page files first build the path from
 * root_ or pageFolder_, which are set at construction and again by OnStartPage. When no instrument
 * can be reached, a member gives a fixed substitute or an empty result instead of failing.
 */
#include "webcom/zorvic_scope.h"

#include "platform/com/class_registry.h"
#include "platform/os/named_mutex.h"
#include "platform/os/vfs.h"
#include "webcom/page_context.h"
#include "webcom/page_paths.h"
#include "webcom/zorvic_module.h"

namespace zorvic {

const com::Guid CLSID_Scope{0x3F9A6C41, 0x2B7D, 0x4E15, {0x8C, 0x03, 0x5A, 0x91, 0xD2, 0x6E, 0x0B, 0x71}};
const com::Guid DIID_Scope{0x3F9A6C42, 0x2B7D, 0x4E15, {0x8C, 0x03, 0x5A, 0x91, 0xD2, 0x6E, 0x0B, 0x71}};

namespace zorvic_scope {

using com::Variant;
using com::VT_BOOL;
using com::VT_BSTR;
using com::VT_DATE;
using com::VT_DISPATCH;
using com::VT_EMPTY;
using com::VT_I2;
using com::VT_I4;

constexpr int16_t kAllChannelsGuess = 7;
constexpr int32_t kChannels = 4;

const com::sDispMember kMembers[] = {
    {"ChannelsOn", {}, VT_I2},
    {"ProbeName", {VT_I2}, VT_BSTR},
    {"ProbeAtten", {VT_I2}, VT_BSTR},
    {"SaveSetup", {VT_BSTR, VT_BSTR}, VT_I4},
    {"LoadSetup", {}, VT_I4},
    {"LoadWaveform", {VT_I2, VT_I2}, VT_I4},
    {"SaveWaveform", {VT_BSTR, VT_BSTR, VT_I2}, VT_I4},
    {"SaveScreen", {VT_BSTR, VT_BSTR, VT_BOOL}, VT_I4},
    {"OnStartPage", {VT_DISPATCH}, VT_I4},
    {"OnEndPage", {}, VT_I4},
    {"WebAccessEnabled", {}, VT_I2},
    {"SaveScreenToFile", {VT_BSTR}, VT_I4},
    {"AuthenticatePasswd", {VT_BSTR}, VT_BOOL},
    {"ScopeFound", {}, VT_BOOL},
    {"WebPasswordSize", {}, VT_I2},
    {"LastPWChange", {}, VT_DATE},
    {"PublishNextTrigger", {}, VT_I4},
    {"NumWebControlSessions", {}, VT_I2},
    {"SaveImage", {}, VT_BSTR},
    {"CalInProgress", {}, VT_BOOL},
    {"WindowsDisplay", {VT_I2}, VT_I4},
};

// These values are the positions of the kMembers rows counted from 1, ending with kWindowsDisplay
// at 21. Keep both lists in the same order, or a call by name lands in another member's case.
enum eMember : int32_t {
  kChannelsOn = 1, kProbeName, kProbeAtten, kSaveSetup, kLoadSetup, kLoadWaveform, kSaveWaveform,
  kSaveScreen, kOnStartPage, kOnEndPage, kWebAccessEnabled, kSaveScreenToFile, kAuthenticatePasswd,
  kScopeFound, kWebPasswordSize, kLastPWChange, kPublishNextTrigger, kNumWebControlSessions,
  kSaveImage, kCalInProgress, kWindowsDisplay,
};

// Channels count from 1 here: 1 gives "chan1.wfm", while 0 and 5 give an empty name, which callers
// take as "no such channel".
std::string ChannelFile(int32_t channel) {
  if (channel < 1 || channel > kChannels) return {};
  return "chan" + std::to_string(channel) + ".wfm";
}

}  // namespace zorvic_scope

cScope::cScope() : cDispatchObject(DIID_Scope, zorvic_scope::kMembers, &ZorvicModule()) {
  FoldersFromContext(nullptr, &root_, &pageFolder_);
}

// app_ is set only by a successful Connect, so an object that never reached the instrument has
// nothing to release.
cScope::~cScope() {
  if (app_) app_->Release();
}

// Success is remembered for the object's lifetime, but a failure is not, so the next call tries
// again. Every member that forwards must get true from here first, since Forward uses app_
// unchecked.
bool cScope::Connect() {
  if (connected_) return true;
  com::Guid clsid;
  if (com::CLSIDFromProgID(kAppProgId, &clsid) != com::S_OK) return false;
  // Unless the application's named mutex can be opened, the attempt ends here and no object is
  // created.
  if (!plat::NamedMutex::Open(kAppMutexName)) return false;
  void* out = nullptr;
  // The instrument runs in this process: the activation needs no identity.
  if (com::CoCreateInstance(clsid, com::IID_IDispatch, &out) != com::S_OK || !out) return false;
  // The reference that the activation returned is kept here until the destructor releases it.
  app_ = static_cast<com::IDispatch*>(out);
  connected_ = true;
  return true;
}

com::HRESULT cScope::Forward(int32_t dispid, std::vector<com::Variant> args, com::Variant* result) {
  return app_->Invoke(dispid, com::DISPATCH_METHOD, args, result);
}

// Builds the argument list as head, path, tail. The path goes by reference to this function's own
// copy, which lives until the call returns, so the caller's string is not exposed to the callee.
com::HRESULT cScope::ForwardPath(int32_t dispid, std::vector<com::Variant> head, std::string path,
                                 std::vector<com::Variant> tail, com::Variant* result) {
  head.push_back(com::Variant::StrRef(&path));
  for (auto& v : tail) head.push_back(v);
  return Forward(dispid, std::move(head), result);
}

// Only project and title are checked; file must be a name chosen by the code, as in the three save
// methods. On false, out is left untouched.
bool cScope::PageFile(const std::string& project, const std::string& title,
                      const std::string& file, std::string* out) const {
  if (!IsPlainName(project) || !IsPlainName(title)) return false;
  *out = JoinPath(JoinPath(JoinPath(root_, project), title), file);
  return true;
}

com::HRESULT cScope::StartPage(com::IDispatch* context) {
  return FoldersFromContext(context, &root_, &pageFolder_) ? com::S_OK : com::E_FAIL;
}

// An unreachable instrument and a failed call both give the fallback mask, as VT_UI1. The
// instrument's own answer passes through with its type unchanged, so a caller must look at vt
// before reading the value.
com::Variant cScope::ChannelsOn() {
  using zorvic_scope::kAllChannelsGuess;
  if (!Connect()) return com::Variant::UI1(kAllChannelsGuess);
  com::Variant r;
  if (Forward(kAppChannelsOn, {}, &r) != com::S_OK) return com::Variant::UI1(kAllChannelsGuess);
  return r;
}

com::HRESULT cScope::SaveSetup(const std::string& project, const std::string& title, com::Variant* r) {
  std::string path;
  // Names are checked before connecting, so a bad one gives E_INVALIDARG even with no instrument.
  // With good names and no instrument the call returns S_OK and writes nothing.
  if (!PageFile(project, title, "setup.set", &path)) return com::E_INVALIDARG;
  if (!Connect()) return com::S_OK;
  return ForwardPath(kAppSaveSetup, {}, path, {}, r);
}

com::HRESULT cScope::SaveScreen(const std::string& project, const std::string& title, bool flag,
                                com::Variant* r) {
  std::string path;
  if (!PageFile(project, title, "screen.gif", &path)) return com::E_INVALIDARG;
  if (!Connect()) return com::S_OK;
  // The flag follows the path as a 16-bit 1 or 0.
  return ForwardPath(kAppSaveScreen, {}, path, {com::Variant::I2(flag ? 1 : 0)}, r);
}

com::HRESULT cScope::SaveWaveform(const std::string& project, const std::string& title,
                                  int32_t channel, com::Variant* r) {
  std::string path;
  const std::string file = zorvic_scope::ChannelFile(channel);
  if (file.empty() || !PageFile(project, title, file, &path)) return com::E_INVALIDARG;
  if (!Connect()) return com::S_OK;
  // File names count channels from 1 and the instrument from 0: channel 3 is saved as "chan3.wfm"
  // but sent as 2.
  return ForwardPath(kAppSaveWaveform, {com::Variant::I2(0), com::Variant::I2(static_cast<int16_t>(channel - 1))},
                     path, {}, r);
}

// As the cases index a directly, the arguments must already match the kMembers row in number and
// type.
com::HRESULT cScope::Call(int32_t dispid, std::vector<com::Variant>& a, com::Variant* r) {
  using namespace zorvic_scope;
  *r = Variant();
  switch (dispid) {
    case kChannelsOn: *r = ChannelsOn(); return com::S_OK;
    case kProbeName:
    case kProbeAtten:
      if (!Connect()) {
        *r = Variant::Str("Unknown");
        return com::S_OK;
      }
      return Forward(dispid == kProbeName ? kAppProbeName : kAppProbeAtten, {a[0]}, r);
    case kSaveSetup: return SaveSetup(a[0].bstr, a[1].bstr, r);
    case kLoadSetup: {
      const std::string path = JoinPath(pageFolder_, "setup.set");
      // A page without a saved setup is no error: nothing is loaded and the result stays empty.
      // The file test comes first, so such a page does not start a connection.
      if (!plat::vfs::Exists(path) || !Connect()) return com::S_OK;
      return ForwardPath(kAppLoadSetup, {}, path, {}, r);
    }
    // The first argument picks the page's file and the second is the target number, lowered by one
    // for the instrument. With 2 and 4, "chan2.wfm" is sent along with 3. A channel outside 1 to 4
    // or a missing file loads nothing and returns S_OK.
    case kLoadWaveform: {
      const std::string file = ChannelFile(a[0].i2);
      const std::string path = file.empty() ? std::string() : JoinPath(pageFolder_, file);
      if (path.empty() || !plat::vfs::Exists(path) || !Connect()) return com::S_OK;
      return ForwardPath(kAppLoadWaveform, {Variant::I2(1), Variant::I2(static_cast<int16_t>(a[1].i2 - 1))},
                         path, {}, r);
    }
    case kSaveWaveform: return SaveWaveform(a[0].bstr, a[1].bstr, a[2].i2, r);
    // Any nonzero value counts as true, which covers the -1 that automation uses for it.
    case kSaveScreen: return SaveScreen(a[0].bstr, a[1].bstr, a[2].i2 != 0, r);
    case kOnStartPage: *r = Variant::I4(StartPage(a[0].pdisp)); return com::S_OK;
    case kOnEndPage: *r = Variant::I4(com::S_OK); return com::S_OK;
    // Here -1 tells the page that no instrument was reached, which keeps that apart from an answer
    // of 0.
    case kWebAccessEnabled:
    case kWebPasswordSize:
      if (!Connect()) {
        *r = Variant::I2(-1);
        return com::S_OK;
      }
      return Forward(dispid == kWebAccessEnabled ? kAppWebAccessEnabled : kAppPasswordSize, {}, r);
    case kSaveScreenToFile: {
      std::string path;
      // The caller names this file freely, so its path must resolve inside the web root before
      // anything is sent.
      if (!ResolveInsideRoot(root_, a[0].bstr, &path)) return com::E_INVALIDARG;
      if (!Connect()) return com::S_OK;
      return ForwardPath(kAppSaveScreenDefault, {}, path, {}, r);
    }
    case kAuthenticatePasswd: {
      if (!Connect()) {
        *r = Variant::Bool(false);
        return com::S_OK;
      }
      // The password is no path, but it takes the same route because it too is passed as a string
      // by reference.
      return ForwardPath(kAppAuthenticate, {}, a[0].bstr, {}, r);
    }
    // Asking this makes the connection if there is none yet, and later calls then reuse it.
    case kScopeFound: *r = Variant::Bool(Connect()); return com::S_OK;
    case kLastPWChange:
      if (!Connect()) return com::S_OK;
      return Forward(kAppLastPWChange, {}, r);
    // The result value is S_FALSE without an instrument and S_OK once the call was sent. The
    // instrument's own result is dropped, and a failed call shows in the returned HRESULT.
    case kPublishNextTrigger:
    case kWindowsDisplay: {
      if (!Connect()) {
        *r = Variant::I4(com::S_FALSE);
        return com::S_OK;
      }
      Variant ignored;
      const com::HRESULT hr = dispid == kPublishNextTrigger
                                  ? Forward(kAppPublishNextTrigger, {}, &ignored)
                                  : Forward(kAppWindowsDisplay, {a[0]}, &ignored);
      *r = Variant::I4(com::S_OK);
      return hr;
    }
    case kNumWebControlSessions:
      if (!Connect()) {
        *r = Variant::I2(0);
        return com::S_OK;
      }
      return Forward(kAppWebSessions, {}, r);
    case kSaveImage:
      if (!Connect()) {
        *r = Variant::Str("");
        return com::S_OK;
      }
      return Forward(kAppSaveImage, {}, r);
    case kCalInProgress:
      if (!Connect()) {
        *r = Variant::Bool(false);
        return com::S_OK;
      }
      return Forward(kAppCalInProgress, {}, r);
    default: return com::DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace zorvic
