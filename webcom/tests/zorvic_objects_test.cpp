/*
 * Checks the page objects from the outside: they are created by ProgID and called by member name,
 * as a page would do it. A recording object takes the instrument's place, so a test can compare
 * the calls that reach it, their order and their arguments. Tests that skip StartRecordingApp see
 * the answers given without an instrument. The fixture registers the classes and makes the web
 * root first, because creation and the file checks depend on both. The last test needs neither,
 * since it calls the path functions directly.
 */
#include <gtest/gtest.h>

#include "platform/com/class_registry.h"
#include "platform/os/named_mutex.h"
#include "platform/os/vfs.h"
#include "testing/temp_root.h"
#include "webcom/page_context.h"
#include "webcom/page_paths.h"
#include "webcom/zorvic_database.h"
#include "webcom/zorvic_module.h"
#include "webcom/zorvic_scope.h"

namespace zorvic_objects_test {

using com::Variant;

// Stands in for the instrument's automation object: records each call with its arguments.
struct sAppCall {
  int32_t dispid;
  std::vector<Variant> args;  // texts by reference copied into bstr
};

// Counts its own references and starts with one for whoever called new. The private destructor
// leaves Release as the way to destroy it, so an instance cannot be put on the stack or deleted
// directly.
class cRecordingApp final : public com::IDispatch {
 public:
  explicit cRecordingApp(std::vector<sAppCall>* calls) : calls_(calls) {}
  com::HRESULT QueryInterface(const com::Guid&, void** out) override {
    // The reference is counted before the pointer is handed out; the caller owns it and must
    // release it.
    AddRef();
    *out = static_cast<com::IDispatch*>(this);
    return com::S_OK;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    // left is a local copy because refs_ no longer exists once the object has deleted itself.
    if (!left) delete this;
    return left;
  }
  com::HRESULT GetIDsOfNames(std::string_view, int32_t*) override { return com::DISP_E_UNKNOWNNAME; }
  com::HRESULT Invoke(int32_t dispid, uint16_t, std::vector<Variant>& args, Variant* r) override {
    // Arguments are stored in the order Invoke receives them, so the index used in a test's
    // args[n] is the position on the instrument's side.
    sAppCall call{dispid, {}};
    for (const Variant& a : args) {
      Variant copy = a;
      // A by-reference text points at a string the caller owns, which may be gone when the test
      // looks at the record. Copying the text into the Variant keeps the record readable after the
      // call.
      if (a.vt == (com::VT_BSTR | com::VT_BYREF)) copy = Variant::Str(*a.pbstr);
      call.args.push_back(copy);
    }
    // Recorded before the answer is chosen, so reads such as kAppChannelsOn show up in the list as
    // well as actions. That read answers 0x5, binary 101, which stands for channels 1 and 3; other
    // calls answer a 32-bit zero.
    calls_->push_back(call);
    *r = dispid == zorvic::kAppChannelsOn ? Variant::I2(0x5) : Variant::I4(0);
    return com::S_OK;
  }

 private:
  ~cRecordingApp() = default;
  std::vector<sAppCall>* calls_;
  uint32_t refs_ = 1;
};

// Lives as a member of the fixture, not on the heap. AddRef and Release therefore return fixed
// non-zero numbers and never delete it; the fixture decides how long it lives.
class cRecordingFactory final : public com::IClassFactory {
 public:
  explicit cRecordingFactory(std::vector<sAppCall>* calls) : calls_(calls) {}
  com::HRESULT QueryInterface(const com::Guid&, void** out) override { *out = this; return com::S_OK; }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  com::HRESULT CreateInstance(com::IUnknown*, const com::Guid& iid, void** out) override {
    // The new object starts at one reference, QueryInterface makes it two, and Release drops the
    // factory's own. The caller ends up with exactly one, and if QueryInterface failed, Release
    // would destroy the object.
    auto* app = new cRecordingApp(calls_);
    const com::HRESULT hr = app->QueryInterface(iid, out);
    app->Release();
    return hr;
  }
  com::HRESULT LockServer(bool) override { return com::S_OK; }

