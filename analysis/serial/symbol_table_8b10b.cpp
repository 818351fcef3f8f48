/*
 * Builds the 8b10b code table and answers lookups in it. Two small code tables are combined into a
 * pair of 10-bit codes for each data byte, and a standard's control symbols are appended behind
 * them. Three index arrays lead from a received code, a data byte or a control byte to a position
 * in the entry list, where position 0 means no symbol. The data symbols therefore have to be built
 * before a control symbol is added.
 */
#include "analysis/serial/symbol_table_8b10b.h"

#include <array>
#include <bit>
#include <cstdio>

#include "analysis/serial/serial_analysis_params.h"
#include "core/message_dialog.h"

c8b10bTable g_8b10bTable;

namespace {

// The 5b/6b codes (abcdei) of x = 0-31 and the 3b/4b codes (fghj) of y = 0-7 in the RD- column,
// and the 3b/4b codes in the RD+ column (used after a 6-bit code with four ones).
constexpr uint16_t kSixBit[32] = {
    0b100111, 0b011101, 0b101101, 0b110001, 0b110101, 0b101001, 0b011001, 0b111000,
    0b111001, 0b100101, 0b010101, 0b110100, 0b001101, 0b101100, 0b011100, 0b010111,
    0b011011, 0b100011, 0b010011, 0b110010, 0b001011, 0b101010, 0b011010, 0b111010,
    0b110011, 0b100110, 0b010110, 0b110110, 0b001110, 0b101110, 0b011110, 0b101011};
constexpr uint16_t kFourBitMinus[8] = {0b1011, 0b1001, 0b0101, 0b1100,
                                       0b1101, 0b1010, 0b0110, 0b1110};
constexpr uint16_t kFourBitPlus[8] = {0b0100, 0b1001, 0b0101, 0b0011,
                                      0b0010, 0b1010, 0b0110, 0b0001};

constexpr uint16_t kSixMask = 0x3F;
constexpr uint16_t kFourMask = 0xF;
constexpr uint16_t kEifghBits = 0b0000111110;  // e, i, f, g, h
constexpr uint16_t kAlternateSevenMinus = 0b0111;
constexpr uint16_t kAlternateSevenPlus = 0b1000;

constexpr char kSelfCheckTitle[] = "8b10b Symbol Table";

int32_t Ones(uint16_t v) { return std::popcount(static_cast<unsigned>(v)); }

// The RD+ code of a data symbol from its RD- code.
uint16_t AlternateOf(uint16_t code) {
  // Uneven groups are complemented: D0.0 goes from 100111 0100 to 011000 1011. The masks drop the
  // high bits that ~ sets after promotion to int.
  uint16_t six = code >> 4, four = code & kFourMask;
  if (Ones(six) != 3) six = ~six & kSixMask;
  if (Ones(four) != 2) four = ~four & kFourMask;
  // These groups have as many ones as zeros, so the counts above leave them alone, yet they too
  // differ between the columns: D7.3 goes from 111000 1100 to 000111 0011.
  if (four == 0b1100)
    four = 0b0011;
  else if (four == 0b0011)
    four = 0b1100;
  if (six == 0b111000)
    six = 0b000111;
  else if (six == 0b000111)
    six = 0b111000;
  return static_cast<uint16_t>(six << 4 | four);
}

// The fault of a code that is no 8b10b data code, or null.
const char* SelfCheck(uint16_t code) {
  const int32_t six = Ones(code >> 4), four = Ones(code & kFourMask);
  if (six < 2 || six > 4) return "Invalid Group 6";
  if (four < 1 || four > 3) return "Invalid Group 4";
  // Two groups may each pass and still not fit together: 100111 with 1011 has seven ones.
  if (six + four < 4 || six + four > 6) return "Invalid Total";
  return nullptr;
}

std::string Format(const char* format, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The text of a byte value in hexadecimal or decimal (made once).
const std::string& ValueText(uint16_t value, bool decimal) {
  static const auto texts = [] {
    std::array<std::array<std::string, kDataSymbolCount>, 2> t;
    for (int32_t v = 0; v < kDataSymbolCount; ++v) {
      t[0][v] = Format("%X", v);
      t[1][v] = Format("%d", v);
    }
    return t;
  }();
  return texts[decimal ? 1 : 0][value & 0xFF];
}

}  // namespace

bool c8b10bTable::BuildDataCodes() {
  if (built_ != 0) return false;
  built_ = 1;
  s8b10bEntry invalid;
  invalid.name = "Invalid";
  entries_.push_back(invalid);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const uint16_t six = kSixBit[x];
      const uint16_t four = Ones(six) == 4 ? kFourBitPlus[y] : kFourBitMinus[y];
      uint16_t code = static_cast<uint16_t>(six << 4 | four);
      if (const char* fault = SelfCheck(code)) {
        ShowMessageBox(0, fault, kSelfCheckTitle, false, true, false);
        return true;
      }
      // The alternate is derived before either code gets its special form of y = 7, because
      // AlternateOf would turn 0111 into 1000 rather than the 0001 that D17.7 needs.
      uint16_t alternate = AlternateOf(code);
      // With e and i both 1, 1110 would make a run of five ones: D17.7 turns from 100011 1110 into
      // 100011 0111.
      if ((code & kEifghBits) == kEifghBits)
        code = static_cast<uint16_t>((code & ~kFourMask) | kAlternateSevenMinus);
      // The mirror case for zeros: the RD+ code of D11.7 turns from 110100 0001 into 110100 1000.
      if ((alternate & kEifghBits) == 0)
        alternate = static_cast<uint16_t>((alternate & ~kFourMask) | kAlternateSevenPlus);
      s8b10bEntry e;
      e.code = code;
      e.alternateCode = alternate;
      char name[16];
      std::snprintf(name, sizeof name, "D%d.%d", x, y);
      e.name = name;
      e.value = static_cast<uint16_t>(x + 32 * y);
      const auto index = static_cast<uint16_t>(entries_.size());
      entries_.push_back(e);
      codeIndex_[code] = index;
      codeIndex_[alternate] = index;
      dataIndex_[e.value] = index;
    }
  return true;
}

