/*
 * Keeps the display's colours in three linked forms: the 24-bit display colours of g_ScopePalette,
 * the 16-bit 5-6-5 palette entries, and the look-up memory's contents, a colour word and a display
 * colour index per plane word. SetPaletteColour changes an entry together with its display colour
 * and, for a trace, its shades. WritePlaneColours or WriteAllPlaneColours must follow to carry
 * entries into the look-up memory; SetColourByKey and ApplyGraphicsColours do both steps
 * themselves. The display type, the mask test and the waveform brightness decide which shades and
 * indexes appear, the last two being read through the replaceable neighbours.
 */
#include "settings/palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/contract.h"
#include "settings/colour_schemes.h"
#include "settings/control_values.h"

// Its constructor uses nothing but constexpr tables, so building it at start-up does not depend on
// the order in which other globals are initialised.
cScopePalette g_ScopePalette;

namespace {

// ---- neighbours

cContract<cPaletteNeighbours> g_paletteNeighbours;
cPaletteNeighbours& PaletteN() { return g_paletteNeighbours.Get(); }

// ---- state

struct sPaletteState {
  // Colours in 5-6-5 form; until a colour is set, an entry holds its own number.
  uint16_t entries[kPaletteEntryCount];
  uint32_t lookup[kLookupEntryCount];
  // The display colour index written with each colour word; 0xFF marks a word not written yet.
  uint8_t shadow[kLookupEntryCount];
  // Indexed directly by trace number, so element 0 is spare.
  int32_t traceLevels[8];  // persistence levels of traces 1-7 for the current plane type
};
// Created on first use and never freed, so the state can be reached from other globals'
// constructors and destructors. ResetPalette restores the same start values; a field added here
// has to be added there too.
sPaletteState& PaletteS() {
  static sPaletteState* s = [] {
    auto* p = new sPaletteState;
    for (int32_t i = 0; i < kPaletteEntryCount; ++i) p->entries[i] = static_cast<uint16_t>(i);
    std::memset(p->lookup, 0, sizeof(p->lookup));
    std::memset(p->shadow, 0xFF, sizeof(p->shadow));
    for (int32_t& l : p->traceLevels) l = 1;
    return p;
  }();
  return *s;
}

// The look-up memory's colour word of a palette entry.
uint32_t LookupColourOf(int32_t entry) {
  // The colour passes through the 5-6-5 entry, so it can differ slightly from the display colour:
  // a red of 200 is stored as 24 and comes back as 197.
  const RgbColour c = Rgb565ToRgb(GetPaletteEntry(entry));
  return (static_cast<uint32_t>(RgbRed(c)) << 16) | (static_cast<uint32_t>(RgbGreen(c)) << 8) | RgbBlue(c);
}

// One bracketed write of `count` entries from `offset` with one colour and index.
void WriteLookup(uint32_t offset, uint32_t count, uint32_t colour, uint8_t index) {
  // Every call makes its own wait and page access sequence, even for a single entry. A run that
  // would pass the end of the look-up memory is cut there. Colour and index are stored together so
  // that the two arrays describe the same word.
  cPaletteNeighbours& n = PaletteN();
  n.WaitScanWindow();
  n.WritePageAccess(0);
  n.WritePageAccess(1);
  n.WritePageAccess(3);
  sPaletteState& s = PaletteS();
  for (uint32_t i = 0; i < count && offset + i < kLookupEntryCount; ++i) {
    s.lookup[offset + i] = colour;
    s.shadow[offset + i] = index;
  }
  n.WritePageAccess(1);
  n.WritePageAccess(8);
}

// A page fill: the first entry in one colour, the other 4095 in another, then the background
// colour with index 32 on the entries where only one of the three low trace fields is set.
void FillPage(uint32_t page, int32_t firstEntry, uint8_t firstIndex, int32_t otherEntry,
              uint8_t otherIndex) {
  // The order matters: the markers go over words that the fill of 4095 entries has just written.
  // They land at offsets 1-7, 8-56 in steps of 8 and 64-448 in steps of 64, 21 words in all.
  WriteLookup(page, 1, LookupColourOf(firstEntry), firstIndex);
  WriteLookup(page + 1, kLookupPageSize - 1, LookupColourOf(otherEntry), otherIndex);
  const uint32_t marker = LookupColourOf(11);
  for (uint32_t c : {1u, 8u, 64u})
    for (uint32_t k = 1; k <= 7; ++k) WriteLookup(page + c * k, 1, marker, kBackgroundIndex);
}

// Pages that carry trace colours. Trace words on 0x2000, 0x6000 and 0x7000 are not touched by
// WriteTraceEntries and keep what the page writes gave them.
constexpr uint32_t kTracePages[] = {0x0000, 0x1000, 0x5000, 0x4000};

// Persistence levels of a trace for a display type: the trace colour alone, or with shades.
int32_t LevelsForPlane(int32_t plane) {
  // The count includes level 0, the plain trace colour, so 3 means that colour and two shades.
  switch (plane) {
    case 2: return 3;
    case 3: return 5;
    case 4: return 7;
    case 5: return 8;  // the colour-grade slots
    default: return 1;
  }
}

// WriteTraceEntries takes the level count from the shared state and not from its plane argument,
// so both plane writers call this first.
void RefreshTraceDescriptors(int32_t plane) {
  for (int32_t n = 1; n <= 7; ++n) PaletteS().traceLevels[n] = LevelsForPlane(plane);
}

// Every plane word of trace n (1-6): bits only in its two groups, at least one in each; trace 7
// has the one word with every bit.
template <class Fn>
void ForEachTraceWord(int32_t trace, Fn fn) {
  // Any trace number outside 1-6 takes this path, which also keeps the table index below in range.
  if (trace < 1 || trace > 6) {
    fn(kAllTraceBits);
    return;
  }
  // With a pair covering the two lowest groups (0x03F), word 0x009 is accepted, having a bit in
  // each, while 0x001 is skipped because the second group is empty. Seven non-zero values in each
  // of two groups give 49 words per trace.
  const uint32_t pair = kTraceGroupPairs[trace - 1];
  for (uint32_t w = 1; w <= kAllTraceBits; ++w) {
    if ((w & ~pair) != 0) continue;
    bool bothGroups = true;
    for (uint32_t g = 0; g < 4; ++g) {
      const uint32_t group = 7u << (3 * g);
      if ((pair & group) != 0 && (w & group) == 0) bothGroups = false;
    }
    if (bothGroups) fn(w);
  }
}

// The cases are tried in order: colour grade blanks the trace words to the background, level 0
// keeps the trace's own colour even during a mask test, and a mask test then replaces all the
// shades by one colour. Shade numbers start at 0, hence level - 1.
void WriteTraceEntries(int32_t plane, int32_t trace) {
  const bool grade = plane == 5;
  const bool mask = PaletteN().MaskTestOn();
  const int32_t levels = PaletteS().traceLevels[trace];
  for (uint32_t page : kTracePages) {
    ForEachTraceWord(trace, [&](uint32_t word) {
      const int32_t level = TraceLevelOfWord(word, levels);
      const uint32_t at = page + word;
      if (grade) {
        WriteLookup(at, 1, LookupColourOf(11), kBackgroundIndex);
      } else if (level == 0) {
        WriteLookup(at, 1, LookupColourOf(trace), static_cast<uint8_t>(ColourKeyOfEntry(trace)));
      } else if (mask) {
        WriteLookup(at, 1, LookupColourOf(10), 42);
      } else {
        WriteLookup(at, 1, LookupColourOf(ShadeSlot(trace, level - 1)),
                    static_cast<uint8_t>(ShadeIndex(trace, level - 1)));
      }
    });
  }
}

}  // namespace

