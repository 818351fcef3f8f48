// Registered messages and broadcasts to the top-level windows.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/ui_thread.h"
#include "platform/ui/window.h"
#include "testing/temp_root.h"

namespace broadcast_test {

using ui::testkit::Recorder;
using vantor::testing::TempRootTest;

using RegisteredMessages = TempRootTest;

TEST_F(RegisteredMessages, StableIdsFromC000ByNameIgnoringCase) {
  const UINT vnc = ui::RegisterWindowMessage("WinVNC.Server.Broadcast.Message");
  const UINT hooks = ui::RegisterWindowMessage("VNCHooks.Deferred.UpdateMessage");
  ASSERT_GE(vnc, 0xC000u);
  ASSERT_GE(hooks, 0xC000u);
  EXPECT_NE(vnc, hooks);
  EXPECT_EQ(ui::RegisterWindowMessage("WinVNC.Server.Broadcast.Message"), vnc);
  // The lookup ignores case, so a different spelling yields the number already given.
  EXPECT_EQ(ui::RegisterWindowMessage("winvnc.server.broadcast.message"), vnc);

  // Other programs under the same root learn the numbers from the table in run/.
  const std::string table = root.ReadFile("run/window_messages");
  EXPECT_NE(table.find("WinVNC.Server.Broadcast.Message\n"), std::string::npos);
  EXPECT_NE(table.find("VNCHooks.Deferred.UpdateMessage\n"), std::string::npos);
}

TEST_F(RegisteredMessages, NumbersComeFromTheSharedTable) {
  // Another program registered these first; a line cut short by a crash still counts.
  root.WriteFile("run/window_messages", "Lumetrum configuration\nStart Tutor\nHalf writ");
  EXPECT_EQ(ui::RegisterWindowMessage("START TUTOR"), 0xC001u);
  EXPECT_EQ(ui::RegisterWindowMessage("Table test: new name"), 0xC003u);
  // The cut line has to be ended before the new name is appended; otherwise the two would merge
  // into one name.
  EXPECT_EQ(root.ReadFile("run/window_messages"),
            "Lumetrum configuration\nStart Tutor\nHalf writ\nTable test: new name\n");
}

TEST_F(RegisteredMessages, BadNamesAreRefused) {
  // These two lengths mark the limit: 255 characters are accepted, 256 are refused.
  const std::string tooLong(256, 'x');
  const std::string longest(255, 'y');
  for (const char* name : {static_cast<const char*>(nullptr), "", "line\nbreak", "tab\there", tooLong.c_str()}) {
    // Clearing the error first makes sure that the code checked below comes from this call.
    plat::SetLastError(0);
    EXPECT_EQ(ui::RegisterWindowMessage(name), 0u) << (name ? name : "(null)");
    EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_GE(ui::RegisterWindowMessage(longest.c_str()), 0xC000u);
}

// A UI thread with one top-level window, one child and one owned popup.
class WindowsThread final : public ui::UiThread {
 public:
  explicit WindowsThread(Recorder& rec) : rec_(rec) {}
  // Stopping here, before the members go, keeps the thread from using a destroyed event or window
  // handle.
  ~WindowsThread() override { Stop(); }
  HWND top, child, popup;  // read after Start's ready event

  bool Ready() { return ui::testkit::AwaitSignalled(ready_); }

 protected:
  bool InitInstance() override {
    // This runs on the new thread, so the three windows belong to it and its own loop has to
    // answer for them.
    top = rec_.Create("top");
    child = rec_.Create("", WS_CHILD | WS_VISIBLE, top, 1);
    popup = rec_.Create("popup", WS_POPUP, top);
    // Set only after all three handles are stored, so a thread that waited in Ready can read them.
    ready_->Set();
    return true;
  }

 private:
  Recorder& rec_;
  // A manual-reset event stays signalled, so Ready succeeds however late it is called.
  std::shared_ptr<plat::Event> ready_ = plat::Event::Create(true, false);
};

TEST_F(RegisteredMessages, BroadcastsReachEachTopLevelWindowOnce) {
  const UINT msg = ui::RegisterWindowMessage("WinVNC.Server.Broadcast.Message");
  // Declared before the threads, the recorder outlives them and their windows.
  Recorder rec;
  HWND mine = rec.Create("main frame");
  HWND mineChild = rec.Create("", WS_CHILD, mine, 3);
  std::vector<std::unique_ptr<WindowsThread>> threads;
  for (int i = 0; i < 3; ++i) {
    threads.push_back(std::make_unique<WindowsThread>(rec));
    ASSERT_TRUE(threads.back()->Start());
    ASSERT_TRUE(threads.back()->Ready());
  }

  ui::SendMessage(HWND_BROADCAST, msg, 1124, 0);  // handled everywhere before it returns
  // The posted broadcast has a different wParam from the sent one, so the entries below show which
  // of the two arrived.
  ASSERT_TRUE(ui::PostMessage(HWND_BROADCAST, msg, 1026, 7));
  ui::testkit::PumpUntilIdle();
  for (auto& t : threads) t->Stop();  // the quit request comes after the broadcast

  // One window here plus a top and a popup from each of 3 threads makes 7; an owned popup counts
  // as top-level.
  std::vector<HWND> tops = {mine};
  for (auto& t : threads) {
    tops.push_back(t->top);
    tops.push_back(t->popup);
  }
  for (HWND h : tops) {
    std::map<WPARAM, int> got;
    for (const auto& e : rec.For(h))
      if (e.msg == msg) ++got[e.wParam];
    // Comparing the whole map catches a missing broadcast, a repeated one and a stray wParam
    // alike.
    EXPECT_EQ(got, (std::map<WPARAM, int>{{1026, 1}, {1124, 1}})) << h;
  }
  EXPECT_EQ(rec.Count(msg, mineChild), 0u);
  for (auto& t : threads) EXPECT_EQ(rec.Count(msg, t->child), 0u);
  // Two broadcasts to 7 windows make 14 entries, so no other recorded window got one.
  EXPECT_EQ(rec.Count(msg), 2 * tops.size());
  ui::DestroyWindow(mine);
}

}  // namespace broadcast_test