 private:
  std::vector<sAppCall>* calls_;
};

// An arbitrary class id for the recording object; it only has to differ from the ids of the
// classes under test.
const com::Guid kFakeAppClsid{0x77777777, 7, 7, {7, 7, 7, 7, 7, 7, 7, 7}};

class Zorvic : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    // Creation by ProgID in Create finds the classes through this registration, so it has to run
    // before any test body.
    zorvic::DllRegisterServer();
    plat::vfs::CreateDirectories(zorvic::kWebRoot);
  }
  // Returns an owned reference that the test must release. A failed creation is reported with the
  // ProgID but does not stop the test, which is why some callers assert on the pointer before
  // using it.
  com::IDispatch* Create(const char* progid) {
    void* out = nullptr;
    EXPECT_EQ(com::CoCreateInstance(progid, com::IID_IDispatch, &out), com::S_OK) << progid;
    return static_cast<com::IDispatch*>(out);
  }
  // The instrument runs: its presence mutex and a recording automation object.
  void StartRecordingApp() {
    // Keeping the mutex in a member holds it for the whole test; a local would be dropped when
    // this function returns and the instrument would seem to have gone.
    appMutex_ = plat::NamedMutex::Create(zorvic::kAppMutexName, false);
    com::WriteClassRegistration(kFakeAppClsid, zorvic::kAppProgId, "");
    // The line before ties the instrument's ProgID to the fake class id, and this one ties that id
    // to factory_. Both are needed for a creation by kAppProgId to end in a cRecordingApp.
    ASSERT_EQ(com::RegisterClassObject(kFakeAppClsid, &factory_, &cookie_), com::S_OK);
  }
  void TearDown() override {
    // A zero cookie means the test never started the recording app. Otherwise the registration is
    // withdrawn here, before factory_ is destroyed, so the class table is not left pointing at a
    // dead object.
    if (cookie_) com::RevokeClassObject(cookie_);
  }
  // Checks the HRESULT and returns the result for further checks. Refusals are tested by passing
  // the expected error; the member name is printed on a mismatch because many calls share this
  // line.
  Variant Call(com::IDispatch* o, const char* name, std::vector<Variant> args, com::HRESULT expected = com::S_OK) {
    Variant r;
    EXPECT_EQ(com::InvokeByName(o, name, std::move(args), &r), expected) << name;
    return r;
  }
  std::string Root(std::string_view rel) { return zorvic::JoinPath(zorvic::kWebRoot, rel); }

  // Shared by factory_ and the apps it makes through a pointer. Tests clear it to drop calls made
  // during preparation, so that the indexes they check start at zero.
  std::vector<sAppCall> calls;
  cRecordingFactory factory_{&calls};
  uint32_t cookie_ = 0;
  std::shared_ptr<plat::NamedMutex> appMutex_;
};

TEST_F(Zorvic, BothClassesAnswerTheirInterfacesAndHoldTheModule) {
  void* q = nullptr;
  com::IDispatch* scope = Create(zorvic::kScopeProgId);
  ASSERT_TRUE(scope);
  EXPECT_EQ(scope->QueryInterface(zorvic::DIID_Scope, &q), com::S_OK);
  static_cast<com::IUnknown*>(q)->Release();
  // A live object must keep the module loaded. After the last Release the answer turns to S_OK,
  // which also shows that the QueryInterface reference above was given back.
  EXPECT_EQ(zorvic::DllCanUnloadNow(), com::S_FALSE);
  scope->Release();
  EXPECT_EQ(zorvic::DllCanUnloadNow(), com::S_OK);
  com::IDispatch* db = Create(zorvic::kDatabaseProgId);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->QueryInterface(zorvic::DIID_Database, &q), com::S_OK);
  static_cast<com::IUnknown*>(q)->Release();
  // The two classes do not answer for each other's interface. A failed query hands out no
  // reference, so nothing is released for it.
  EXPECT_EQ(db->QueryInterface(zorvic::DIID_Scope, &q), com::E_NOINTERFACE);
  db->Release();
  EXPECT_EQ(zorvic::DllCanUnloadNow(), com::S_OK);
  const com::Guid unknown{0x12345678, 1, 1, {1, 1, 1, 1, 1, 1, 1, 1}};
  // The same unknown id fails differently by route: the module itself says it does not have the
  // class, while creation through the registry finds no registration.
  EXPECT_EQ(zorvic::DllGetClassObject(unknown, com::IID_IClassFactory, &q), com::CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(com::CoCreateInstance(unknown, com::IID_IDispatch, &q), com::REGDB_E_CLASSNOTREG);
}

