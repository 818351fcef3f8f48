/*
 * Builds the tables that turn 16-bit sample codes into screen rows and, for XY signals, columns.
 * The code range is split into 128 blocks of 512 codes; each block pointer leads either to a
 * shared clip table, whose entries are all alike, or to the object's own fine entries.
 * BuildClipTables fills the shared tables from the grid layouts, and Build then sets the block
 * pointers and computes the fine entries for the visible codes. After a layout change both have to
 * run, as the fine entries hold rows of the layout they were built with.
 */
#include "display/disp_lookup_table.h"

#include <algorithm>
#include <cmath>

#include "display/screen_coords.h"
#include "signals/scope_signal.h"
#include "signals/window_sig.h"

namespace {

constexpr uint32_t kDispLookupTableDigitalValued = 0x20000;
constexpr int32_t kBlockOffset = 64;
constexpr int32_t kLastOrdinaryBlock = 60;  // 61-63 hold the reserved codes
constexpr int32_t kXHoleBeyond = 50;        // the no-sample column, right of the area

// The division comes first and drops the remainder: a width of 1005 gives 2 x 100 = 200, not 201.
int32_t XInset(const sScreenRect& r) { return 2 * ((r.right - r.left) / 10); }

// Bottom and top tables: the single grid, two grids, four grids.
struct sClipTables {
  int16_t single[2][kLookUpEntries];
  int16_t two[2][2][kLookUpEntries];
  int16_t four[4][2][kLookUpEntries];
  int16_t hole[kLookUpEntries];
  int16_t left[kLookUpEntries];
  int16_t right[kLookUpEntries];
  int16_t xHole[kLookUpEntries];
};
// Allocated once and not freed, so block pointers into it stay valid for the life of the program.
// The hole table is filled at creation and works before the first BuildClipTables; the others hold
// zeros until then.
sClipTables& Clips() {
  static sClipTables* c = [] {
    auto* t = new sClipTables();
    for (int16_t& v : t->hole) v = kNoPointRow;
    return t;
  }();
  return *c;
}

void Fill(int16_t* table, int16_t value) {
  for (int32_t i = 0; i < kLookUpEntries; ++i) table[i] = value;
}

// Wraps a shifted code, which may be negative, into the table: with 2048 entries, -1024 goes to 0,
// 0 to 1024, 1023 to 2047, and 1024 to 0 again. The second addition is needed because % keeps the
// sign of a negative operand.
int32_t Entry(int32_t j) { return ((j - 1024) % kLookUpEntries + kLookUpEntries) % kLookUpEntries; }

// Side 0 is the bottom row and side 1 the top. Counts other than 2 and 4 use the single grid.
const int16_t* ClipTable(int32_t grid, int32_t count, int32_t side) {
  sClipTables& c = Clips();
  const int32_t g = FoldGrid(grid, count);
  if (count == 4) return c.four[g][side];
  if (count == 2) return c.two[g][side];
  return c.single[side];
}

// Has to choose the grid exactly as ClipTable does, or the fine rows would be limited to another
// grid than the clip rows.
const sScreenRect& ClipGrid(int32_t grid, int32_t count) {
  const int32_t g = FoldGrid(grid, count);
  if (count == 4) return FourGridLayout(g);
  if (count == 2) return TwoGridLayout(g);
  return SingleGridLayout();
}

}  // namespace

// Overwrites the tables in place, so tables already built keep valid pointers and show the new
// clip rows at once.
void BuildClipTables() {
  sClipTables& c = Clips();
  Fill(c.single[0], SingleGridLayout().bottom);
  Fill(c.single[1], SingleGridLayout().top);
  for (int32_t g = 0; g < 2; ++g) {
    Fill(c.two[g][0], TwoGridLayout(g).bottom);
    Fill(c.two[g][1], TwoGridLayout(g).top);
  }
  for (int32_t g = 0; g < 4; ++g) {
    Fill(c.four[g][0], FourGridLayout(g).bottom);
    Fill(c.four[g][1], FourGridLayout(g).top);
  }
  Fill(c.hole, kNoPointRow);
  const sScreenRect& g = SingleGridLayout();
  const int32_t inset = XInset(g);
  Fill(c.left, static_cast<int16_t>(g.left + inset));
  Fill(c.right, static_cast<int16_t>(g.right - inset));
  Fill(c.xHole, static_cast<int16_t>(g.right + kXHoleBeyond));
}

