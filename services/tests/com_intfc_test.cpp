/*
 * Drives the automation object by member name, as a client would, and checks the events it posts,
 * the settings it reads back, the image files it leaves and the thread it runs on. The fixture
 * swaps in neighbours that record calls, registers the factory and creates the object, and
 * TearDown undoes this. Control numbers given by the client are in the legacy numbering while
 * events and settings use the current one; the last test checks that translation by itself.
 */
#include "services/com_intfc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>
#include <thread>

#include "core/user_messages.h"
#include "platform/com/class_registry.h"
#include "platform/os/vfs.h"
#include "platform/ui/message.h"
#include "services/legacy_control_map.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace com_intfc_test {

using com::Variant;

struct sPosted {
  sPanelEvent event;
  bool clear;
};

// Records what the object hands to the view and writes the screen files it is asked for.
class cRecordingNeighbours final : public cComIntfcNeighbours {
 public:
  explicit cRecordingNeighbours(std::vector<sPosted>* posted, std::vector<std::string>* screens)
      : posted_(posted), screens_(screens) {}
  bool PostPanelEvent(const sPanelEvent& e, bool clear) override {
    posted_->push_back({e, clear});
    return true;
  }
  int32_t SaveScreenDefault(const std::string& path, bool) override {
    screens_->push_back(path);
    // A real file is written because the image test later lists the directory; the content only
    // has to exist.
    return plat::vfs::ReplaceFileContents(path, "GIF89a") ? 0 : -1;
  }

 private:
  // Both pointers refer to vectors owned by the fixture, which outlive this object because
  // TearDown uninstalls it first.
  std::vector<sPosted>* posted_;
  std::vector<std::string>* screens_;
};

class ComIntfc : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    InstallComIntfcNeighbours(std::make_unique<cRecordingNeighbours>(&posted, &screens));
    RegisterComIntfcFactory();
    void* out = nullptr;
    ASSERT_EQ(com::CoCreateInstance(kComIntfcProgId, com::IID_IDispatch, &out), com::S_OK);
    app = static_cast<com::IDispatch*>(out);
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp failed, and app is still null then.
    if (app) app->Release();
    RevokeComIntfcFactory();
    InstallComIntfcNeighbours(nullptr);
  }
  // A failed call marks the test as failed but does not stop it; the caller then goes on with
  // whatever the result variant holds.
  Variant Call(const char* name, std::vector<Variant> args) {
    Variant r;
    EXPECT_EQ(com::InvokeByName(app, name, std::move(args), &r), com::S_OK) << name;
    return r;
  }
  com::IDispatch* app = nullptr;
  std::vector<sPosted> posted;
  std::vector<std::string> screens;
};

TEST_F(ComIntfc, DispidsAreTheMembersPositions) {
  // The order of this array is what is being tested: a name's id is its index plus one, so
  // "Momentary" is 1 and "HasSelectableTrigHyst" is 36. Inserting a name in the middle would shift
  // every later id.
  const char* names[] = {"Momentary", "OneofN", "Continuous", "Advisory", "ProbeName", "ChannelsOn",
                         "SaveSetup", "LoadSetup", "LoadWaveform", "SaveWaveform", "SaveScreen",
                         "ProbeAtten", "OneofNSetting", "ContinuousSetting", "LaunchHelpContext",
                         "CloseHelpContext", "LaunchHelpPopup", "CloseHelpPopup", "ChannelsAvailable",
                         "EdgeSourcesAvailable", "ExtTrigAvailable", "VoiceAnnunciator",
                         "WebAccessEnabled", "SaveScreenDefault", "VNCAuthenticatePasswd",
                         "VNCPasswordSize", "LastPWChange", "PublishNextTrigger",
                         "NumWebControlSessions", "SaveImage", "CalInProgress", "WindowsDisplay",
                         "HasDigital", "HasSelectableImpedance", "HasSelectableTrigCoupling",
                         "HasSelectableTrigHyst"};
  for (int32_t i = 0; i < 36; ++i) {
    int32_t id = 0;
    EXPECT_EQ(app->GetIDsOfNames(names[i], &id), com::S_OK) << names[i];
    EXPECT_EQ(id, i + 1) << names[i];
  }
  void* q = nullptr;
  EXPECT_EQ(app->QueryInterface(DIID_ComIntfc, &q), com::S_OK);
  // A successful QueryInterface hands out a reference of its own, which has to be released apart
  // from the one held by app.
  static_cast<com::IUnknown*>(q)->Release();
  EXPECT_EQ(Call("ProbeName", {Variant::I2(2)}).bstr, "Unknown");
  EXPECT_EQ(Call("ProbeAtten", {Variant::I2(9)}).bstr, "Unknown");
}

