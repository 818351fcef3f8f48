/*
 * Keeps process-wide tables of in-process modules and running class objects, and makes objects
 * from them by class id. Activation searches the running class objects first; when none matches,
 * the module name from the registry is looked up among the registered modules. Work for an object
 * that belongs to another thread is sent as a message to that thread's hidden window, whose
 * procedure runs it while the sender waits. The lock covers only the table work and is let go
 * before objects are created or released, because such code may come back into these functions.
 */
#include "platform/com/class_registry.h"

#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/registry.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace com {
namespace com_registry {

constexpr const char* kClassesKey = "Software\\Classes";
constexpr const char* kApartmentClass = "VantorComApartment";
// The message that carries a call into the apartment: lParam the call.
constexpr UINT kApartmentCall = 0x0400 + 0x300;

struct sInprocModule {
  GetClassObjectFn getClassObject;
  CanUnloadNowFn canUnloadNow;
};

// One registration. The factory pointer carries a reference taken in RegisterClassObject and given
// up in RevokeClassObject. The thread id decides whether work can run directly; the window is
// where it is sent when it can't.
struct sRunningClass {
  Guid clsid;
  IClassFactory* factory;
  HWND apartment;
  std::thread::id thread;
};

// Guards the tables and the cookie counter below.
std::mutex g_lock;
std::map<std::string, sInprocModule> g_modules;
std::map<uint32_t, sRunningClass> g_running;
uint32_t g_nextCookie = 1;
std::map<std::thread::id, HWND> g_apartments;

// The function object that lParam points to lives on the sender's stack. That holds because a send
// does not return before this procedure has, so the call must not be posted instead.
LRESULT ApartmentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kApartmentCall) {
    (*reinterpret_cast<std::function<void()>*>(lParam))();
    return 1;
  }
  return ui::DefWindowProc(hwnd, msg, wParam, lParam);
}

// The calling thread's apartment window, made on first use.
HWND ApartmentOfThisThread() {
  const auto self = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_apartments.find(self);
    // A thread id can be used again after its thread has ended, so a remembered window counts only
    // while it still exists.
    if (it != g_apartments.end() && ui::IsWindow(it->second)) return it->second;
  }
  WNDCLASS wc;
  wc.lpfnWndProc = ApartmentProc;
  wc.lpszClassName = kApartmentClass;
  ui::RegisterClass(wc);  // a second registration fails harmlessly
  HWND hwnd = ui::CreateWindowEx(0, kApartmentClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                 nullptr);
  // The window was made without the lock. No other thread can have filled this entry meanwhile,
  // since a thread writes only under its own id.
  std::lock_guard<std::mutex> hold(g_lock);
  g_apartments[self] = hwnd;
  return hwnd;
}

// Runs `work` on the apartment's thread and waits; RPC_E_DISCONNECTED when the apartment is gone.
HRESULT RunInApartment(HWND apartment, std::thread::id thread, const std::function<HRESULT()>& work) {
  // On the owning thread the work runs at once. This is also what lets one body of code serve both
  // local and remote callers.
  if (thread == std::this_thread::get_id()) return work();
  // Overwritten only when the window procedure runs the call, so a send that is not delivered
  // still reports the lost apartment.
  HRESULT hr = RPC_E_DISCONNECTED;
  std::function<void()> call = [&] { hr = work(); };
  if (!ui::IsWindow(apartment)) return RPC_E_DISCONNECTED;
  ui::SendMessage(apartment, kApartmentCall, 0, reinterpret_cast<LPARAM>(&call));
  return hr;
}

