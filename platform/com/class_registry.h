// Where clients find automation classes: the class ids and ProgIDs written to the registry
// (HKLM Software\Classes, as a server's registration writes them), the in-process server modules
// linked into the program, and the class objects a running application registers on its GUI
// thread. An object of a class registered that way lives on the registering thread: a client on
// another thread gets a stand-in that carries every call to that thread (a send to the
// apartment's hidden window) and waits for it, so the object's members run between the thread's
// own messages.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/dispatch.h"

namespace com {

// ---- registration in the registry

// Writes Software\Classes\<progid>\CLSID, Software\Classes\CLSID\{clsid}\ProgID and its
// InprocServer32 (the module's name; empty for a class a running application serves).
HRESULT WriteClassRegistration(const Guid& clsid, std::string_view progid,
                               std::string_view inprocModule);
// CO_E_CLASSSTRING when no class is registered under the ProgID.
HRESULT CLSIDFromProgID(std::string_view progid, Guid* clsid);

// ---- in-process server modules (libraries linked into the program, found by name)

using GetClassObjectFn = HRESULT (*)(const Guid& clsid, const Guid& iid, void** out);
using CanUnloadNowFn = HRESULT (*)();
void RegisterInprocModule(std::string_view name, GetClassObjectFn getClassObject,
                          CanUnloadNowFn canUnloadNow);

// ---- class objects of a running application

// Registers `factory` (AddRef'd) for `clsid` on the calling thread, which must pump messages
// while clients on other threads call. A cookie for the revocation.
HRESULT RegisterClassObject(const Guid& clsid, IClassFactory* factory, uint32_t* cookie);
HRESULT RevokeClassObject(uint32_t cookie);

// ---- activation

// A running class object first (through the stand-in when registered on another thread), else
// the in-process server the registry names. REGDB_E_CLASSNOTREG when neither serves the class;
// the server's refusal passes through.
HRESULT CoCreateInstance(const Guid& clsid, const Guid& iid, void** out);
HRESULT CoCreateInstance(std::string_view progid, const Guid& iid, void** out);

}  // namespace com
