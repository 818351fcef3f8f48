/*
 * Gives page objects a way to learn the web root and their page's folder through IDispatch calls,
 * and reads the two back on the other side. NewPageContext makes the object; FoldersFromContext
 * asks it for its Server and then asks that for MapPath twice. Both sides use the fixed dispatch
 * ids, so no name lookup takes place between them.
 */
#include "webcom/page_context.h"

#include <atomic>

#include "webcom/page_paths.h"

namespace zorvic {
namespace page_context {

class cPageContext final : public com::IDispatch {
 public:
  cPageContext(std::string root, std::string page) : root_(std::move(root)), page_(std::move(page)) {}
  com::HRESULT QueryInterface(const com::Guid& iid, void** out) override {
    if (iid == com::IID_IUnknown || iid == com::IID_IDispatch) {
      AddRef();
      *out = static_cast<com::IDispatch*>(this);
      return com::S_OK;
    }
    *out = nullptr;
    return com::E_NOINTERFACE;
  }
  // The count starts at 1 for the creator, and the private destructor leaves Release as the way to
  // end the object.
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    if (!left) delete this;
    return left;
  }
  com::HRESULT GetIDsOfNames(std::string_view name, int32_t* id) override {
    if (name == "Server") *id = kDispidServer;
    else if (name == "MapPath") *id = kDispidMapPath;
    else return com::DISP_E_UNKNOWNNAME;
    return com::S_OK;
  }
  com::HRESULT Invoke(int32_t id, uint16_t, std::vector<com::Variant>& args,
                      com::Variant* result) override {
    if (id == kDispidServer && args.empty()) {
      // The context serves as its own Server object.
      *result = com::Variant::Dispatch(this);
      return com::S_OK;
    }
    if (id == kDispidMapPath && args.size() == 1) {
      com::Variant text;
      // The argument is converted to a string first, so other variant types that ChangeType can
      // convert are accepted too.
      const com::HRESULT hr = com::ChangeType(args[0], com::VT_BSTR, &text);
      if (hr != com::S_OK) return hr;
      // Only these exact strings are mapped; a path such as "\P" gets E_INVALIDARG.
      if (text.bstr == "\\" || text.bstr == "/") *result = com::Variant::Str(root_);
      else if (text.bstr == ".") *result = com::Variant::Str(page_);
      else return com::E_INVALIDARG;
      return com::S_OK;
    }
    return com::DISP_E_MEMBERNOTFOUND;
  }

 private:
  ~cPageContext() override = default;
  std::string root_, page_;
  std::atomic<uint32_t> refs_{1};
};

}  // namespace page_context

com::IDispatch* NewPageContext(std::string root, std::string pageFolder) {
  return new page_context::cPageContext(std::move(root), std::move(pageFolder));
}

bool FoldersFromContext(com::IDispatch* context, std::string* root, std::string* pageFolder) {
  if (!context) {
    *root = kWebRoot;
    *pageFolder = JoinPath(JoinPath(kWebRoot, kTestProject), kTestPageTitle);
    return true;
  }
  std::vector<com::Variant> none;
  com::Variant server;
  if (context->Invoke(kDispidServer, com::DISPATCH_PROPERTYGET, none, &server) != com::S_OK ||
      server.vt != com::VT_DISPATCH || !server.pdisp)
    return false;
  // The outputs are written only after both MapPath calls have succeeded, so a failure leaves the
  // caller's strings as they were.
  std::vector<com::Variant> rootArg{com::Variant::Str("\\")};
  std::vector<com::Variant> pageArg{com::Variant::Str(".")};
  com::Variant r, p;
  if (server.pdisp->Invoke(kDispidMapPath, com::DISPATCH_METHOD, rootArg, &r) != com::S_OK ||
      server.pdisp->Invoke(kDispidMapPath, com::DISPATCH_METHOD, pageArg, &p) != com::S_OK)
    return false;
  *root = r.bstr;
  *pageFolder = p.bstr;
  return true;
}

}  // namespace zorvic
