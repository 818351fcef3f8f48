// The web pages' Scope object (ProgID "ZORVIC.SCOPE"): which channels are on, probe texts,
// setups, waveforms and screen images saved into and loaded from page folders, and the
// web-control questions, each forwarded to the running instrument's automation object, which it
// finds the first time it needs it. Without the instrument every member answers its
// "not connected" value.
#pragma once
#include <string>

#include "platform/com/dispatch.h"

namespace zorvic {

extern const com::Guid CLSID_Scope;
extern const com::Guid DIID_Scope;
inline constexpr const char* kScopeProgId = "ZORVIC.SCOPE";
// The instrument's presence and its automation object.
inline constexpr const char* kAppMutexName = "Global\\LumetraApp";
inline constexpr const char* kAppProgId = "Lumetrum.comintfc";

// Its DISPIDs on the instrument's object.
enum eAppDispid : int32_t {
  kAppProbeName = 5, kAppChannelsOn = 6, kAppSaveSetup = 7, kAppLoadSetup = 8,
  kAppLoadWaveform = 9, kAppSaveWaveform = 10, kAppSaveScreen = 11, kAppProbeAtten = 12,
  kAppWebAccessEnabled = 23, kAppSaveScreenDefault = 24, kAppAuthenticate = 25,
  kAppPasswordSize = 26, kAppLastPWChange = 27, kAppPublishNextTrigger = 28,
  kAppWebSessions = 29, kAppSaveImage = 30, kAppCalInProgress = 31, kAppWindowsDisplay = 32,
};

class cScope final : public com::cDispatchObject {
 public:
  cScope();
  // The folders a page fixes (OnStartPage), for the Database that holds this object.
  com::HRESULT StartPage(com::IDispatch* context);
  const std::string& Root() const { return root_; }
  const std::string& PageFolder() const { return pageFolder_; }
  // Members used by the Database directly.
  com::HRESULT SaveSetup(const std::string& project, const std::string& title, com::Variant* r);
  com::HRESULT SaveScreen(const std::string& project, const std::string& title, bool flag, com::Variant* r);
  com::HRESULT SaveWaveform(const std::string& project, const std::string& title, int32_t channel, com::Variant* r);
  com::Variant ChannelsOn();

 protected:
  ~cScope() override;
  com::HRESULT Call(int32_t dispid, std::vector<com::Variant>& args, com::Variant* result) override;

 private:
  bool Connect();
  // Invokes the instrument's member; texts go by reference.
  com::HRESULT Forward(int32_t dispid, std::vector<com::Variant> args, com::Variant* result);
  com::HRESULT ForwardPath(int32_t dispid, std::vector<com::Variant> head, std::string path,
                           std::vector<com::Variant> tail, com::Variant* result);
  // <root>\<project>\<title>\<file>; false for a project or title that is not a plain name.
  bool PageFile(const std::string& project, const std::string& title, const std::string& file,
                std::string* out) const;

  com::IDispatch* app_ = nullptr;
  std::string root_;
  std::string pageFolder_;
  bool connected_ = false;
};

}  // namespace zorvic
