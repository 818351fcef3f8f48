// The dispatch layer's objects: interface ids, the unknown and dispatch interfaces, the class
// factory, a module's object and lock counts, and the base of an automation class whose members
// are called by name and DISPID with their arguments coerced to the declared kinds.
#pragma once
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"

namespace com {

struct Guid {
  uint32_t d1 = 0;
  uint16_t d2 = 0, d3 = 0;
  uint8_t d4[8] = {};
  bool operator==(const Guid& o) const;
  bool operator!=(const Guid& o) const { return !(*this == o); }
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
  std::string ToString() const;
  static bool Parse(std::string_view text, Guid* out);
};

extern const Guid IID_IUnknown;
extern const Guid IID_IDispatch;
extern const Guid IID_IClassFactory;

class IUnknown {
 public:
  virtual HRESULT QueryInterface(const Guid& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

enum : uint16_t { DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2 };

class IDispatch : public IUnknown {
 public:
  // The DISPID of the member named `name` (case ignored); DISP_E_UNKNOWNNAME.
  virtual HRESULT GetIDsOfNames(std::string_view name, int32_t* dispid) = 0;
  // Calls the member with `args` in the order of its parameters (left to right). A BSTR by
  // reference among them may be written back by the member.
  virtual HRESULT Invoke(int32_t dispid, uint16_t flags, std::vector<Variant>& args,
                         Variant* result) = 0;
};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) = 0;
  virtual HRESULT LockServer(bool lock) = 0;
};

// The living objects and the server locks of one module (a server library or the application).
class cModuleState {
 public:
  void ObjectCreated() { ++objects_; }
  void ObjectDestroyed() { --objects_; }
  void Lock() { ++locks_; }
  void Unlock() { --locks_; }
  int32_t Objects() const { return objects_; }
  // S_OK when no object and no lock lives, else S_FALSE.
  HRESULT CanUnloadNow() const { return objects_ == 0 && locks_ == 0 ? S_OK : S_FALSE; }

 private:
  std::atomic<int32_t> objects_{0};
  std::atomic<int32_t> locks_{0};
};

// One member of an automation class: its name and the kinds of its parameters and result
// (VT_BSTR | VT_BYREF: a text by reference, which also takes a text by value).
struct sDispMember {
  const char* name;
  std::vector<uint16_t> params;
  uint16_t result;
};

// An automation class's object: reference counted, counted in its module while it lives, and
// answering the unknown and dispatch interfaces and its own dispatch interface id. The DISPID of a
// member is its position in the table, from 1.
class cDispatchObject : public IDispatch {
 public:
  cDispatchObject(const Guid& dispIid, std::span<const sDispMember> members, cModuleState* module);
  HRESULT QueryInterface(const Guid& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT GetIDsOfNames(std::string_view name, int32_t* dispid) override;
  // Checks the count, coerces each argument to its declared kind (a text by reference stays the
  // caller's reference; a text by value is held for the call) and calls the member.
  HRESULT Invoke(int32_t dispid, uint16_t flags, std::vector<Variant>& args,
                 Variant* result) override;
  std::span<const sDispMember> Members() const { return members_; }

 protected:
  ~cDispatchObject() override;
  // The member's work with arguments of the declared kinds; a text by reference arrives as
  // VT_BSTR | VT_BYREF.
  virtual HRESULT Call(int32_t dispid, std::vector<Variant>& args, Variant* result) = 0;

 private:
  Guid dispIid_;
  std::span<const sDispMember> members_;
  cModuleState* module_;
  std::atomic<uint32_t> refs_{1};
};

// A client's call by name: GetIDsOfNames, then Invoke as a method. The dispatch's answer.
HRESULT InvokeByName(IDispatch* object, std::string_view name, std::vector<Variant> args,
                     Variant* result);

}  // namespace com
