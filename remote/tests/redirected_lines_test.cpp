// Redirected text output over a scratch root: lines written and appended where they point, lines
// without a sign skipped, and targets outside the user's folders refused with nothing written.
#include "remote/redirected_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/user_messages.h"
#include "platform/ui/message_box.h"
#include "testing/temp_root.h"

namespace {

using vantor::testing::TempRootTest;

// Fixture with files inside and outside the user's folders, whose known contents reveal an
// unwanted write, and with message boxes recorded.
class RedirectedLines : public TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    InitUserMessages();
    root.WriteFile("drives/c/scope/data/old.txt", "kept\r\n");
    root.WriteFile("drives/c/scope/cal/framecal.dat", "calibration");
    root.WriteFile("drives/c/scope/bin/vantor.cfg", "program");
    boxes.clear();
    // Answers boxes at once with OK and keeps their text. The responder captures this fixture, so
    // TearDown has to put the previous one back before the object goes.
    previous = ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return IDOK;
    });
  }
  void TearDown() override {
    ui::SetMessageBoxResponder(previous);
    TempRootTest::TearDown();
  }
  std::vector<std::string> boxes;
  ui::MessageBoxResponder previous;
};

TEST_F(RedirectedLines, LinesGoWhereTheyPointAndAppendOrStartAfresh) {
  // Text before the sign is written, and the path after it is the target. One sign starts the file
  // afresh, two append.
  root.WriteFile("drives/c/scope/data/script.txt",
                 "first>c:\\scope\\data\\new.txt\n"
                 "no sign here\n"
                 "second >> c:\\scope\\data\\new.txt\n"
                 "more>>c:\\scope\\data\\old.txt\n");
  EXPECT_EQ(WriteRedirectedLines("c:\\scope\\data\\script.txt"), kRedirectDone);
  // Blanks after the sign are skipped, but the one before it belongs to the text, hence "second "
  // with its trailing blank.
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/new.txt"), "first\r\nsecond \r\n");
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/old.txt"), "kept\r\nmore\r\n");
  root.WriteFile("drives/c/scope/data/again.txt", "again>c:\\scope\\data\\old.txt\n");
  EXPECT_EQ(WriteRedirectedLines("c:\\scope\\data\\again.txt"), kRedirectDone);
  // The single sign replaced both earlier lines, "kept" and "more".
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/old.txt"), "again\r\n");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(RedirectedLines, TargetsOutsideTheUserFoldersAreRefusedAndNothingIsWritten) {
  // A link inside the permitted data folder that leads to cal, so a check of the path's text alone
  // would let it through.
  std::filesystem::create_directory_symlink(root.Host("drives/c/scope/cal"),
                                            root.Host("drives/c/scope/data/link"));
  // Besides the plain paths, these reach the protected folder by a parent step, through the link
  // and in capitals.
  const char* targets[] = {
      "c:\\scope\\cal\\framecal.dat", "c:\\scope\\bin\\vantor.cfg",
      "c:\\scope\\data\\..\\cal\\framecal.dat", "c:\\scope\\data\\link\\framecal.dat",
      "C:\\SCOPE\\CAL\\new.dat",
  };
  for (const char* target : targets) {
    // The script itself lies in a permitted folder, so the refusal can come from its target alone.
    root.WriteFile("drives/c/scope/data/evil.txt", std::string("x>") + target + "\n");
    EXPECT_EQ(WriteRedirectedLines("c:\\scope\\data\\evil.txt"), kRedirectRefused) << target;
    EXPECT_EQ(root.ReadFile("drives/c/scope/cal/framecal.dat"), "calibration") << target;
    EXPECT_EQ(root.ReadFile("drives/c/scope/bin/vantor.cfg"), "program") << target;
    // The last target names a file that does not exist yet; a refusal must not create it either.
    EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/scope/cal/new.dat"))) << target;
  }
}

TEST_F(RedirectedLines, AFileThatCannotBeOpenedShowsTheOpenError) {
  EXPECT_EQ(WriteRedirectedLines("c:\\scope\\data\\missing.txt"), kRedirectOpenError);
  // Here the script opens but its target's folder does not exist, which counts as an open error
  // and not as a refusal.
  root.WriteFile("drives/c/scope/data/bad.txt", "x>c:\\scope\\nofolder\\y.txt\n");
  EXPECT_EQ(WriteRedirectedLines("c:\\scope\\data\\bad.txt"), kRedirectOpenError);
  // One box for the missing script and one for the target that could not be opened.
  EXPECT_EQ(boxes, (std::vector<std::string>{"File open error", "File open error"}));
}

}  // namespace
