/*
 * Checks the coercion rules, calls by name and DISPID, the ProgID lookup and activation across
 * threads. A small automation class serves as the object; its Call notes the thread it runs on,
 * which shows where a call was carried out. The module state counts living test objects, so a
 * count of 0 proves that the references were balanced. That state is shared by the tests, so an
 * object left over from one would upset the counts in another.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/ui/message.h"
#include "testing/temp_root.h"

namespace com_dispatch_test {

using com::Variant;

TEST(ComVariant, CoercionsFollowTheStandardRules) {
  std::string text = "42";
  const struct {
    Variant in;
    uint16_t to;
    com::HRESULT hr;
    double expected;  // the number the result holds
  } cases[] = {
      {Variant::Str("12"), com::VT_I2, com::S_OK, 12},
      {Variant::Str(" -7 "), com::VT_I4, com::S_OK, -7},
      {Variant::Str("x"), com::VT_I2, com::DISP_E_TYPEMISMATCH, 0},
      {Variant::Str(""), com::VT_I2, com::DISP_E_TYPEMISMATCH, 0},
      {Variant::I4(40000), com::VT_I2, com::DISP_E_OVERFLOW, 0},
      {Variant::I4(-1), com::VT_UI1, com::DISP_E_OVERFLOW, 0},
      {Variant::R8(2.5), com::VT_I2, com::S_OK, 2},   // half to even
      {Variant::R8(3.5), com::VT_I2, com::S_OK, 4},
      {Variant::R8(-2.5), com::VT_I4, com::S_OK, -2},
      {Variant::Bool(true), com::VT_I2, com::S_OK, -1},
      {Variant::I2(5), com::VT_BOOL, com::S_OK, -1},
      {Variant::Empty(), com::VT_I4, com::S_OK, 0},
      {Variant::StrRef(&text), com::VT_I4, com::S_OK, 42},
      {Variant::Str("1e3"), com::VT_R8, com::S_OK, 1000},
  };
  for (const auto& c : cases) {
    Variant out;
    EXPECT_EQ(com::ChangeType(c.in, c.to, &out), c.hr) << c.in.bstr << " to " << c.to;
    // After an expected refusal there is no converted value to compare.
    if (c.hr != com::S_OK) continue;
    EXPECT_EQ(out.vt, c.to);
    // A VT_BOOL result is read by the last branch, since its truth value sits in i2. I2(5) becomes
    // 5.0, then true, and is read as -1.
    double got = out.vt == com::VT_R8 ? out.r8 : out.vt == com::VT_I4 ? out.i4 : out.vt == com::VT_UI1 ? out.ui1 : out.i2;
    EXPECT_EQ(got, c.expected) << c.in.bstr;
  }
  Variant out;
  ASSERT_EQ(com::ChangeType(Variant::I2(-3), com::VT_BSTR, &out), com::S_OK);
  EXPECT_EQ(out.bstr, "-3");
}

// A small class: Add(i2, i2) -> i4, Echo(text by reference) appends "!" to it.
const com::sDispMember kTestMembers[] = {
    {"Add", {com::VT_I2, com::VT_I2}, com::VT_I4},
    {"Echo", {com::VT_BSTR | com::VT_BYREF}, com::VT_BSTR},
    {"Thread", {}, com::VT_I4},
};
const com::Guid kTestIid{0x11111111, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
const com::Guid kTestClsid{0x11111112, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
com::cModuleState g_testModule;
std::atomic<std::thread::id> g_calledOn;

class cTestObject final : public com::cDispatchObject {
 public:
  cTestObject() : cDispatchObject(kTestIid, kTestMembers, &g_testModule) {}

 protected:
  // Reads i2 and pbstr without checking the kinds, relying on Invoke having coerced the arguments
  // to the table above. DISPID 3 leaves the result untouched and only records the thread.
  com::HRESULT Call(int32_t id, std::vector<Variant>& a, Variant* r) override {
    g_calledOn = std::this_thread::get_id();
    if (id == 1) *r = Variant::I4(a[0].i2 + a[1].i2);
    if (id == 2) {
      *a[0].pbstr += "!";
      *r = Variant::Str(*a[0].pbstr);
    }
    return com::S_OK;
  }
};

// Lives on the test's stack, so its counts are fixed numbers and Release deletes nothing.
class cTestFactory final : public com::IClassFactory {
 public:
  com::HRESULT QueryInterface(const com::Guid&, void** out) override { *out = this; return com::S_OK; }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  com::HRESULT CreateInstance(com::IUnknown*, const com::Guid& iid, void** out) override {
    auto* o = new cTestObject();
    // The new object has one reference, the query makes it two and the release leaves one for the
    // caller. If the query fails, the release destroys the object.
    const com::HRESULT hr = o->QueryInterface(iid, out);
    o->Release();
    return hr;
  }
  com::HRESULT LockServer(bool) override { return com::S_OK; }
};

TEST(ComDispatch, MembersByNameAndDispidWithTheirArgumentsCoerced) {
  auto* o = new cTestObject();
  int32_t id = 0;
  // Case is ignored, and the first table entry has DISPID 1.
  EXPECT_EQ(o->GetIDsOfNames("add", &id), com::S_OK);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(o->GetIDsOfNames("Echo", &id), com::S_OK);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(o->GetIDsOfNames("Missing", &id), com::DISP_E_UNKNOWNNAME);
  Variant r;
  // The text "2" and the double 3.0 are both coerced to VT_I2 before Call adds them, giving 5.
  EXPECT_EQ(com::InvokeByName(o, "Add", {Variant::Str("2"), Variant::R8(3.0)}, &r), com::S_OK);
  EXPECT_EQ(r.i4, 5);
  EXPECT_EQ(com::InvokeByName(o, "Add", {Variant::I2(1)}, &r), com::DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(com::InvokeByName(o, "Add", {Variant::Str("a"), Variant::I2(1)}, &r), com::DISP_E_TYPEMISMATCH);
  std::vector<Variant> none;
  EXPECT_EQ(o->Invoke(99, com::DISPATCH_METHOD, none, &r), com::DISP_E_MEMBERNOTFOUND);
  // A text by reference is the caller's; a text by value works as well.
  std::string text = "hi";
  EXPECT_EQ(com::InvokeByName(o, "Echo", {Variant::StrRef(&text)}, &r), com::S_OK);
  EXPECT_EQ(text, "hi!");
  // A text by value is held in a string inside Invoke, and Echo appends to that one. Only the
  // result shows the change.
  EXPECT_EQ(com::InvokeByName(o, "Echo", {Variant::Str("yo")}, &r), com::S_OK);
  EXPECT_EQ(r.bstr, "yo!");
  void* q = nullptr;
  EXPECT_EQ(o->QueryInterface(kTestIid, &q), com::S_OK);
  // Gives back the reference the query added; without it the object would outlive the Release
  // below.
  static_cast<com::IUnknown*>(q)->Release();
  EXPECT_EQ(o->QueryInterface(com::IID_IClassFactory, &q), com::E_NOINTERFACE);
  // The module counts objects, not references.
  EXPECT_EQ(g_testModule.Objects(), 1);
  o->Release();
  EXPECT_EQ(g_testModule.Objects(), 0);
}

class ComRegistry : public vantor::testing::TempRootTest {};

TEST_F(ComRegistry, AProgIdFindsItsClassAndAnUnknownOneIsRefused) {
  com::Guid clsid;
  EXPECT_EQ(com::CLSIDFromProgID("Test.Class", &clsid), com::CO_E_CLASSSTRING);
  ASSERT_EQ(com::WriteClassRegistration(kTestClsid, "Test.Class", ""), com::S_OK);
  ASSERT_EQ(com::CLSIDFromProgID("Test.Class", &clsid), com::S_OK);
  EXPECT_EQ(clsid, kTestClsid);
  void* out = nullptr;
  // The class is in the registry, but with no module name and no running class object, so neither
  // way of activation can serve it.
  EXPECT_EQ(com::CoCreateInstance(kTestClsid, com::IID_IDispatch, &out), com::REGDB_E_CLASSNOTREG);
}

TEST_F(ComRegistry, ACallFromAnotherThreadRunsOnTheRegisteringThread) {
  cTestFactory factory;
  uint32_t cookie = 0;
  // Makes this thread the home of the class: its apartment window is created here, and the
  // client's calls are sent to it.
  ASSERT_EQ(com::RegisterClassObject(kTestClsid, &factory, &cookie), com::S_OK);
  std::atomic<bool> done{false};
  com::HRESULT hr = com::E_FAIL;
  Variant r;
  // The creation, the call and the final release each go to the registering thread and wait there.
  std::thread client([&] {
    void* out = nullptr;
    hr = com::CoCreateInstance(kTestClsid, com::IID_IDispatch, &out);
    if (hr == com::S_OK) {
      auto* d = static_cast<com::IDispatch*>(out);
      hr = com::InvokeByName(d, "Add", {Variant::I2(20), Variant::I2(22)}, &r);
      // Returns only after the object has been released on the registering thread, so done is set
      // when nothing more needs pumping.
      d->Release();
    }
    done = true;
  });
  // This thread pumps its messages until the client is through.
  MSG msg;
  // Waiting in join instead would deadlock: the client would wait for this thread to run its call,
  // and this thread for the client to end.
  while (!done) {
    if (ui::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ui::DispatchMessage(&msg);
    else std::this_thread::yield();
  }
  client.join();
  EXPECT_EQ(hr, com::S_OK);
  EXPECT_EQ(r.i4, 42);
  // The client made the call, yet the member ran here.
  EXPECT_EQ(g_calledOn.load(), std::this_thread::get_id());
  EXPECT_EQ(g_testModule.Objects(), 0);
  // The registry table holds a pointer to the factory on this stack, so it has to be revoked
  // before the test returns.
  EXPECT_EQ(com::RevokeClassObject(cookie), com::S_OK);
}

}  // namespace com_dispatch_test
