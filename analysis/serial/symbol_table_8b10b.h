// The one 8b10b symbol table: every data symbol Dx.y with its codes for both running
// disparities, the control symbols Kx.y of the selected decode standard with their protocol
// names, and the names the user gives symbols in the standard's symbol-name file. The decode
// display, the serial search and the serial measurements all read it.
//
// A 10-bit code is held in the low 10 bits of a 16-bit value in transmission order abcdei fghj
// (a is bit 9); higher bits of a code handed in are ignored.
//
// Entries: 0 the invalid entry, 1-256 the data symbols in byte order (x + 32 y), then the control
// symbols of the current standard (value | 0x8000), always last and removed last-first.
//
// The table has no lock: the settings code changes it (the build at start-up, a change of the
// standard) inside the settings-change bracket, while analysis and drawing are stopped.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kCodeCount = 1024;
constexpr uint16_t kCodeMask = 0x3FF;
constexpr uint16_t kControlValueBit = 0x8000;  // in an entry's value
constexpr uint16_t kCommaIndexBit = 0x8000;    // in the code index
constexpr int32_t kDataSymbolCount = 256;

struct s8b10bEntry {
  uint16_t code = 0;           // RD- column
  uint16_t alternateCode = 0;  // RD+ column (equal to code for a symbol alike in both)
  std::string name;            // "Dx.y", "Kx.y", "Invalid"
  std::string protocolName;
  int32_t protocolNameSet = 0;
  uint16_t value = 0;  // x + 32 y, kControlValueBit for a control symbol
};

struct sControlCode {
  uint16_t entry = 0;
  std::string protocolName;  // the standard's name, restored on every load of the names
};

class c8b10bTable {
 public:
  // Builds the invalid entry and the data symbols once; later calls do nothing. Returns true on
  // the call that built them. A data code that fails the self check shows its fault in a message
  // box and stops the build there.
  bool BuildDataCodes();
  bool IsBuilt() const { return built_ != 0; }
  // Appends a control symbol; `code` is its RD- code (the RD+ code is its complement).
  void AddControlCode(const char* name, const char* protocolName, uint16_t code, uint16_t value,
                      bool comma);
  void ClearControlCodes();
  // Gives every control symbol its standard name back and applies the symbol-name file
  // C:\scope\config\<fileName>. A missing file leaves the standard names and is no fault. Returns
  // false when the file exists but cannot be read, or holds lines naming no symbol; `problems`
  // (when given) then gets one text for each.
  bool LoadSymbolNames(const std::string& fileName, std::vector<std::string>* problems = nullptr);

  // The display texts of a received 10-bit group by the symbol format: text, short text and kind
  // ("D", "K", or "I" for an invalid code); with `markDisparity` a symbol whose two codes differ
  // gets "-" or "+" for the column it was received in.
  void DecodeSymbol(uint16_t code, bool markDisparity, std::string* text, std::string* shortText,
                    std::string* kind) const;

  // The n-th control symbol (n modulo 256): its text by the symbol format (empty when out of
  // range) and its byte value (0 when out of range).
  std::string GetControlCodeName(int32_t n) const;
  uint16_t GetControlCodeValue(int32_t n) const;
  int32_t ControlCodeCount() const { return static_cast<int32_t>(controlCodes_.size()); }

  uint16_t GetEntryValue(uint16_t code) const;
  // The entry of a byte value as a control or a data symbol; the invalid entry when there is none.
  s8b10bEntry LookupByValue(int32_t value, bool control) const;
  bool IsValidCode(uint16_t code) const { return codeIndex_[code & kCodeMask] != 0; }
  bool IsCommaCode(uint16_t code) const {
    return (codeIndex_[code & kCodeMask] & kCommaIndexBit) != 0;
  }
  // A copy of entry n; an empty entry when there is none.
  s8b10bEntry GetEntry(int32_t n) const;
  int32_t EntryCount() const { return static_cast<int32_t>(entries_.size()); }

 private:
  void ApplyNameLine(const char* line, const std::string& fileName, int32_t lineNumber,
                     std::vector<std::string>* problems, bool* clean);
  const s8b10bEntry& EntryOfCode(uint16_t code) const;

  uint16_t codeIndex_[kCodeCount] = {};
  uint16_t dataIndex_[kDataSymbolCount] = {};
  uint16_t controlIndex_[kDataSymbolCount] = {};
  int32_t built_ = 0;
  std::vector<s8b10bEntry> entries_;
  std::vector<sControlCode> controlCodes_;
};

// The one table.
extern c8b10bTable g_8b10bTable;