int32_t TraceLevelOfWord(uint32_t word, int32_t levels) {
  // The fewer bits a word has, the more faded it is. With 3 levels, six bits give level 0, five
  // give 1, and four or fewer give 2. More than six bits, as in trace 7's word, would go negative
  // and are clamped to 0.
  if (levels <= 1) return 0;
  const int32_t faded = 6 - __builtin_popcount(word & kAllTraceBits);
  return std::clamp(faded, 0, levels - 1);
}

namespace {

// Brightness factors of the six shades, brightest first: one row for trace 1, one for trace 2 and
// one shared by the other traces.
const double kRampFactors[3][6] = {{0.9, 0.7, 0.6, 0.4, 0.3, 0.2},
                                   {0.9, 0.8, 0.6, 0.4, 0.3, 0.2},
                                   {0.9, 0.7, 0.6, 0.4, 0.3, 0.1}};

// The negated comparison also sends a NaN to 0, before the conversion to an integer would be
// undefined. The upper limit matters for factors above 1.
int32_t ScaledBrightness(int32_t brightness, double factor) {
  const double b = std::round(brightness * factor);
  if (!(b > 0.0)) return 0;
  return b > 255.0 ? 255 : static_cast<int32_t>(b);
}

// Hue and saturation stay and brightness alone is scaled. Each shade is stored twice, as a display
// colour and as a palette entry, and the two must stay in step because WriteTraceEntries writes
// the entry's colour beside the display colour's index.
void BuildShadeRamp(int32_t trace, RgbColour rgb) {
  const sHsb base = RgbToHsb(rgb);
  const double* factors = kRampFactors[trace == 1 ? 0 : trace == 2 ? 1 : 2];
  for (int32_t k = 0; k < 6; ++k) {
    const RgbColour shade = HsbToRgb({base.hue, base.saturation, ScaledBrightness(base.brightness, factors[k])});
    g_ScopePalette.SetColor(ShadeIndex(trace, k), shade);
    PaletteS().entries[ShadeSlot(trace, k)] = RgbTo565(shade);
  }
  // Trace 7 has no main shade. The brightness is read at this moment, so a later change of it
  // shows once the trace's colour is set again, with force if the colour is the same.
  if (trace <= 6) {
    const double f = MainShadeFactor(trace, PaletteN().WaveformBrightness());
    const RgbColour shade = HsbToRgb({base.hue, base.saturation, ScaledBrightness(base.brightness, f)});
    g_ScopePalette.SetColor(MainShadeIndex(trace), shade);
    PaletteS().entries[MainShadeSlot(trace)] = RgbTo565(shade);
  }
}

}  // namespace

