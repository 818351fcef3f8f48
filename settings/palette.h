// The display palette: the 76 16-bit colours of the display board, the 121 colour indices the
// drawing code and the text windows name colours by, and the board's colour look-up pages
// through which the frame-buffer words of traces, grids and persistence shades become colours.
//
// Palette entries are RGB 5-6-5 words (red in the top five bits, green in the middle six, blue
// in the low five); at program start entry n holds n. Entries 1-7 are the trace colours, each
// with a ramp of six persistence shades (entries 22-63) and, for traces 1-6, a main shade
// (entries 70-75). The colour settings address the palette through colour keys (20-27, 28-32,
// 42, 56-63); the colour indices 0-120 (cScopePalette) hold the 24-bit colours by key, and the
// shades under indices 67-120.
//
// The look-up memory holds one 32-bit colour per entry, in pages of 4096 entries; beside it a
// shadow table records the colour index each entry shows (0xFF: none), from which the screen
// capture and the off-screen drawing turn frame-buffer words back into colours. Every write to
// the look-up memory waits for the display board's scan window and is bracketed by the
// page-access register (0, 1, 3 before; 1, 8 after).
//
// The palette and the look-up pages are written by the thread that applies the colour settings
// (GUI or remote) and are read by the drawing and the capture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// A 24-bit colour as the colour settings keep it: red in the low byte, then green, then blue.
using RgbColour = uint32_t;
constexpr RgbColour MakeRgb(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<RgbColour>(r) | (static_cast<RgbColour>(g) << 8) | (static_cast<RgbColour>(b) << 16);
}
constexpr uint8_t RgbRed(RgbColour c) { return static_cast<uint8_t>(c & 0xFF); }
constexpr uint8_t RgbGreen(RgbColour c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
constexpr uint8_t RgbBlue(RgbColour c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }

// 8-bit components to the 5-6-5 word and back (each field scaled over its full range, rounded).
uint16_t RgbTo565(RgbColour rgb);
RgbColour Rgb565ToRgb(uint16_t word);

// Brightness model of the shade ramps: hue (0-359), saturation (0-255) and brightness (0-255,
// the largest component).
struct sHsb {
  int32_t hue;
  int32_t saturation;
  int32_t brightness;
};
sHsb RgbToHsb(RgbColour rgb);
RgbColour HsbToRgb(const sHsb& hsb);

// ---- the colour indices (display colours 0-120)

constexpr int32_t kDisplayColourCount = 121;
constexpr int32_t kDisplayBackgroundIndex = 20;  // the background: no other colour may equal it
constexpr int32_t kGraticuleBackgroundIndex = 15;
constexpr int32_t kBackgroundIndex = 32;  // the waveform background: page fills and grade slots

// A colour in the colour model of the display settings: hue, saturation and value, each in
// percent (0-100).
struct sHsv {
  int32_t hue;
  int32_t saturation;
  int32_t value;
};
// A palette entry: red, green, blue and the flags byte (1: animated).
struct sPaletteEntry {
  uint8_t red, green, blue, flags;
};
// The fixed colour rule: the hue picks a sector of three base components (0-100), saturation
// blends them with white and value scales them (unsigned integer arithmetic, truncating).
sPaletteEntry HsvToPaletteEntry(int32_t hue, int32_t saturation, int32_t value);
// The factory colours of indexes 20-66.
constexpr int32_t kFirstDisplayColour = 20;
constexpr int32_t kLastDisplayColour = 66;
const sHsv& DefaultDisplayColour(int32_t index);  // 20-66 (others: index 20's)
// A relative hue change: past 100 it wraps to (hue + change) mod 100 - 1, below 0 to
// hue + change + 101.
int32_t WrapHue(int32_t hue, int32_t change);
// A colour component of `fromBits` bits as `toBits` bits (rounded, or shifted).
int32_t ScaleColorBits(int32_t v, int32_t fromBits, int32_t toBits, bool rounded);

class cScopePalette {
 public:
  // Indexes 20-66 in their factory colours (40 and 41 the window-text and button-face colours),
  // every other index black.
  cScopePalette();
  // Index 21-120 except 40 and 41 (0, refused, for any other, and for a hue, saturation or value
  // outside 0-100): the colour of the rule; a colour
  // equal to the background (index 20) gets blue bit 0 flipped. 1 when set.
  int32_t SetColorHSV(int32_t index, const sHsv& hsv);
  // Index dest (as SetColorHSV allows) takes the colour of src (0-120).
  int32_t CopyColor(int32_t dest, int32_t src);
  // Whether the colour's length sqrt(R^2 + G^2 + B^2) exceeds 220.
  bool IsBright(int32_t index) const;
  // Index 0-120; other indices change nothing.
  void SetColor(int32_t index, RgbColour rgb);
  RgbColour GetColor(int32_t index) const;
  // Writes the colour of index 0-120 as blue, green and red bytes; false (out untouched) outside.
  bool GetColorBGR(int32_t index, uint8_t out[3]) const;

 private:
  RgbColour colours_[kDisplayColourCount];
};
extern cScopePalette g_ScopePalette;

// ---- the palette

constexpr int32_t kPaletteEntryCount = 76;
constexpr int32_t kSchemeColourCount = 21;  // entries 1-21
// The entry of colour key 20-27, 28-32, 42 and 56-63; -1 for any other key.
int32_t PaletteEntryOfKey(int32_t key);
// The key of a palette entry (inverse of the above); -1 for entries no key reaches.
int32_t ColourKeyOfEntry(int32_t entry);

// The stored 5-6-5 word of entry 0-75 (0 outside).
uint16_t GetPaletteEntry(int32_t index);
// Converts rgb to 5-6-5; returns 0 when it equals the stored value and force is 0, else stores it
// (and registers it under the entry's colour key), rebuilds the shade ramp of a trace colour 1-7
// and returns 1. Entries outside 0-75 change nothing (0).
int32_t SetPaletteColour(int32_t index, RgbColour rgb, int32_t force);
// Maps the key, sets the entry and, when it changed, rewrites its look-up entries for the
// plane. Unknown keys change nothing.
void SetColourByKey(int32_t key, int32_t plane, RgbColour rgb, int32_t force);
// Entries 1-21 from the current colour scheme, with force.
void LoadColourScheme();
// Entries 1-6 from the display-board graphics' channel colours (six colours; null: no graphics),
// each with force, and their look-up entries; nothing while display control 24/7 is on.
void ApplyGraphicsColours(int32_t plane, const RgbColour* channelColours);
// Rewrites the look-up entries of one palette entry for display mode `plane` (5 = colour grade):
// 1-6 the trace's entries, 7 all traces, 8 and 20 the first entry of page 0x4000 (index 63 while
// the mask test is on, else 32), 9 the first entries of pages 0x2000 and 0x6000 (index 28), 10
// the whole page 0x7000 (index 29), 11 the first entries of pages 0 and 0x4000 (index 32), 12
// the first entries of pages 0x1000 and 0x5000 (index 31); other entries have no look-up slots.
void WritePlaneColours(int32_t plane, int32_t entry);
// The whole palette into the look-up pages for display mode `plane`; with graticule set, also the
// graticule page 0x7000.
void WriteAllPlaneColours(int32_t plane, int32_t graticule);
// The 64 KB colour index image (one index per look-up entry; 0xFF where nothing was written).
constexpr size_t kColourShadowSize = 65536;
void CopyColourShadow(uint8_t* out);

// Slots of the shade ramp of trace colour n (1-7): palette entries and colour indices.
constexpr int32_t ShadeSlot(int32_t trace, int32_t k) { return 22 + 6 * (trace - 1) + k; }  // k 0-5
constexpr int32_t ShadeIndex(int32_t trace, int32_t k) { return 67 + 6 * (trace - 1) + k; }
constexpr int32_t MainShadeSlot(int32_t trace) { return 69 + trace; }  // traces 1-6
constexpr int32_t MainShadeIndex(int32_t trace) { return 114 + trace; }
// The base factor of the main shades for a waveform brightness setting.
double MainShadeFactor(int32_t trace, int32_t waveformBrightness);

// ---- the look-up memory of the display board

constexpr uint32_t kLookupPageSize = 0x1000;
constexpr uint32_t kLookupEntryCount = 0x10000;
// The plane words of a trace. The twelve waveform bits form four groups of three (bits 0-2, 3-5,
// 6-8, 9-11); traces 1-5 draw into two groups each as the graphics' colour entries 1-5 do, trace
// 6 as colour entry 0, trace 7 is every bit at once (colour entries 6 and 12). A word with bits in
// exactly the two groups of a trace shows that trace; its persistence level is the number of its
// six bits that have faded (0 the trace colour itself).
constexpr uint32_t kTraceGroupPairs[6] = {0x1C7, 0xE07, 0x1F8, 0xE38, 0xFC0, 0x03F};
constexpr uint32_t kAllTraceBits = 0xFFF;
constexpr int32_t kDeepestTraceLevel = 4;  // two bits left, one in each group
// The level of a plane word of trace n (1-6) for a display type with `levels` levels (1: every
// word of the trace is level 0).
int32_t TraceLevelOfWord(uint32_t word, int32_t levels);
// A plane word of trace n (1-7) at persistence level `level` (levels above 4 give the level-4
// word): bits fade from the trace's upper group first.
constexpr uint32_t TraceLookupOffset(int32_t trace, int32_t level) {
  if (trace < 1 || trace > 6) return kAllTraceBits;
  uint32_t word = kTraceGroupPairs[trace - 1];
  const int32_t fade = level < 0 ? 0 : level > kDeepestTraceLevel ? kDeepestTraceLevel : level;
  int32_t removed = 0;
  for (int32_t bit = 11; bit >= 0 && removed < fade; --bit) {
    if (!(word >> bit & 1u)) continue;
    const uint32_t group = 7u << (bit / 3 * 3);
    if (__builtin_popcount(word & group) > 1) {
      word &= ~(1u << bit);
      ++removed;
    }
  }
  return word;
}

// The 32-bit colour (0x00RRGGBB) and the shadow index of look-up entry n.
uint32_t GetLookupColour(uint32_t entry);
uint8_t GetLookupIndex(uint32_t entry);

// What the palette needs of the display (installed by it; defaults: no board to wait for, no
// register, waveform brightness from display control 24/25, the current colour scheme of
// colour_schemes.h).
class cPaletteNeighbours {
 public:
  virtual ~cPaletteNeighbours() = default;
  // The wait for the board's scan window and the board's page-access register around a look-up
  // write. The default is right: the simulated display board has no look-up memory that its scan
  // reads (the palette's own look-up model is the memory), so there is no scan to keep clear of
  // and no page register to write.
  virtual void WaitScanWindow() {}
  virtual void WritePageAccess(uint32_t /*value*/) {}  // default is right (above)
  virtual void RefreshOffscreen() {}                 // the off-screen copy of the waveform area
  virtual int32_t WaveformBrightness();
  virtual bool MaskTestOn();            // control 23/0
  virtual bool StoppedDisplayFrozen();  // display control 24/7
  // The 21 colours of the current scheme (entries 1-21).
  virtual const RgbColour* CurrentScheme();
};
cPaletteNeighbours& PaletteNeighbours();                                   // never null
void InstallPaletteNeighbours(std::unique_ptr<cPaletteNeighbours> impl);  // null: defaults

// Every entry back to its start value (entry n holds n), the colour indices black and the
// look-up memory empty (program start; tests).
void ResetPalette();
