/*
 * Keeps a list of named, typed fields that point into a caller's calibration block and drives the
 * text dump, its read-back and the binary layout description from that list. Each Describe call
 * formats a name and ends in Add, which admits only fields that lie inside their block, so the
 * later passes use the addresses without checking again. The block is not owned and must outlive
 * the layout. Registration order is part of the text format, because ReadText pairs lines with
 * fields by position and ignores the names. The second block appears only in the exported
 * description, and it must be set before its fields are described.
 */
#include "calibration/cal_layout.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calibration/frame_cal_header.h"
#include "core/time_stamp.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"

namespace {

// Room for 128 text bytes, the separator and a 119-character name, 251 in all.
constexpr int32_t kMaxTextLine = 254;
// Counts the terminator, so a label has at most 127 characters.
constexpr int32_t kLabelBytes = 128;
constexpr const char kSeparator[] = " :: ";

// Byte fields and unknown codes give 0, which Add refuses; DescribeBytes therefore passes its own
// count.
int32_t SizeOfType(int32_t type) {
  switch (type) {
    case kCalFieldInt32:
    case kCalFieldInt32b:
    case kCalFieldInt32c:
    case kCalFieldFloat: return 4;
    case kCalFieldDouble: return 8;
    case kCalFieldUInt16: return 2;
    case kCalFieldUInt8: return 1;
    default: return 0;
  }
}

// Cuts the name to 119 characters plus the terminator. The warning is silenced because the format
// arrives as a variable; the public methods carry the printf attribute that checks it at the call.
void FormatName(char* name, const char* format, va_list args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::vsnprintf(name, sASCIICalEntry::kNameBytes, format, args);
#pragma GCC diagnostic pop
}

// Goes through memcpy so that a field need not be aligned for its type within the block.
template <class T>
T Load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void Store(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

void AppendBytes(std::string& out, const void* p, size_t n) {
  out.append(static_cast<const char*>(p), n);
}

template <class T>
void AppendValue(std::string& out, T v) {
  AppendBytes(out, &v, sizeof v);
}

// The value text of a dump line: what stands before " :: ", without surrounding blanks.
bool ValueText(const std::string& line, std::string* value) {
  // The first separator counts, so a name may contain another. "   42 :: HDR: Status" gives "42";
  // a line with nothing but blanks before the separator is refused.
  const size_t sep = line.find(kSeparator);
  if (sep == std::string::npos) return false;
  size_t b = 0, e = sep;
  while (b < e && line[b] == ' ') ++b;
  while (e > b && line[e - 1] == ' ') --e;
  *value = line.substr(b, e - b);
  return !value->empty();
}

// The whole text must be one decimal number: "12x", an empty text and a value beyond 64 bits all
// fail. `out` is written only on success.
bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t* out) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

// Takes whatever strtod takes, so "inf" and "nan", which the dump can print, read back too.
bool ParseReal(const std::string& text, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') return false;
  *out = v;
  return true;
}

// Parses one dump line into the field at `p` (inside the copy of the block). Strings keep their
// bytes.
bool ParseField(const sASCIICalEntry& e, const std::string& line, uint8_t* p) {
  // The line is still used up by the caller, which keeps the following lines paired with their
  // fields.
  if (e.type == kCalFieldBytes) return true;
  std::string text;
  if (!ValueText(line, &text)) return false;
  int64_t i = 0;
  double d = 0.0;
  switch (e.type) {
    case kCalFieldInt32:
    case kCalFieldInt32b:
    case kCalFieldInt32c:
      if (!ParseInteger(text, INT32_MIN, INT32_MAX, &i)) return false;
      Store(p, static_cast<int32_t>(i));
      return true;
    case kCalFieldUInt16:
      // The range spans the signed and unsigned readings of 16 bits, so -1 is accepted and stored
      // as 65535. The 8-bit case does the same, with -1 stored as 255.
      if (!ParseInteger(text, INT16_MIN, UINT16_MAX, &i)) return false;
      Store(p, static_cast<uint16_t>(i));
      return true;
    case kCalFieldUInt8:
      if (!ParseInteger(text, INT8_MIN, UINT8_MAX, &i)) return false;
      Store(p, static_cast<uint8_t>(i));
      return true;
    case kCalFieldFloat:
      if (!ParseReal(text, &d)) return false;
      // The limit is the largest finite float: 1e39 is refused instead of being converted out of
      // range, while infinities and NaN pass.
      if (std::isfinite(d) && std::fabs(d) > 3.4028234663852886e38) return false;
      Store(p, static_cast<float>(d));
      return true;
    case kCalFieldDouble:
      if (!ParseReal(text, &d)) return false;
      Store(p, d);
      return true;
    default: return false;
  }
}

}  // namespace

// A null block gets length 0, so Add refuses every field for it.
cCalLayout::cCalLayout(void* block, uint32_t length) : base_(block), length_(block ? length : 0) {}