TEST_F(Zorvic, WithoutTheInstrumentEveryMemberAnswersItsNotConnectedValue) {
  com::IDispatch* scope = Create(zorvic::kScopeProgId);
  // Each row gives a member, its arguments and the expected type. A non-null text is compared as
  // text, even when it is empty as for SaveImage; otherwise number is compared in the field that
  // fits vt. Rows with VT_EMPTY check the type alone.
  const struct {
    const char* member;
    std::vector<Variant> args;
    uint16_t vt;
    double number;
    const char* text;
  } cases[] = {
      {"ChannelsOn", {}, com::VT_UI1, 7, nullptr},
      {"ProbeName", {Variant::I2(2)}, com::VT_BSTR, 0, "Unknown"},
      {"ProbeAtten", {Variant::I2(2)}, com::VT_BSTR, 0, "Unknown"},
      {"WebAccessEnabled", {}, com::VT_I2, -1, nullptr},
      {"WebPasswordSize", {}, com::VT_I2, -1, nullptr},
      {"NumWebControlSessions", {}, com::VT_I2, 0, nullptr},
      {"PublishNextTrigger", {}, com::VT_I4, 1, nullptr},
      {"WindowsDisplay", {Variant::I2(1)}, com::VT_I4, 1, nullptr},
      {"ScopeFound", {}, com::VT_BOOL, 0, nullptr},
      {"AuthenticatePasswd", {Variant::Str("x")}, com::VT_BOOL, 0, nullptr},
      {"CalInProgress", {}, com::VT_BOOL, 0, nullptr},
      {"SaveImage", {}, com::VT_BSTR, 0, ""},
      {"SaveSetup", {Variant::Str("P"), Variant::Str("T")}, com::VT_EMPTY, 0, nullptr},
      {"LastPWChange", {}, com::VT_EMPTY, 0, nullptr},
  };
  for (const auto& c : cases) {
    const Variant r = Call(scope, c.member, c.args);
    // The type is part of the contract: ChannelsOn answers VT_UI1 here but VT_I2 once the
    // instrument runs, and pages can tell the two cases apart by it.
    EXPECT_EQ(r.vt, c.vt) << c.member;
    if (c.text) EXPECT_EQ(r.bstr, c.text) << c.member;
    else if (c.vt == com::VT_UI1) EXPECT_EQ(r.ui1, c.number) << c.member;
    else if (c.vt == com::VT_I2 || c.vt == com::VT_BOOL) EXPECT_EQ(r.i2, c.number) << c.member;
    else if (c.vt == com::VT_I4) EXPECT_EQ(r.i4, c.number) << c.member;
  }
  scope->Release();
}

