/*
 * Holds the table of ordered sets and finds the row that a group of received symbols matches. Each
 * standard owns a contiguous slice of the table, given by RangeOf, so bit patterns shared between
 * standards are told apart by the slice searched. MatchOrderedSet steps back to the start of the
 * set, then tries the slice's rows from top to bottom, with WordMatches turning each row symbol
 * into its line codes through the 8b10b table. The first matching row wins, so row order is part
 * of the data. Results are indexes into the whole table, not into a slice.
 */
#include "analysis/serial/ordered_sets.h"

#include <iterator>

#include "analysis/serial/serial_analysis_params.h"
#include "analysis/serial/symbol_table_8b10b.h"
#include "measure/serial_results.h"

namespace {

// K(0) is 256 and K(2) is 258. The index must stay below 12, because K(12) would equal
// kOrderedSetAny (268) and match every word.
constexpr uint16_t K(int32_t n) { return static_cast<uint16_t>(kOrderedSetControlBase + n); }
constexpr uint16_t kAny = kOrderedSetAny;

// Rows with fixed symbols must stand above rows with wildcards that cover them. For example, the
// Fibre Channel symbols K(0), 0x91, 0x12, 0xFF fail OPNfr, which wants 0xFF in third place, and
// match OPNyr; if OPN stood first, it would take them with its two wildcards. For the same reason
// each "Invalid" row follows the named rows that begin with the same control symbol in its slice.
constexpr sOrderedSet kOrderedSets[] = {
    {1, "SOF Connect Class 1", "SOFc1", {K(0), 0xB5, 0x17, 0x17}},
    {2, "SOF Initiate Class 1", "SOFi1", {K(0), 0xB5, 0x57, 0x57}},
    {3, "SOF Normal Class 1", "SOFn1", {K(0), 0xB5, 0x37, 0x37}},
    {4, "SOF Initiate Class 2", "SOFi2", {K(0), 0xB5, 0x55, 0x55}},
    {5, "SOF Normal Class 2", "SOFn2", {K(0), 0xB5, 0x35, 0x35}},
    {6, "SOF Initiate Class 3", "SOFi3", {K(0), 0xB5, 0x56, 0x56}},
    {7, "SOF Normal Class 3", "SOFn3", {K(0), 0xB5, 0x36, 0x36}},
    {8, "SOF Activate Class 4", "SOFc4", {K(0), 0xB5, 0x19, 0x19}},
    {9, "SOF Initiate Class 4", "SOFi4", {K(0), 0xB5, 0x59, 0x59}},
    {10, "SOF Normal Class 4", "SOFn4", {K(0), 0xB5, 0x39, 0x39}},
    {11, "SOF Fabric", "SOFf", {K(0), 0xB5, 0x58, 0x58}},
    {12, "EOF Terminate", "EOFt", {K(0), 0xB5, 0x75, 0x75}},
    {12, "EOF Terminate", "EOFt", {K(0), 0x95, 0x75, 0x75}},
    {13, "EOF Disconnect Terminate", "EOFdt", {K(0), 0xB5, 0x95, 0x95}},
    {13, "EOF Disconnect Terminate", "EOFdt", {K(0), 0x95, 0x95, 0x95}},
    {14, "EOF Abort", "EOFa", {K(0), 0xB5, 0xF5, 0xF5}},
    {14, "EOF Abort", "EOFa", {K(0), 0x95, 0xF5, 0xF5}},
    {15, "EOF Normal", "EOFn", {K(0), 0xB5, 0xD5, 0xD5}},
    {15, "EOF Normal", "EOFn", {K(0), 0x95, 0xD5, 0xD5}},
    {16, "EOF Normal Invalid", "EOFni", {K(0), 0xAA, 0xD5, 0xD5}},
    {16, "EOF Normal Invalid", "EOFni", {K(0), 0x8A, 0xD5, 0xD5}},
    {17, "EOF Disconnect Terminate Invalid", "EOFdti", {K(0), 0xAA, 0x95, 0x95}},
    {17, "EOF Disconnect Terminate Invalid", "EOFdti", {K(0), 0x8A, 0x95, 0x95}},
    {18, "EOF Remove Terminate", "EOFrt", {K(0), 0xB5, 0x99, 0x99}},
    {18, "EOF Remove Terminate", "EOFrt", {K(0), 0x95, 0x99, 0x99}},
    {19, "EOF Remove Terminate Invalid", "EOFrti", {K(0), 0xAA, 0x99, 0x99}},
    {19, "EOF Remove Terminate Invalid", "EOFrti", {K(0), 0x8A, 0x99, 0x99}},
    {20, "Idle", "Idle", {K(0), 0x95, 0xB5, 0xB5}},
    {21, "Receiver Ready", "R_RDY", {K(0), 0x95, 0x4A, 0x4A}},
    {22, "Virtual Ciruit Ready", "VC_RDY", {K(0), 0xF5, kAny, kAny}},
    {23, "Buffer-Buffer State Change (SOF)", "BB_SCs", {K(0), 0x95, 0x96, 0x96}},
    {24, "Buffer-Buffer State Change (R_RDY)", "BB_SCr", {K(0), 0x95, 0xD6, 0xD6}},
    {25, "Clock Synchronization", "SYN", {K(0), 0x7F, kAny, kAny}},
    {26, "Arbitrate", "ARByx", {K(0), 0x94, kAny, kAny}},
    {27, "Close", "CLS", {K(0), 0x85, 0xB5, 0xB5}},
    {28, "Dynamic Half-Duplex", "DHD", {K(0), 0x8A, 0xB5, 0xB5}},
    {29, "Mark", "MRK", {K(0), 0x5F, kAny, kAny}},
    {32, "Open Broadcast Replicate", "OPNfr", {K(0), 0x91, 0xFF, 0xFF}},
    {31, "Open Selective Replicate", "OPNyr", {K(0), 0x91, kAny, 0xFF}},
    {30, "Open Full, Half Duplex", "OPN", {K(0), 0x91, kAny, kAny}},
    {33, "Not Operational", "NOS", {K(0), 0x55, 0xBF, 0x45}},
    {34, "Offline", "OLS", {K(0), 0x35, 0x8A, 0x55}},
    {35, "Link Reset", "LR", {K(0), 0x49, 0xBF, 0x49}},
    {36, "Link Reset Response", "LRR", {K(0), 0x35, 0xBF, 0x49}},
    {37, "Loop Initialization F7,F7", "LIP(F7,F7)", {K(0), 0x15, 0xF7, 0xF7}},
    {38, "Loop Initialization F8,F7", "LIP(F8,F7)", {K(0), 0x15, 0xF8, 0xF7}},
    {39, "Loop Initialization F7,x", "LIP(F7,x)", {K(0), 0x15, 0xF7, kAny}},
    {40, "Loop Initialization F8,x", "LIP(F8,x)", {K(0), 0x15, 0xF8, kAny}},
    {42, "Loop Initialization reset all", "LIPfx", {K(0), 0x15, 0xFF, kAny}},
    {41, "Loop Initialization reset", "LIPyx", {K(0), 0x15, kAny, kAny}},
    {44, "Loop Port Bypass all", "LPBfx", {K(0), 0x09, 0xFF, kAny}},
    {43, "Loop Port Bypass", "LPByx", {K(0), 0x09, kAny, kAny}},
    {46, "Loop Port Enable all", "LPEfx", {K(0), 0x05, 0xFF, kAny}},
    {45, "Loop Port Enable", "LPEyx", {K(0), 0x05, kAny, kAny}},
    {47, "Invalid Primitive", "Invalid", {K(0), kAny, kAny, kAny}},
    {48, "ALIGN", "ALIGN", {K(1), 0x4A, 0x4A, 0x7B}},
    {49, "CONT", "CONT", {K(0), 0xAA, 0x99, 0x99}},
    {50, "DMAT", "DMAT", {K(0), 0xB5, 0x36, 0x36}},
    {51, "EOF", "EOF", {K(0), 0xB5, 0xD5, 0xD5}},
    {52, "HOLD", "HOLD", {K(0), 0xAA, 0xD5, 0xD5}},
    {53, "HOLDA", "HOLDA", {K(0), 0xAA, 0x95, 0x95}},
    {54, "PMACK", "PMACK", {K(0), 0x95, 0x95, 0x95}},
    {55, "PMNAK", "PMNAK", {K(0), 0x95, 0xF5, 0xF5}},
    {56, "PMREQ_P", "PMREQ_P", {K(0), 0xB5, 0x17, 0x17}},
    {57, "PMREQ_S", "PMREQ_S", {K(0), 0x95, 0x75, 0x75}},
    {58, "R_ERR", "R_ERR", {K(0), 0xB5, 0x56, 0x56}},
    {59, "R_IP", "R_IP", {K(0), 0xB5, 0x55, 0x55}},
    {60, "R_OK", "R_OK", {K(0), 0xB5, 0x35, 0x35}},
    {61, "R_RDY", "R_RDY", {K(0), 0x95, 0x4A, 0x4A}},
    {62, "SOF", "SOF", {K(0), 0xB5, 0x37, 0x37}},
    {63, "SYNC", "SYNC", {K(0), 0x95, 0xB5, 0xB5}},
    {64, "WTRM", "WTRM", {K(0), 0xB5, 0x58, 0x58}},
    {65, "X_RDY", "X_RDY", {K(0), 0xB5, 0x57, 0x57}},
    {66, "Invalid K28.3 Primitive", "Invalid", {K(0), kAny, kAny, kAny}},
    {67, "Invalid K28.5 Primitive", "Invalid", {K(1), kAny, kAny, kAny}},
    {68, "ERROR", "ERROR", {K(2), 0x02, 0x81, 0xFD}},
    {69, "Invalid K28.6 Primitive", "Invalid", {K(2), kAny, kAny, kAny}},
};
constexpr int32_t kRowCount = static_cast<int32_t>(std::size(kOrderedSets));
// The slices in RangeOf are literal row numbers. Adding or removing a row breaks the build here,
// which is the moment to recheck those numbers as well as this count; reordering rows across a
// slice border is not caught.
static_assert(kRowCount == 77);

// A slice of kOrderedSets. The default, a count of 0, stands for a standard without ordered sets.
struct sRowRange {
  int32_t first = 0;
  int32_t count = 0;
};

// Fibre Channel rows 0-54, SATA 55-74, SAS 55-76.
sRowRange RangeOf(int32_t standard) {
  switch (standard) {
    case kStandardFibreChannel: return {0, 55};
    case kStandardSata: return {55, 20};
    // SAS shares the 20 SATA rows and adds rows 75 and 76, the two that start with control symbol
    // 2, so those must stay at the end of the table.
    case kStandardSas: return {55, 22};
    default: return {};
  }
}

// Whether a received word is the symbol a row names.
bool WordMatches(uint16_t want, uint16_t word) {
  // The wildcard is tested before any lookup, since 268 lies above kOrderedSetControlBase and
  // would otherwise be taken for control symbol 12.
  if (want == kOrderedSetAny) return true;
  s8b10bEntry entry;
  if (want < kOrderedSetControlBase) {
    entry = g_8b10bTable.LookupByValue(want, false);
  } else {
    const int32_t n = want - kOrderedSetControlBase;
    // The control list in the 8b10b table can be shorter than a row expects. A row symbol of 258
    // gives n = 2, which matches nothing while the table lists two control symbols or fewer.
    if (n >= g_8b10bTable.ControlCodeCount()) return false;
    entry = g_8b10bTable.LookupByValue(g_8b10bTable.GetControlCodeValue(n), true);
  }
  // The invalid entry (a byte value without a symbol, or a table not built) names no code.
  if (!g_8b10bTable.IsValidCode(entry.code)) return false;
  // Received words carry flags such as kSymbolSetStart beside the code, so they are masked off
  // first. Either of the entry's two codes counts as a match.
  const uint16_t code = word & kCodeMask;
  return code == entry.code || code == entry.alternateCode;
}

}  // namespace

