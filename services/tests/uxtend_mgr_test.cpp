/*
 * Checks how the manager turns entry file text into entries, and what it does about size limits,
 * command ids and missing files. Each parsing case writes a file, loads it and looks at the
 * entries kept. Command ids come from a pool that outlives a single manager, so every test has to
 * end with the manager cleared. Menus and running programs play no part here.
 */
#include "services/uxtend_mgr.h"

#include <gtest/gtest.h>

#include "platform/os/vfs.h"
#include "testing/temp_root.h"

namespace uxtend_mgr_test {

class Uxtend : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override { plat::vfs::CreateDirectories("C:\\scope\\config"); }
  // Gives the command ids back to the pool; otherwise the next test would not see its first entry
  // get kUxtendFirstCommand.
  void TearDown() override { mgr.Clear(false); }
  // Loads `text` as the file and returns the entries kept.
  const std::vector<sUxtendMenuEntry>& LoadText(const std::string& text) {
    mgr.Clear(false);
    EXPECT_TRUE(plat::vfs::ReplaceFileContents("C:\\scope\\config\\test.txt", text));
    mgr.Load("C:\\scope\\config\\test.txt");
    // This is the manager's own list and not a copy, so the next LoadText or Clear changes what an
    // earlier result refers to.
    return mgr.Entries();
  }
  static std::string Block(const std::string& body, const std::string& type = "MENU") {
    return "UXTEND_ITEM_" + type + "\n" + body + "\nUXTEND_END_ITEM;\n";
  }
  cUxtendMgr mgr;
};

TEST_F(Uxtend, EntriesAsTheFileDescribesThem) {
  std::string example = UxtendExampleText();
  std::string enabled = example;
  // Removes just the first '#' in front of an item keyword, which is all a user has to do to
  // enable the example.
  enabled.erase(enabled.find("#UXTEND_ITEM_"), 1);
  const std::string run = "MENU_RUN={C:\\p.exe}";
  const struct {
    const char* name;
    // The row with NUL bytes passes explicit lengths, because a string built from a plain literal
    // would end at its first NUL.
    std::string text;
    size_t count;
    // The path below the top menu, with doubled backslashes reduced to one. It is null in rows
    // that expect no entry, where the loop moves on before comparing.
    const char* rest;
    // A missing, commented-out or digitless position gives -1. Leading blanks and trailing text
    // are tolerated, so " -2x" reads as -2.
    int32_t position;
    // Letter case is ignored but blanks are not: {before} is accepted, while { BEFORE} counts as
    // no separator.
    eUxtendSeparator sep;
    bool submenuOnly;
    int32_t levels;
  } cases[] = {
      {"example as written", example, 0, nullptr, 0, kSepNone, false, 0},
      {"example enabled", enabled, 1, "Measure\\Deruduro", 4, kSepBefore, false, 2},
      {"commented position", Block("MENU_PATH={MAIN\\A\\B}\n#MENU_POS={4}\n" + run), 1, "A\\B", -1, kSepNone, false, 2},
      {"separator any case", Block("MENU_PATH={MAIN\\A\\B}\nMENU_SEP={before}\n" + run), 1, "A\\B", -1, kSepBefore, false, 2},
      {"separator with a blank", Block("MENU_PATH={MAIN\\A\\B}\nMENU_SEP={ BEFORE}\n" + run), 1, "A\\B", -1, kSepNone, false, 2},
      {"both separators", Block("MENU_PATH={MAIN\\A\\B}\nMENU_SEP={Before_And_After}\n" + run), 1, "A\\B", -1, kSepBeforeAndAfter, false, 2},
      {"submenu only", Block("MENU_PATH={MAIN\\Tools\\}"), 1, "Tools\\", -1, kSepNone, true, 2},
      {"one level below the top", Block("MENU_PATH={MAIN\\Item}\n" + run), 0, nullptr, 0, kSepNone, false, 0},
      {"doubled backslash", Block("MENU_PATH={MAIN\\A\\\\B\\C}\n" + run), 1, "A\\B\\C", -1, kSepNone, false, 3},
      {"another item type", Block("MENU_PATH={MAIN\\A\\B}\n" + run, "TOOLBAR"), 0, nullptr, 0, kSepNone, false, 0},
      {"no program", Block("MENU_PATH={MAIN\\A\\B}\nMENU_RUN={  }"), 0, nullptr, 0, kSepNone, false, 0},
      {"no end keyword", "UXTEND_ITEM_MENU MENU_PATH={MAIN\\A\\B} " + run, 0, nullptr, 0, kSepNone, false, 0},
      {"NUL bytes around", std::string("\0\0", 2) + Block("MENU_PATH={MAIN\\A\\B}\nMENU_POS={ -2x}\n" + run) + std::string("\0", 1), 1, "A\\B", -2, kSepNone, false, 2},
      {"position without digits", Block("MENU_PATH={MAIN\\A\\B}\nMENU_POS={x}\n" + run), 1, "A\\B", -1, kSepNone, false, 2},
      {"path over 4096 characters", Block("MENU_PATH={MAIN\\A\\" + std::string(5000, 'b') + "}\n" + run), 0, nullptr, 0, kSepNone, false, 0},
  };
  for (const auto& c : cases) {
    const auto& entries = LoadText(c.text);
    ASSERT_EQ(entries.size(), c.count) << c.name;
    if (!c.count) continue;
    const sUxtendMenuEntry& e = entries[0];
    EXPECT_EQ(e.topMenu, "MAIN") << c.name;
    EXPECT_EQ(e.restOfPath, c.rest) << c.name;
    EXPECT_EQ(e.position, c.position) << c.name;
    EXPECT_EQ(e.separator, c.sep) << c.name;
    EXPECT_EQ(e.submenuOnly, c.submenuOnly) << c.name;
    EXPECT_EQ(e.levels, c.levels) << c.name;
    // Holds for each row because LoadText clears first, which frees the id used by the row before.
    EXPECT_EQ(e.command, kUxtendFirstCommand) << c.name;
  }
  const auto& flagged = LoadText(Block("MENU_PATH={MAIN\\A\\B}\nUXTEND_FLAGS={xSHOW_RUN_OPTIONS LEAVE_RUNNING_AFTER_EXIT}\n"
                                       "MENU_RUN={ C:\\my prog\\p.exe }\nMENU_RUN_ARGS={ -a \"b c\"}"));
  ASSERT_EQ(flagged.size(), 1u);
  // The flag is found even inside xSHOW_RUN_OPTIONS, so names are matched anywhere in the text and
  // not as whole words.
  EXPECT_EQ(flagged[0].flags, kUxtendShowRunOptions | kUxtendLeaveRunningAfterExit);
  EXPECT_EQ(flagged[0].program, "C:\\my prog\\p.exe");
  // Unlike the program path, which loses its outer blanks, the arguments keep theirs.
  EXPECT_EQ(flagged[0].arguments, " -a \"b c\"");
}

