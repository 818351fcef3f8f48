// Mask files: the tokens, the reader with its limits and its bad input, the writer's bytes and a
// save read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/masks/mask_file_reader.h"
#include "analysis/masks/mask_file_writer.h"
#include "analysis/masks/mask_fixed_files.h"
#include "analysis/masks/mask_tokens.h"
#include "analysis/masks/tests/mask_test_fixture.h"

namespace mask_file_test {

using mask_test_kit::MaskTest;

// Collects tokens by calling NextMaskToken again and again, each time from the position the last
// call left in `next`. The tokens are views into `text`, which is held by value here, so they are
// copied into strings before it goes out of scope.
std::vector<std::string> Tokens(std::string text) {
  std::vector<std::string> out;
  size_t pos = 0, next = 0;
  while (pos < text.size()) {
    const std::string_view t = NextMaskToken(text, pos, &next);
    if (next > text.size() && t.empty()) break;
    out.emplace_back(t);
    // If the position stays where it was on a SETUP token, the loop has to end here: setting `pos`
    // to `next` would read the same token for ever.
    if (IsSetupTokenAt(text, next) && next == pos) break;
    pos = next;
  }
  return out;
}

TEST(MaskTokens, Table) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"separators", "a, b\tc\r\nd", {"a", "b", "c", "d"}},
      {"a number followed by a block comment", "5/* c */ 6", {"5", "*", "c", "*", "6"}},
      {"a comment after a separator", "5 /* c */ 6", {"5", "6"}},
      {"a line comment ends at LF", "1 // x y\n2", {"1", "2"}},
      {"a line comment ends at CR", "1 // x y\r2", {"1", "2"}},
      {"a quoted title keeps blanks and quotes", "\"a b\" 3", {"\"a b\"", "3"}},
      {"an unterminated quote runs to the end", "\"a b", {"\"a b"}},
      {"an unterminated comment runs to the end", "1 /* 2 3", {"1"}},
      {"SETUP stays whole", "1 SETUP :X 1", {"1", "SETUP :X 1"}},
      {"a NUL ends a token", std::string("12\0" "3", 4), {"12", "3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.what;
}

// Only the three letters of "min", in either case, give -100, while "m" and "MID" land on 100 like
// "max". "MINIMUM" is neither keyword nor number and gives 0, as do nan, inf and 1e300, which is
// beyond a float. The values compare exactly because a float holds each of them without rounding.
TEST(MaskTokens, Coordinates) {
  struct Case {
    const char* token;
    float value;
  } cases[] = {{"min", -100}, {"Min", -100}, {"MIN", -100}, {"MAX", 100}, {"max", 100},
               {"m", 100},    {"MID", 100},  {"MINIMUM", 0}, {"0.25", 0.25f}, {"-1e2", -100},
               {"nan", 0},    {"inf", 0},    {"1e300", 0},   {"abc", 0}};
  for (const Case& c : cases) EXPECT_EQ(MaskCoordinate(c.token), c.value) << c.token;
}

std::string Vertices(int32_t n) {
  std::string s;
  // A convex fan of n points on a parabola: no two edges cross.
  for (int32_t i = 0; i < n; ++i) {
    // Keeps x from 0 to just below 1. With 642 points the step is about 0.00156, which survives
    // the six decimals of std::to_string, so neighbouring points stay distinct.
    const float x = static_cast<float>(i) / n;
    s += std::to_string(x) + " " + std::to_string(x * x) + "\n";
  }
  return s;
}

// Slots count from 0, so polygon 2 in the text is slot 1. The expected count is one above the
// number of vertices read: three vertices give 4, and 642 give 643.
struct ReadCase {
  const char* what;
  std::string text;
  bool loaded;
  std::string title;
  std::vector<std::pair<int32_t, int32_t>> polygons;  // (slot, count) that are valid
  std::vector<int32_t> messages;
};

// A refused polygon does not refuse the file: with a bad vertex count or crossing edges the mask
// still loads with its title, only without that polygon. A polygon number outside 1 to 32 ends the
// reading instead, so polygon 2 after polygon 33 is never taken and no message tells of it.
TEST_F(MaskTest, ReaderTable) {
  const std::string tri = " 0 0 1 0 0.5 1";
  // The counts sit on both sides of the limit: 642 is the largest accepted, 643 the first refused.
  // 65537 is there because it would wrap to 1 in 16 bits and then pass as a small count.
  const ReadCase cases[] = {
      {"magic and title only", "MASK_FILE_712XX \"Eye\"", true, "Eye", {}, {}},
      {"a 30-character title keeps 23", "MASK_FILE_712XX \"abcdefghijklmnopqrstuvwxyz1234\"",
       true, "abcdefghijklmnopqrstuvw", {}, {}},
      {"unquoted second token: the first polygon number", "MASK_FILE_712XX 2 3" + tri, true, "",
       {{1, 4}}, {}},
      {"642 vertices load", "MASK_FILE_712XX \"n\" 1 642\n" + Vertices(642), true, "n", {{0, 643}},
       {}},
      {"643 vertices: message 130", "MASK_FILE_712XX \"n\" 1 643\n" + Vertices(643), true, "n", {},
       {kMsgMaskTooManyVertices}},
      {"65537 vertices: message 130, not 1", "MASK_FILE_712XX \"n\" 1 65537 0 0", true, "n", {},
       {kMsgMaskTooManyVertices}},
      {"a negative count: message 130", "MASK_FILE_712XX \"n\" 1 -1 0 0", true, "n", {},
       {kMsgMaskTooManyVertices}},
      {"a count beyond 32 bits: message 130", "MASK_FILE_712XX \"n\" 1 99999999999 0 0", true,
       "n", {}, {kMsgMaskTooManyVertices}},
      {"an unreadable count: message 130", "MASK_FILE_712XX \"n\" 1 x 0 0", true, "n", {},
       {kMsgMaskTooManyVertices}},
      {"polygon 33 ends the records silently",
       "MASK_FILE_712XX \"n\" 1 3" + tri + " 33 3" + tri + " 2 3" + tri, true, "n", {{0, 4}}, {}},
      {"polygons 1 and 32", "MASK_FILE_712XX \"n\" 1 3" + tri + " 32 3" + tri, true, "n",
       {{0, 4}, {31, 4}}, {}},
      {"LF-only file with a line comment",
       "MASK_FILE_712XX\n// 9 3 1 1\n\"T\"\n1 3\n0 0\n1 0\n0.5 1\n", true, "T", {{0, 4}}, {}},
      {"crossing edges: invalid, message 129", "MASK_FILE_712XX \"x\" 1 4 0 0 1 1 1 0 0 1", true,
       "x", {}, {kMsgMaskIntersection}},
      {"too few vertices in the text", "MASK_FILE_712XX \"n\" 1 5 0 0 1 0", true, "n", {{0, 3}},
       {}},
      {"an unterminated quote", "MASK_FILE_712XX \"never closed 1 3 0 0", true, "never closed 1 3 0 0",
       {}, {}},
      {"NULs in the text", std::string("MASK_FILE_712XX \"n\" 1 3 0 0 1\0 0 0.5 1", 36), true, "n",
       {{0, 4}}, {}},
      {"no magic", "1 3" + tri, false, "", {}, {}},
      {"binary", std::string("\x7f" "ELF\x01\x02\x00\xff\xfe", 9), false, "", {}, {}},
  };
  for (const ReadCase& c : cases) {
    // Bad input leaves the mask in force, so without this reset the cases with no magic would find
    // the previous case's mask and look loaded.
    ResetMaskTest();
    rec->messages.clear();
    Load(c.text);
    EXPECT_EQ(IsMaskLoaded(), c.loaded) << c.what;
    if (!c.loaded) continue;
    EXPECT_EQ(std::string(GetMaskName()), c.title) << c.what;
    std::vector<std::pair<int32_t, int32_t>> valid;
    // Gathers the valid slots in ascending order, so a case must list its polygons in that order.
    // The whole lists are compared, and a polygon that is valid without being expected fails too.
    for (int32_t n = 0; n < kMaskPolygonSlots; ++n)
      if (GetMaskPolygon(n)->state == kPolygonValid) valid.push_back({n, GetMaskPolygon(n)->count});
    EXPECT_EQ(valid, c.polygons) << c.what;
    // Both messages are checked in each loaded case, so one that appears where none is expected
    // also fails.
    for (int32_t m : {kMsgMaskTooManyVertices, kMsgMaskIntersection}) {
      const bool expected = std::find(c.messages.begin(), c.messages.end(), m) != c.messages.end();
      EXPECT_EQ(Shown(m), expected) << c.what << " message " << m;
    }
  }
}

TEST_F(MaskTest, KeywordCoordinatesAreBeyondTheEdges) {
  // The six words pair up as x and y: (min, MIN) is (-100, -100), (MAX, m) is (100, 100) and (MID,
  // MINIMUM) is (100, 0).
  Load("MASK_FILE_712XX \"k\" 1 3 min MIN MAX m MID MINIMUM");
  const sMaskPolygon& p = *GetMaskPolygon(0);
  ASSERT_EQ(p.state, kPolygonValid);
  EXPECT_EQ(p.vertices[0].x, -100.0f);
  EXPECT_EQ(p.vertices[0].y, -100.0f);
  EXPECT_EQ(p.vertices[1].x, 100.0f);
  EXPECT_EQ(p.vertices[1].y, 100.0f);
  EXPECT_EQ(p.vertices[2].x, 100.0f);
  EXPECT_EQ(p.vertices[2].y, 0.0f);
}

// A file that is no mask, an empty one, a missing one or one too large keeps the mask in force.
TEST_F(MaskTest, BadFilesKeepTheMaskInForce) {
  // Only slot 0 is filled. The file with the wrong magic carries polygon 2, so slot 1 staying
  // unused below shows that nothing of it got into the table.
  Load("MASK_FILE_712XX \"Kept\" 1 3 0 0 1 0 0.5 1");
  ASSERT_TRUE(IsMaskLoaded());
  struct Case {
    const char* what;
    std::string text;  // empty with `missing`: no file at all
    bool missing;
    bool message112;
    bool box;
  } cases[] = {
      {"no magic", "MASK_FILE_712XY \"Other\" 2 3 0 0 1 0 0.5 1", false, false, true},
      {"empty", "", false, false, false},
      {"missing", "", true, true, false},
      {"over 4 MiB", "MASK_FILE_712XX \"Big\" " + std::string(kMaskFileMaxBytes, ' '), false, true,
       false},
  };
  for (const Case& c : cases) {
    rec->messages.clear();
    rec->boxes.clear();
    // The missing case writes no file and names one that isn't there; the others overwrite the
    // same b.msk. The oversized text is kMaskFileMaxBytes blanks after its header, so it exceeds
    // the limit by the header's length.
    const std::string path = c.missing ? "C:\\scope\\masks\\none.msk" : WriteMask("b.msk", c.text);
    ReadMaskFile(false, path, true, true, true);
    EXPECT_STREQ(GetMaskName(), "Kept") << c.what;
    EXPECT_EQ(GetMaskPolygon(0)->state, kPolygonValid) << c.what;
    EXPECT_EQ(GetMaskPolygon(1)->state, kPolygonUnused) << c.what;
    EXPECT_EQ(Shown(kMsgMaskUnknownFile), c.message112) << c.what;
    EXPECT_EQ(!rec->boxes.empty(), c.box) << c.what;
  }
  // In remote use a wrong magic is message 112, not a box.
  rec->messages.clear();
  rec->boxes.clear();
  ReadMaskFile(true, WriteMask("b.msk", "NOT_A_MASK"), true, true, true);
  EXPECT_TRUE(Shown(kMsgMaskUnknownFile));
  EXPECT_TRUE(rec->boxes.empty());
  EXPECT_STREQ(GetMaskName(), "Kept");
}

// The progress message a load shows is taken down when the load ends, whatever its outcome: one
// left up would stand in front of every later message of a run on the status line.
TEST_F(MaskTest, TheProgressMessageEndsWithTheLoad) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"a mask", "MASK_FILE_712XX \"A\" 1 3 0 0 1 0 0.5 1"},
      {"no magic", "MASK_FILE_712XY \"B\""},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    rec->messages.clear();
    ReadMaskFile(true, WriteMask("p.msk", c.text), true, true, true);
    int32_t shown = 0;
    // The recorder notes a message taken down as its negated number, so showing adds 1 and taking
    // down subtracts 1. A balanced load sums to 0.
    for (int32_t m : rec->messages) shown += m == kMsgMaskLoading ? 1 : m == -kMsgMaskLoading ? -1 : 0;
    EXPECT_EQ(shown, 0) << c.what;
    ASSERT_FALSE(rec->messages.empty()) << c.what;
    // A sum of 0 would also come from a load that never showed the message, so it must be the
    // first one recorded. The assertion before keeps front() off an empty list.
    EXPECT_EQ(rec->messages.front(), kMsgMaskLoading) << c.what;
  }
}

