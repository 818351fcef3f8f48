#include "webcom/zorvic_module.h"

#include "platform/com/class_registry.h"
#include "webcom/zorvic_database.h"
#include "webcom/zorvic_scope.h"

namespace zorvic {
namespace zorvic_module {

com::cModuleState g_module;

// A class object of the module: static, not reference counted, creating objects of T.
template <class T>
class cClassObject final : public com::IClassFactory {
 public:
  com::HRESULT QueryInterface(const com::Guid& iid, void** out) override {
    if (iid == com::IID_IUnknown || iid == com::IID_IClassFactory) {
      *out = static_cast<com::IClassFactory*>(this);
      return com::S_OK;
    }
    *out = nullptr;
    return com::E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  com::HRESULT CreateInstance(com::IUnknown* outer, const com::Guid& iid, void** out) override {
    if (!out) return com::E_POINTER;
    if (outer) return com::E_INVALIDARG;
    T* object = new T();
    const com::HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  com::HRESULT LockServer(bool lock) override {
    lock ? g_module.Lock() : g_module.Unlock();
    return com::S_OK;
  }
};

cClassObject<cScope> g_scopeClass;
cClassObject<cDatabase> g_databaseClass;

}  // namespace zorvic_module

com::cModuleState& ZorvicModule() { return zorvic_module::g_module; }

com::HRESULT DllGetClassObject(const com::Guid& clsid, const com::Guid& iid, void** out) {
  using namespace zorvic_module;
  if (!out) return com::E_POINTER;
  *out = nullptr;
  if (clsid == CLSID_Scope) return g_scopeClass.QueryInterface(iid, out);
  if (clsid == CLSID_Database) return g_databaseClass.QueryInterface(iid, out);
  return com::CLASS_E_CLASSNOTAVAILABLE;
}

com::HRESULT DllCanUnloadNow() { return zorvic_module::g_module.CanUnloadNow(); }

com::HRESULT DllRegisterServer() {
  com::RegisterInprocModule(kModuleName, DllGetClassObject, DllCanUnloadNow);
  com::WriteClassRegistration(CLSID_Scope, kScopeProgId, kModuleName);
  com::WriteClassRegistration(CLSID_Database, kDatabaseProgId, kModuleName);
  return com::S_OK;
}

}  // namespace zorvic