// The comma flag goes into the code index only: a comma symbol at position 257 is indexed there as
// 0x8101, while controlIndex_ holds plain 257. A null name becomes an empty string.
void c8b10bTable::AddControlCode(const char* name, const char* protocolName, uint16_t code,
                                 uint16_t value, bool comma) {
  s8b10bEntry e;
  e.code = code & kCodeMask;
  e.alternateCode = ~code & kCodeMask;
  e.name = name ? name : "";
  e.protocolName = protocolName ? protocolName : "";
  e.protocolNameSet = 1;
  e.value = static_cast<uint16_t>((value & 0xFF) | kControlValueBit);
  const auto index = static_cast<uint16_t>(entries_.size());
  const uint16_t indexed = comma ? static_cast<uint16_t>(index | kCommaIndexBit) : index;
  codeIndex_[e.code] = indexed;
  codeIndex_[e.alternateCode] = indexed;
  controlIndex_[value & 0xFF] = index;
  controlCodes_.push_back(sControlCode{index, e.protocolName});
  entries_.push_back(std::move(e));
}

// Each record in controlCodes_ matches one entry at the end of entries_, so both shrink together.
// The index slots are zeroed while the entry that names them still exists.
void c8b10bTable::ClearControlCodes() {
  while (!controlCodes_.empty()) {
    const s8b10bEntry& e = entries_[controlCodes_.back().entry];
    codeIndex_[e.code] = 0;
    codeIndex_[e.alternateCode] = 0;
    controlIndex_[e.value & 0xFF] = 0;
    entries_.pop_back();
    controlCodes_.pop_back();
  }
}