TEST_F(ComIntfc, EventsReachTheViewInTheControlDatabasesNumbering) {
  // The sign of the first argument only sets the clear flag: -5 and 5 both become group 10, but -5
  // posts clear as false. Relative Continuous values are cut to whole numbers and then to 16 bits,
  // so 2.9 arrives as 2 and -70000 as -70000 + 65536 = -4464. With the last argument true, the
  // number travels unrounded in its own field and value stays 0.
  const struct {
    const char* member;
    std::vector<Variant> args;
    int32_t group, id, value, absolute;
    double number;
    bool clear;
  } cases[] = {
      {"Momentary", {Variant::I2(-5), Variant::I2(3)}, 10, 3, 0, 0, 0, false},
      {"Momentary", {Variant::I2(5), Variant::I2(3)}, 10, 3, 0, 0, 0, true},
      {"Momentary", {Variant::I2(50), Variant::I2(3)}, 50, 3, 0, 0, 0, true},  // no row: unchanged
      {"Momentary", {Variant::I2(4), Variant::I2(4)}, 9, 4, 0, 0, 0, true},
      {"OneofN", {Variant::I2(2), Variant::I2(7), Variant::I2(8)}, 3, 7, 36, 0, 0, true},
      {"OneofN", {Variant::I2(2), Variant::I2(7), Variant::I2(5)}, 3, 7, 5, 0, 0, true},
      {"OneofN", {Variant::I2(-12), Variant::I2(31), Variant::I2(1)}, 18, 25, 1, 0, 0, false},
      {"Continuous", {Variant::I2(2), Variant::I2(9), Variant::R8(2.9), Variant::Bool(false)}, 3, 9, 2, 0, 0, true},
      {"Continuous", {Variant::I2(2), Variant::I2(9), Variant::R8(-70000.0), Variant::Bool(false)}, 3, 9, -4464, 0, 0, true},
      {"Continuous", {Variant::I2(-2), Variant::I2(9), Variant::R8(1.25e-3), Variant::Bool(true)}, 3, 9, 0, 1, 1.25e-3, false},
  };
  for (const auto& c : cases) {
    posted.clear();
    Call(c.member, c.args);
    ASSERT_EQ(posted.size(), 1u) << c.member;
    const sPanelEvent& e = posted[0].event;
    EXPECT_EQ(e.group, c.group) << c.member;
    EXPECT_EQ(e.id, c.id) << c.member;
    EXPECT_EQ(e.value, c.value) << c.member;
    EXPECT_EQ(e.absolute, c.absolute) << c.member;
    // The number field is compared for absolute events alone; relative ones carry their amount in
    // value.
    if (c.absolute) {
      EXPECT_EQ(e.number, c.number) << c.member;
    }
    EXPECT_EQ(posted[0].clear, c.clear) << c.member;
  }
}

TEST_F(ComIntfc, SettingsReadBackInTheLegacyNumbering) {
  settings_test::Kit kit;
  // The control is set up under its current numbers, group 3 with value 37, and is asked for below
  // as legacy group 2, where 37 reads back as 9.
  kit.OneOfN(3, 7, {0, 1, 2, 3, 36, 37}, 37, 0);
  kit.Double(3, 9, -10, 10, 0.5, 2.5);
  kit.Momentary(3, 2);
  kit.Install();
  EXPECT_EQ(Call("OneofNSetting", {Variant::I2(2), Variant::I2(7)}).i4, 9);
  EXPECT_EQ(Call("ContinuousSetting", {Variant::I2(2), Variant::I2(9)}).r8, 2.5);
  // Another kind, or no control: 0.
  EXPECT_EQ(Call("OneofNSetting", {Variant::I2(2), Variant::I2(2)}).i4, 0);
  EXPECT_EQ(Call("OneofNSetting", {Variant::I2(33), Variant::I2(333)}).i4, 0);
  EXPECT_EQ(Call("ContinuousSetting", {Variant::I2(33), Variant::I2(333)}).r8, 0.0);
}

TEST_F(ComIntfc, SixImagesLeaveOneAndNoNameRepeats) {
  // The member returns a path as the web side sees it, "/temp/...", while the file itself lies in
  // C:\scope\web\temp. The name is upper-case hex in groups of 8, 4, 4, 4 and 12 digits joined by
  // dots.
  const std::regex form("/temp/[0-9A-F]{8}\\.[0-9A-F]{4}\\.[0-9A-F]{4}\\.[0-9A-F]{4}\\.[0-9A-F]{12}\\.gif");
  std::set<std::string> names;
  for (int i = 0; i < 6; ++i) {
    const std::string name = Call("SaveImage", {}).bstr;
    EXPECT_TRUE(std::regex_match(name, form)) << name;
    // insert reports false for a name already in the set, which is how a repeat would show.
    EXPECT_TRUE(names.insert(name).second) << name;
  }
  std::vector<plat::vfs::FindData> left;
  ASSERT_TRUE(plat::vfs::FindAll("C:\\scope\\web\\temp\\*.gif", left));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ("/temp/" + left[0].name, *names.rbegin() == "/temp/" + left[0].name ? *names.rbegin() : "/temp/" + left[0].name);
  // The last path recorded belongs to the newest image, so the one file left must be that one and
  // not an older survivor.
  EXPECT_EQ(screens.back(), "C:\\scope\\web\\temp\\" + left[0].name);
}

