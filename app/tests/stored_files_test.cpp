// What the start-up does with the files it finds damaged or out of place: stored setups that are
// truncated, empty or changed are moved aside and made again, a setups folder that is a file and
// a registry it cannot write are reported with their paths, and a registry hive holding a key
// nested far too deep is moved aside while the start goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/app.h"
#include "core/options.h"
#include "core/startup_state.h"
#include "platform/os/registry.h"
#include "platform/ui/message.h"
#include "settings/setup_file.h"
#include "testing/temp_root.h"

namespace stored_files_test {

constexpr int kStoredSetups = 10;

class StoredFilesTest : public vantor::testing::TempRootTest {
 protected:
  void MakeScopeFolder() { std::filesystem::create_directories(root.Host("drives/c/scope")); }

  // Starts `vantor -noscope` in this process, closes it again and returns what it wrote to
  // standard error.
  std::string StartAndStop() {
    ::testing::internal::CaptureStderr();
    {
      auto app = std::make_unique<CScopeApp>("-noscope");
      EXPECT_TRUE(app->InitInstance());
      EXPECT_EQ(g_StartupInProgress.load(), 0);
      EXPECT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
      EXPECT_EQ(app->Run(), 0);
    }
    return ::testing::internal::GetCapturedStderr();
  }

  static std::string SetupFile(int n) {
    return "drives/c/scope/setups/setup" + std::to_string(n) + ".set";
  }

  // The names in the setups folder that begin with `prefix`.
  std::vector<std::string> Named(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(root.Host("drives/c/scope/setups"))) {
      const std::string name = e.path().filename().string();
      if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    return out;
  }
};

TEST_F(StoredFilesTest, DamagedStoredSetupsAreMovedAsideAndMadeAgain) {
  MakeScopeFolder();
  StartAndStop();
  std::map<int, std::string> before;
  for (int n = 0; n < kStoredSetups; ++n) {
    before[n] = root.ReadFile(SetupFile(n));
    ASSERT_EQ(before[n].size(), 1u + kSetupImageSize) << n;
  }
  const struct {
    int setup;
    std::string damaged;
  } cases[] = {
      {1, before[1].substr(0, 1)},
      {4, ""},
      {7,
       [&] {
         std::string f = before[7];
         f[1 + 3000] = static_cast<char>(f[1 + 3000] ^ 0x41);
         return f;
       }()},
  };
  for (const auto& c : cases) root.WriteFile(SetupFile(c.setup), c.damaged);

  const std::string messages = StartAndStop();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    const std::string name = "setup" + std::to_string(c.setup) + ".set";
    EXPECT_NE(messages.find("stored setup C:\\scope\\setups\\" + name + " is corrupt"),
              std::string::npos)
        << messages;
    const auto aside = Named(name + ".corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(messages.find(aside[0]), std::string::npos) << messages;
    EXPECT_EQ(root.ReadFile("drives/c/scope/setups/" + aside[0]), c.damaged);
    // Made again: an intact setup of the default settings, as the first start made them.
    EXPECT_EQ(root.ReadFile(SetupFile(c.setup)), before[0]);
  }
  for (int n : {0, 2, 3, 5, 6, 8, 9}) EXPECT_EQ(root.ReadFile(SetupFile(n)), before[n]) << n;
  // Nothing left to mend at the next start.
  EXPECT_EQ(StartAndStop().find("is corrupt"), std::string::npos);
}

TEST_F(StoredFilesTest, ASetupsFolderThatIsAFileIsReported) {
  MakeScopeFolder();
  root.WriteFile("drives/c/scope/setups", "a file");
  const std::string messages = StartAndStop();
  EXPECT_NE(messages.find("the stored setups cannot be kept: C:\\scope\\setups is a file, not a "
                          "folder"),
            std::string::npos)
      << messages;
  EXPECT_EQ(root.ReadFile("drives/c/scope/setups"), "a file");
}

TEST_F(StoredFilesTest, AHiveWithAKeyFarTooDeepIsMovedAsideAndTheStartGoesOn) {
  std::string deep = "[";
  for (int i = 0; i < 100000; ++i) deep += i ? "\\k" : "k";
  root.WriteFile("registry/HKLM.reg", deep + "]\n");
  const std::string messages = StartAndStop();
  const auto reports = plat::reg::CorruptHives();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].reason, "line 1: key nested too deep");
  EXPECT_EQ(root.ReadFile(std::filesystem::relative(reports[0].movedTo, root.path()).string()),
            deep + "]\n");
  EXPECT_NE(messages.find("HKLM.reg) is corrupt"), std::string::npos) << messages;
  // The start wrote the voice-control switch into the fresh hive.
  plat::reg::Key key;
  EXPECT_EQ(plat::reg::Key::Open(plat::reg::Hive::LocalMachine,
                                 "SOFTWARE\\Corvane\\Lumetrum\\Speakwell", KEY_READ, &key),
            ERROR_SUCCESS);
}

TEST_F(StoredFilesTest, ARegistryFolderThatIsAFileIsNamedInTheMessage) {
  root.WriteFile("registry", "a file");
  const std::string messages = StartAndStop();
  EXPECT_NE(messages.find("the voice-control switch could not be reset (error 1013): " +
                          root.Host("registry") +
                          ": cannot make the registry folder: a file is in its place."),
            std::string::npos)
      << messages;
}

}  // namespace stored_files_test
