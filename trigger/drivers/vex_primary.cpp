/*
 * Computes the four 16-bit bank words that set up the primary trigger chip. Setters store sources,
 * values and mode parameters; a word method turns them into source and pattern bits in banks 0 to
 * 2 and a mode word in bank 3; WriteBanks then sends the result. Source bits are ORed in from
 * select and pattern tables copied from the family's bit table, so ClearBanks has to come before a
 * word method. The same class picks delay calibration records by time and passes codes to the two
 * delay DACs.
 */
#include "trigger/drivers/vex_primary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "acquisition/dac.h"
#include "trigger/trigger_latch.h"

namespace {

// Bank 2 bits: the first pattern term's inputs A-D.
constexpr uint32_t kEnP1A = 0x1, kEnP1B = 0x2, kEnP1C = 0x4, kEnP1D = 0x8;
// The bits the state word looks for in banks 0 and 1.
constexpr uint32_t kStateSourceBits = 0xF0F;
// Mode words of bank 3.
constexpr uint32_t kWordGlitch = 0x9082, kWordTimedData = 0xA090, kWordEdge = 0xA050,
                   kWordPattern2Timed = 0x2081, kWordPattern2 = 0x8041, kWordPattern3 = 0x9041,
                   kWordStateAnd = 0xA101, kWordStateNand = 0xA102, kWordStateLevelAnd = 0xA110,
                   kWordStateLevelNand = 0xA100, kWordTransitionLonger = 0x8084,
                   kWordTransitionShorter = 0x9102, kWordSetup = 0x5202, kWordHold = 0x1102,
                   kWordRuntTimed = 0x4108, kWordRuntNeg = 0xA830, kWordRuntPos = 0xA430,
                   kWordRuntEither = 0xAC30, kWordPatternLogicTimed = 0xE081,
                   kWordSecondary = 0xE010, kWordPulseGreater = 0x8082;

// Fixed select codes of the external input and of the source without a level.
constexpr uint32_t kSelectExternal[6] = {0x800, 0x810, 0, 0, 0, 0};
// By the bank 2 bit names, 0x10 is ENP1EXT and 0x400 is ENEXT1X, so code 0 sets both and code 1
// just the second.
constexpr uint32_t kSelectLine[6] = {0x410, 0x400, 0, 0, 0, 0};

// Indexed by bank and bit. The names also decode the mode words above: kWordEdge, 0xA050, has bits
// 4, 6, 13 and 15 set, which are ENTDIN, ENPATT1QUALB, DATAMUXASEL1 and CLKMUXBSEL1.
constexpr const char* kBankBitNames[4][16] = {
    {"EN1UX", "EN1UXB", "EN1LX", "EN1LXB", "EN1UY", "EN1UYB", "EN1LY", "EN1LYB", "EN2UX", "EN2UXB",
     "EN2LX", "EN2LXB", "EN2UY", "EN2UYB", "EN2LY", "EN2LYB"},
    {"EN3UX", "EN3UXB", "EN3LX", "EN3LXB", "EN3UY", "EN3UYB", "EN3LY", "EN3LYB", "EN4UX", "EN4UXB",
     "EN4LX", "EN4LXB", "EN4UY", "EN4UYB", "EN4LY", "EN4LYB"},
    {"ENP1A", "ENP1B", "ENP1C", "ENP1D", "ENP1EXT", "ENP2A", "ENP2B", "ENP2C", "ENP2D", "ENP2EXT",
     "ENEXT1X", "ENEXT2X", "ENEXT3X", "ENEXT1Y", "ENEXT2Y", "ENEXT3Y"},
    {"ENPATT1BQUALA", "ENPATT1QUALA", "ENP2P2LSTB", "ENP2LSTB", "ENTDIN", "ENRUNT",
     "ENPATT1QUALB", "ENPATT1BQUALB", "ENPATT2QUALB", "ENPATT2BQUALB", "PRUNTEN", "NRUNTEN",
     "DATAMUXASEL0", "DATAMUXASEL1", "CLKMUXBSEL0", "CLKMUXBSEL1"},
};

// One family's table in its compact form: source select rows (sources 0/2 and 1/3) and the four
// pattern fields of sources 0/2 (sources 1/3 shifted left by 8).
struct sCompactTable {
  // The six columns are the source value codes: 0 rising, 1 falling, 2 don't care (no bits), 3 and
  // 4 as chosen by EdgeQualifierBits, 5 either slope.
  uint32_t selA02[6], selA13[6], selB02[6], selB13[6];
  uint32_t patAHigh[4], patALow[4], patBHigh[4], patBLow[4];
};

constexpr sCompactTable kVexPrimaryKandor = {
    {0x2, 0x1, 0, 0x20, 0x10, 0}, {0x200, 0x100, 0, 0x2000, 0x1000, 0},
    {0x2, 0x1, 0, 0x20, 0x10, 0}, {0x200, 0x100, 0, 0x2000, 0x1000, 0},
    {0, 0x4, 0x8, 0xC},           {0, 0x2, 0x1, 0x3},
    {0, 0x40, 0x80, 0xC0},        {0, 0x20, 0x10, 0x30}};
constexpr sCompactTable kVexPrimaryTolvi = {
    {0x2, 0x1, 0, 0x20, 0x10, 0}, {0x200, 0x100, 0, 0x2000, 0x1000, 0},
    {0x1, 0x1, 0, 0x80, 0x40, 0}, {0x100, 0x100, 0, 0x8000, 0x4000, 0},
    {0, 0x8, 0x4, 0xC},           {0, 0x2, 0x1, 0x3},
    {0, 0x80, 0x40, 0xC0},        {0, 0x20, 0x10, 0x30}};
// Unlike the other two families, this one has bits in column 5, so an either slope selects the
// same bits as a rising one.
constexpr sCompactTable kVexPrimaryVelmar = {{0x4, 0x8, 0, 0x40, 0x80, 0x4},
                                             {0x400, 0x800, 0, 0x4000, 0x8000, 0x400},
                                             {0x4, 0x4, 0, 0x80, 0x40, 0x4},
                                             {0x400, 0x400, 0, 0x8000, 0x4000, 0x400},
                                             {0, 0x1, 0x2, 0x3},
                                             {0, 0x4, 0x8, 0xC},
                                             {0, 0x10, 0x20, 0x30},
                                             {0, 0x40, 0x80, 0xC0}};

// Layout in words: 0-23 select A and 24-47 select B, six per source; then four per source for each
// pattern field: 48-63 A high, 64-79 A low, 80-95 B high, 96-111 B low. Expand and the model's
// constructor must agree on these offsets.
struct sBitTable {
  uint32_t w[kVexBitTableWords] = {};
};

sBitTable Expand(const sCompactTable& c) {
  sBitTable t;
  for (int32_t s = 0; s < 4; ++s) {
    const bool odd = (s & 1) != 0;
    // Sources 0 and 2 can share a row because BankOf puts them in different banks; 1 and 3 use the
    // upper byte of those banks. Kandor's A high word 1, 0x4, thus becomes 0x400 for sources 1 and
    // 3.
    const int32_t shift = odd ? 8 : 0;
    for (int32_t code = 0; code < 6; ++code) {
      t.w[6 * s + code] = odd ? c.selA13[code] : c.selA02[code];
      t.w[24 + 6 * s + code] = odd ? c.selB13[code] : c.selB02[code];
    }
    for (int32_t k = 0; k < 4; ++k) {
      t.w[48 + 4 * s + k] = c.patAHigh[k] << shift;
      t.w[64 + 4 * s + k] = c.patALow[k] << shift;
      t.w[80 + 4 * s + k] = c.patBHigh[k] << shift;
      t.w[96 + 4 * s + k] = c.patBLow[k] << shift;
    }
  }
  return t;
}

constexpr double kDelayRange = 5e-9;
constexpr double kDelayCeiling = 2e-8;
constexpr double kDelayEpsilon = 1e-12;

}  // namespace

