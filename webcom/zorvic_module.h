// The web pages' server module: the Scope and Database classes with their class objects, the
// module's object and lock counts, and its exports. The program links it in; DllRegisterServer
// writes both classes to the registry under this module's name, after which a page (the web
// server) creates them by ProgID.
#pragma once
#include "platform/com/dispatch.h"

namespace zorvic {

inline constexpr const char* kModuleName = "zorvic.dll";

com::cModuleState& ZorvicModule();

// The class object of a class this module serves; CLASS_E_CLASSNOTAVAILABLE for another.
com::HRESULT DllGetClassObject(const com::Guid& clsid, const com::Guid& iid, void** out);
// S_OK when no object and no lock lives, else S_FALSE.
com::HRESULT DllCanUnloadNow();
// Writes both classes' registry entries and makes the module known to the dispatch layer. S_OK.
com::HRESULT DllRegisterServer();

}  // namespace zorvic
