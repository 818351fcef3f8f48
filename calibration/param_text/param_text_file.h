// The text file of named numeric parameters: one value and one name per line, the value right-
// aligned so that a person can read and edit the file. Readers are positional: the name on a line
// is read (into the caller's buffer, never past it) but not interpreted, so a file lists its
// values in the order its writer produced them.
//
// Every read takes one line of at most kLineChars characters (a longer line is skipped whole) and
// scans it; a line that does not scan, a line that is too long and a read past the end of the
// file all leave the caller's value unchanged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/file.h"

class cParamTextFile {
 public:
  // The longest line a read takes.
  static constexpr size_t kLineChars = 254;
  // The longest bit string a bits line carries.
  static constexpr int32_t kMaxBits = 32;

  cParamTextFile() = default;
  ~cParamTextFile();
  cParamTextFile(const cParamTextFile&) = delete;
  cParamTextFile& operator=(const cParamTextFile&) = delete;

  // Opens the file for writing (created or emptied) or reading, in text mode; false when it
  // cannot be opened.
  bool Open(const char* path, bool write);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

  void WriteInt(const char* name, int32_t value);
  void WriteUnsigned(const char* name, uint32_t value);
  // Zero as a lone "0", any other value as 0x... (both right-aligned in 12 columns).
  void WriteHex(const char* name, uint32_t value);
  // The low `bits` bits (1-32) as '0' and '1', the highest first.
  void WriteBits(const char* name, uint32_t value, int32_t bits);
  void WriteString(const char* name, const char* value);
  // Six significant digits.
  void WriteFloat(const char* name, float value);
  void WriteDouble(const char* name, double value);
  // Free text (headings).
  void WriteLine(const char* text);

  // Each read fills the value and the name (nameSize bytes, terminated; null for none) and
  // answers how many of the two it scanned (0 leaves the value unchanged).
  int32_t ReadInt(int32_t* value, char* name, size_t nameSize);
  int32_t ReadUnsigned(uint32_t* value, char* name, size_t nameSize);
  // Takes "0", "1f" and "0x1f" alike.
  int32_t ReadHex(uint32_t* value, char* name, size_t nameSize);
  // The last character is bit 0; each '1' sets its bit, any other character leaves it clear.
  int32_t ReadBits(uint32_t* value, char* name, size_t nameSize);
  // A string value of at most valueSize - 1 characters.
  int32_t ReadString(char* value, size_t valueSize, char* name, size_t nameSize);
  int32_t ReadFloat(float* value, char* name, size_t nameSize);
  int32_t ReadDouble(double* value, char* name, size_t nameSize);
  // One line read and dropped.
  void SkipLine();

 private:
  // The next line (false at the end of the file, or for a line longer than kLineChars, which
  // is consumed whole).
  bool NextLine(std::string& line);
  // Scans `line` as `valueFormat` (one conversion into `value`) followed by the name.
  // One line scanned as a value of the conversion's type T, stored into the caller's Out.
  template <class T, class Out>
  int32_t ReadValue(const char* format, Out* value, char* name, size_t nameSize);
  static int32_t Scan(const std::string& line, const char* valueFormat, void* value, char* name,
                      size_t nameSize);

  plat::crt::File file_;
};
