// The file wrapper over instrument paths (drive C: of a temporary root) and the document's items.
#include "gui/scope_file.h"

#include <gtest/gtest.h>

#include <string>

#include "gui/ole_items.h"
#include "gui/scope_doc.h"
#include "testing/temp_root.h"

namespace {

using vantor::testing::TempRootTest;

// Writes and reads real files under a temporary root through CScopeFile, then checks how the
// document's server and client items draw, measure and activate. One wrapper is reused for several
// files, since Open closes what was open before it does anything else. Reading, writing and
// measuring share one file position, so the order of the calls decides what they return. The item
// tests need no files and build their own CScopeDoc.
class ScopeFile : public TempRootTest {
 protected:
  // Nine bytes with one CR LF and one plain LF ending; the line and length tests depend on both
  // facts.
  void SetUp() override { root.WriteFile("drives/c/scope/config/list.txt", "one\r\ntwo\n"); }
  static constexpr const char* kList = "C:\\scope\\config\\list.txt";
};

TEST_F(ScopeFile, ABadModeLeavesTheWrapperClosedEvenWhenItWasOpen) {
  CScopeFile file;
  ASSERT_TRUE(file.Open(kList, CScopeFile::kRead));
  // Mode 3 is refused, yet the file opened just before is closed as well, so a failed Open never
  // leaves the old file in use.
  EXPECT_FALSE(file.Open(kList, 3));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Open(kList, -1));
  std::string line;
  char byte = 0;
  // On a closed wrapper the calls answer false or 0 and can be made without asking IsOpen first.
  EXPECT_FALSE(file.ReadLine(line));
  EXPECT_EQ(file.Read(&byte, 1), 0u);
  EXPECT_EQ(file.Write("x", 1), 0u);
  EXPECT_EQ(file.GetLength(), 0);
}

TEST_F(ScopeFile, LinesKeepTheirCarriageReturnAndLongOnesComeInPieces) {
  // A piece holds at most 254 characters, so 300 come back as 254 and 46. The newline right after
  // the second piece ends that line and does not yield an empty one.
  const std::string longLine(300, 'a');
  root.WriteFile("drives/c/scope/config/long.txt", longLine + "\nend\n");
  CScopeFile file;
  ASSERT_TRUE(file.Open(kList, CScopeFile::kRead));
  std::string line;
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, "one\r");
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, "two");
  // The newline that ends the file does not start another, empty line.
  EXPECT_FALSE(file.ReadLine(line));
  ASSERT_TRUE(file.Open("C:\\scope\\config\\long.txt", CScopeFile::kRead));
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, std::string(254, 'a'));
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, std::string(46, 'a'));
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, "end");
}

TEST_F(ScopeFile, TheLengthLeavesThePositionAtTheEnd) {
  CScopeFile file;
  ASSERT_TRUE(file.Open(kList, CScopeFile::kRead));
  // 5 bytes for "one\r\n" and 4 for "two\n". A caller that wants the contents has to measure first
  // and reopen, or read first.
  EXPECT_EQ(file.GetLength(), 9);
  char buffer[4] = {};
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
}

TEST_F(ScopeFile, WritingCreatingAndAppending) {
  const char* path = "C:\\scope\\config\\out.txt";
  CScopeFile file;
  ASSERT_TRUE(file.Open(path, CScopeFile::kWrite));
  file.WriteLine("first");
  // Write adds nothing, whereas WriteLine ends its text with a single "\n", so "last" follows the
  // two bytes directly.
  EXPECT_EQ(file.Write("\x01\x02", 2), 2u);
  ASSERT_TRUE(file.Open(path, CScopeFile::kAppend));  // closes, so the bytes are written
  file.WriteLine("last");
  file.Close();
  EXPECT_EQ(root.ReadFile("drives/c/scope/config/out.txt"), "first\n\x01\x02last\n");
  // Opening for writing empties an existing file even if nothing is written.
  ASSERT_TRUE(file.Open(path, CScopeFile::kWrite));
  file.Close();
  EXPECT_EQ(root.ReadFile("drives/c/scope/config/out.txt"), "");
}