// The tables are expanded once, on the first call, and live until the program ends, so callers may
// keep the pointer.
const uint32_t* VexBitTable(eVexFamily family) {
  static const sBitTable kandor = Expand(kVexPrimaryKandor), velmar = Expand(kVexPrimaryVelmar),
                         tolvi = Expand(kVexPrimaryTolvi);
  switch (family) {
    case eVexFamily::kVelmar: return velmar.w;
    case eVexFamily::kTolvi: return tolvi.w;
    default: return kandor.w;
  }
}

// Raw slopes and codes run opposite ways: raw 1 gives code 0 and raw 0 gives code 1. Passing a
// code where a raw slope is expected would swap rising and falling.
int32_t VexSlopeCode(int32_t slope) {
  return slope == 1 ? kVexRising : slope == 0 ? kVexFalling : kVexEither;
}

// The bit table is copied, so it need not outlive the call, while the chip, DAC and calibration
// pointers are kept and must stay valid. A null table means Kandor.
cVexIIPrimaryTrigger::cVexIIPrimaryTrigger(cVexIITrig* banks, cDac* clockDac, cDac* dataDac,
                                           const sVexCalRecord& cal, const uint32_t* bitTable)
    : bankAccess_(banks), clockDac_(clockDac), dataDac_(dataDac), cal_(cal) {
  if (!bitTable) bitTable = VexBitTable(eVexFamily::kKandor);
  for (int32_t s = 0; s < 4; ++s) {
    for (int32_t code = 0; code < kCodes; ++code) {
      selectA_[s][code] = bitTable[6 * s + code];
      selectB_[s][code] = bitTable[24 + 6 * s + code];
    }
  }
  // Entry 4n + j = low field word (n / 4, j) OR high field word n.
  for (int32_t n = 0; n < 16; ++n) {
    // A pattern code is thus 4 * high + low. Code 9 of source 0 comes from n = 2 and j = 1; for
    // Kandor's A table that is low 0x2 OR high 0x8, so 0xA.
    for (int32_t j = 0; j < 4; ++j) {
      const int32_t e = 4 * n + j;
      patternA_[e / 16][e % 16] = bitTable[64 + 4 * (n / 4) + j] | bitTable[48 + n];
      patternB_[e / 16][e % 16] = bitTable[96 + 4 * (n / 4) + j] | bitTable[80 + n];
    }
  }
  ClearSources();
  ClearBanks();
}