cCalLayout::~cCalLayout() = default;

void cCalLayout::SetSecondBlock(void* base, uint32_t length) {
  secondBase_ = base;
  secondLength_ = base ? length : 0;
}

// Both pointers must belong to the same block, which Add has ensured for registered entries.
int32_t cCalLayout::OffsetIn(const void* base, const void* address) {
  return static_cast<int32_t>(static_cast<const uint8_t*>(address) -
                              static_cast<const uint8_t*>(base));
}

// The list itself tells which block applies. A refused field is reported and left out, so it also
// has no line in the dump and shows up as a gap in CheckCoverage.
void cCalLayout::Add(std::vector<std::unique_ptr<sASCIICalEntry>>& list, void* address,
                     int32_t type, int32_t size, const char* name) {
  const bool second = &list == &second_;
  const uint8_t* base = static_cast<const uint8_t*>(second ? secondBase_ : base_);
  const uint32_t length = second ? secondLength_ : length_;
  const uint8_t* at = static_cast<const uint8_t*>(address);
  // A field must lie inside its block: the dump and the read-back go through its address.
  if (!base || !at || size <= 0 || at < base ||
      static_cast<size_t>(at - base) + static_cast<size_t>(size) > length) {
    std::fprintf(stderr, "Vantor: calibration field %s lies outside its block; not described\n",
                 name);
    return;
  }
  auto e = std::make_unique<sASCIICalEntry>();
  e->address = address;
  // The entry's name starts zeroed, so it stays terminated and its unused tail is zero when
  // ExportDef writes all 120 bytes.
  std::strncpy(e->name, name, sASCIICalEntry::kNameBytes - 1);
  e->type = type;
  e->size = size;
  list.push_back(std::move(e));
}

void cCalLayout::DescribeField(void* address, int32_t type, const char* format, ...) {
  char name[sASCIICalEntry::kNameBytes];
  va_list args;
  va_start(args, format);
  FormatName(name, format, args);
  va_end(args);
  Add(entries_, address, type, SizeOfType(type), name);
}

void cCalLayout::DescribeSecondField(void* address, int32_t type, const char* format, ...) {
  char name[sASCIICalEntry::kNameBytes];
  va_list args;
  va_start(args, format);
  FormatName(name, format, args);
  va_end(args);
  Add(second_, address, type, SizeOfType(type), name);
}

void cCalLayout::DescribeBytes(void* address, int32_t count, const char* format, ...) {
  char name[sASCIICalEntry::kNameBytes];
  va_list args;
  va_start(args, format);
  FormatName(name, format, args);
  va_end(args);
  Add(entries_, address, kCalFieldBytes, count, name);
}

// For three coefficients the lines are x^2 at byte 16, x^1 at byte 8 and x^0 at byte 0, so the
// dump reads from the highest power down while memory runs upwards.
void cCalLayout::DescribeCoefs(void* address, int32_t count, const char* name) {
  for (int32_t k = count - 1; k >= 0; --k) {
    char full[sASCIICalEntry::kNameBytes];
    std::snprintf(full, sizeof full, "%s(x^%d)", name, k);
    Add(entries_, static_cast<double*>(address) + k, kCalFieldDouble, sizeof(double), full);
  }
}

// A variadic method cannot hand its arguments to another one directly, so each formats its own
// name; they differ only in the coefficient count.
#define CAL_COEFS(fn, count)                                    \
  void cCalLayout::fn(void* address, const char* format, ...) { \
    char name[sASCIICalEntry::kNameBytes];                      \
    va_list args;                                               \
    va_start(args, format);                                     \
    FormatName(name, format, args);                             \
    va_end(args);                                               \
    DescribeCoefs(address, count, name);                        \
  }
CAL_COEFS(DescribeLinearCoefs, 2)
CAL_COEFS(DescribeQuadraticCoefs, 3)
CAL_COEFS(DescribeCubicCoefs, 4)
CAL_COEFS(DescribeQuinticCoefs, 6)
#undef CAL_COEFS

void cCalLayout::DescribeDate(sTimeStamp& d, const char* prefix) {
  DescribeField(&d.hundredths, kCalFieldUInt8, "%sTenMilli", prefix);
  DescribeField(&d.seconds, kCalFieldUInt8, "%sSec", prefix);
  DescribeField(&d.minutes, kCalFieldUInt8, "%sMin", prefix);
  DescribeField(&d.hours, kCalFieldUInt8, "%sHour", prefix);
  DescribeField(&d.day, kCalFieldUInt8, "%sDayOfMo", prefix);
  DescribeField(&d.month, kCalFieldUInt8, "%sMo", prefix);
  DescribeField(&d.years, kCalFieldUInt8, "%sYearsSince60", prefix);
  DescribeField(&d.dayOfWeek, kCalFieldUInt8, "%sDayOfWk", prefix);
}

