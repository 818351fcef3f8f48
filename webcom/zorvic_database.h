// The web pages' Database object (ProgID "ZORVIC.DATABASE"): projects are folders under the web
// root, pages are folders inside a project, named by their titles. It lists them, makes a new page
// folder with the page templates, the caller's data and the instrument's setup, screen and
// waveforms (through its own Scope), and answers a page's URL and data.
#pragma once
#include <string>

#include "platform/com/dispatch.h"

namespace zorvic {

extern const com::Guid CLSID_Database;
extern const com::Guid DIID_Database;
inline constexpr const char* kDatabaseProgId = "ZORVIC.DATABASE";

class cScope;

class cDatabase final : public com::cDispatchObject {
 public:
  cDatabase();

 protected:
  ~cDatabase() override;
  com::HRESULT Call(int32_t dispid, std::vector<com::Variant>& args, com::Variant* result) override;

 private:
  cScope* scope_;
  std::string root_;
  std::string pageFolder_;
};

// The host name a page URL names.
std::string LoopbackHostName();

}  // namespace zorvic
