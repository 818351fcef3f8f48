// The serial decode of a live channel on the simulated Velmar board, in the program's own
// process: an SPI decode of channel 2 clocked by channel 1, set up through the serial data
// settings, runs over the board's records. Nothing extracts bits from the records yet, so the
// decode says why it cannot decode: its message stands in a band across the waveform area on
// channel 2's reference row of the composed screen, which is kept as a PNG in the build tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/tests/artefact_png.h"
#include "app/tests/live_board_app.h"
#include "display/board_fonts.h"
#include "display/display_manager.h"
#include "display/display_mirror.h"
#include "display/screen_coords.h"
#include "display/serial_overlay.h"
#include "gui/waveform_wnd.h"
#include "measure/meas_instances.h"
#include "platform/ui/compositor.h"
#include "platform/ui/gfx_png.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/palette.h"
#include "settings/serial_settings.h"
#include "settings/settings_bracket.h"

namespace live_serial_test {

constexpr char kSpiFailure[] = "Can't perform serial decode. Start or end of frame not found.";
constexpr char kI2cFailure[] = "Can't perform serial decode. Start or stop condition not found.";
constexpr int32_t kChannel1 = 0, kChannel2 = 1;
constexpr uint64_t kRecords = 3;
// The decode's message is written in the board's small font, one column between characters.
constexpr int32_t kMessageFont = 0;
// At most this share of the text's pixels may lie under a trace drawn over the band.
constexpr int32_t kCoveredShareDenominator = 8;
// A trace across the grid sets at least this many pixels in its colour.
constexpr int32_t kTracePixels = 300;

// The pixels a text in a board font sets, relative to the corner of its first character cell.
struct sTextPixels {
  std::vector<std::pair<int32_t, int32_t>> xy;
  int32_t width = 0, height = 0;
};
sTextPixels TextPixels(const sBoardFont& f, std::string_view text) {
  sTextPixels t;
  const int32_t advance = f.cellWidth + 1;
  for (size_t i = 0; i < text.size(); ++i) {
    const int32_t code = static_cast<unsigned char>(text[i]);
    if (code < f.firstCode || code >= f.firstCode + f.glyphCount) continue;
    const sBoardGlyph& g = f.glyphs[code - f.firstCode];
    const int32_t firstRow = f.cellHeight + f.offset - g.lift - g.rows;
    for (int32_t r = 0; r < g.rows; ++r)
      for (int32_t c = 0; c < g.width; ++c)
        if (BoardGlyphBit(f, g, static_cast<uint32_t>(r * g.width + c)))
          t.xy.emplace_back(static_cast<int32_t>(i) * advance + g.xOffset + c, firstRow + r);
  }
  t.width = static_cast<int32_t>(text.size()) * advance;
  t.height = f.cellHeight;
  return t;
}

struct sFound {
  bool found = false;
  int32_t x = 0, y = 0;  // the corner of the text's first cell on the screen
  COLORREF colour = 0;
};
// Where in `area` the text stands: every pixel of its glyphs shows one colour other than the
// background, bar a few where another trace crosses the text.
sFound FindText(const gfx::Surface& screen, const RECT& area, const sTextPixels& t,
                COLORREF background) {
  const int32_t allowed = static_cast<int32_t>(t.xy.size()) / kCoveredShareDenominator;
  for (int32_t y = area.top; y + t.height <= area.bottom; ++y) {
    for (int32_t x = area.left; x + t.width <= area.right; ++x) {
      const COLORREF colour = screen.GetPixel(x + t.xy[0].first, y + t.xy[0].second);
      if (colour == background) continue;
      int32_t covered = 0;
      bool fits = true;
      for (const auto& [dx, dy] : t.xy) {
        const COLORREF c = screen.GetPixel(x + dx, y + dy);
        if (c == colour) continue;
        if (c == background || ++covered > allowed) {
          fits = false;
          break;
        }
      }
      if (fits) return {true, x, y, colour};
    }
  }
  return {};
}

class LiveSerial : public vantor::testing::LiveBoardAppTest {
 protected:
  static uint16_t SetSerial(int32_t id, int32_t value) {
    return UiSetControlById(kGroupMeasureSetup, id, value);
  }
  // The SPI decode of channel 2 with its clock on channel 1 and no chip select.
  static void DecodeSpiOfChannel2() {
    using namespace serial_id;
    SetSerial(kStandard, kLowSpeedSpi);
    SetSerial(kDataSource, kChannel2);
    SetSerial(kClockSource, kChannel1);
    SetSerial(kChipSelect, kNoChipSelect);
    SetSerial(kLowSpeedDecode, 1);
  }
  // The composed screen of the waveform pane, kept as `name` in the build tree's artefacts.
  static std::unique_ptr<gfx::Surface> Screen(const char* name) {
    g_pOffscreen->Update();
    ui::testkit::PumpUntilIdle();
    auto screen = ui::ComposeScreen();
    if (!screen) return screen;
    vantor::testing::KeepPng(name, *screen);
    return screen;
  }
  static COLORREF Palette(int32_t index) {
    const RgbColour c = g_ScopePalette.GetColor(index);
    return RGB(RgbRed(c), RgbGreen(c), RgbBlue(c));
  }
  // Where the text stands on the composed screen's grid.
  static sFound Find(const gfx::Surface& screen, const char* message) {
    return FindText(screen, g_pWaveformWnd->GetGridScreenRect(),
                    TextPixels(*BoardFont(kMessageFont), message), Palette(kBackgroundIndex));
  }
  // Pixels of the colour in the grid.
  static int32_t CountColour(const gfx::Surface& screen, COLORREF colour) {
    const RECT grid = g_pWaveformWnd->GetGridScreenRect();
    int32_t n = 0;
    for (int32_t y = grid.top; y < grid.bottom; ++y)
      for (int32_t x = grid.left; x < grid.right; ++x) n += screen.GetPixel(x, y) == colour;
    return n;
  }
  static COLORREF ChannelColour(int32_t channel) {
    return Palette(kFirstDisplayColour + SignalColourEntry(channel));
  }
  // Pumps until the composed screen shows both channels' traces, `shown` (null: no decode text)
  // and no other decode text; the last screen is kept as `name`. The analysis is held idle
  // first, so that the drawing of the last record is complete. False when the watchdog ran out.
  static bool ScreenShows(const char* shown, const std::string& name) {
    PauseAcquisition();
    return PumpUntil([&] {
      const auto screen = Screen(name.c_str());
      if (!screen) return false;
      for (int32_t channel : {kChannel1, kChannel2})
        if (CountColour(*screen, ChannelColour(channel)) < kTracePixels) return false;
      for (const char* message : {kSpiFailure, kI2cFailure})
        if (Find(*screen, message).found != (message == shown)) return false;
      return true;
    });
  }
};

// Channel 2 on, the decode set up, three records run: the decode's parts sit on the channels,
// channel 2's display asks for the protocol decode, and the SPI failure text stands centred across
// the waveform area on channel 2's reference row.
TEST_F(LiveSerial, AnSpiDecodeOfChannel2ShowsWhyItCannotDecode) {
  UiSetControlById(ChannelGroup(kChannel2), kChDisplay, 1);
  ASSERT_EQ(IsSignalDisplayed(kChannel2), 1);
  DecodeSpiOfChannel2();
  ASSERT_EQ(GetControlInt(kGroupMeasureSetup, serial_id::kLowSpeedDecode), 1);
  EXPECT_TRUE(IsTypeOnSignal(kChannel2, 0, kTypeSpiNoSelectBits));
  EXPECT_NE(DisplayFlags(kChannel2, 0) & kProtocolDecodeFlag, 0u);
  EXPECT_EQ(DisplayFlags(kChannel1, 0) & kProtocolDecodeFlag, 0u);
  ASSERT_TRUE(RunRecords(kChannel2, kRecords));

  const sBoardFont* font = BoardFont(kMessageFont);
  ASSERT_NE(font, nullptr);
  const sTextPixels text = TextPixels(*font, kSpiFailure);
  const RECT grid = g_pWaveformWnd->GetGridScreenRect();
  sFound at;
  // The last record is drawn, with its decode, once the analyzer gets to it.
  ASSERT_TRUE(PumpUntil([&] {
    const auto screen = Screen("live_spi_decode.png");
    if (screen) at = Find(*screen, kSpiFailure);
    return at.found;
  })) << "no SPI failure text on the screen (see live_spi_decode.png)";
  // In channel 2's colour.
  EXPECT_EQ(at.colour, ChannelColour(kChannel2));

  cScopeSignal* s = g_pSignalMgr->Signal(kChannel2);
  const int32_t context = s->GetCurrentContext();
  const int32_t line = grid.top + ValueToScreenY(kChannel2, context,
                                                 static_cast<float>(s->GetReferenceLevel(context)));
  EXPECT_LE(at.y, line);
  EXPECT_GE(at.y + text.height, line);
  const int32_t middle = (grid.left + grid.right) / 2;
  EXPECT_NEAR(at.x + text.width / 2, middle, font->cellWidth + 1);
}

// The decode follows its settings from run to run: the I2C standard gives its own failure text in
// place of SPI's, the decode switched off leaves no text behind, and SPI comes back.
TEST_F(LiveSerial, TheNextRecordsFollowTheDecodeSettings) {
  UiSetControlById(ChannelGroup(kChannel2), kChDisplay, 1);
  DecodeSpiOfChannel2();
  ASSERT_TRUE(RunRecords(kChannel2, kRecords));
  ASSERT_TRUE(ScreenShows(kSpiFailure, "live_serial_spi.png"));
  struct sCase {
    const char* name;
    int32_t standard, decode;
    const char* shown;
  } const cases[] = {
      {"i2c", kLowSpeedI2c, 1, kI2cFailure},
      {"off", kLowSpeedI2c, 0, nullptr},
      {"spi_again", kLowSpeedSpi, 1, kSpiFailure},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetSerial(serial_id::kStandard, c.standard);
    SetSerial(serial_id::kLowSpeedDecode, c.decode);
    EXPECT_EQ((DisplayFlags(kChannel2, 0) & kProtocolDecodeFlag) != 0, c.decode != 0);
    ASSERT_TRUE(RunRecords(kChannel2, kRecords));
    const std::string file = std::string("live_serial_") + c.name + ".png";
    ASSERT_TRUE(ScreenShows(c.shown, file)) << "see " << file;
  }
}

}  // namespace live_serial_test