// ---- colours

uint16_t RgbTo565(RgbColour rgb) {
  // Adding 127, half the divisor, rounds to the nearest step: 128 gives 4095 / 255 = 16 in five
  // bits.
  const uint32_t r = (RgbRed(rgb) * 31u + 127u) / 255u;
  const uint32_t g = (RgbGreen(rgb) * 63u + 127u) / 255u;
  const uint32_t b = (RgbBlue(rgb) * 31u + 127u) / 255u;
  return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

RgbColour Rgb565ToRgb(uint16_t word) {
  // Full scale maps to full scale, 31 to 255, which a plain shift would not do. Converting the
  // result back with RgbTo565 gives the same word.
  const uint32_t r = (word >> 11) & 0x1F, g = (word >> 5) & 0x3F, b = word & 0x1F;
  return MakeRgb(static_cast<uint8_t>((r * 255u + 15u) / 31u), static_cast<uint8_t>((g * 255u + 31u) / 63u),
                 static_cast<uint8_t>((b * 255u + 15u) / 31u));
}

// Hue is in degrees 0-359, saturation and brightness are 0-255; these are not the percent units of
// sHsv. Black and greys have no hue and return 0 for it, which also avoids dividing by zero.
sHsb RgbToHsb(RgbColour rgb) {
  const int32_t r = RgbRed(rgb), g = RgbGreen(rgb), b = RgbBlue(rgb);
  const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
  sHsb out{0, 0, mx};
  if (mx == 0) return out;
  out.saturation = static_cast<int32_t>(std::lround(255.0 * (mx - mn) / mx));
  if (mx == mn) return out;
  const double d = mx - mn;
  double h;
  if (mx == r)
    h = 60.0 * (g - b) / d;
  else if (mx == g)
    h = 60.0 * (b - r) / d + 120.0;
  else
    h = 60.0 * (r - g) / d + 240.0;
  // Red as the maximum with more blue than green gives a negative angle: (255, 0, 128) yields -30,
  // which becomes 330.
  int32_t hue = static_cast<int32_t>(std::lround(h)) % 360;
  if (hue < 0) hue += 360;
  out.hue = hue;
  return out;
}

// The inverse of RgbToHsb. Hue 330 with saturation and brightness 255 falls in sector 5 with f =
// 0.5, so q is 127.5, rounded to 128, and the result is (255, 0, 128). Hues outside 0-359 wrap;
// the other two are clamped.
RgbColour HsbToRgb(const sHsb& hsb) {
  const double v = std::clamp(hsb.brightness, 0, 255);
  const double s = std::clamp(hsb.saturation, 0, 255) / 255.0;
  int32_t hue = hsb.hue % 360;
  if (hue < 0) hue += 360;
  const auto byte = [](double x) { return static_cast<uint8_t>(std::clamp(std::lround(x), 0L, 255L)); };
  if (s == 0.0) return MakeRgb(byte(v), byte(v), byte(v));
  const int32_t sector = hue / 60;
  const double f = (hue % 60) / 60.0;
  const double p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
  switch (sector) {
    case 0: return MakeRgb(byte(v), byte(t), byte(p));
    case 1: return MakeRgb(byte(q), byte(v), byte(p));
    case 2: return MakeRgb(byte(p), byte(v), byte(t));
    case 3: return MakeRgb(byte(p), byte(q), byte(v));
    case 4: return MakeRgb(byte(t), byte(p), byte(v));
    default: return MakeRgb(byte(v), byte(p), byte(q));
  }
}

namespace {

// Indexes 20-66.
constexpr sHsv kDefaultColours[kLastDisplayColour - kFirstDisplayColour + 1] = {
    {3, 11, 4},    {17, 100, 100}, {30, 100, 100}, {77, 100, 100}, {91, 100, 100}, {55, 100, 100},
    {100, 50, 80}, {0, 0, 100},    {50, 85, 90},   {9, 100, 100},  {0, 0, 45},     {0, 0, 35},
    {0, 0, 0},     {30, 100, 100}, {0, 0, 47},     {0, 0, 100},    {0, 0, 80},     {15, 100, 100},
    {0, 100, 100}, {0, 0, 20},     {0, 0, 0},      {0, 0, 70},     {0, 100, 100},  {15, 100, 100},
    {100, 100, 100}, {17, 100, 100}, {30, 100, 100}, {80, 100, 100}, {91, 100, 100}, {50, 100, 50},
    {0, 100, 90},  {12, 100, 100}, {50, 100, 70},  {0, 0, 100},    {0, 0, 100},    {0, 0, 100},
    {33, 75, 75},  {65, 100, 100}, {83, 75, 100},  {100, 90, 75},  {9, 100, 100},  {15, 100, 90},
    {0, 0, 100},   {0, 0, 25},     {59, 75, 88},   {79, 80, 79},   {81, 80, 81}};
// These two indexes have fixed colours: the constructor replaces their table values, and
// SetColorHSV and CopyColor refuse them.
constexpr int32_t kWindowTextIndex = 40;
constexpr int32_t kButtonFaceIndex = 41;
constexpr RgbColour kWindowText = MakeRgb(0, 0, 0);
constexpr RgbColour kButtonFace = MakeRgb(192, 192, 192);
// The system palette's reserved entries: 0-9 its first ten, 10-19 its last ten (the display's
// 246-255), in the colours the desktop gives them; a control that names no colours of its own
// draws its text in entry 0 on entry 19.
constexpr int32_t kReservedColourCount = 20;
constexpr RgbColour kReservedColours[kReservedColourCount] = {
    MakeRgb(0, 0, 0),       MakeRgb(128, 0, 0),     MakeRgb(0, 128, 0),     MakeRgb(128, 128, 0),
    MakeRgb(0, 0, 128),     MakeRgb(128, 0, 128),   MakeRgb(0, 128, 128),   MakeRgb(192, 192, 192),
    MakeRgb(192, 220, 192), MakeRgb(166, 202, 240), MakeRgb(255, 251, 240), MakeRgb(160, 160, 164),
    MakeRgb(128, 128, 128), MakeRgb(255, 0, 0),     MakeRgb(0, 255, 0),     MakeRgb(255, 255, 0),
    MakeRgb(0, 0, 255),     MakeRgb(255, 0, 255),   MakeRgb(0, 255, 255),   MakeRgb(255, 255, 255)};
// Index 20, the first display colour, lies below this limit, so it changes through SetColor but
// not through SetColorHSV or CopyColor.
constexpr int32_t kFirstSettable = 21;
// Length of the (red, green, blue) vector above which a colour counts as bright. For greys the
// border lies between 127 (219.97) and 128 (221.7).
constexpr double kBrightLength = 220.0;

RgbColour EntryRgb(const sPaletteEntry& e) { return MakeRgb(e.red, e.green, e.blue); }

}  // namespace

// All three inputs are percentages, the hue circle included. The sector borders are chosen so that
// the unsigned terms cannot go below zero: at hue 33 the second sector still gives 200 - 198 = 2.
// Hue 50, saturation 85, value 90 has bases 0, 100, 100 and becomes (34, 229, 229), fractions
// being cut off.
sPaletteEntry HsvToPaletteEntry(int32_t hue, int32_t saturation, int32_t value) {
  const uint32_t h = static_cast<uint32_t>(std::clamp(hue, 0, 100));
  const uint32_t s = static_cast<uint32_t>(std::clamp(saturation, 0, 100));
  const uint32_t v = static_cast<uint32_t>(std::clamp(value, 0, 100));
  uint32_t x, y, z;
  if (h < 17) {
    x = 100, y = 6 * h, z = 0;
  } else if (h < 34) {
    x = 200 - 6 * h, y = 100, z = 0;
  } else if (h < 51) {
    x = 0, y = 100, z = 6 * h - 200;
  } else if (h < 67) {
    x = 0, y = 400 - 6 * h, z = 100;
  } else if (h < 84) {
    x = 6 * h - 400, y = 0, z = 100;
  } else {
    x = 100, y = 0, z = 6 * (100 - h);
  }
  auto component = [&](uint32_t base) {
    return static_cast<uint8_t>((s * base + 100 * (100 - s)) * v * 255 / 1000000);
  };
  return sPaletteEntry{component(x), component(y), component(z), 1};
}

// An index outside the table yields the first display colour, so the reference is valid for any
// argument.
const sHsv& DefaultDisplayColour(int32_t index) {
  if (index < kFirstDisplayColour || index > kLastDisplayColour) index = kFirstDisplayColour;
  return kDefaultColours[index - kFirstDisplayColour];
}

// The hues 0-100 form a ring of 101 values: 101 becomes 0, 105 becomes 4 and -1 becomes 100.
int32_t WrapHue(int32_t hue, int32_t change) {
  const int32_t h = hue + change;
  if (h > 100) return h % 100 - 1;
  if (h < 0) return h + 101;
  return h;
}

// Rounded scaling maps full scale to full scale, so 31 from 5 to 8 bits gives 255. Without
// rounding the value is multiplied or divided by a power of two, and 31 gives 248. Widths outside
// 1-16 return 0.
int32_t ScaleColorBits(int32_t v, int32_t fromBits, int32_t toBits, bool rounded) {
  if (fromBits <= 0 || toBits <= 0 || fromBits > 16 || toBits > 16) return 0;
  if (rounded)
    return static_cast<int32_t>(static_cast<double>(v) * ((1 << toBits) - 1) / ((1 << fromBits) - 1) + 0.5);
  if (toBits > fromBits) return v * (1 << (toBits - fromBits));
  return v / (1 << (fromBits - toBits));
}

cScopePalette::cScopePalette() {
  std::fill(std::begin(colours_), std::end(colours_), RgbColour{0});
  std::copy(std::begin(kReservedColours), std::end(kReservedColours), colours_);
  for (int32_t i = kFirstDisplayColour; i <= kLastDisplayColour; ++i) {
    const sHsv& c = DefaultDisplayColour(i);
    colours_[i] = EntryRgb(HsvToPaletteEntry(c.hue, c.saturation, c.value));
  }
  // Has to come after the loop, which fills these two indexes from the default table as well.
  colours_[kWindowTextIndex] = kWindowText;
  colours_[kButtonFaceIndex] = kButtonFace;
}

int32_t cScopePalette::SetColorHSV(int32_t index, const sHsv& hsv) {
  if (index < kFirstSettable || index >= kDisplayColourCount || index == kWindowTextIndex ||
      index == kButtonFaceIndex)
    return 0;
  // Recalled values outside the percent range are refused.
  for (int32_t v : {hsv.hue, hsv.saturation, hsv.value})
    if (v < 0 || v > 100) return 0;
  RgbColour c = EntryRgb(HsvToPaletteEntry(hsv.hue, hsv.saturation, hsv.value));
  // A colour equal to the background would be invisible on it, so the lowest bit of blue is
  // flipped. The check uses the background of this moment and is not repeated when the background
  // changes.
  if (c == colours_[kDisplayBackgroundIndex]) c ^= MakeRgb(0, 0, 1);
  colours_[index] = c;
  return 1;
}

// The source may be any index, including the reserved and fixed ones; the destination has the same
// limits as in SetColorHSV.
int32_t cScopePalette::CopyColor(int32_t dest, int32_t src) {
  if (dest < kFirstSettable || dest >= kDisplayColourCount || dest == kWindowTextIndex ||
      dest == kButtonFaceIndex || src < 0 || src >= kDisplayColourCount)
    return 0;
  RgbColour c = colours_[src];
  if (c == colours_[kDisplayBackgroundIndex]) c ^= MakeRgb(0, 0, 1);
  colours_[dest] = c;
  return 1;
}

bool cScopePalette::IsBright(int32_t index) const {
  const RgbColour c = GetColor(index);
  const double r = RgbRed(c), g = RgbGreen(c), b = RgbBlue(c);
  return std::sqrt(r * r + g * g + b * b) > kBrightLength;
}

// Unlike SetColorHSV it accepts the reserved and fixed indexes too and does not keep the colour
// apart from the background.
void cScopePalette::SetColor(int32_t index, RgbColour rgb) {
  if (index >= 0 && index < kDisplayColourCount) colours_[index] = rgb;
}

RgbColour cScopePalette::GetColor(int32_t index) const {
  return index >= 0 && index < kDisplayColourCount ? colours_[index] : 0;
}

bool cScopePalette::GetColorBGR(int32_t index, uint8_t out[3]) const {
  if (index < 0 || index >= kDisplayColourCount) return false;
  out[0] = RgbBlue(colours_[index]);
  out[1] = RgbGreen(colours_[index]);
  out[2] = RgbRed(colours_[index]);
  return true;
}

// ---- the palette

int32_t PaletteEntryOfKey(int32_t key) {
  // Must stay the exact inverse of ColourKeyOfEntry. Keys 28-32 do not follow the entry order: 28
  // is entry 9, but 30 is entry 8.
  if (key >= 20 && key <= 27) return key - 20;
  if (key >= 56 && key <= 63) return key - 56 + 13;
  switch (key) {
    case 28: return 9;
    case 30: return 8;
    case 29: return 10;
    case 32: return 11;
    case 31: return 12;
    case 42: return 21;
    default: return -1;
  }
}

// Entries above 21 have no key; for the -1 they get, SetPaletteColour leaves the display colours
// alone.
int32_t ColourKeyOfEntry(int32_t entry) {
  if (entry >= 0 && entry <= 7) return entry + 20;
  if (entry >= 13 && entry <= 20) return entry - 13 + 56;
  switch (entry) {
    case 9: return 28;
    case 8: return 30;
    case 10: return 29;
    case 11: return 32;
    case 12: return 31;
    case 21: return 42;
    default: return -1;
  }
}

uint16_t GetPaletteEntry(int32_t index) {
  return index >= 0 && index < kPaletteEntryCount ? PaletteS().entries[index] : 0;
}

// Brightness 0, 50 and 100 give factors 0.2, 0.5 and 0.8; trace 3 gets a tenth more, 0.88 at 100.
double MainShadeFactor(int32_t trace, int32_t waveformBrightness) {
  const double base = 0.2 + 0.006 * waveformBrightness;
  return trace == 3 ? 1.1 * base : base;
}

int32_t SetPaletteColour(int32_t index, RgbColour rgb, int32_t force) {
  if (index < 0 || index >= kPaletteEntryCount) return 0;
  const uint16_t word = RgbTo565(rgb);
  // The comparison is made in 5-6-5 form, so a change too small to alter the word, such as red 200
  // to 201, is dropped and returns 0. With force the shades are rebuilt even for an equal colour.
  if (word == PaletteS().entries[index] && force == 0) return 0;
  PaletteS().entries[index] = word;
  const int32_t key = ColourKeyOfEntry(index);
  if (key >= 0) g_ScopePalette.SetColor(key, rgb);
  if (index >= 1 && index <= 7) BuildShadeRamp(index, rgb);
  return 1;
}

void SetColourByKey(int32_t key, int32_t plane, RgbColour rgb, int32_t force) {
  const int32_t entry = PaletteEntryOfKey(key);
  if (entry < 0) return;
  if (SetPaletteColour(entry, rgb, force)) WritePlaneColours(plane, entry);
}

// Scheme colour 0 goes to entry 1; entry 0 is left alone. The look-up memory is not written here,
// so a plane write has to follow.
void LoadColourScheme() {
  const RgbColour* scheme = PaletteN().CurrentScheme();
  if (!scheme) return;
  for (int32_t entry = 1; entry <= kSchemeColourCount; ++entry) SetPaletteColour(entry, scheme[entry - 1], 1);
}

void ApplyGraphicsColours(int32_t plane, const RgbColour* channelColours) {
  // The array must hold six colours, for traces 1-6. While the stopped display is frozen, neither
  // the entries nor the look-up memory change.
  if (!channelColours || PaletteN().StoppedDisplayFrozen()) return;
  for (int32_t entry = 1; entry <= 6; ++entry) {
    SetPaletteColour(entry, channelColours[entry - 1], 1);
    WritePlaneColours(plane, entry);
  }
}

// Entries 8, 20 and 11 share word 0x4000, so whichever is written last decides its colour. An
// entry without a branch, such as 0 or 13, changes no word but still updates the trace levels and
// refreshes the offscreen image.
void WritePlaneColours(int32_t plane, int32_t entry) {
  RefreshTraceDescriptors(plane);
  if (entry >= 1 && entry <= 6) {
    WriteTraceEntries(plane, entry);
  } else if (entry == 7) {
    for (int32_t n = 1; n <= 7; ++n) WriteTraceEntries(plane, n);
  } else if (entry == 8 || entry == 20) {
    WriteLookup(0x4000, 1, LookupColourOf(entry), PaletteN().MaskTestOn() ? 63 : kBackgroundIndex);
  } else if (entry == 9) {
    WriteLookup(0x2000, 1, LookupColourOf(9), 28);
    WriteLookup(0x6000, 1, LookupColourOf(9), 28);
  } else if (entry == 10) {
    WriteLookup(0x7000, kLookupPageSize, LookupColourOf(10), 29);
  } else if (entry == 11) {
    WriteLookup(0x0000, 1, LookupColourOf(11), kBackgroundIndex);
    WriteLookup(0x4000, 1, LookupColourOf(11), kBackgroundIndex);
  } else if (entry == 12) {
    WriteLookup(0x1000, 1, LookupColourOf(12), 31);
    WriteLookup(0x5000, 1, LookupColourOf(12), 31);
  }
  PaletteN().RefreshOffscreen();
}

void WriteAllPlaneColours(int32_t plane, int32_t graticule) {
  RefreshTraceDescriptors(plane);
  const uint8_t maskIndex = PaletteN().MaskTestOn() ? 63 : kBackgroundIndex;
  // Where several planes meet, the overlap colour (entry 7, index 27) shows.
  FillPage(0x0000, 11, kBackgroundIndex, 7, 27);
  FillPage(0x4000, 8, maskIndex, 7, 27);
  FillPage(0x1000, 12, 31, 7, 27);
  FillPage(0x5000, 12, 31, 7, 27);
  FillPage(0x2000, 9, 28, 7, 27);
  FillPage(0x6000, 9, 28, 7, 27);
  if (graticule) WriteLookup(0x7000, kLookupPageSize, LookupColourOf(10), 29);
  // Must follow the page fills, which cover whole pages and would wipe out the trace words.
  for (int32_t n = 1; n <= 7; ++n) WriteTraceEntries(plane, n);
  PaletteN().RefreshOffscreen();
}

void CopyColourShadow(uint8_t* out) {
  // The caller's buffer must hold kColourShadowSize bytes; a null pointer is ignored.
  if (out) std::memcpy(out, PaletteS().shadow, kColourShadowSize);
}

// Returns 0 both for an entry out of range and for a word not written since the last reset;
// GetLookupIndex answers 0xFF in the same two cases.
uint32_t GetLookupColour(uint32_t entry) {
  return entry < kLookupEntryCount ? PaletteS().lookup[entry] : 0;
}
uint8_t GetLookupIndex(uint32_t entry) {
  return entry < kLookupEntryCount ? PaletteS().shadow[entry] : 0xFF;
}

cPaletteNeighbours& PaletteNeighbours() { return PaletteN(); }
void InstallPaletteNeighbours(std::unique_ptr<cPaletteNeighbours> impl) {
  g_paletteNeighbours.Install(std::move(impl));
}

// These defaults read the controls at each call, so a changed control reaches the look-up memory
// with the next colour write.
int32_t cPaletteNeighbours::WaveformBrightness() { return GetControlInt(24, 25); }
bool cPaletteNeighbours::MaskTestOn() { return GetControlInt(23, 0) != 0; }
bool cPaletteNeighbours::StoppedDisplayFrozen() { return GetControlInt(24, 7) != 0; }
const RgbColour* cPaletteNeighbours::CurrentScheme() {
  // One shared array, refilled at each call: the pointer stays valid, but the next call overwrites
  // the colours behind it.
  static RgbColour colours[kSchemeColourCount];
  CurrentSchemeBoardColours(colours);
  return colours;
}

// Sets the stored state directly, without the scan wait or an offscreen refresh, and leaves the
// installed neighbours in place. The colour scheme has to be loaded and the planes written again
// afterwards.
void ResetPalette() {
  sPaletteState& s = PaletteS();
  for (int32_t i = 0; i < kPaletteEntryCount; ++i) s.entries[i] = static_cast<uint16_t>(i);
  std::memset(s.lookup, 0, sizeof(s.lookup));
  std::memset(s.shadow, 0xFF, sizeof(s.shadow));
  for (int32_t& l : s.traceLevels) l = 1;
  g_ScopePalette = cScopePalette();
}