// ---- selection

int32_t cVexIIPrimaryTrigger::BankOf(int32_t source) {
  // Sources outside 0-3, such as 36 and 37, share bank 2 with the pattern input enables. No source
  // maps to bank 3, which is left to the mode word.
  if (source == 0 || source == 1) return 1;
  if (source == 2 || source == 3) return 0;
  return 2;
}

uint32_t cVexIIPrimaryTrigger::Select(int32_t source, int32_t code) const {
  // Codes outside the table's six columns select nothing.
  if (code < 0 || code >= kCodes) return 0;
  // The alternate table affects the analog sources alone, so SetAlternateSelect must come before
  // the bits are composed. On Tolvi, source 1 with code 0 gives 0x200 from table A and 0x100 from
  // table B.
  if (source >= 0 && source <= 3) return alternate_ ? selectB_[source][code] : selectA_[source][code];
  if (source == 36) return kSelectExternal[code];
  if (source == 37) return kSelectLine[code];
  return 0;
}

void cVexIIPrimaryTrigger::OrInto(int32_t source, uint32_t bits) { banks_[BankOf(source)] |= bits; }

// A cleared value is 0, the rising code, so a source that SelectSingleSource enables afterwards
// acts as rising until it gets a value.
void cVexIIPrimaryTrigger::ClearSources() {
  std::fill(std::begin(enabled_), std::end(enabled_), 0);
  std::fill(std::begin(value_), std::end(value_), 0);
}

