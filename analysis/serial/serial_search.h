// The serial search (control group 34): a pattern of up to four consecutive 8b10b symbols looked
// for in the symbol stream of the search source. Word 0 is the "Find" symbol, words 1-3 the
// symbols that must follow it ("Then"); each word is a set of acceptable symbols (data bytes,
// control symbols of the decode standard, invalid codes). A pattern also loads in one step from
// a named ordered set (primitive) or from one control symbol.
//
// The group's records, the per-word storage behind them (in the group's setup block, so setups
// carry all four words), the compiled pattern in the serial-analysis parameter block, the caption
// of a word, and the navigation between the hits that the search measurement found.
//
// The callbacks run on the settings thread inside the settings-change bracket; the pattern is
// written only while acquisition is paused.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// Symbol indices: 0-255 data bytes, 256 + n control symbol n of the decode standard.
constexpr int32_t kSearchSymbols = 268;
constexpr int32_t kSearchDataSymbols = 256;
constexpr int32_t kSearchControlSymbols = 12;
constexpr int32_t kSearchWords = 4;
constexpr int32_t kAnySymbol = 268;  // in an ordered-set row: any symbol

// Control ids of group 34.
namespace search_id {
constexpr int32_t kStandard = 0, kAdvanced = 1, kSearching = 2, kPrimitive = 3, kWord = 4;
constexpr int32_t kIndex = 5, kNext = 6, kPrevious = 7, kFirst = 8, kLast = 9, kCounterKey = 10;
constexpr int32_t kTriggerOnSearch = 11, kStopOnTrigger = 12, kControlSymbol = 13;
constexpr int32_t kCheckAllData = 14, kUncheckAllData = 15, kCheckAllControl = 16;
constexpr int32_t kUncheckAllControl = 17, kDontCare = 18, kClearAll = 19;
constexpr int32_t kInvalidCodes = 20, kDisparityErrors = 21, kFirstSymbol = 22;
}  // namespace search_id

// The group's setup block (a stored format: setup section 34).
struct sSerialSearchBlock {
  int32_t symbols[kSearchSymbols][kSearchWords];
  int32_t invalidCodes[kSearchWords];
  int32_t standard, advanced, searching, primitive, word, index, triggerOnSearch, stopOnTrigger,
      controlSymbol, disparityErrors;
};
static_assert(sizeof(sSerialSearchBlock) == 4344);

// Builds the group's records over its settings block and hands them to the control database
// (before the groups are built). Later calls do nothing.
void InstallSerialSearchGroup();

// The number of control symbols of a decode standard (PCI Express 12, InfiniBand 12, SATA 2,
// SAS 3, Fibre Channel 1, User Defined 12; 0 for an unknown standard).
int32_t ControlSymbolCount(int32_t standard);

void RebindSearchWord();
void ClearSearchWord(int32_t word);  // 0-3 one word, 4 all four
void CompileSearchPattern();
std::string DescribeSearchWord(int32_t word);
void FindNextSearchHit(bool forward);
void NavigateToSearchHit();
void ShowSearchNavigationText();
void SelectOrderedSet();
void SelectControlSymbol();
void OnDecodeStandardChanged();
// The serial half of the mask and search counter display: the index limits follow the hits
// (1..count while searching finds hits, else 0..0), then the navigation text.
void UpdateSearchCounterDisplay();

// One row of the ordered-set table as the search reads it: the ordered-set id (two rows with one
// id are the two running disparities), its long name, and its four symbols (below 256 a data
// byte, 256 + n control symbol n, kAnySymbol any symbol).
struct sSearchOrderedSet {
  int32_t id;
  const char* name;
  uint16_t symbol[4];
};

// What the serial search needs of its neighbours: the ordered-set table (owned by the decode
// display's tables), the main window's zoom, the math functions' axes, the memories' positions,
// the navigation text window and the mask half of the counter display. Installed by the
// application. The defaults: no ordered sets, the math functions' own records, no zoom, memories
// at position 0, the display's "Navigation" text window, and no mask counters.
class cSerialSearchNeighbours {
 public:
  virtual ~cSerialSearchNeighbours() = default;
  // The table's rows in order (without the terminating row).
  // The rows of the ordered-set table (analysis/serial/ordered_sets.h) by default.
  virtual int32_t OrderedSetCount();
  virtual const sSearchOrderedSet* OrderedSetRow(int32_t row);
  // The math function (0-7) has its own horizontal axis.
  virtual bool FuncHasOwnHorizScale(int32_t function);
  // Zooms the display on `target` (a signal id, 55 the timebase) with a window of `width`
  // seconds centred on `centre`.
  virtual void ZoomDisplay(int32_t /*mode*/, int32_t /*target*/, double /*width*/,
                           double /*centre*/, int32_t /*last*/) {}
  // The horizontal position of a waveform memory (40-43).
  virtual double MemoryPosition(int32_t /*memory*/) { return 0.0; }
  // The navigation text window: text at (row, column); a row made blank; the window given to its
  // current owner.
  virtual void PrintNavigation(int32_t row, int32_t column, const char* text);
  virtual void BlankNavigationLine(int32_t row);
  virtual void GiveNavigationWindowToOwner();
  // The mask half of the counter display.
  virtual void UpdateMaskCounters() {}
};
cSerialSearchNeighbours& SerialSearchNeighbours();  // never null
void InstallSerialSearchNeighbours(
    std::unique_ptr<cSerialSearchNeighbours> impl);  // null: defaults
