/*
 * Gives ids their text form and supplies the shared machinery of automation classes. A member name
 * becomes a DISPID from its place in the member table; Invoke then checks the DISPID and argument
 * count against that table, converts the arguments and passes them to the derived class's Call.
 * Call can therefore read its arguments in the declared kinds without testing them. An object
 * starts with one reference, deletes itself when the last is released, and is counted in its
 * module from constructor to destructor.
 */
#include "platform/com/dispatch.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace com {

const Guid IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const Guid IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const Guid IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

bool Guid::operator==(const Guid& o) const {
  return d1 == o.d1 && d2 == o.d2 && d3 == o.d3 && std::memcmp(d4, o.d4, sizeof d4) == 0;
}

std::string Guid::ToString() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", d1, d2, d3,
                d4[0], d4[1], d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]);
  return buf;
}

bool Guid::Parse(std::string_view text, Guid* out) {
  // 38 characters are 32 hex digits, 4 hyphens and 2 braces.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  unsigned v[11];
  char tail;
  const std::string s(text);
  // Eleven fields must be read, no more: the final %c would make it twelve if a character followed
  // the closing brace. *out is written only after this test.
  if (std::sscanf(s.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%c", &v[0], &v[1], &v[2], &v[3],
                  &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &tail) != 11)
    return false;
  Guid g;
  g.d1 = v[0];
  g.d2 = static_cast<uint16_t>(v[1]);
  g.d3 = static_cast<uint16_t>(v[2]);
  for (int i = 0; i < 8; ++i) g.d4[i] = static_cast<uint8_t>(v[3 + i]);
  *out = g;
  return true;
}

cDispatchObject::cDispatchObject(const Guid& dispIid, std::span<const sDispMember> members,
                                 cModuleState* module)
    : dispIid_(dispIid), members_(members), module_(module) {
  if (module_) module_->ObjectCreated();
}

cDispatchObject::~cDispatchObject() {
  if (module_) module_->ObjectDestroyed();
}

HRESULT cDispatchObject::QueryInterface(const Guid& iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == dispIid_) {
    AddRef();
    *out = static_cast<IDispatch*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

uint32_t cDispatchObject::AddRef() { return ++refs_; }

uint32_t cDispatchObject::Release() {
  // Kept in a local because refs_ no longer exists after the delete.
  const uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT cDispatchObject::GetIDsOfNames(std::string_view name, int32_t* dispid) {
  if (!dispid) return E_POINTER;
  for (size_t i = 0; i < members_.size(); ++i) {
    const char* member = members_[i].name;
    // The lengths are compared first because the view need not end in a NUL, and because a
    // comparison over its length alone would take "Ad" for "Add".
    if (std::strlen(member) == name.size() &&
        strncasecmp(member, name.data(), name.size()) == 0) {
      *dispid = static_cast<int32_t>(i + 1);
      return S_OK;
    }
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT cDispatchObject::Invoke(int32_t dispid, uint16_t flags, std::vector<Variant>& args,
                                Variant* result) {
  if (dispid < 1 || static_cast<size_t>(dispid) > members_.size()) return DISP_E_MEMBERNOTFOUND;
  if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
  const sDispMember& member = members_[static_cast<size_t>(dispid - 1)];
  if (args.size() != member.params.size()) return DISP_E_BADPARAMCOUNT;
  std::vector<Variant> coerced(args.size());
  // Texts by value that a by-reference parameter refers to for the call.
  std::vector<std::string> held(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    const uint16_t want = member.params[i];
    if (want == (VT_BSTR | VT_BYREF)) {
      // The caller's own reference is passed on, so what the member writes reaches the caller. A
      // null one drops through to ChangeType, which answers E_POINTER.
      if (args[i].vt == (VT_BSTR | VT_BYREF) && args[i].pbstr) {
        coerced[i] = args[i];
        continue;
      }
      Variant text;
      const HRESULT hr = ChangeType(args[i], VT_BSTR, &text);
      if (!Succeeded(hr)) return hr;
      held[i] = std::move(text.bstr);
      coerced[i] = Variant::StrRef(&held[i]);
      continue;
    }
    const HRESULT hr = ChangeType(args[i], want, &coerced[i]);
    // A failed conversion returns before Call, so the member never runs with part of its arguments
    // converted.
    if (!Succeeded(hr)) return hr;
  }
  Variant ignored;
  AddRef();  // the object lives through its own call
  // A caller may pass no result; the member still gets a place to write to.
  const HRESULT hr = Call(dispid, coerced, result ? result : &ignored);
  Release();
  return hr;
}

HRESULT InvokeByName(IDispatch* object, std::string_view name, std::vector<Variant> args,
                     Variant* result) {
  if (!object) return E_POINTER;
  int32_t id = 0;
  const HRESULT hr = object->GetIDsOfNames(name, &id);
  if (!Succeeded(hr)) return hr;
  // args is this function's own copy, but a by-reference text in it still points to the caller's
  // string, so a write-back arrives there.
  return object->Invoke(id, DISPATCH_METHOD, args, result);
}

}  // namespace com