// The counters catch both faults of a description: a byte met a second time ends the first loop,
// and a byte never met is still 0 in the second. Only the main block is checked.
int32_t cCalLayout::CheckCoverage() const {
  std::vector<uint8_t> seen(length_, 0);
  for (const auto& e : entries_) {
    const int32_t at = OffsetIn(base_, e->address);
    for (int32_t i = 0; i < e->size; ++i)
      if (seen[static_cast<size_t>(at + i)]++) return 0;
  }
  for (uint8_t s : seen)
    if (s != 1) return 0;
  return 1;
}

// Writes the main block's fields only. The value is padded to a fixed width and followed by the
// separator that ValueText looks for.
int32_t cCalLayout::WriteText(const char* path) const {
  plat::crt::File f;
  if (!f.Open(path, "w")) return 0;
  for (const auto& e : entries_) {
    const void* p = e->address;
    switch (e->type) {
      case kCalFieldInt32:
      case kCalFieldInt32b:
      case kCalFieldInt32c: f.Printf("%40d :: %s\n", Load<int32_t>(p), e->name); break;
      case kCalFieldFloat:
        f.Printf("%40e :: %s\n", static_cast<double>(Load<float>(p)), e->name);
        break;
      case kCalFieldDouble: f.Printf("%40e :: %s\n", Load<double>(p), e->name); break;
      case kCalFieldUInt16:
        f.Printf("%40d :: %s\n", static_cast<int32_t>(Load<uint16_t>(p)), e->name);
        break;
      case kCalFieldUInt8:
        f.Printf("%40d :: %s\n", static_cast<int32_t>(Load<uint8_t>(p)), e->name);
        break;
      case kCalFieldBytes: {
        std::string text(static_cast<const char*>(p), static_cast<size_t>(e->size));
        // Cuts at the first zero byte. A field filled to its end has none, and the string's own
        // terminator then bounds the search.
        text.resize(std::strlen(text.c_str()));
        f.Printf("%80s :: %s\n", text.c_str(), e->name);
        break;
      }
      default: break;
    }
  }
  return f.Close() ? 1 : 0;
}

// Needs at least one line per field, in registration order; lines after the last field are not
// looked at.
int32_t cCalLayout::ReadText(const char* path) {
  plat::crt::File f;
  if (!f.Open(path, "r")) return 0;
  // Parsed into a copy: a bad line leaves the block as it was.
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(base_),
                            static_cast<const uint8_t*>(base_) + length_);
  for (const auto& e : entries_) {
    std::string line;
    if (!f.GetLine(line) || line.size() > kMaxTextLine) return 0;
    if (!ParseField(*e, line, copy.data() + OffsetIn(base_, e->address))) return 0;
  }
  // The single point where the block changes, reached after every line has parsed.
  std::memcpy(base_, copy.data(), length_);
  return 1;
}

// The file holds revision and edition, then for each block a field count and one record per field:
// offset, 120 name bytes, type and size. Revision 3 with edition 2 gives "3 2.def".
int32_t cCalLayout::ExportDef(const char* folder) const {
  if (!base_ || length_ < sizeof(sFrameCalHeader)) return 0;
  const auto* h = static_cast<const sFrameCalHeader*>(base_);
  char path[512];
  std::snprintf(path, sizeof path, "%s\\%d %d.def", folder, h->rev, h->edition);
  std::string out;
  AppendValue(out, h->rev);
  AppendValue(out, h->edition);
  auto fields = [&](const std::vector<std::unique_ptr<sASCIICalEntry>>& list, const void* base,
                    int32_t shift) {
    AppendValue(out, static_cast<int32_t>(list.size()));
    for (const auto& e : list) {
      AppendValue(out, shift + OffsetIn(base, e->address));
      AppendBytes(out, e->name, sizeof e->name);
      AppendValue(out, e->type);
      AppendValue(out, e->size);
    }
  };
  fields(entries_, base_, 0);
  // Offsets continue after the main block, as the archive stores the two: with a main block of
  // 1000 bytes, a field at byte 8 of the second is written as 1008. Without a second block its
  // count is left out too.
  if (secondBase_) fields(second_, secondBase_, static_cast<int32_t>(length_));
  return plat::vfs::ReplaceFileContents(path, out) ? 1 : 0;
}

// The block must begin with a sFrameCalHeader, as for the label functions below.
int32_t GetHeaderStatus(const void* block) {
  return static_cast<const sFrameCalHeader*>(block)->status;
}

char* GetLabelAddress(void* block) { return static_cast<sFrameCalHeader*>(block)->label; }

// A null or over-long text changes nothing. The checksum is not renewed here, so the block must be
// stamped again before it is stored.
void SetLabel(void* block, const char* text) {
  if (text && std::strlen(text) < kLabelBytes) std::strcpy(GetLabelAddress(block), text);
}