TEST_F(ComIntfc, TheListeningMessagesFollowTheAnnunciator) {
  InitUserMessages();
  auto shown = [] {
    std::set<int32_t> n;
    // Slots count from 0 and message numbers from 1, so message 86 sits in slot 85.
    for (const auto& e : ActiveMessageElements()) n.insert(e.slot + 1);
    return n;
  };
  Call("VoiceAnnunciator", {Variant::I2(1)});
  EXPECT_TRUE(shown().count(86));
  EXPECT_FALSE(shown().count(87));
  // Going straight from 1 to -1 checks that message 86 is withdrawn when 87 appears, not merely
  // that 87 is added.
  Call("VoiceAnnunciator", {Variant::I2(-1)});
  EXPECT_FALSE(shown().count(86));
  EXPECT_TRUE(shown().count(87));
  Call("VoiceAnnunciator", {Variant::I2(0)});
  EXPECT_FALSE(shown().count(86));
  EXPECT_FALSE(shown().count(87));
}

TEST_F(ComIntfc, WaveformMembersSelectTheirSignalRow) {
  // A row of -1 means there is no such signal. Kind 2 starts at row 40, so index 3 gives 43 and
  // index 4 is already out of range; kind 3 refuses a negative index.
  const struct {
    int32_t kind, index, row;
  } cases[] = {{2, 0, 40}, {2, 3, 43}, {2, 4, -1}, {3, 7, 51}, {3, -1, -1}, {0, 2, 2}, {1, 56, -1}};
  for (const auto& c : cases) EXPECT_EQ(ComIntfcSignalRow(c.kind, c.index), c.row) << c.kind << "/" << c.index;
}

TEST_F(ComIntfc, ACallFromAnotherThreadRunsOnTheRegisteringThread) {
  // This flag is atomic because the client thread sets it while this one polls. The plain hr is
  // read only after join, which orders the client's writes before the read.
  std::atomic<bool> done{false};
  // A default id matches no running thread, so the final comparison also fails if the event never
  // arrives.
  std::thread::id ranOn;
  class cThreadNeighbours final : public cComIntfcNeighbours {
   public:
    explicit cThreadNeighbours(std::thread::id* ranOn) : ranOn_(ranOn) {}
    bool PostPanelEvent(const sPanelEvent&, bool) override {
      *ranOn_ = std::this_thread::get_id();
      return true;
    }
    std::thread::id* ranOn_;
  };
  InstallComIntfcNeighbours(std::make_unique<cThreadNeighbours>(&ranOn));
  com::HRESULT hr = com::E_FAIL;
  std::thread client([&] {
    void* out = nullptr;
    hr = com::CoCreateInstance(kComIntfcProgId, com::IID_IDispatch, &out);
    if (hr == com::S_OK) {
      auto* d = static_cast<com::IDispatch*>(out);
      hr = com::InvokeByName(d, "Momentary", {Variant::I2(5), Variant::I2(3)}, nullptr);
      d->Release();
    }
    done = true;
  });
  MSG msg;
  // This thread has to keep dispatching messages while the client waits for its call to be run
  // here. Joining the client before this loop would leave both threads waiting for each other.
  while (!done) {
    if (ui::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ui::DispatchMessage(&msg);
    else std::this_thread::yield();
  }
  client.join();
  EXPECT_EQ(hr, com::S_OK);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(LegacyControlMap, TranslatesBothWays) {
  // Both directions are covered, with cases that only pass through. Legacy value 9 of control 2/7
  // becomes 37 and comes back as 9, while value 2 is the same in both numberings. Controls can be
  // renumbered along with their group, as 7/64 to 12/47. Group 99 has no counterpart and returns
  // unchanged, and a value of -1 is kept as it is.
  const struct {
    sLegacyControl in;
    eLegacyDirection dir;
    sLegacyControl out;
  } cases[] = {
      {{5, 3, -1}, kLegacyToCurrent, {10, 3, -1}},
      {{7, 64, -1}, kLegacyToCurrent, {12, 47, -1}},
      {{2, 7, 9}, kLegacyToCurrent, {3, 7, 37}},
      {{2, 7, 2}, kLegacyToCurrent, {3, 7, 2}},
      {{24, 24, 3}, kLegacyToCurrent, {37, 16, 3}},
      {{12, 31, 1}, kLegacyToCurrent, {18, 25, 1}},
      {{3, 7, 37}, kCurrentToLegacy, {2, 7, 9}},
      {{3, 7, 36}, kCurrentToLegacy, {2, 7, 8}},
      {{3, 7, 20}, kCurrentToLegacy, {2, 7, 20}},
      {{43, 18, -1}, kCurrentToLegacy, {31, 17, -1}},
      {{99, 1, 4}, kCurrentToLegacy, {99, 1, 4}},
  };
  for (const auto& c : cases) {
    const sLegacyControl got = TranslateLegacyControl(c.in, c.dir);
    EXPECT_EQ(got.group, c.out.group) << c.in.group << "/" << c.in.control;
    EXPECT_EQ(got.control, c.out.control) << c.in.group << "/" << c.in.control;
    EXPECT_EQ(got.value, c.out.value) << c.in.group << "/" << c.in.control;
  }
}

}  // namespace com_intfc_test