const int16_t* LeftClipTable() { return Clips().left; }
const int16_t* RightClipTable() { return Clips().right; }
const int16_t* XHoleClipTable() { return Clips().xHole; }

const int16_t* BottomClipTable(int32_t grid, int32_t count) { return ClipTable(grid, count, 0); }
const int16_t* TopClipTable(int32_t grid, int32_t count) { return ClipTable(grid, count, 1); }
const int16_t* HoleClipTable() { return Clips().hole; }

// Keeps the visible span, rounded out to whole blocks of 512 codes, within the 2048 entries, so
// that no two entries in use wrap onto the same slot. The full span of 65535 at shift 5 ends at
// 2047; a span of 1023 at shift 0 touches at most three blocks, 1536 entries.
uint8_t LookUpShift(int32_t span) {
  if (span >= 16384) return 5;
  if (span >= 8192) return 4;
  if (span >= 4096) return 3;
  if (span >= 2048) return 2;
  if (span >= 1024) return 1;
  return 0;
}

// Changes only the low bits, so the entry number code >> shift stays the same. At shift 3, half is
// 4 and the codes 1000 to 1007 all become 1004. Shift 0 returns early because the shift by shift -
// 1 would be negative.
int16_t AdjustLookUpCode(int32_t code, uint8_t shift) {
  if (shift == 0) return static_cast<int16_t>(code);
  const int32_t half = 1 << (shift - 1);
  return static_cast<int16_t>((code & ~(half - 1)) | half);
}

bool cDispLkThruTable::CodeScale(double* gain, double* offset, double* yA, double* yB) const {
  if (signal_ == nullptr) return false;
  const int32_t context = signal_->GetCurrentContext();
  const cWindowSig* ws = signal_->GetWindowSig(context);
  if (ws == nullptr) return false;
  const float vpp = ws->valuePerPixel;
  // NaN passes the comparison with zero, so the finite test is needed as well.
  if (!(vpp != 0.0f) || !std::isfinite(vpp)) return false;
  const int32_t id = signal_->GetId();
  const int32_t count = ActiveGridCount();
  const sScreenRect& r = ClipGrid(SignalGrid(id, context), count);
  // The row formula of Build, split into gain and offset. With inc 0.01, vpp 0.02, offs 0, pv 1
  // and cy 200 the gain is 0.5 and the offset 150, so code 20 falls on row 160.
  const float inc = static_cast<float>(signal_->GetVerticalIncrement(context));
  const float offs = static_cast<float>(signal_->GetVerticalOffset(context));
  const float pv = static_cast<float>(signal_->GetVerticalCentre(context));
  *gain = inc / vpp;
  *offset = (offs - pv) / vpp + r.cy;
  *yA = r.top;
  *yB = r.bottom;
  return true;
}