TEST_F(Zorvic, ScopeForwardsWithPathsInItsPageFolders) {
  StartRecordingApp();
  com::IDispatch* scope = Create(zorvic::kScopeProgId);
  Call(scope, "OnStartPage", {Variant::Empty()});  // no page: the test page under the root
  const std::string page = Root("TestProject\\TestPageTitle");
  EXPECT_TRUE(Call(scope, "ScopeFound", {}).i2);
  // Drops whatever ScopeFound and OnStartPage caused, so the next check sees only the three loads.
  calls.clear();
  // Channel 5 is out of range and the two loads after it have no file to read. All three answer
  // VT_EMPTY and must stop before the instrument is called.
  EXPECT_EQ(Call(scope, "LoadWaveform", {Variant::I2(5), Variant::I2(1)}).vt, com::VT_EMPTY);
  EXPECT_EQ(Call(scope, "LoadWaveform", {Variant::I2(2), Variant::I2(3)}).vt, com::VT_EMPTY);  // no file yet
  EXPECT_EQ(Call(scope, "LoadSetup", {}).vt, com::VT_EMPTY);
  EXPECT_TRUE(calls.empty());
  plat::vfs::CreateDirectories(page);
  // Now channel 2 has its file in the page's folder, so the same LoadWaveform call that was just
  // dropped goes through.
  ASSERT_TRUE(plat::vfs::ReplaceFileContents(page + "\\chan2.wfm", "w"));
  EXPECT_EQ(Call(scope, "LoadWaveform", {Variant::I2(2), Variant::I2(3)}).vt, com::VT_I4);
  Call(scope, "SaveWaveform", {Variant::Str("P"), Variant::Str("T"), Variant::I2(4)});
  Call(scope, "SaveScreen", {Variant::Str("P"), Variant::Str("T"), Variant::Bool(true)});
  Call(scope, "SaveScreenToFile", {Variant::Str("/temp/a.gif")});
  Call(scope, "AuthenticatePasswd", {Variant::Str("pw")});
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].dispid, zorvic::kAppLoadWaveform);
  // Channels count from 1 on a page and from 0 at the instrument: channel 2 with target 3 arrives
  // as 1 and 2. The file name keeps the page's number, hence chan2.wfm.
  EXPECT_EQ(calls[0].args[0].i2, 1);
  EXPECT_EQ(calls[0].args[1].i2, 2);
  EXPECT_EQ(calls[0].args[2].bstr, page + "\\chan2.wfm");
  EXPECT_EQ(calls[1].dispid, zorvic::kAppSaveWaveform);
  EXPECT_EQ(calls[1].args[0].i2, 0);
  // Channel 4 arrives as 3 but is saved as chan4.wfm, in the folder of the project and title
  // passed in and not in that of the calling page.
  EXPECT_EQ(calls[1].args[1].i2, 3);
  EXPECT_EQ(calls[1].args[2].bstr, Root("P\\T\\chan4.wfm"));
  EXPECT_EQ(calls[2].args[0].bstr, Root("P\\T\\screen.gif"));
  EXPECT_EQ(calls[2].args[1].i2, 1);
  // A leading slash means the web root, so /temp/a.gif becomes temp\a.gif below it.
  EXPECT_EQ(calls[3].args[0].bstr, Root("temp\\a.gif"));
  EXPECT_EQ(calls[4].args[0].bstr, "pw");
  // Together with the next line this is the counterpart of the not-connected table, where the same
  // members answer 1 and VT_UI1.
  EXPECT_EQ(Call(scope, "PublishNextTrigger", {}).i4, 0);
  EXPECT_EQ(Call(scope, "ChannelsOn", {}).vt, com::VT_I2);
  // Names that would leave their folder are refused, and nothing is forwarded.
  calls.clear();
  // Covers a parent step, a separator, a drive, percent escapes, an embedded NUL and an empty
  // name. The NUL case passes its length of 3, since building the string from the literal alone
  // would stop after the a.
  const std::vector<std::vector<Variant>> bad = {
      {Variant::Str(".."), Variant::Str("T")},      {Variant::Str("P"), Variant::Str("a\\b")},
      {Variant::Str("C:"), Variant::Str("T")},      {Variant::Str("P"), Variant::Str("%2e%2e")},
      {Variant::Str(std::string("a\0b", 3)), Variant::Str("T")}, {Variant::Str(""), Variant::Str("T")},
  };
  for (const auto& args : bad) Call(scope, "SaveSetup", args, com::E_INVALIDARG);
  Call(scope, "SaveScreenToFile", {Variant::Str("..\\..\\x.gif")}, com::E_INVALIDARG);
  Call(scope, "SaveScreenToFile", {Variant::Str("D:\\x.gif")}, com::E_INVALIDARG);
  // Channel 5 is an error when saving, whereas LoadWaveform answered it with VT_EMPTY and S_OK.
  Call(scope, "SaveWaveform", {Variant::Str("P"), Variant::Str("T"), Variant::I2(5)}, com::E_INVALIDARG);
  EXPECT_TRUE(calls.empty());
  scope->Release();
}