// edgeSlope_ keeps the raw slope while the source value gets the converted code. The source is not
// enabled here; SelectSingleSource or SetSourceValue does that.
void cVexIIPrimaryTrigger::SetEdgeSource(int32_t source, int32_t slope) {
  edgeSource_ = source;
  edgeSlope_ = slope;
  SetSourceSlope(source, slope);
}

void cVexIIPrimaryTrigger::SetSourceSlope(int32_t source, int32_t slope) {
  if (source < 0 || source >= kSources) return;
  value_[source] = VexSlopeCode(slope);
}

// Takes a code as it is, without the conversion SetSourceSlope makes, and also enables the source.
void cVexIIPrimaryTrigger::SetSourceValue(int32_t source, int32_t value) {
  if (source < 0 || source >= kSources) return;
  enabled_[source] = 1;
  value_[source] = value;
}

void cVexIIPrimaryTrigger::SetSourcePattern(int32_t source, int32_t value) {
  if (source < 0 || source >= kSources) return;
  // Don't care switches the source off but keeps its old value, which returns if
  // SelectSingleSource enables it again.
  if (value == kVexDontCare) {
    enabled_[source] = 0;
    return;
  }
  SetSourceValue(source, value);
}

// Leaves the values alone; an out-of-range source ends with all sources disabled.
void cVexIIPrimaryTrigger::SelectSingleSource(int32_t source) {
  std::fill(std::begin(enabled_), std::end(enabled_), 0);
  if (source >= 0 && source < kSources) enabled_[source] = 1;
}

int32_t cVexIIPrimaryTrigger::GetSourceValue(int32_t source) const {
  return source >= 0 && source < kSources ? value_[source] : 0;
}

bool cVexIIPrimaryTrigger::IsSourceEnabled(int32_t source) const {
  return source >= 0 && source < kSources && enabled_[source] != 0;
}

// ---- bits

void cVexIIPrimaryTrigger::SourceBits() {
  for (int32_t s = kSources - 1; s >= 0; --s) {
    if (!enabled_[s]) continue;
    // Sources 4 to 35 have no select bits, but the hook still runs for them.
    if (s <= 3 || s == 36 || s == 37) OrInto(s, Select(s, value_[s]));
    SourceHook(s == 37 ? 1 : 0);
  }
}

// Turns on first-term inputs crosswise: sources 0 and 1 drive C and D, 2 and 3 drive A and B.
// Codes 3 to 5 set nothing, and with zeroValueOnly just code 0 does.
void cVexIIPrimaryTrigger::EdgeBits(bool zeroValueOnly) {
  static constexpr uint32_t kBits[4] = {kEnP1C, kEnP1D, kEnP1A, kEnP1B};
  for (int32_t s = 3; s >= 0; --s) {
    if (!enabled_[s]) continue;
    const int32_t v = value_[s];
    if (zeroValueOnly ? v == 0 : (v >= 0 && v <= 2)) banks_[2] |= kBits[s];
  }
}

// The counted words use this in place of SourceBits: rising and falling both select column 0,
// sources 36 and 37 are left out and the hook is not called. A falling source 0 on Kandor gives
// 0x2 in bank 1 here, where SourceBits gives 0x1 from the same table A.
void cVexIIPrimaryTrigger::PatternSourceBits() {
  for (int32_t s = 3; s >= 0; --s) {
    if (!enabled_[s]) continue;
    int32_t v = value_[s];
    if (v == 0 || v == 1) v = 0;
    if (v > 5) v = 6;  // selects nothing
    OrInto(s, Select(s, v));
  }
}

// Tests the raw slope, not the code: rising and either take column 3, falling takes column 4. The
// edge source need not be enabled.
void cVexIIPrimaryTrigger::EdgeQualifierBits() {
  if (edgeSource_ < 0 || edgeSource_ > 3) return;
  OrInto(edgeSource_, Select(edgeSource_, edgeSlope_ != 0 ? 3 : 4));
}

