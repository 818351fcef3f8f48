/*
 * Checks how a colour travels from a key or entry number to the screen: it is packed into a 5-6-5
 * palette entry, registered in the shared g_ScopePalette, and shown by an index in a lookup table
 * made of pages. A scripted display stands in for the hardware, recording waits, page register
 * writes and refreshes, and answering with values the tests set in globals. The palette is global
 * too, so the fixture resets it around each test. Tests that look at shades or traces load a
 * colour scheme or set colours first, then write the plane colours and read the lookup table back.
 */
#include "settings/palette.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace palette_test {

// A static inside the function exists from the first call on, so the display and the tests share
// one list whatever the order of initialization.
std::vector<uint32_t>& RegisterWrites() {
  static std::vector<uint32_t> w;
  return w;
}
// The display object is handed over to the palette code on installation, so the tests script and
// observe it through these globals instead of through a pointer.
int g_waits = 0;
int g_refreshes = 0;
int32_t g_brightness = 0;
bool g_maskOn = false;
bool g_frozen = false;
const RgbColour* g_scheme = nullptr;  // null: the built-in scheme

// The display as the test scripts it: waits, register writes and refreshes are recorded.
class ScriptedDisplay : public cPaletteNeighbours {
 public:
  void WaitScanWindow() override { ++g_waits; }
  void WritePageAccess(uint32_t v) override { RegisterWrites().push_back(v); }
  void RefreshOffscreen() override { ++g_refreshes; }
  int32_t WaveformBrightness() override { return g_brightness; }
  bool MaskTestOn() override { return g_maskOn; }
  bool StoppedDisplayFrozen() override { return g_frozen; }
  // Without a scheme from the test, the base class supplies the built-in one.
  const RgbColour* CurrentScheme() override {
    return g_scheme ? g_scheme : cPaletteNeighbours::CurrentScheme();
  }
};

class PaletteTest : public ::testing::Test {
 protected:
  // The records are cleared after the reset and the scripted display goes in last, so a test
  // counts just its own writes, waits and refreshes.
  void SetUp() override {
    ResetPalette();
    InstallPaletteNeighbours(nullptr);
    RegisterWrites().clear();
    g_waits = g_refreshes = 0;
    g_brightness = 0;
    g_maskOn = g_frozen = false;
    g_scheme = nullptr;
    InstallPaletteNeighbours(std::make_unique<ScriptedDisplay>());
  }
  void TearDown() override {
    InstallPaletteNeighbours(nullptr);
    ResetPalette();
  }
};

TEST_F(PaletteTest, PacksComponentsInto565AndBack) {
  EXPECT_EQ(RgbTo565(MakeRgb(255, 0, 0)), 0xF800);
  EXPECT_EQ(RgbTo565(MakeRgb(0, 255, 0)), 0x07E0);
  EXPECT_EQ(RgbTo565(MakeRgb(0, 0, 255)), 0x001F);
  EXPECT_EQ(RgbTo565(MakeRgb(255, 255, 255)), 0xFFFF);
  EXPECT_EQ(RgbTo565(MakeRgb(0, 0, 0)), 0x0000);
  // Widening fills the whole 8-bit range: 31 of 31 becomes 255, where a plain shift by three would
  // give 248.
  EXPECT_EQ(Rgb565ToRgb(0xFFFF), MakeRgb(255, 255, 255));
  EXPECT_EQ(Rgb565ToRgb(0xF800), MakeRgb(255, 0, 0));
  // Every 5-6-5 word survives the way through 8-bit components.
  for (uint32_t w = 0; w <= 0xFFFF; w += 37) EXPECT_EQ(RgbTo565(Rgb565ToRgb(static_cast<uint16_t>(w))), w);
}

TEST_F(PaletteTest, EntriesStartAsTheirOwnNumber) {
  for (int32_t i = 0; i < kPaletteEntryCount; ++i) EXPECT_EQ(GetPaletteEntry(i), i);
  // Numbers outside the table, -1 and 76 here, read as 0 and are not an error.
  EXPECT_EQ(GetPaletteEntry(-1), 0);
  EXPECT_EQ(GetPaletteEntry(76), 0);
}