// Without a signal or window state the table is left as it was, built or not.
void cDispLkThruTable::Build() {
  if (signal_ == nullptr) return;
  const int32_t context = signal_->GetCurrentContext();
  const cWindowSig* ws = signal_->GetWindowSig(context);
  if (ws == nullptr) return;
  const int32_t id = signal_->GetId();
  const int32_t count = ActiveGridCount();
  const int32_t grid = SignalGrid(id, context);
  const int16_t* bottomTable = BottomClipTable(grid, count);
  const int16_t* topTable = TopClipTable(grid, count);
  const sScreenRect& r = ClipGrid(grid, count);
  const int16_t bottom = r.bottom, top = r.top;
  // Must run after the blocks are assigned, because the assignments cover the reserved blocks too;
  // otherwise the no-sample code would get an ordinary row.
  auto reserved = [&] {
    table_.blocks[(kCodeNotAcquired >> 9) + kBlockOffset] = HoleClipTable();
    table_.blocks[(kCodeBelowRange >> 9) + kBlockOffset] = bottomTable;
    table_.blocks[(kCodeAboveRange >> 9) + kBlockOffset] = topTable;
  };
  // The trace lies wholly outside the window, so each ordinary code gets one clip row. The shift
  // may keep an older value here, since the entries of a clip table are all equal.
  if (ws->yStatus != kWindowValid) {
    const int16_t* all = ws->yStatus == kWindowDataBeyondLow ? bottomTable : topTable;
    for (const int16_t*& b : table_.blocks) b = all;
    reserved();
    return;
  }
  const float inc = static_cast<float>(signal_->GetVerticalIncrement(context));
  const float offs = static_cast<float>(signal_->GetVerticalOffset(context));
  const float pv = static_cast<float>(signal_->GetVerticalCentre(context));
  const float vpp = ws->valuePerPixel;
  const bool digitalValued = signal_->TestSignalFlags(kDispLookupTableDigitalValued, context);

  // Limited to the 16-bit range first, because the adjusted codes are stored as int16_t and would
  // wrap.
  const int32_t firstCode = std::max(ws->firstCode, -32768),
                lastCode = std::min(ws->lastCode, 32767);
  const uint8_t s = LookUpShift(lastCode - firstCode);
  const int16_t v = AdjustLookUpCode(firstCode, s), w = AdjustLookUpCode(lastCode, s);
  // The cast restores the sign after masking, so the blocks of negative codes come out negative.
  // For v = -100 and w = 700 the blocks are -1 and 1, which are pointers 63 to 65.
  const int32_t bl = static_cast<int16_t>(v & 0xFE00) >> 9,
                bh = static_cast<int16_t>(w & 0xFE00) >> 9;

  int16_t* const fine = FineEntries(fine_);
  // The visible blocks all share one fine table, each using its own stretch of it through Entry.
  // Block 0 of the array is set on every path that gets this far, which is what IsBuilt tests.
  for (int32_t b = -kBlockOffset; b < kBlockOffset; ++b) {
    const int16_t*& p = table_.blocks[b + kBlockOffset];
    if (b < bl)
      p = bottomTable;
    else if (b > bh && b <= kLastOrdinaryBlock)
      p = topTable;
    else if (b >= bl && b <= bh)
      p = fine;
    else
      p = topTable;  // above the last ordinary block: the reserved ones are set below
  }
  std::fill_n(fine, kLookUpEntries, int16_t{0});
  // Rows grow downwards, so top + 1 lies one row inside the grid.
  const int16_t above = static_cast<int16_t>(digitalValued ? top + 1 : top);
  // Clip tables serve whole blocks only, so the unseen part of the two edge blocks is filled here.
  // At shift 0 with v = -100 and w = 700, entries 701 to 1023 get the upper row and -512 to -101
  // the bottom one.
  for (int32_t j = (w >> s) + 1; j <= ((w | 0x1FF) >> s); ++j) fine[Entry(j)] = above;
  for (int32_t j = static_cast<int16_t>(v & 0xFE00) >> s; j <= (v >> s) - 1; ++j)
    fine[Entry(j)] = bottom;
  if (w > v) {
    const bool usable = vpp != 0.0f && std::isfinite(vpp);
    const float perRow = usable ? 1.0f / vpp : 0.0f;
    for (int32_t j = v >> s; j <= w >> s; ++j) {
      // Computed for the lowest code of the entry, j << s.
      float row = ((static_cast<float>(j << s) * inc + offs - pv) * perRow + r.cy);
      // NaN fails both comparisons of the clamp below and would reach the integer cast, where the
      // result is undefined.
      if (!usable || std::isnan(row)) row = bottom;
      const float t = std::trunc(row);
      // Clamped while still a float, so a row far outside cannot overflow int16_t.
      fine[Entry(j)] = t > bottom ? bottom : t < top ? top : static_cast<int16_t>(t);
    }
  } else {
    // First and last code share one value, so there is no line to follow and the window's own row
    // for the first code is used.
    const float t = std::trunc(ws->rowOfFirstCode);
    fine[Entry(v)] = t > bottom ? bottom : t < top ? top : static_cast<int16_t>(t);
  }
  // Stored together with the entries computed at s; a reader using another shift would land on the
  // wrong ones.
  table_.shift = s;
  reserved();
}

// Allocated once and reused by later builds, so block pointers to the entries stay valid as long
// as the owner lives.
int16_t* cDispLkThruTable::FineEntries(std::unique_ptr<int16_t[]>& entries) {
  if (!entries) entries = std::make_unique<int16_t[]>(kLookUpEntries);
  return entries.get();
}