// Selects column 0 whatever the edge slope is, and also ignores whether the source is enabled.
void cVexIIPrimaryTrigger::EdgeSelectBits() {
  if (edgeSource_ < 0 || edgeSource_ > 3) return;
  OrInto(edgeSource_, Select(edgeSource_, 0));
}

// Maps the values 3 and 4 onto the rising and falling columns; enabled sources with other values
// add nothing.
void cVexIIPrimaryTrigger::EdgeValueBits() {
  for (int32_t s = 3; s >= 0; --s) {
    if (!enabled_[s]) continue;
    if (value_[s] == 3) OrInto(s, Select(s, 0));
    if (value_[s] == 4) OrInto(s, Select(s, 1));
  }
}

// Both terms may name the same source, as in the runt and transition words; their bits then meet
// in one bank. Codes are masked to 0-15 to stay inside the tables.
void cVexIIPrimaryTrigger::Pattern(int32_t aSource, int32_t aCode, int32_t bSource,
                                   int32_t bCode) {
  if (aSource >= 0 && aSource <= 3) OrInto(aSource, patternA_[aSource][aCode & 15]);
  if (bSource >= 0 && bSource <= 3) OrInto(bSource, patternB_[bSource][bCode & 15]);
  // The pattern tables of the external input and of source 37 are empty.
}

// ---- words

void cVexIIPrimaryTrigger::ClearBanks() { std::fill(std::begin(banks_), std::end(banks_), 0u); }

void cVexIIPrimaryTrigger::WriteBanks() {
  if (bankAccess_) bankAccess_->WriteBanks(banks_);
}

// The model's own banks stay as they are, so a later WriteBanks brings the setup back.
void cVexIIPrimaryTrigger::WriteZeroBanks() {
  static constexpr uint32_t kZero[4] = {};
  if (bankAccess_) bankAccess_->WriteBanks(kZero);
}

void cVexIIPrimaryTrigger::GlitchWord() {
  SourceBits();
  banks_[3] = kWordGlitch;
}
// The PatternWord methods set just bank 3, so the caller has to compose the source and edge bits
// itself.
void cVexIIPrimaryTrigger::PatternWord0() { banks_[3] = kWordTimedData; }
void cVexIIPrimaryTrigger::PatternWord1() { banks_[3] = kWordEdge; }
void cVexIIPrimaryTrigger::PatternWord2(int32_t timed) {
  banks_[3] = timed ? kWordPattern2Timed : kWordPattern2;
}
void cVexIIPrimaryTrigger::PatternWord3() { banks_[3] = kWordPattern3; }

// SourceBits has to run before the test, which reads its result. The mask covers bits 0-3 and
// 8-11, where codes 0 and 1 land (0x2 and 0x1 for Kandor source 0); codes 3 and 4 give 0x20 and
// 0x10 and miss it. With no such bit the level words are used and the pattern inputs stay off.
void cVexIIPrimaryTrigger::StateWord() {
  SourceBits();
  if ((banks_[0] | banks_[1]) & kStateSourceBits) {
    EdgeBits(false);
    banks_[3] = stateLogic_ ? kWordStateAnd : kWordStateNand;
  } else {
    banks_[3] = stateLogic_ ? kWordStateLevelAnd : kWordStateLevelNand;
  }
}

// Example for Kandor source 0, compare 1 and direction 0: A code 2 gives 0x1 and B code 4 gives
// 0x40, so bank 1 gets 0x41. A compare value other than 0 or 1, such as the initial 2, changes no
// bank.
void cVexIIPrimaryTrigger::TransitionWord() {
  const int32_t v = violationSource_;
  if (transitionCompare_ == 1) {
    if (transitionDirection_ == 0) Pattern(v, 2, v, 4);
    else Pattern(v, 4, v, 2);
    banks_[3] = kWordTransitionLonger;
  } else if (transitionCompare_ == 0) {
    if (transitionDirection_ == 0) Pattern(v, 4, v, 1);
    else Pattern(v, 2, v, 8);
    banks_[3] = kWordTransitionShorter;
  }
}

