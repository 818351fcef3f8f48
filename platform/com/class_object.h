// A class object for an automation class T: a static object (not reference counted) whose create
// step makes a T, and whose server locks count in the class's module.
#pragma once
#include "platform/com/dispatch.h"

namespace com {

template <class T>
class cStaticClassObject final : public IClassFactory {
 public:
  explicit cStaticClassObject(cModuleState* module) : module_(module) {}
  HRESULT QueryInterface(const Guid& iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) override {
    if (!out) return E_POINTER;
    if (outer) return E_INVALIDARG;  // no aggregation
    T* object = new T();
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT LockServer(bool lock) override {
    lock ? module_->Lock() : module_->Unlock();
    return S_OK;
  }

 private:
  cModuleState* module_;
};

}  // namespace com