TEST_F(ScopeFile, ExistsOnlyForAFileThatOpensForReading) {
  struct Case {
    const char* path;
    bool exists;
  };
  const Case cases[] = {
      {kList, true},
      {"C:\\scope\\config", false},  // a folder
      {"C:\\scope\\config\\none.txt", false},
      {"C:\\scope\\nofolder\\none.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CScopeFile::Exists(c.path), c.exists) << c.path;
  CScopeFile file;
  EXPECT_FALSE(file.Open("C:\\scope\\config", CScopeFile::kRead));
  // Write mode creates a file but not the folder it would lie in.
  EXPECT_FALSE(file.Open("C:\\scope\\nofolder\\new.txt", CScopeFile::kWrite));
}

TEST(OleItems, TheServerItemDrawsTheFirstClientItemIntoItsPicture) {
  CScopeDoc doc;
  EXPECT_TRUE(doc.OnNewDocument());
  std::unique_ptr<CScopeSrvrItem> server = doc.OnGetEmbeddedItem();
  ASSERT_TRUE(server);
  EXPECT_EQ(server->Document(), &doc);
  sItemCanvas canvas;
  SIZE size{};
  // Without client items drawing still succeeds and sets up the mapping, with nothing drawn.
  EXPECT_TRUE(server->OnDraw(canvas, &size));
  EXPECT_EQ(canvas.mapMode, kMapAnisotropic);
  EXPECT_EQ(canvas.windowOrigin, (POINT{0, 0}));
  EXPECT_EQ(canvas.windowExtent, (SIZE{3000, 3000}));
  EXPECT_TRUE(canvas.drawn.empty());

  CScopeCntrItem* first = doc.AddClientItem(std::make_unique<CScopeCntrItem>(&doc));
  // A second item is added so that the single entry drawn below shows that the rest are left out.
  doc.AddClientItem(std::make_unique<CScopeCntrItem>(&doc));
  sItemCanvas withItems;
  EXPECT_TRUE(server->OnDraw(withItems, &size));
  ASSERT_EQ(withItems.drawn.size(), 1u);
  EXPECT_EQ(withItems.drawn[0].item, first);
  // The picture uses a rectangle of its own, 1000 units wide, not the 200 that OnGetItemPosition
  // reports.
  EXPECT_EQ(withItems.drawn[0].rect, (RECT{10, 10, 1010, 1010}));
  EXPECT_EQ(withItems.drawn[0].aspect, kOwnAspect);
}

TEST(OleItems, ExtentsAndTheClientItemsAnswers) {
  CScopeDoc doc;
  CScopeSrvrItem server(&doc);
  struct Case {
    int32_t aspect;
    bool answered;
    SIZE size;
  };
  const Case cases[] = {{kAspectContent, true, {3000, 3000}}, {2, false, {7, 8}}, {4, false, {7, 8}}};
  for (const Case& c : cases) {
    // Starting values no extent would give: if they are still there, the refused aspect left the
    // size alone.
    SIZE size{7, 8};
    EXPECT_EQ(server.OnGetExtent(c.aspect, &size), c.answered) << c.aspect;
    EXPECT_EQ(size, c.size) << c.aspect;
  }
  CScopeCntrItem item(&doc);
  RECT rect{};
  item.OnGetItemPosition(&rect);
  EXPECT_EQ(rect, (RECT{10, 10, 210, 210}));
  // The change is accepted but not stored; the position read next is the same as before.
  EXPECT_TRUE(item.OnChangeItemPosition(RECT{0, 0, 5, 5}));
  item.OnGetItemPosition(&rect);
  EXPECT_EQ(rect, (RECT{10, 10, 210, 210}));
  item.OnChange();
  EXPECT_EQ(doc.ViewUpdates(), 1);
  EXPECT_TRUE(item.CanActivate());
  // An item already active in place in the document keeps others from being activated.
  doc.SetInPlaceActive(true);
  EXPECT_FALSE(item.CanActivate());
  item.SetActive(true);
  item.OnDeactivateUI(false);
  EXPECT_FALSE(item.IsActive());
  CScopeCntrItem unowned;
  unowned.OnChange();  // read in without a document: nothing to update
  EXPECT_TRUE(unowned.CanActivate());
}

}  // namespace
