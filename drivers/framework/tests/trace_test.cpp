/*
 * Checks what KTrace writes, and when it breaks, by swapping the global debug print sink and break
 * hook for ones the tests can read. Most cases put a TraceCapture on the stack, trace through a
 * KTrace and compare the collected text. The concurrency case installs its own blocking sink, and
 * the stderr case runs with no sink at all. Sink and hook are process-wide, so each test must
 * leave them empty for the next.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/framework/ktrace.h"

namespace kfw {
namespace trace_test {

// Collects the debug print and the breaks while it lives.
class TraceCapture {
 public:
  TraceCapture() {
    // The sink may be called from several threads, so the text is appended under the lock; the
    // break count is atomic instead.
    SetDebugPrintSink([this](std::string_view t) {
      std::lock_guard<std::mutex> g(lock_);
      text_.append(t);
    });
    SetDebugBreakHook([this] { ++breaks_; });
  }
  ~TraceCapture() {
    // Both callbacks hold this, so they are replaced with empty ones before the members they write
    // to are destroyed.
    SetDebugPrintSink({});
    SetDebugBreakHook({});
  }
  std::string Text() {
    std::lock_guard<std::mutex> g(lock_);
    return text_;
  }
  int Breaks() const { return breaks_; }

 private:
  std::mutex lock_;
  std::string text_;
  std::atomic<int> breaks_{0};
};

TEST(KTraceTest, PrefixOnlyAtTheStartOfALine) {
  TraceCapture cap;
  KTrace t("cKandor");
  // No newline ends this text, so the next trace continues the line and gets no prefix.
  t.Trace(0, "AddDevice ");
  t.Trace(0, "called\n");
  t.Trace(1, "next %d\n", 2);
  EXPECT_EQ(cap.Text(), "cKandor: AddDevice called\ncKandor: next 2\n");
}

TEST(KTraceTest, TextIsCutAt256BytesWithThePrefix) {
  TraceCapture cap;
  KTrace t("cKandor");
  std::string longText(400, 'x');
  t.Trace(0, "%s", longText.c_str());
  std::string got = cap.Text();
  // The nine characters of the prefix count towards the limit, so fewer than the 400 x characters
  // survive.
  EXPECT_EQ(got.size(), KTrace::kScratchSize - 1);
  EXPECT_EQ(got.substr(0, 9), "cKandor: ");
}

TEST(KTraceTest, LevelFiveNeitherPrintsNorBreaks) {
  TraceCapture cap;
  KTrace quiet("cQuillon");  // break level 5: never breaks
  quiet.Trace(0, "zero\n");
  quiet.Trace(7, "seven\n");
  quiet.Trace(KTrace::kNeverLevel, "five\n");
  EXPECT_EQ(cap.Breaks(), 0);
  EXPECT_EQ(cap.Text(), "cQuillon: zero\ncQuillon: seven\n");

  // Level 2 lies below both thresholds, 3 and 4. Level 4 breaks, and so does level 0, which gives
  // the two breaks expected below.
  KTrace breaking("cTerrazo", KTrace::kToDebugPrint, 3, 4);
  breaking.Trace(2, "below threshold\n");  // neither printed nor a break
  breaking.Trace(4, "break\n");
  breaking.Trace(0, "always\n");
  EXPECT_EQ(cap.Breaks(), 2);
  EXPECT_EQ(cap.Text().find("below"), std::string::npos);
}

TEST(KTraceTest, AFifthConcurrentTraceIsDropped) {
  std::mutex m;
  std::condition_variable cv;
  int inside = 0;
  bool release = false;
  std::string text;
  SetDebugPrintSink([&](std::string_view t) {
    std::unique_lock<std::mutex> g(m);
    text.append(t);
    if (t.find("hold") == std::string_view::npos) return;
    ++inside;
    cv.notify_all();
    // Waiting releases the mutex, so all four holders can be inside the sink at once, each still
    // occupying its trace.
    cv.wait(g, [&] { return release; });
  });
  KTrace t("cVelmacq");
  std::vector<std::thread> holders;
  for (int i = 0; i < 4; ++i) holders.emplace_back([&] { t.Trace(0, "hold\n"); });
  {
    std::unique_lock<std::mutex> g(m);
    // The fifth trace proves something only once all four holders are known to be inside.
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(30), [&] { return inside == 4; }));
  }
  t.Trace(0, "dropped\n");
  {
    std::lock_guard<std::mutex> g(m);
    release = true;
  }
  cv.notify_all();
  for (auto& h : holders) h.join();
  // Printing again after the joins shows that finished traces give their places back.
  t.Trace(0, "after\n");
  SetDebugPrintSink({});
  EXPECT_EQ(text.find("dropped"), std::string::npos);
  EXPECT_NE(text.find("after"), std::string::npos);
}

TEST(KTraceTest, RequestLines) {
  TraceCapture cap;
  KTrace t("cKandor");
  IRP control;
  control.MajorFunction = IRP_MJ_DEVICE_CONTROL;
  control.IoControlCode = 0x222000;
  control.InputLength = 4;
  control.OutputLength = 68;
  t << control;
  IRP pnp;
  pnp.MajorFunction = IRP_MJ_PNP;
  pnp.MinorFunction = IRP_MN_REMOVE_DEVICE;
  t << pnp;
  // Only the device control request gets a second line; its output length 68 appears as 0x44.
  EXPECT_EQ(cap.Text(),
            "cKandor: IRP: Major=0xe Minor=0x0 Flags=0x0\n"
            "cKandor:  Code=0x222000 InputSize=0x4 OutputSize=0x44\n"
            "cKandor: IRP: Major=0x1b Minor=0x2 Flags=0x0\n");
  KTrace n("cKandor");
  n << uint32_t{5} << uint16_t{6} << uint8_t{7};
  n.SetDecimal(true);
  n << uint32_t{8} << "\n";
  // Hex values are zero-padded to the width of their type: 8, 4 and 2 digits. After SetDecimal the
  // 8 follows as a plain digit.
  EXPECT_NE(cap.Text().find("cKandor: 0x000000050x00060x078\n"), std::string::npos);
}

// Without a sink the debug print reaches stderr only when a developer asks for it: a normal start
// of the instrument shows none of the drivers' traces.
TEST(KTraceTest, TheDebugPrintReachesStderrOnlyWhenAskedFor) {
  struct Case {
    const char* setting;  // VANTOR_DEBUG_PRINT, null: unset
    bool shown;
  };
  const Case cases[] = {{nullptr, false}, {"", false}, {"1", false}, {"stderr", true}};
  const char* before = std::getenv("VANTOR_DEBUG_PRINT");
  // The value is copied because setenv and unsetenv may invalidate the pointer getenv returned.
  const std::string kept = before ? before : "";
  for (const Case& c : cases) {
    if (c.setting) {
      setenv("VANTOR_DEBUG_PRINT", c.setting, 1);
    } else {
      unsetenv("VANTOR_DEBUG_PRINT");
    }
    KTrace t("cQuillon");
    testing::internal::CaptureStderr();
    t.Trace(0, "In DriverEntry\n");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("cQuillon: In DriverEntry") != std::string::npos, c.shown)
        << (c.setting ? c.setting : "(unset)");
  }
  if (before) {
    setenv("VANTOR_DEBUG_PRINT", kept.c_str(), 1);
  } else {
    unsetenv("VANTOR_DEBUG_PRINT");
  }
}

}  // namespace
}  // namespace kfw
