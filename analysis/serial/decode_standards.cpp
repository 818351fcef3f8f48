/*
 * Fills the shared table g_8b10bTable with the control symbols of one decode standard, then
 * applies that standard's name file. Symbols and file names sit in constant tables with one column
 * per standard, and a standard number is turned into a column that picks from both.
 */
#include "analysis/serial/decode_standards.h"

#include "analysis/serial/serial_analysis_params.h"
#include "analysis/serial/symbol_table_8b10b.h"

namespace {

constexpr int32_t kStandardCount = 6;

struct sControlSymbolRow {
  const char* name;
  uint16_t code;  // RD- column, abcdei fghj
  // The decoded byte: y of Kx.y in the top three bits, x in the low five, so K28.5 gives 5 * 32 +
  // 28 = 188.
  uint16_t value;
  // True where the code begins with the comma pattern 0011111: K28.1, K28.5 and K28.7.
  bool comma;
  // Protocol name per standard (PCI Express, InfiniBand, SATA, SAS, Fibre Channel, User
  // Defined); null: the standard has no such symbol.
  const char* names[kStandardCount];
};

constexpr sControlSymbolRow kControlSymbols[] = {
    {"K28.0", 0b0011110100, 28, false, {"SKP", "SKP", nullptr, nullptr, nullptr, "K28.0"}},
    {"K28.1", 0b0011111001, 60, true, {"FTS", "K28.1", nullptr, nullptr, nullptr, "K28.1"}},
    {"K28.2", 0b0011110101, 92, false, {"SDP", "SLP", nullptr, nullptr, nullptr, "K28.2"}},
    {"K28.3", 0b0011110011, 124, false, {"IDL", "K28.3", "K28.3", "K28.3", nullptr, "K28.3"}},
    {"K28.4", 0b0011110010, 156, false, {"K28.4", "K28.4", nullptr, nullptr, nullptr, "K28.4"}},
    {"K28.5", 0b0011111010, 188, true, {"COM", "COM", "ALIGN", "ALIGN", "ALIGN", "K28.5"}},
    {"K28.6", 0b0011110110, 220, false, {"K28.6", "VEND", nullptr, "ERROR", nullptr, "K28.6"}},
    {"K28.7", 0b0011111000, 252, true, {"K28.7", "K28.7", nullptr, nullptr, nullptr, "K28.7"}},
    {"K23.7", 0b1110101000, 247, false, {"PAD", "PAD", nullptr, nullptr, nullptr, "K23.7"}},
    {"K27.7", 0b1101101000, 251, false, {"STP", "SDP", nullptr, nullptr, nullptr, "K27.7"}},
    {"K29.7", 0b1011101000, 253, false, {"END", "EGP", nullptr, nullptr, nullptr, "K29.7"}},
    {"K30.7", 0b0111101000, 254, false, {"EDB", "EBP", nullptr, nullptr, nullptr, "K30.7"}},
};

// Must keep the column order of sControlSymbolRow::names, since one index serves both.
constexpr const char* kSymbolNameFiles[kStandardCount] = {"PCIEDecode.txt", "InfinibandDecode.txt",
                                                          "SATADecode.txt", "SASDecode.txt",
                                                          "FCDecode.txt",   "UserDefDecode.txt"};

// Keeps the index inside the tables: -1 or 6 gives kStandardUserDefined.
int32_t Column(int32_t standard) {
  return standard >= 0 && standard < kStandardCount ? standard : kStandardUserDefined;
}

}  // namespace

const char* SymbolNameFileOf(int32_t standard) { return kSymbolNameFiles[Column(standard)]; }

int32_t InstallDecodeStandard(int32_t standard, std::vector<std::string>* problems) {
  const int32_t column = Column(standard);
  // Without this the previous standard's symbols would stay beside the new ones.
  g_8b10bTable.ClearControlCodes();
  // Rows are added in table order and null names skipped, so SATA adds just K28.3 and K28.5.
  for (const sControlSymbolRow& row : kControlSymbols)
    if (row.names[column] != nullptr)
      g_8b10bTable.AddControlCode(row.name, row.names[column], row.code, row.value, row.comma);
  g_8b10bTable.LoadSymbolNames(kSymbolNameFiles[column], problems);
  return g_8b10bTable.ControlCodeCount();
}