TEST_F(Zorvic, DatabaseListsMakesAndReadsPages) {
  StartRecordingApp();
  com::IDispatch* db = Create(zorvic::kDatabaseProgId);
  // Lists start with their count, so an empty one is a zero and the separator. An unknown project
  // gives the same answer as one without pages.
  EXPECT_EQ(Call(db, "ProjectNames", {}).bstr, "0&");
  EXPECT_EQ(Call(db, "PagesByDate", {}).bstr, "");
  EXPECT_EQ(Call(db, "PageTitles", {Variant::Str("Nope")}).bstr, "0&");
  plat::vfs::CreateDirectories(Root("A"));
  plat::vfs::CreateDirectories(Root("H"));
  // With these attributes H must stay out of the list; the count of 2 below covers only A and P.
  plat::vfs::SetFileAttributes(Root("H"), 0x2 | 0x10);
  plat::vfs::CreateDirectories(Root("P\\T"));
  plat::vfs::CreateDirectories(Root("P\\T2"));
  // The page template has to be in the root before CreatePageFiles runs; the new folder is checked
  // for its copy further down.
  ASSERT_TRUE(plat::vfs::ReplaceFileContents(Root("pagetemp.asp"), "<html/>"));
  const std::string names = Call(db, "ProjectNames", {}).bstr;
  // Both orders are accepted, as this test does not rely on the order in which folders are listed.
  EXPECT_TRUE(names == "2&A&P" || names == "2&P&A") << names;
  calls.clear();
  // T and T2 exist already, so the new page gets the next number and lands in T3. The answer is
  // relative to the root and uses forward slashes.
  EXPECT_EQ(Call(db, "CreatePageFiles", {Variant::Str("P"), Variant::Str("T"), Variant::Str("x=1")}).bstr,
            "P/T3/pagetemp.asp");
  const std::string folder = Root("P\\T3");
  EXPECT_TRUE(plat::vfs::IsDirectory(folder));
  std::string data;
  {
    FILE* f = std::fopen(plat::vfs::ToHostPath(folder + "\\data.dat").c_str(), "rb");
    ASSERT_TRUE(f);
    char buf[16];
    data.assign(buf, std::fread(buf, 1, sizeof buf, f));
    std::fclose(f);
  }
  EXPECT_EQ(data, "x=1");
  EXPECT_TRUE(plat::vfs::Exists(folder + "\\pagetemp.asp"));
  // Setup, screen, then the waveforms of the channels that are on (1 and 3).
  std::vector<int32_t> order;
  for (const auto& c : calls) order.push_back(c.dispid);
  // The read of the active channels has to come before the waveforms because it decides them: 0x5
  // gives two saves, and the last, calls[4], is for channel 3.
  EXPECT_EQ(order, (std::vector<int32_t>{zorvic::kAppSaveSetup, zorvic::kAppSaveScreen, zorvic::kAppChannelsOn,
                                         zorvic::kAppSaveWaveform, zorvic::kAppSaveWaveform}));
  EXPECT_EQ(calls[0].args[0].bstr, folder + "\\setup.set");
  EXPECT_EQ(calls[4].args[2].bstr, folder + "\\chan3.wfm");
  EXPECT_EQ(Call(db, "PageTitles", {Variant::Str("P")}).bstr, "3&T&T2&T3");
  EXPECT_EQ(Call(db, "URLOfPage", {Variant::Str("P"), Variant::Str("missing")}).vt, com::VT_EMPTY);
  EXPECT_EQ(Call(db, "URLOfPage", {Variant::Str("P"), Variant::Str("T3")}).bstr,
            "http://localhost/P/T3/pagetemp.asp");
  const std::string pages = Call(db, "PagesByDate", {}).bstr;
  EXPECT_NE(pages.find("^P%T3%http://localhost/P/T3/pagetemp.asp"), std::string::npos) << pages;
  EXPECT_EQ(pages.find('&'), std::string::npos) << pages;  // one page has data.dat
  // Two arguments where three are needed: the count is reported as the error although the title is
  // bad too. The next line has the right count and gets the error for the name.
  Call(db, "CreatePageFiles", {Variant::Str("P"), Variant::Str("..")}, com::DISP_E_BADPARAMCOUNT);
  Call(db, "CreatePageFiles", {Variant::Str("P"), Variant::Str(".."), Variant::Str("")}, com::E_INVALIDARG);
  Call(db, "CreatePageFiles", {Variant::Str("a/b"), Variant::Str("T"), Variant::Str("")}, com::E_INVALIDARG);
  db->Release();
}