TEST_F(MaskTest, WriterBytes) {
  SetMaskName("Tri");
  Load("MASK_FILE_712XX \"Tri\" 1 3 0 0 1 MIN 0.5 MAX");
  std::string text;
  ASSERT_TRUE(BuildMaskFileText(&text));
  // The polygon is written with the 3 vertices of the file, not the 4 entries its slot counts. The
  // values -100 and 100 go back to MIN and MAX, others get three decimals, and each line ends in
  // CR LF.
  EXPECT_EQ(text,
            "MASK_FILE_712XX\r\n\r\n\"Tri\"\r\n"
            "      /* polygon number */ 1\r\n"
            "      /* number of vertices */ 3\r\n"
            "0.000 , 0.000\r\n"
            "1.000 , MIN\r\n"
            "0.500 , MAX\r\n"
            "\r\nSETUP\r\n\r\nEND_SETUP\r\n");
}

// Only exactly 100 and -100 become keywords: 99.9996 rounds to "100.000" and stays a number. A
// small negative that rounds to zero loses its sign, and from 1234.5678 on, six significant digits
// take the place of three decimals.
TEST(MaskCoordinateText, Table) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {{100, "MAX"},       {-100, "MIN"},      {0, "0.000"},       {-0.0001f, "0.000"},
               {0.1234f, "0.123"}, {-2.5f, "-2.500"},  {1234.5678f, "1234.57"},
               {99.9996f, "100.000"}, {123456.7f, "123457"}};
  for (const Case& c : cases) EXPECT_EQ(FormatMaskCoordinate(c.value), c.text) << c.value;
}