// The client's side of an object that lives in another thread's apartment.
class cApartmentProxy final : public IDispatch {
 public:
  cApartmentProxy(IDispatch* object, HWND apartment, std::thread::id thread)
      : object_(object), apartment_(apartment), thread_(thread) {}
  HRESULT QueryInterface(const Guid& iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      AddRef();
      *out = static_cast<IDispatch*>(this);
      return S_OK;
    }
    // Another interface of the object: asked in its apartment, answered by this stand-in.
    void* inner = nullptr;
    // The object's thread decides whether the interface exists. The reference gained there is
    // dropped at once, because only the answer is wanted and the reference in object_ keeps the
    // object alive.
    const HRESULT hr = RunInApartment(apartment_, thread_, [&] {
      const HRESULT r = object_->QueryInterface(iid, &inner);
      if (r == S_OK) static_cast<IUnknown*>(inner)->Release();
      return r;
    });
    if (hr != S_OK) {
      *out = nullptr;
      return hr;
    }
    AddRef();
    *out = static_cast<IDispatch*>(this);
    return S_OK;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    if (left == 0) {
      RunInApartment(apartment_, thread_, [this] {
        object_->Release();
        return S_OK;
      });
      delete this;
    }
    return left;
  }
  HRESULT GetIDsOfNames(std::string_view name, int32_t* dispid) override {
    return RunInApartment(apartment_, thread_, [&] { return object_->GetIDsOfNames(name, dispid); });
  }
  HRESULT Invoke(int32_t dispid, uint16_t flags, std::vector<Variant>& args,
                 Variant* result) override {
    // The arguments and the result are captured by reference: the other thread reads and writes
    // the caller's storage directly while the caller is blocked. A text changed by reference
    // therefore needs no copying back.
    return RunInApartment(apartment_, thread_,
                          [&] { return object_->Invoke(dispid, flags, args, result); });
  }

 private:
  ~cApartmentProxy() = default;
  IDispatch* object_;
  HWND apartment_;
  std::thread::id thread_;
  std::atomic<uint32_t> refs_{1};
};

std::string ClassKeyPath(const Guid& clsid) {
  return std::string(kClassesKey) + "\\CLSID\\" + clsid.ToString();
}

// The name of the in-process module the registry names for the class ("" when none).
std::string InprocModuleOf(const Guid& clsid) {
  plat::reg::Key key;
  if (plat::reg::Key::Open(plat::reg::Hive::LocalMachine, ClassKeyPath(clsid) + "\\InprocServer32",
                           KEY_READ, &key) != ERROR_SUCCESS)
    return {};
  std::string name;
  // The stored text may end in NUL characters. They are stripped below because the name serves as
  // a map key, where a name with a trailing NUL would not match the registered one.
  if (key.GetString("", &name) != ERROR_SUCCESS) return {};
  while (!name.empty() && name.back() == '\0') name.pop_back();
  return name;
}

}  // namespace com_registry

using namespace com_registry;

// Writes in the order ProgID to class id, class id to ProgID, then module. The first failure ends
// it with E_FAIL, and the keys written before stay.
HRESULT WriteClassRegistration(const Guid& clsid, std::string_view progid,
                               std::string_view inprocModule) {
  plat::reg::Key key;
  const std::string id = clsid.ToString();
  if (plat::reg::Key::Create(plat::reg::Hive::LocalMachine,
                             std::string(kClassesKey) + "\\" + std::string(progid) + "\\CLSID",
                             KEY_ALL_ACCESS, &key) != ERROR_SUCCESS ||
      key.SetString("", id) != ERROR_SUCCESS)
    return E_FAIL;
  if (plat::reg::Key::Create(plat::reg::Hive::LocalMachine, ClassKeyPath(clsid) + "\\ProgID",
                             KEY_ALL_ACCESS, &key) != ERROR_SUCCESS ||
      key.SetString("", progid) != ERROR_SUCCESS)
    return E_FAIL;
  if (!inprocModule.empty() &&
      (plat::reg::Key::Create(plat::reg::Hive::LocalMachine,
                              ClassKeyPath(clsid) + "\\InprocServer32", KEY_ALL_ACCESS,
                              &key) != ERROR_SUCCESS ||
       key.SetString("", inprocModule) != ERROR_SUCCESS))
    return E_FAIL;
  return S_OK;
}