TEST_F(PaletteTest, ColourKeysMapToTheirEntries) {
  struct Case {
    int32_t key, entry;
  };
  // Keys and entries do not run in step: 28 belongs to entry 9 but 30 to entry 8. A key without an
  // entry gives -1, and the way back is then not checked.
  const Case cases[] = {{20, 0}, {27, 7}, {28, 9}, {30, 8}, {29, 10}, {32, 11}, {31, 12},
                        {56, 13}, {63, 20}, {42, 21}, {19, -1}, {33, -1}, {64, -1}, {41, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(PaletteEntryOfKey(c.key), c.entry) << "key " << c.key;
    if (c.entry >= 0) {
      EXPECT_EQ(ColourKeyOfEntry(c.entry), c.key) << "entry " << c.entry;
    }
  }
}

TEST_F(PaletteTest, SetColourByKeySetsTheMappedEntryAndRegistersTheColour) {
  SetColourByKey(28, 0, MakeRgb(255, 0, 0), 0);
  EXPECT_EQ(GetPaletteEntry(9), 0xF800);
  EXPECT_EQ(GetPaletteEntry(8), 8);
  EXPECT_EQ(g_ScopePalette.GetColor(28), MakeRgb(255, 0, 0));
  // Entry 9 shows in the first entries of pages 0x2000 and 0x6000 with index 28.
  EXPECT_EQ(GetLookupIndex(0x2000), 28);
  EXPECT_EQ(GetLookupIndex(0x6000), 28);
  EXPECT_EQ(GetLookupColour(0x2000), 0xFF0000u);

  SetColourByKey(30, 0, MakeRgb(0, 0, 255), 0);
  EXPECT_EQ(GetPaletteEntry(8), 0x001F);
  // The page of entry 8 shows index 32 and not key 30, although the entry itself took the new
  // colour.
  EXPECT_EQ(GetLookupIndex(0x4000), 32);

  const size_t writes = RegisterWrites().size();
  // Even with the force argument set, an unknown key causes no register write.
  SetColourByKey(99, 0, MakeRgb(1, 2, 3), 1);  // no such key
  EXPECT_EQ(RegisterWrites().size(), writes);
}

TEST_F(PaletteTest, AnUnchangedColourWithoutForceWritesNothing) {
  // The result is 1 when the entry was written and 0 when it was not. Force writes an unchanged
  // colour again, but does not let an entry number out of range through.
  EXPECT_EQ(SetPaletteColour(1, MakeRgb(255, 255, 0), 0), 1);
  SetColourByKey(21, 0, MakeRgb(255, 255, 0), 0);
  RegisterWrites().clear();
  g_refreshes = 0;
  SetColourByKey(21, 0, MakeRgb(255, 255, 0), 0);
  EXPECT_TRUE(RegisterWrites().empty());
  EXPECT_EQ(g_refreshes, 0);
  EXPECT_EQ(SetPaletteColour(1, MakeRgb(255, 255, 0), 0), 0);
  EXPECT_EQ(SetPaletteColour(1, MakeRgb(255, 255, 0), 1), 1);
  EXPECT_EQ(SetPaletteColour(76, MakeRgb(1, 1, 1), 1), 0);
  EXPECT_EQ(SetPaletteColour(-1, MakeRgb(1, 1, 1), 1), 0);
}

TEST_F(PaletteTest, EveryLookupWriteIsBracketedByTheScanWindowAndThePageRegister) {
  // Entry 12 lies in two pages, so the five-value register sequence and the wait occur twice,
  // while one refresh covers both writes.
  WritePlaneColours(0, 12);  // two single-entry writes
  const std::vector<uint32_t> expected = {0, 1, 3, 1, 8, 0, 1, 3, 1, 8};
  EXPECT_EQ(RegisterWrites(), expected);
  EXPECT_EQ(g_waits, 2);
  EXPECT_EQ(g_refreshes, 1);
  EXPECT_EQ(GetLookupIndex(0x1000), 31);
  EXPECT_EQ(GetLookupIndex(0x5000), 31);
}

TEST_F(PaletteTest, PlaneEntriesGoToTheirPages) {
  struct Case {
    int32_t entry;
    std::vector<uint32_t> offsets;
    uint8_t index;
  };
  // Entry 9 lands in two pages, while entry 10 fills a page, probed at its start, next to it and
  // at its end.
  const Case cases[] = {{8, {0x4000}, 32}, {20, {0x4000}, 32}, {9, {0x2000, 0x6000}, 28},
                        {11, {0x0000, 0x4000}, 32}, {12, {0x1000, 0x5000}, 31},
                        {10, {0x7000, 0x7001, 0x7FFF}, 29}};
  for (const Case& c : cases) {
    // The reset empties the lookup table, so an index found afterwards comes from this entry and
    // not from the case before.
    ResetPalette();
    WritePlaneColours(0, c.entry);
    for (uint32_t at : c.offsets) EXPECT_EQ(GetLookupIndex(at), c.index) << "entry " << c.entry;
  }
  // Entry 8 names the mask colour while the mask test is on.
  g_maskOn = true;
  WritePlaneColours(0, 8);
  EXPECT_EQ(GetLookupIndex(0x4000), 63);
}

TEST_F(PaletteTest, TraceEntriesFollowTheDisplayType) {
  LoadColourScheme();
  // Level 0 of a trace is its full colour and level k + 1 its shade k; the same pattern is
  // repeated in the four pages checked below.
  WritePlaneColours(4, 2);  // seven levels: the colour and six shades
  for (uint32_t page : {0x0000u, 0x1000u, 0x5000u, 0x4000u}) {
    EXPECT_EQ(GetLookupIndex(page + TraceLookupOffset(2, 0)), ColourKeyOfEntry(2));
    for (int32_t k = 0; k < kDeepestTraceLevel; ++k)
      EXPECT_EQ(GetLookupIndex(page + TraceLookupOffset(2, k + 1)), ShadeIndex(2, k));
  }
  // 0xFF marks a lookup position that nothing has written since the reset.
  EXPECT_EQ(GetLookupIndex(TraceLookupOffset(1, 0)), 0xFF);  // other traces untouched

  g_maskOn = true;
  WritePlaneColours(4, 2);
  // With the mask test on, this trace position shows index 42 in place of the shade it had before.
  EXPECT_EQ(GetLookupIndex(TraceLookupOffset(2, 3)), 42);

  // Entry 7 is named in the call, yet the positions of all seven traces turn to the background
  // index.
  WritePlaneColours(5, 7);  // colour grade: eight background slots for every trace
  for (int32_t n = 1; n <= 7; ++n)
    for (int32_t level = 0; level < 8; ++level) EXPECT_EQ(GetLookupIndex(TraceLookupOffset(n, level)), 32);
}

// The display board draws channel 1 (colour entry 1) with its generation's bits of groups 0 and 2
// (generation & 0x1C7); in minimum persistence every generation shows the trace colour, and in
// variable persistence the faded words show the shades.
TEST_F(PaletteTest, TraceWordsOfEveryGenerationShowTheTraceColour) {
  LoadColourScheme();
  WriteAllPlaneColours(0, 1);
  // The twelve bits form four groups of three, and each generation sets one bit in every group.
  // Masked with 0x1C7 (groups 0 and 2), 0x249 leaves 0x041, 0x492 leaves 0x082 and 0x924 leaves
  // 0x104, and all three must show the trace colour.
  for (uint32_t generation : {0x249u, 0x492u, 0x924u}) {
    EXPECT_EQ(GetLookupIndex(generation & 0x1C7), 21) << std::hex << generation;
    EXPECT_EQ(GetLookupIndex(generation & 0xE38), 24) << std::hex << generation;  // colour entry 4
    EXPECT_EQ(GetLookupIndex(generation & 0x03F), 26) << std::hex << generation;  // colour entry 0
  }
  EXPECT_EQ(GetLookupIndex(0xFFF), 27);  // colour entries 6 and 12
  EXPECT_EQ(GetLookupIndex(0x001), 32);  // one group only: no trace

  WriteAllPlaneColours(4, 1);
  EXPECT_EQ(GetLookupIndex(0x1C7), 21);  // freshly drawn
  // Shades follow the number of bits left of the six: six show the colour itself, five (0x0C7)
  // shade 0, and two (0x041) shade 3.
  EXPECT_EQ(GetLookupIndex(0x1C7 & ~0x100u), ShadeIndex(1, 0));
  EXPECT_EQ(GetLookupIndex(0x041), ShadeIndex(1, 3));  // two bits left
  EXPECT_EQ(TraceLevelOfWord(0x041, 1), 0);
}

TEST_F(PaletteTest, PageFillsWriteFirstEntryOthersAndMarkers) {
  LoadColourScheme();
  WriteAllPlaneColours(0, 1);
  EXPECT_EQ(GetLookupIndex(0x0000), 32);
  // 0x0049 sets bits 0, 3 and 6, one in each of groups 0, 1 and 2.
  EXPECT_EQ(GetLookupIndex(0x0049), 27);  // three groups: an overlap entry
  for (uint32_t c : {1u, 8u, 64u})
    for (uint32_t k = 1; k <= 7; ++k) EXPECT_EQ(GetLookupIndex(0x2000 + c * k), 32);
  EXPECT_EQ(GetLookupIndex(0x2000), 28);
  EXPECT_EQ(GetLookupIndex(0x1000), 31);
  EXPECT_EQ(GetLookupIndex(0x7ABC), 29);
  EXPECT_EQ(GetLookupIndex(TraceLookupOffset(3, 0)), ColourKeyOfEntry(3));
  EXPECT_EQ(GetLookupIndex(0x3000), 0xFF);  // an unused page

  // Without this reset the page written by the call with the flag would still be there and hide
  // the difference.
  ResetPalette();
  WriteAllPlaneColours(0, 0);
  EXPECT_EQ(GetLookupIndex(0x7000), 0xFF);  // no graticule page without the flag

  std::vector<uint8_t> image(kColourShadowSize);
  // The copy is indexed by the same offsets as the lookup table.
  CopyColourShadow(image.data());
  EXPECT_EQ(image[0x2000], 28);
  EXPECT_EQ(image[0x7000], 0xFF);
}

TEST_F(PaletteTest, ShadeRampScalesTheBrightness) {
  g_brightness = 50;  // base factor 0.5
  SetPaletteColour(1, MakeRgb(200, 100, 0), 0);
  const double f1[] = {0.9, 0.7, 0.6, 0.4, 0.3, 0.2};
  // The ramp depends on the colour and not on the brightness setting: shade 0 is 200 * 0.9 = 180
  // although the setting is 50. The tolerance of 1 allows for rounding to 8-bit components.
  for (int32_t k = 0; k < 6; ++k) {
    const sHsb s = RgbToHsb(g_ScopePalette.GetColor(ShadeIndex(1, k)));
    EXPECT_NEAR(s.brightness, 200 * f1[k], 1.0) << k;
    EXPECT_EQ(GetPaletteEntry(ShadeSlot(1, k)), RgbTo565(g_ScopePalette.GetColor(ShadeIndex(1, k))));
  }
  // The main shade does follow the setting: 200 * 0.5 = 100.
  EXPECT_NEAR(RgbToHsb(g_ScopePalette.GetColor(MainShadeIndex(1))).brightness, 100, 1.0);

  SetPaletteColour(2, MakeRgb(0, 200, 0), 0);
  EXPECT_NEAR(RgbToHsb(g_ScopePalette.GetColor(ShadeIndex(2, 1))).brightness, 160, 1.0);  // 0.8
  SetPaletteColour(3, MakeRgb(0, 0, 200), 0);
  EXPECT_NEAR(RgbToHsb(g_ScopePalette.GetColor(ShadeIndex(3, 5))).brightness, 20, 1.0);  // 0.1
  EXPECT_NEAR(RgbToHsb(g_ScopePalette.GetColor(MainShadeIndex(3))).brightness, 110, 1.0);  // 1.1 x 0.5

  // Trace 7 has a ramp but no main shade.
  const uint16_t before = GetPaletteEntry(MainShadeSlot(6));
  SetPaletteColour(7, MakeRgb(255, 255, 255), 0);
  // Entries start as their own number, so a different value proves that the ramp slot was written.
  EXPECT_NE(GetPaletteEntry(ShadeSlot(7, 0)), ShadeSlot(7, 0));
  EXPECT_EQ(GetPaletteEntry(MainShadeSlot(6)), before);

  // Setting 0 gives 0.2 and 100 gives 0.8; with the 0.5 at setting 50 above, the points fit 0.2 +
  // 0.006 * setting.
  EXPECT_DOUBLE_EQ(MainShadeFactor(1, 0), 0.2);
  EXPECT_DOUBLE_EQ(MainShadeFactor(5, 100), 0.8);
}

// The way through hue, saturation and brightness loses a little to rounding, so each component may
// be off by up to 3. The grey checks the case without saturation, where hue has no meaning.
TEST_F(PaletteTest, HsbRoundTripsThroughRgb) {
  const RgbColour colours[] = {MakeRgb(255, 0, 0),   MakeRgb(0, 255, 0), MakeRgb(0, 0, 255),
                               MakeRgb(255, 255, 0), MakeRgb(12, 200, 99), MakeRgb(128, 128, 128)};
  for (RgbColour c : colours) {
    const RgbColour back = HsbToRgb(RgbToHsb(c));
    EXPECT_NEAR(RgbRed(back), RgbRed(c), 3);
    EXPECT_NEAR(RgbGreen(back), RgbGreen(c), 3);
    EXPECT_NEAR(RgbBlue(back), RgbBlue(c), 3);
  }
}

TEST_F(PaletteTest, SchemeAndGraphicsColours) {
  // Static because g_scheme keeps pointing at it until the fixture clears the pointer. Red in
  // steps of 10 still differs after packing to five bits, so a shifted entry would be noticed:
  // entry 1 takes scheme colour 0.
  static RgbColour scheme[kSchemeColourCount];
  for (int32_t i = 0; i < kSchemeColourCount; ++i) scheme[i] = MakeRgb(static_cast<uint8_t>(10 * i), 0, 0);
  g_scheme = scheme;
  LoadColourScheme();
  for (int32_t e = 1; e <= kSchemeColourCount; ++e) EXPECT_EQ(GetPaletteEntry(e), RgbTo565(scheme[e - 1])) << e;
  EXPECT_EQ(GetPaletteEntry(0), 0);

  const RgbColour channels[6] = {MakeRgb(255, 0, 0), MakeRgb(0, 255, 0), MakeRgb(0, 0, 255),
                                 MakeRgb(255, 255, 0), MakeRgb(0, 255, 255), MakeRgb(255, 0, 255)};
  // A frozen display, and after it a null colour list, must both leave the scheme colours in
  // place; the third call shows that the same colours do get through otherwise.
  g_frozen = true;
  ApplyGraphicsColours(0, channels);
  EXPECT_EQ(GetPaletteEntry(1), RgbTo565(scheme[0]));
  g_frozen = false;
  ApplyGraphicsColours(0, nullptr);
  EXPECT_EQ(GetPaletteEntry(1), RgbTo565(scheme[0]));
  ApplyGraphicsColours(0, channels);
  for (int32_t e = 1; e <= 6; ++e) EXPECT_EQ(GetPaletteEntry(e), RgbTo565(channels[e - 1]));
  EXPECT_EQ(GetLookupIndex(TraceLookupOffset(4, 0)), ColourKeyOfEntry(4));
}

TEST_F(PaletteTest, ScopePaletteGivesBgrForIndicesInRange) {
  g_ScopePalette.SetColor(120, MakeRgb(1, 2, 3));
  uint8_t bgr[3] = {9, 9, 9};
  // 120 is the last valid index. The bytes come out blue first, so (1, 2, 3) reads 3, 2, 1; on a
  // refused index the caller's buffer keeps its contents.
  ASSERT_TRUE(g_ScopePalette.GetColorBGR(120, bgr));
  EXPECT_EQ(bgr[0], 3);
  EXPECT_EQ(bgr[1], 2);
  EXPECT_EQ(bgr[2], 1);
  uint8_t untouched[3] = {9, 9, 9};
  EXPECT_FALSE(g_ScopePalette.GetColorBGR(121, untouched));
  EXPECT_FALSE(g_ScopePalette.GetColorBGR(-1, untouched));
  EXPECT_EQ(untouched[0], 9);
  g_ScopePalette.SetColor(121, MakeRgb(5, 5, 5));  // ignored
  EXPECT_EQ(g_ScopePalette.GetColor(121), 0u);
}

}  // namespace palette_test
