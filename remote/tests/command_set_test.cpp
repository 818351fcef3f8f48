// The command set is made once, when the remote interface first needs the language: not when its
// maker is handed in, once however many threads ask, and again after it was taken back and handed
// in anew; the sessions parse what it made.
#include "remote/command_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "remote/commands/command_tree.h"
#include "remote/tests/remote_test_support.h"

namespace remote_test {
namespace {

// Checks when the command set is made by counting calls to a maker that hands out the instrument's
// real tables. The fixture installs that maker with the count at zero; each test then asks for the
// language directly, from several threads or by starting the sessions, and compares the count and
// the table pointers. The counter is atomic because the maker may be called from any of the test's
// threads.
std::atomic<int> g_makes{0};

const sRemoteCommandSet& CountingMaker() {
  ++g_makes;
  return CommandSetTables();
}

class CommandSetMaking : public RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    g_makes = 0;
    SetRemoteCommandSetMaker(CountingMaker);
  }
  // The instrument's own maker goes back in, so later tests do not run on the counting one.
  void TearDown() override {
    RemoteTest::TearDown();
    InstallInstrumentCommandSet();
  }
};

TEST_F(CommandSetMaking, TheMakerRunsOnceWhenTheLanguageIsFirstAskedFor) {
  EXPECT_EQ(g_makes, 0) << "handing the maker in made the tables";
  // This call bypasses CountingMaker, so fetching the expected pointers leaves the count at 0.
  const sRemoteCommandSet& built = CommandSetTables();
  struct Ask {
    const char* what;
    const void* (*ask)();
    const void* expected;
  } asks[] = {
      {"semeval", [] { return static_cast<const void*>(RemoteSemevalConfig()); }, built.semeval},
      {"main", [] { return static_cast<const void*>(RemoteMainLanguage()); }, built.main},
      {"common", [] { return static_cast<const void*>(RemoteCommonLanguage()); }, built.common},
  };
  for (const Ask& a : asks) {
    EXPECT_EQ(a.ask(), a.expected) << a.what;
    // The first question raises the count to 1; the other two must find the set already made.
    EXPECT_EQ(g_makes, 1) << a.what;
  }
}

TEST_F(CommandSetMaking, ThreadsAskingTogetherMakeItOnce) {
  constexpr int kThreads = 8;
  std::atomic<bool> go{false};
  std::vector<const sCmdLanguage*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      // Each thread writes only its own element, and the vector is read after the joins, so no
      // lock is needed.
      seen[i] = RemoteMainLanguage();
    });
  go = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(g_makes, 1);
  for (const sCmdLanguage* l : seen) EXPECT_EQ(l, CommandSetTables().main);
}

TEST_F(CommandSetMaking, TakenBackThereIsNoLanguageUntilAMakerIsHandedInAgain) {
  ASSERT_NE(RemoteMainLanguage(), nullptr);
  SetRemoteCommandSetMaker(nullptr);
  EXPECT_EQ(RemoteMainLanguage(), nullptr);
  EXPECT_EQ(RemoteCommonLanguage(), nullptr);
  EXPECT_EQ(RemoteSemevalConfig(), nullptr);
  SetRemoteCommandSetMaker(CountingMaker);
  EXPECT_EQ(RemoteMainLanguage(), CommandSetTables().main);
  // One make came before the maker was taken back and one after; the three null answers added
  // none.
  EXPECT_EQ(g_makes, 2);
}

TEST_F(CommandSetMaking, TheSessionsOpenOnWhatTheMakerMadeAndRunCommands) {
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(g_makes, 1);
  EXPECT_EQ(Internal("*ESE 36;*ESE?"), "+36\n");
  EXPECT_EQ(Internal(":SYST:HEAD ON;:TER?"), ":TER +0\n");
  // Running commands reuses the set made at start.
  EXPECT_EQ(g_makes, 1);
}

}  // namespace
}  // namespace remote_test