std::span<const sOrderedSet> OrderedSetRows() { return kOrderedSets; }

std::span<const sOrderedSet> OrderedSetRowsOf(int32_t standard) {
  const sRowRange r = RangeOf(standard);
  // An unknown standard gives subspan(0, 0), an empty span. The largest slice ends at 55 + 22 =
  // 77, exactly the table's size.
  return std::span<const sOrderedSet>(kOrderedSets).subspan(r.first, r.count);
}

// Adding this to a position inside OrderedSetRowsOf gives the index that MatchOrderedSet returns.
// A standard without sets also gives 0, the same as Fibre Channel, so the span must be checked for
// emptiness first.
int32_t FirstOrderedSetRowOf(int32_t standard) { return RangeOf(standard).first; }

int32_t MatchOrderedSet(int32_t standard, std::span<const uint16_t> words, int32_t index) {
  const int32_t count = static_cast<int32_t>(words.size());
  if (index < 0 || index >= count) return -1;
  // With the set-start flag on word 4 and an index of 6, start goes 6, 5, 4 and words 4 to 7 are
  // compared. An index that is itself flagged stays where it is.
  int32_t start = index;
  while (start > 0 && (words[start] & kSymbolSetStart) == 0) --start;
  const sRowRange range = RangeOf(standard);
  for (int32_t row = range.first; row < range.first + range.count; ++row) {
    bool all = true;
    for (int32_t k = 0; k < kOrderedSetSymbols && all; ++k) {
      const int32_t at = start + k;
      // The bounds test comes before WordMatches, so a wildcard does not match a word past the
      // end. With 7 words and a set starting at 4, the fourth symbol falls on index 7 and every
      // row fails.
      all = at < count && WordMatches(kOrderedSets[row].symbol[k], words[at]);
    }
    if (all) return row;
  }
  return -1;
}