// The violation source takes the first term and the clock source the second, with code 1 for a
// clock value of 0 (rising) and 2 for any other. Modes 1 and 2 share a word, and the initial mode
// 3 leaves bank 3 alone.
void cVexIIPrimaryTrigger::SetupHoldWord() {
  Pattern(violationSource_, 9, setupHoldClock_, GetSourceValue(setupHoldClock_) != 0 ? 2 : 1);
  if (setupHoldMode_ == 0) banks_[3] = kWordSetup;
  else if (setupHoldMode_ == 1 || setupHoldMode_ == 2) banks_[3] = kWordHold;
}

void cVexIIPrimaryTrigger::PulseWidthWord0() {
  SourceBits();
  banks_[3] = kWordGlitch;
}
void cVexIIPrimaryTrigger::PulseWidthWord1() {
  SourceBits();
  banks_[3] = kWordPulseGreater;
}
void cVexIIPrimaryTrigger::CountedWord() {
  SourceBits();
  banks_[3] = kWordTimedData;
}

// The counted form selects sources without regard to slope and lets EdgeBits mark just those with
// value 0. timed has an effect for type 2 alone; other types get the edge word.
void cVexIIPrimaryTrigger::PatternLogicWord(int32_t logicType, int32_t timed, int32_t counted) {
  if (counted) {
    PatternSourceBits();
    EdgeBits(true);
  } else {
    SourceBits();
    EdgeBits(false);
  }
  banks_[3] = logicType == 2 && timed ? kWordPatternLogicTimed : kWordEdge;
}

void cVexIIPrimaryTrigger::SingleSourceWord() {
  SourceBits();
  banks_[3] = kWordEdge;
}

void cVexIIPrimaryTrigger::EdgeWord() {
  SourceBits();
  banks_[3] = kWordEdge;
}

void cVexIIPrimaryTrigger::SecondaryRouteWord() { banks_[3] = kWordSecondary; }

// In the timed form the polarity picks the pattern order under one mode word. In the untimed form
// the pattern is fixed and the polarity picks the mode word, which sets NRUNTEN, PRUNTEN or both.
void cVexIIPrimaryTrigger::RuntWord() {
  const int32_t v = violationSource_;
  if (runtTimed_) {
    banks_[3] = kWordRuntTimed;
    if (runtPolarity_ == 0) Pattern(v, 4, v, 2);
    else if (runtPolarity_ == 1 || runtPolarity_ == 2) Pattern(v, 2, v, 4);
    return;
  }
  Pattern(v, 2, v, 4);
  switch (runtPolarity_) {
    case 0: banks_[3] = kWordRuntNeg; break;
    case 1: banks_[3] = kWordRuntPos; break;
    case 2: banks_[3] = kWordRuntEither; break;
    default: break;
  }
}

// The uncounted form sets no mode word, so bank 3 keeps whatever the caller put there.
void cVexIIPrimaryTrigger::DelayWord(int32_t counted) {
  if (counted) {
    PatternSourceBits();
    EdgeQualifierBits();
    banks_[3] = kWordStateLevelAnd;
  } else {
    SourceBits();
    EdgeSelectBits();
  }
}

// The counted form composes the same bits as a counted DelayWord; the uncounted form sets its own
// mode word, unlike DelayWord.
void cVexIIPrimaryTrigger::TvWord(int32_t counted) {
  if (counted) {
    PatternSourceBits();
    EdgeQualifierBits();
    banks_[3] = kWordStateLevelAnd;
  } else {
    SourceBits();
    banks_[3] = kWordTimedData;
  }
}