TEST_F(Uxtend, TheHundredFirstEntryIsDroppedAndTheIdsComeBack) {
  std::string text;
  // The paths run from B0 to B100, so the last one kept is B99 and its id is 99 above the first.
  for (int i = 0; i < 101; ++i) text += Block("MENU_PATH={MAIN\\A\\B" + std::to_string(i) + "}\nMENU_RUN={p}");
  const auto& entries = LoadText(text);
  ASSERT_EQ(entries.size(), 100u);
  EXPECT_EQ(entries.back().restOfPath, "A\\B99");
  EXPECT_EQ(entries.back().command, kUxtendFirstCommand + 99);
  // The hundred entries hold the whole pool, so a direct request fails until Clear returns the
  // ids.
  EXPECT_EQ(AllocateUxtendCommand(), kUxtendNoCommand);
  mgr.Clear(false);
  EXPECT_EQ(AllocateUxtendCommand(), kUxtendFirstCommand);
  // No entry owns this id, so Clear would not return it. Left out, later tests in the same process
  // would start one id higher.
  FreeUxtendCommand(kUxtendFirstCommand);
}

TEST_F(Uxtend, AMissingOrEmptyDefaultFileGetsTheExample) {
  // Load answers false even though it writes the file, because the example it writes is commented
  // out and holds no active entry.
  EXPECT_FALSE(mgr.Load(kUxtendDefaultFile));
  EXPECT_FALSE(mgr.IsLoaded());
  const std::string expected =
      "Lumetra Uxtend entry file.\nRemove the '#' character to enable the example entry below.\n\n"
      "#UXTEND_ITEM_MENU\n   MENU_PATH={MAIN\\Measure\\Deruduro}\n   MENU_RUN={C:\\scope\\util\\Deruduro.exe}\n"
      "   MENU_RUN_ARGS={}\n   MENU_POS={4}\n   MENU_SEP={BEFORE}\n   UXTEND_FLAGS={ALLOW_MULTIPLE_RUNNING}\n"
      "UXTEND_END_ITEM;\n";
  // Reads the file through the temporary root, where drive C: is the folder drives/c, so the bytes
  // on disk are compared.
  EXPECT_EQ(root.ReadFile("drives/c/scope/config/Uxtend.txt"), expected);
  // A default file that exists but is empty is treated like a missing one and gets the example
  // again.
  ASSERT_TRUE(plat::vfs::ReplaceFileContents(kUxtendDefaultFile, ""));
  EXPECT_FALSE(mgr.Load(kUxtendDefaultFile));
  EXPECT_EQ(root.ReadFile("drives/c/scope/config/Uxtend.txt"), expected);
  // Another missing file is made empty.
  EXPECT_FALSE(mgr.Load("C:\\scope\\config\\other.txt"));
  EXPECT_TRUE(plat::vfs::Exists("C:\\scope\\config\\other.txt"));
  EXPECT_EQ(root.ReadFile("drives/c/scope/config/other.txt"), "");
}

TEST_F(Uxtend, AFileOfTenMegabytesIsNotRead) {
  std::string big(10u << 20, 'x');
  // A valid entry follows the 10,485,760 filler bytes. Text in front of an entry is normally
  // skipped, so an empty result shows that the size limit stopped the read.
  big += Block("MENU_PATH={MAIN\\A\\B}\nMENU_RUN={p}");
  EXPECT_TRUE(LoadText(big).empty());
}

}  // namespace uxtend_mgr_test