// The rows are built first for each signal. The column table is touched only for kind 4 and
// otherwise stays as it was.
void cDispVsLkThruTable::Build() {
  cDispLkThruTable::Build();
  if (signal_ == nullptr) return;
  const int32_t context = signal_->GetCurrentContext();
  if (signal_->GetKind(context) != 4) return;
  const cWindowSig* ws = signal_->GetWindowSig(context);
  if (ws == nullptr) return;
  const sXWindow& xw = ws->X();
  auto reserved = [&] {
    xTable_.blocks[(kCodeNotAcquired >> 9) + kBlockOffset] = XHoleClipTable();
    xTable_.blocks[(kCodeBelowRange >> 9) + kBlockOffset] = LeftClipTable();
    xTable_.blocks[(kCodeAboveRange >> 9) + kBlockOffset] = RightClipTable();
  };
  if (xw.status != kWindowValid) {
    const int16_t* all = xw.status == kWindowDataBeyondLow ? LeftClipTable() : RightClipTable();
    for (const int16_t*& b : xTable_.blocks) b = all;
    if (xw.status != kWindowDataBeyondLow) reserved();
    return;
  }
  const sXWindowBlock& b = xw.current;
  const int32_t firstCode = std::max(b.first, -32768), lastCode = std::min(b.last, 32767);
  const uint8_t s = LookUpShift(lastCode - firstCode);
  const int16_t v = AdjustLookUpCode(firstCode, s), w = AdjustLookUpCode(lastCode, s);
  const int32_t bl = static_cast<int16_t>(v & 0xFE00) >> 9,
                bh = static_cast<int16_t>(w & 0xFE00) >> 9;
  int16_t* const xFine = FineEntries(xFine_);
  // The reserved blocks need no case of their own here, as the call after the loop replaces
  // whatever they received.
  for (int32_t k = -kBlockOffset; k < kBlockOffset; ++k) {
    const int16_t*& p = xTable_.blocks[k + kBlockOffset];
    p = k < bl ? LeftClipTable() : k > bh ? RightClipTable() : xFine;
  }
  reserved();
  const sScreenRect& r = GetSignalGridRect(signal_->GetId(), context);
  const int32_t inset = XInset(r);
  const int16_t leftColumn = static_cast<int16_t>(r.left + inset),
                rightColumn = static_cast<int16_t>(r.right - inset);
  std::fill_n(xFine, kLookUpEntries, int16_t{0});
  // As with the rows, the unseen codes of the two edge blocks get the inset columns, left below v
  // and right above w.
  for (int32_t j = static_cast<int16_t>(v & 0xFE00) >> s; j <= (v >> s) - 1; ++j)
    xFine[Entry(j)] = leftColumn;
  for (int32_t j = (w >> s) + 1; j <= ((w | 0x1FF) >> s); ++j) xFine[Entry(j)] = rightColumn;
  if (v < w) {
    // Columns per entry, not per code: 0.5 pixels a sample at shift 3 gives 0.5 x 8 = 4.
    const float step = static_cast<float>(b.pixelsPerSample) * static_cast<float>(1 << s);
    // The loop below raises x to the left inset or beyond, so with a usable step the columns need
    // limiting only on the right.
    float x = static_cast<float>(b.xFirst);
    // A step of nothing (or no number) leaves every column at the first one.
    if (step > 0.0f && std::isfinite(step))
      while (x < leftColumn) x += step;
    // Each column is worked out from k rather than by adding up steps, so rounding errors do not
    // accumulate across the table.
    for (int32_t j = v >> s, k = 0; j <= (w >> s); ++j, ++k) {
      const float column = std::trunc(x + static_cast<float>(k) *
                                              (step > 0.0f && std::isfinite(step) ? step : 0.0f));
      xFine[Entry(j)] = column > rightColumn ? rightColumn
                         : std::isnan(column) ? leftColumn
                                              : static_cast<int16_t>(column);
    }
  } else {
    xFine[Entry(v)] = static_cast<int16_t>(std::trunc(b.xFirst));
  }
  xTable_.shift = s;
}