// Phase 0 uses the moved bit and any other phase the plain selection. Banks are assigned here, not
// ORed, so bits of the previous phase do not linger, and bank 3 keeps its mode word.
void cVexIIPrimaryTrigger::AlternateSlope(int32_t phase, bool advanced) {
  for (int32_t s = kSources - 1; s >= 0; --s) {
    if (!enabled_[s] || (s > 3 && s != 36 && s != 37)) continue;
    uint32_t w;
    if (advanced) w = s <= 3 ? Select(s, 3) : 0;
    else w = s <= 3 ? Select(s, 0) : s == 36 ? 0x800u : 0x410u;
    if (phase == 0) {
      // Move the bit to the other comparator of its pair.
      uint32_t moved = 0;
      // Each pass covers a group of four bits. In advanced mode neighbouring bits swap, so 0x20
      // becomes 0x10; otherwise bits two places apart swap, so 0x2 becomes 0x8.
      for (int32_t pair = 0; pair < 4; ++pair) {
        const uint32_t base = 1u << (4 * pair);
        if (advanced) {
          if (w == base || w == base << 2) moved = w << 1;
          else if (w == base << 1 || w == base << 3) moved = w >> 1;
        } else {
          if (w == base || w == base << 1) moved = w << 2;
          else if (w == base << 2 || w == base << 3) moved = w >> 2;
        }
      }
      w = moved;
    }
    banks_[BankOf(s)] = w;
  }
  WriteBanks();
}

// ---- delays

namespace {
sVexDelayCoefficients RecordFor(const sVexDelayCoefficients* records, double t) {
  if (!records) return {};
  // The epsilon puts a boundary time into the lower range: 5 ns becomes 4.999 / 5 and gives index
  // 0, while 12 ns gives 2. Times above 20 ns are capped and give 3, and a time of 0 floors to -1
  // and is clamped to 0.
  int32_t index =
      static_cast<int32_t>(std::floor((std::min(t, kDelayCeiling) - kDelayEpsilon) / kDelayRange));
  index = std::clamp(index, 0, 3);
  return records[index];
}
}  // namespace

sVexDelayCoefficients cVexIIPrimaryTrigger::GetClockCoefficients(double t) const {
  return RecordFor(cal_.clock, t);
}
sVexDelayCoefficients cVexIIPrimaryTrigger::GetDataCoefficients(double t) const {
  return RecordFor(cal_.data, t);
}
float cVexIIPrimaryTrigger::GetDelayOffsetA() const { return cal_.offsetA ? *cal_.offsetA : 0.f; }
float cVexIIPrimaryTrigger::GetDelayOffsetB() const { return cal_.offsetB ? *cal_.offsetB : 0.f; }

// Without a DAC both limits read as 0 and the writes below are dropped.
int32_t cVexIIPrimaryTrigger::ClockDacMax() { return clockDac_ ? clockDac_->GetMaxCode() : 0; }
int32_t cVexIIPrimaryTrigger::DataDacMin() { return dataDac_ ? dataDac_->GetMinCode() : 0; }
void cVexIIPrimaryTrigger::WriteClockDac(int32_t code) {
  if (clockDac_) clockDac_->Write(code);
}
void cVexIIPrimaryTrigger::WriteDataDac(int32_t code) {
  if (dataDac_) dataDac_->Write(code);
}

std::string cVexIIPrimaryTrigger::DumpBanks() const {
  // Shows what the chip access reads back, not banks_, so bits composed since the last write do
  // not appear. Without an access object the banks print as 0.
  uint32_t words[4] = {};
  if (bankAccess_) bankAccess_->ReadBanks(words);
  std::string text;
  char buf[32];
  for (int32_t b = 0; b < 4; ++b) {
    std::snprintf(buf, sizeof buf, "%4x : ", words[b]);
    text += buf;
    for (int32_t bit = 0; bit < 16; ++bit) {
      if (words[b] & (1u << bit)) {
        text += kBankBitNames[b][bit];
        text += ' ';
      }
    }
    text += '\n';
  }
  return text;
}
