/*
 * Each write prints one line, a padded value, five spaces and a name, through one of the formats
 * below. Each read takes one line with NextLine and hands it to Scan, which converts the value and
 * then the name. The line is used up whether or not it scans, so a bad line costs its own value
 * and the next read starts on the line after it. Values are converted into locals and stored only
 * after a successful scan.
 */
#include "calibration/param_text/param_text_file.h"

#include <cstdio>
#include <string>

namespace {

// The widths are minimums: a longer value is printed whole and pushes the name to the right.
constexpr char kIntLine[] = "%12d     %s\n";
constexpr char kUnsignedLine[] = "%12u     %s\n";
constexpr char kHexLine[] = "%#12x     %s\n";
constexpr char kStringLine[] = "%12s     %s\n";
constexpr char kFloatLine[] = "%12g     %s\n";
constexpr char kDoubleLine[] = "%25g     %s\n";
constexpr char kTextLine[] = "%s\n";

// Passing a null pointer to %s is undefined, so null prints as an empty field.
const char* Safe(const char* text) { return text ? text : ""; }

// "%<width>s" for a buffer of `size` bytes ("%*s" skips the word without one).
std::string WordFormat(size_t size) {
  if (size < 2) return "%*s";
  // The width leaves out the terminator, which sscanf adds itself: a 16-byte buffer gives "%15s".
  return "%" + std::to_string(size - 1) + "s";
}

}  // namespace

cParamTextFile::~cParamTextFile() { Close(); }

bool cParamTextFile::Open(const char* path, bool write) {
  Close();
  return path && file_.Open(path, write ? "w" : "r");
}

void cParamTextFile::Close() {
  if (file_.IsOpen()) file_.Close();
}

void cParamTextFile::WriteInt(const char* name, int32_t value) {
  file_.Printf(kIntLine, value, Safe(name));
}

void cParamTextFile::WriteUnsigned(const char* name, uint32_t value) {
  file_.Printf(kUnsignedLine, value, Safe(name));
}

void cParamTextFile::WriteHex(const char* name, uint32_t value) {
  file_.Printf(kHexLine, value, Safe(name));
}

void cParamTextFile::WriteBits(const char* name, uint32_t value, int32_t bits) {
  // The clamp keeps the shift below 32, past which it is undefined for a 32-bit value.
  if (bits < 1) bits = 1;
  if (bits > kMaxBits) bits = kMaxBits;
  std::string text;
  for (int32_t b = bits - 1; b >= 0; --b) text += (value >> b & 1u) ? '1' : '0';
  file_.Printf(kStringLine, text.c_str(), Safe(name));
}

void cParamTextFile::WriteString(const char* name, const char* value) {
  file_.Printf(kStringLine, Safe(value), Safe(name));
}

void cParamTextFile::WriteFloat(const char* name, float value) {
  file_.Printf(kFloatLine, static_cast<double>(value), Safe(name));
}

void cParamTextFile::WriteDouble(const char* name, double value) {
  file_.Printf(kDoubleLine, value, Safe(name));
}

void cParamTextFile::WriteLine(const char* text) { file_.Printf(kTextLine, Safe(text)); }

bool cParamTextFile::NextLine(std::string& line) {
  line.clear();
  if (!file_.IsOpen()) return false;
  // Characters beyond the longest line are consumed, not kept.
  bool any = false, tooLong = false;
  for (int c = file_.Getc(); c != EOF && c != '\n'; c = file_.Getc()) {
    any = true;
    // One character more than the limit is kept, so that a line of exactly kLineChars followed by
    // '\r' still passes once the '\r' is dropped below.
    if (line.size() <= kLineChars) line += static_cast<char>(c);
    else tooLong = true;
  }
  // A blank line has no characters either but is not the end of the file, so it counts as a line;
  // a last line without '\n' does too.
  if (!any && file_.Eof()) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return !tooLong && line.size() <= kLineChars;
}

int32_t cParamTextFile::Scan(const std::string& line, const char* valueFormat, void* value,
                             char* name, size_t nameSize) {
  const bool wantName = name && nameSize >= 2;
  const std::string format = std::string(valueFormat) + " " + WordFormat(wantName ? nameSize : 0);
  // The argument count must match the format: "%*s" stores nothing and takes no pointer. A skipped
  // name is not counted in n either.
  int32_t n = wantName ? std::sscanf(line.c_str(), format.c_str(), value, name)
                       : std::sscanf(line.c_str(), format.c_str(), value);
  // A blank line makes sscanf answer EOF, which is negative; callers see 0.
  return n < 0 ? 0 : n;
}

// T must be the exact type the conversion in `format` writes, as sscanf cannot check it.
template <class T, class Out>
int32_t cParamTextFile::ReadValue(const char* format, Out* value, char* name, size_t nameSize) {
  std::string line;
  T v{};
  const int32_t n = NextLine(line) ? Scan(line, format, &v, name, nameSize) : 0;
  if (n >= 1 && value) *value = static_cast<Out>(v);
  return n;
}

int32_t cParamTextFile::ReadInt(int32_t* value, char* name, size_t nameSize) {
  return ReadValue<int>("%d", value, name, nameSize);
}

int32_t cParamTextFile::ReadUnsigned(uint32_t* value, char* name, size_t nameSize) {
  return ReadValue<unsigned>("%u", value, name, nameSize);
}

int32_t cParamTextFile::ReadHex(uint32_t* value, char* name, size_t nameSize) {
  return ReadValue<unsigned>("%x", value, name, nameSize);
}

int32_t cParamTextFile::ReadBits(uint32_t* value, char* name, size_t nameSize) {
  std::string line;
  char bits[kMaxBits + 1] = {};
  // The 32 in the format must stay equal to kMaxBits, since `bits` holds that many characters and
  // a terminator.
  const int32_t n = NextLine(line) ? Scan(line, "%32s", bits, name, nameSize) : 0;
  if (n >= 1 && value) {
    uint32_t v = 0;
    const std::string text(bits);
    // Counted from the end: "0101" has '1' at i = 0 and i = 2, which gives 5.
    for (size_t i = 0; i < text.size(); ++i)
      if (text[text.size() - 1 - i] == '1') v |= 1u << i;
    *value = v;
  }
  return n;
}

int32_t cParamTextFile::ReadString(char* value, size_t valueSize, char* name, size_t nameSize) {
  std::string line;
  // NextLine comes first so that the line is consumed even when there is no usable buffer for the
  // value.
  if (!NextLine(line) || !value || valueSize < 2) return 0;
  std::string held(valueSize, '\0');
  const int32_t n = Scan(line, WordFormat(valueSize).c_str(), held.data(), name, nameSize);
  if (n >= 1) std::snprintf(value, valueSize, "%s", held.c_str());
  return n;
}

int32_t cParamTextFile::ReadFloat(float* value, char* name, size_t nameSize) {
  // 14 columns hold the longest six-digit text, such as "-3.14159e-012" with 13 characters.
  return ReadValue<float>("%14g", value, name, nameSize);
}

int32_t cParamTextFile::ReadDouble(double* value, char* name, size_t nameSize) {
  return ReadValue<double>("%25lg", value, name, nameSize);
}

void cParamTextFile::SkipLine() {
  std::string line;
  NextLine(line);
}