const s8b10bEntry& c8b10bTable::EntryOfCode(uint16_t code) const {
  // Without stripping the comma bit, 0x8101 would index far past the end of entries_.
  return entries_[codeIndex_[code & kCodeMask] & ~kCommaIndexBit];
}

void c8b10bTable::DecodeSymbol(uint16_t code, bool markDisparity, std::string* text,
                               std::string* shortText, std::string* kind) const {
  // The outputs are written in place (their storage is reused from one symbol to the next).
  std::string unusedShort, unusedKind, unusedText;
  std::string& t = text ? *text : unusedText;
  std::string& s = shortText ? *shortText : unusedShort;
  std::string& k = kind ? *kind : unusedKind;
  t.clear();
  s.clear();
  const uint16_t c = code & kCodeMask;
  if (codeIndex_[c] == 0) {
    t.assign("Invalid");
    s.assign("Inv");
    k.assign("I");
    return;
  }
  const s8b10bEntry& e = EntryOfCode(c);
  const bool control = (e.value & kControlValueBit) != 0;
  // Control symbols show their protocol name in the hexadecimal and decimal formats too; a name
  // the user gave a data symbol appears only in the label format.
  const bool named = control && e.protocolNameSet;
  switch (SerialAnalysisParams().symbolFormat) {
    case kSymbolFormatHex: t.assign(named ? e.protocolName : ValueText(e.value, false)); break;
    case kSymbolFormatName: t.assign(e.name); break;
    case kSymbolFormatLabel:
      t.assign(e.protocolNameSet ? e.protocolName : ValueText(e.value, false));
      break;
    case kSymbolFormatDecimal: t.assign(named ? e.protocolName : ValueText(e.value, true)); break;
    default: break;
  }
  k.assign(control ? "K" : "D");
  if (markDisparity && e.code != e.alternateCode) {
    if (c == e.code || c == e.alternateCode) {
      // The short text is taken before the sign is added: code 1001110100 in the name format gives
      // "D0.0-" and the short text "D0.0".
      s.assign(t);
      t.push_back(c == e.code ? '-' : '+');
    } else {
      t.assign("Invalid");
      s.assign("Inv");
    }
  }
  if (s.empty()) s.assign(t);
}

std::string c8b10bTable::GetControlCodeName(int32_t n) const {
  const auto i = static_cast<size_t>(n & 0xFF);
  if (i >= controlCodes_.size()) return std::string();
  const s8b10bEntry& e = entries_[controlCodes_[i].entry];
  switch (SerialAnalysisParams().symbolFormat) {
    case kSymbolFormatHex: return ValueText(e.value, false);
    case kSymbolFormatName: return e.name;
    case kSymbolFormatLabel: return e.protocolNameSet ? e.protocolName : e.name;
    case kSymbolFormatDecimal: return ValueText(e.value, true);
    default: return std::string();
  }
}

uint16_t c8b10bTable::GetControlCodeValue(int32_t n) const {
  const auto i = static_cast<size_t>(n & 0xFF);
  if (i >= controlCodes_.size()) return 0;
  return entries_[controlCodes_[i].entry].value & 0xFF;
}

uint16_t c8b10bTable::GetEntryValue(uint16_t code) const {
  // Before the build not even entry 0 can be read. An unknown code also gives 0, the value of
  // D0.0, so the result alone does not tell them apart.
  return entries_.empty() ? 0 : EntryOfCode(code).value;
}

s8b10bEntry c8b10bTable::LookupByValue(int32_t value, bool control) const {
  if (value < 0 || value >= kDataSymbolCount) return GetEntry(0);
  return GetEntry(control ? controlIndex_[value] : dataIndex_[value]);
}

s8b10bEntry c8b10bTable::GetEntry(int32_t n) const {
  if (n < 0 || n >= EntryCount()) return s8b10bEntry();
  return entries_[n];
}
