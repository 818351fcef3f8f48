// Many threads at once: every UI thread sends to and posts to the others' windows while another
// thread creates and destroys windows and looks them up. Run under the sanitizers, this checks the
// queues and the window table for races, lost or duplicated messages and deadlocks.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/ui_thread.h"
#include "platform/ui/window.h"

namespace stress_test {

using ui::testkit::Recorder;

constexpr int kThreads = 6;
constexpr WPARAM kRounds = 150;
constexpr UINT kStart = WM_USER + 100;
constexpr UINT kAsk = WM_USER + 101;
constexpr UINT kNote = WM_USER + 102;

struct Shared {
  std::atomic<uint32_t> windows[kThreads] = {};
  std::atomic<int> finished{0};
  std::atomic<int> wrongAnswers{0};
  std::shared_ptr<plat::Event> allFinished = plat::Event::Create(true, false);
};

class Worker final : public ui::UiThread {
 public:
  Worker(Recorder& rec, Shared& shared, int index) : rec_(rec), shared_(shared), index_(index) {}
  ~Worker() override { Stop(); }
  std::shared_ptr<plat::Event> ready = plat::Event::Create(true, false);

 protected:
  bool InitInstance() override {
    const HWND w = rec_.Create("worker");
    shared_.windows[index_] = w.value;
    ready->Set();
    return true;
  }
  bool PreTranslateMessage(MSG& msg) override {
    if (msg.message != kStart) return false;
    for (WPARAM k = 0; k < kRounds; ++k) {
      const HWND to{shared_.windows[(index_ + 1 + k) % kThreads].load()};
      if (ui::SendMessage(to, kAsk, k, index_) != static_cast<LRESULT>(k + 1)) ++shared_.wrongAnswers;
      const HWND note{shared_.windows[(index_ + k) % kThreads].load()};
      ui::PostMessage(note, kNote, k, index_);
    }
    if (++shared_.finished == kThreads) shared_.allFinished->Set();
    return true;
  }

 private:
  Recorder& rec_;
  Shared& shared_;
  const int index_;
};

TEST(Stress, ManyThreadsSendPostCreateAndDestroyAtOnce) {
  Recorder rec;
  rec.SetHandler([](HWND, UINT msg, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (msg == kAsk) return static_cast<LRESULT>(w + 1);
    return std::nullopt;
  });
  Shared shared;
  std::vector<std::unique_ptr<Worker>> workers;
  for (int i = 0; i < kThreads; ++i) {
    workers.push_back(std::make_unique<Worker>(rec, shared, i));
    ASSERT_TRUE(workers.back()->Start());
  }
  for (auto& w : workers) ASSERT_TRUE(ui::testkit::AwaitSignalled(w->ready));

  // Churn beside them: short-lived windows, look-ups, sends to windows that die meanwhile.
  std::atomic<bool> stopChurn{false};
  Recorder churnRec;
  auto churn = ui::testkit::RunOnHelper([&] {
    while (!stopChurn) {
      HWND h = churnRec.Create("churn");
      HWND c = churnRec.Create("", WS_CHILD, h, 1);
      ui::SetTimer(h, 1, 10, nullptr);
      (void)ui::FindWindow(nullptr, "worker");
      (void)ui::TopLevelWindows();
      ui::PostMessage(c, WM_USER, 0, 0);
      ui::DestroyWindow(h);
      (void)ui::SendMessage(h, WM_USER, 0, 0);
      ui::testkit::PumpUntilIdle();
    }
  });

  for (int i = 0; i < kThreads; ++i) ui::PostMessage(HWND{shared.windows[i].load()}, kStart, 0, 0);
  EXPECT_TRUE(ui::testkit::AwaitSignalled(shared.allFinished));
  stopChurn = true;
  churn->Join();
  for (auto& w : workers) w->Stop();  // each quit request comes after every note posted to it

  EXPECT_EQ(shared.wrongAnswers.load(), 0);
  EXPECT_EQ(rec.Count(kAsk), static_cast<size_t>(kThreads) * kRounds);
  EXPECT_EQ(rec.Count(kNote), static_cast<size_t>(kThreads) * kRounds);
  // Each sender's notes reach each window in the order they were posted.
  for (int i = 0; i < kThreads; ++i) {
    const HWND w{shared.windows[i].load()};
    std::map<LPARAM, WPARAM> lastFrom;
    for (const auto& e : rec.For(w)) {
      if (e.msg != kNote) continue;
      auto it = lastFrom.find(e.lParam);
      if (it != lastFrom.end()) {
        EXPECT_GT(e.wParam, it->second);
      }
      lastFrom[e.lParam] = e.wParam;
      EXPECT_NE(e.thread, 0u);
    }
  }
}

}  // namespace stress_test