TEST_F(MaskTest, SaveThenLoadGivesTheSameSlots) {
  // No coordinate has more than three decimals, so the written text loses nothing and the points
  // can be compared for equality after the reload.
  Load("MASK_FILE_712XX \"Round\" 1 4 0.1 0.2 0.9 0.2 0.9 0.8 0.1 0.8 "
       "3 3 MIN MIN 0.5 -0.25 MAX MIN 20 3 0 1 1 1 0.5 2");
  // A test polygon is made, never written.
  GetMaskPolygon(9)->state = kPolygonValid;
  GetMaskPolygon(9)->count = 3;
  // The slots and their points are copied now because the reset below clears the table they live
  // in.
  std::vector<sMaskPolygon> before(MaskPolygonTable(), MaskPolygonTable() + kMaskPolygonSlots);
  std::vector<std::vector<sMaskPoint>> points;
  for (int32_t n = 0; n < kMaskPolygonSlots; ++n)
    points.emplace_back(GetMaskPolygonPoints(n), GetMaskPolygonPoints(n) + GetMaskPolygon(n)->count);
  ASSERT_TRUE(SaveMaskFile(false, "C:\\scope\\masks\\round.msk", true));
  const std::string saved = root.ReadFile("drives/c/scope/masks/round.msk");
  EXPECT_EQ(saved.find("polygon number */ 10"), std::string::npos);
  // Cleared before reading back, so that whatever matches afterwards can only have come from the
  // file.
  ResetMaskTest();
  ReadMaskFile(false, "C:\\scope\\masks\\round.msk", true, true, true);
  EXPECT_STREQ(GetMaskName(), "Round");
  for (int32_t n = 0; n < kMaskPolygonSlots; ++n) {
    // Slot 9 was altered by hand and is not in the file, so it is checked separately after the
    // loop.
    if (n == 9) continue;
    EXPECT_EQ(GetMaskPolygon(n)->state, before[n].state) << n;
    // Asserted, not just expected: the loop below indexes the reloaded points by the old count.
    ASSERT_EQ(GetMaskPolygon(n)->count, before[n].count) << n;
    for (int32_t i = 0; i < before[n].count; ++i) {
      EXPECT_EQ(GetMaskPolygonPoints(n)[i].x, points[n][i].x) << n << "/" << i;
      EXPECT_EQ(GetMaskPolygonPoints(n)[i].y, points[n][i].y) << n << "/" << i;
    }
  }
  EXPECT_EQ(GetMaskPolygon(9)->state, kPolygonUnused);
}