HRESULT CLSIDFromProgID(std::string_view progid, Guid* clsid) {
  if (!clsid || progid.empty()) return E_INVALIDARG;
  plat::reg::Key key;
  if (plat::reg::Key::Open(plat::reg::Hive::LocalMachine,
                           std::string(kClassesKey) + "\\" + std::string(progid) + "\\CLSID",
                           KEY_READ, &key) != ERROR_SUCCESS)
    return CO_E_CLASSSTRING;
  std::string text;
  if (key.GetString("", &text) != ERROR_SUCCESS) return CO_E_CLASSSTRING;
  while (!text.empty() && text.back() == '\0') text.pop_back();
  // Text that is not a well-formed id gets the same answer as a missing key, and *clsid is then
  // left as it was.
  return Guid::Parse(text, clsid) ? S_OK : CO_E_CLASSSTRING;
}

void RegisterInprocModule(std::string_view name, GetClassObjectFn getClassObject,
                          CanUnloadNowFn canUnloadNow) {
  std::lock_guard<std::mutex> hold(g_lock);
  // A second registration under the same name replaces the first.
  g_modules[std::string(name)] = {getClassObject, canUnloadNow};
}

HRESULT RegisterClassObject(const Guid& clsid, IClassFactory* factory, uint32_t* cookie) {
  if (!factory || !cookie) return E_POINTER;
  HWND apartment = ApartmentOfThisThread();
  if (!apartment) return E_FAIL;
  // This reference belongs to the table entry and lasts until the cookie is revoked.
  factory->AddRef();
  std::lock_guard<std::mutex> hold(g_lock);
  *cookie = g_nextCookie++;
  g_running[*cookie] = {clsid, factory, apartment, std::this_thread::get_id()};
  return S_OK;
}

HRESULT RevokeClassObject(uint32_t cookie) {
  IClassFactory* factory = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_running.find(cookie);
    if (it == g_running.end()) return E_INVALIDARG;
    factory = it->second.factory;
    g_running.erase(it);
  }
  // Released after the lock is gone and the entry is out of the table, so a second revocation with
  // this cookie finds nothing and gets E_INVALIDARG.
  factory->Release();
  return S_OK;
}

HRESULT CoCreateInstance(const Guid& clsid, const Guid& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  sRunningClass running{};
  bool found = false;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // The map is walked in cookie order, so of several registrations for one class the one with
    // the lowest cookie serves.
    for (const auto& [cookie, entry] : g_running) {
      if (entry.clsid == clsid) {
        running = entry;
        found = true;
        break;
      }
    }
    // Taken under the lock, so that a revocation on another thread can't drop the last reference
    // between this search and the creation.
    if (found) running.factory->AddRef();
  }
  if (found) {
    void* object = nullptr;
    const HRESULT hr = RunInApartment(running.apartment, running.thread, [&] {
      return running.factory->CreateInstance(nullptr, IID_IDispatch, &object);
    });
    RunInApartment(running.apartment, running.thread, [&] {
      running.factory->Release();
      return S_OK;
    });
    // A running class object that refuses ends the activation; the in-process module is not tried
    // after it.
    if (hr != S_OK) return hr;
    auto* dispatch = static_cast<IDispatch*>(object);
    IDispatch* client = dispatch;
    if (running.thread != std::this_thread::get_id())
      client = new cApartmentProxy(dispatch, running.apartment, running.thread);
    // The query adds the caller's reference and the release drops the one from creation. If the
    // query fails, that release drops the only reference held here.
    const HRESULT q = client->QueryInterface(iid, out);
    client->Release();
    return q;
  }
  const std::string module = InprocModuleOf(clsid);
  sInprocModule entry{};
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_modules.find(module);
    if (module.empty() || it == g_modules.end()) return REGDB_E_CLASSNOTREG;
    // Copied, so the module can be called without holding the lock.
    entry = it->second;
  }
  void* factory = nullptr;
  HRESULT hr = entry.getClassObject(clsid, IID_IClassFactory, &factory);
  if (hr != S_OK) return hr;
  auto* cf = static_cast<IClassFactory*>(factory);
  hr = cf->CreateInstance(nullptr, iid, out);
  cf->Release();
  return hr;
}

HRESULT CoCreateInstance(std::string_view progid, const Guid& iid, void** out) {
  Guid clsid;
  const HRESULT hr = CLSIDFromProgID(progid, &clsid);
  if (hr != S_OK) return hr;
  return CoCreateInstance(clsid, iid, out);
}

}  // namespace com
