/*
 * Hands out the class objects of Scope and Database and ties both to one shared module state,
 * which also answers whether the module can unload. DllRegisterServer must run before the classes
 * can be found by ProgID.
 */
#include "webcom/zorvic_module.h"

#include "platform/com/class_object.h"
#include "platform/com/class_registry.h"
#include "webcom/zorvic_database.h"
#include "webcom/zorvic_scope.h"

namespace zorvic {
namespace zorvic_module {

// Defined ahead of the class objects that point to it: statics in one file are destroyed in
// reverse order, so it outlives them.
com::cModuleState g_module;

com::cStaticClassObject<cScope> g_scopeClass(&g_module);
com::cStaticClassObject<cDatabase> g_databaseClass(&g_module);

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