// The SETUP block of a save: with an edge trigger a file for any channel ("CHAN%d").
TEST_F(MaskTest, TheSavedSetupBlockUsesTheChannelTemplate) {
  Load("MASK_FILE_712XX \"S\" 1 3 0 0 1 0 0.5 1");
  rec->remoteAvailable = true;
  rec->reply = [](const std::string& q) -> std::string {
    if (q.find(":TRIG:SET?") != std::string::npos) return ":TRIG:MODE EDGE;:TRIG:EDGE:SOUR CHANNEL2\n";
    // Has to come before the general "RANG?" test, which ":TIM:RANG?" also contains; otherwise the
    // time base would get the channel's range as its reply.
    if (q.find(":TIM:RANG?") != std::string::npos) return ":TIM:RANG 1.00E-03\n";
    if (q.find("RANG?") != std::string::npos) return "8.00E-01\n";
    if (q.find("OFFS?") != std::string::npos) return "0.0E+00\n";
    return "";
  };
  Set(3, 2, 0);  // edge
  Set(kMaskGroup, kMaskSourceId, 1);
  ASSERT_TRUE(SaveMaskFile(false, "C:\\scope\\masks\\s.msk", false));
  const std::string text = root.ReadFile("drives/c/scope/masks/s.msk");
  // The "%d" stands literally in the file in place of the channel number. The trigger's reply
  // keeps its own spelling, so CHANNEL2 becomes CHANNEL%d, while the bare range reply 8.00E-01
  // gets its :CHAN%d:RANG header added.
  EXPECT_NE(text.find(":VIEW CHAN%d"), std::string::npos) << text;
  EXPECT_NE(text.find(":MTES:SOUR CHAN%d"), std::string::npos) << text;
  EXPECT_NE(text.find(":TRIG:EDGE:SOUR CHANNEL%d"), std::string::npos) << text;
  EXPECT_NE(text.find(":CHAN%d:RANG 8.00E-01"), std::string::npos) << text;
  EXPECT_NE(text.find(":TIM:RANG 1.00E-03"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nEND_SETUP\r\n"), std::string::npos) << text;
}

// A save that cannot be made leaves the old file whole.
TEST_F(MaskTest, AFailedSaveLeavesTheOldFile) {
  Load("MASK_FILE_712XX \"S\" 1 3 0 0 1 0 0.5 1");
  // The folder is the one the fixture maps to drives/c/scope/masks, so the text read back below is
  // that of the very file the save was aimed at.
  const std::string path = WriteMask("old.msk", "the old file");
  rec->remoteAvailable = true;
  Set(kMaskGroup, kMaskSourceId, 54);  // no source a mask test can take
  EXPECT_FALSE(SaveMaskFile(false, path, false));
  EXPECT_EQ(root.ReadFile("drives/c/scope/masks/old.msk"), "the old file");
  EXPECT_FALSE(SaveMaskFile(false, "C:\\scope\\nofolder\\x.msk", false));
}

}  // namespace mask_file_test

#include "fuzz/mask_fuzz_input.h"

namespace mask_file_test {

// The fuzz target's inputs that once mattered: none may crash, hang or read past the text.
TEST_F(MaskTest, FuzzInputsEndCleanly) {
  const std::string inputs[] = {
      "",
      "MASK_FILE_712XX",
      "MASK_FILE_712XX \"",
      "MASK_FILE_712XX /*",
      "MASK_FILE_712XX //",
      "MASK_FILE_712XX 1 3 0",
      "MASK_FILE_712XX 1 642 SETUP",
      "MASK_FILE_712XX 1 3 0 0 1 0 0.5 1 SETUP",
      "MASK_FILE_712XX SETUP\n:TIM:RANG 1/\n/x\n%d%D%n%s TRIGCH%D\nEND_SETUP",
      std::string("MASK_FILE_712XX\0\0\0 1 3 0 0", 27),
      "MASK_FILE_712XX 32 3 nan inf -inf 1e400 MIN MAX",
      "MASK_FILE_712XX 1 3 0 0 1 0 0.5 1 SETUP\n" + std::string(300, 'A') + "\n",
  };
  for (const std::string& in : inputs) {
    // The size is passed along with the bytes, so NULs inside an input reach the reader instead of
    // cutting it short. Nothing about the result is checked: coming back at all is the test.
    mask_fuzz::RunOne(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    SUCCEED();
  }
  // Put the tests' recorder back.
  auto nb = std::make_unique<mask_test_kit::cRecordingMaskNeighbours>();
  // `rec` only points at the recorder, whose ownership passes on in the next line, and `nb` is
  // empty after the move, so the pointer has to be taken first.
  rec = nb.get();
  InstallMaskNeighbours(std::move(nb));
}

}  // namespace mask_file_test