TEST_F(Zorvic, DataFieldsOfTheCallingPageReadCrLfAsLf) {
  const std::string folder = Root("P\\T");
  plat::vfs::CreateDirectories(folder);
  ASSERT_TRUE(plat::vfs::ReplaceFileContents(folder + "\\data.dat", std::string("a=1\r\nb=2\r\nlonger line\r\n")));
  com::IDispatch* db = Create(zorvic::kDatabaseProgId);
  com::IDispatch* context = zorvic::NewPageContext(zorvic::kWebRoot, folder);
  EXPECT_EQ(Call(db, "OnStartPage", {Variant::Dispatch(context)}).i4, com::S_OK);
  // The test gives up its reference right after OnStartPage, so the calls below also show that the
  // database object does not need the caller to keep the context alive.
  context->Release();
  // The third line is longer than the other two and every CR LF pair must shrink to one LF, the
  // last one included.
  EXPECT_EQ(Call(db, "DataFields", {}).bstr, "a=1\nb=2\nlonger line\n");
  EXPECT_EQ(Call(db, "ProjectName", {}).bstr, folder);
  EXPECT_EQ(Call(db, "PageTitle", {}).bstr, folder);
  EXPECT_EQ(Call(db, "URLs", {}).bstr, "screen=" + folder + "\\screen.gif");
  db->Release();
}

// Accepted paths are compared in resolved form. The spelling of the root wins, so c:\SCOPE\web
// becomes C:\scope\web, and an empty path is the root itself. C:\scope\webx\a is refused although
// it begins with the root's characters, because the match has to end at a separator.
TEST(ZorvicPaths, OnlyPlainNamesAndPathsInsideTheRoot) {
  const struct {
    const char* path;
    bool ok;
    const char* resolved;
  } cases[] = {
      {"/temp/a.gif", true, "C:\\scope\\web\\temp\\a.gif"},
      {"x.gif", true, "C:\\scope\\web\\x.gif"},
      {"c:\\SCOPE\\web\\P\\s.gif", true, "C:\\scope\\web\\P\\s.gif"},
      {"", true, "C:\\scope\\web"},
      {"..\\x", false, nullptr},
      {"/a/../../x", false, nullptr},
      {"%2e%2e/x", false, nullptr},
      {"C:\\scope\\webx\\a", false, nullptr},
      {"D:\\a", false, nullptr},
      {"a/C:x", false, nullptr},
      {"a/./b", false, nullptr},
      {"a\\b:c", false, nullptr},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(zorvic::ResolveInsideRoot(zorvic::kWebRoot, c.path, &out), c.ok) << c.path;
    if (c.ok) {
      EXPECT_EQ(out, c.resolved) << c.path;
    }
  }
  std::string nul;
  EXPECT_FALSE(zorvic::ResolveInsideRoot(zorvic::kWebRoot, std::string("a\0b", 3), &nul));
  // An overlong path of 5000 characters is refused even though every character in it is allowed.
  EXPECT_FALSE(zorvic::ResolveInsideRoot(zorvic::kWebRoot, std::string(5000, 'a'), &nul));
  std::string folder;
  EXPECT_TRUE(zorvic::PageFolderOf(zorvic::kWebRoot, "/P/T/pagetemp.asp", &folder));
  EXPECT_EQ(folder, "C:\\scope\\web\\P\\T");
  // The last segment is dropped as the page's file. After a trailing slash that segment is empty,
  // so both forms give the same folder.
  EXPECT_TRUE(zorvic::PageFolderOf(zorvic::kWebRoot, "/P/T/", &folder));
  EXPECT_EQ(folder, "C:\\scope\\web\\P\\T");
  EXPECT_FALSE(zorvic::PageFolderOf(zorvic::kWebRoot, "/../x/a.asp", &folder));
}

}  // namespace zorvic_objects_test
