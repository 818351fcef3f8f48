// The outputs of the serial measurements, kept beside their instances: the bit list of a
// low-speed decode part (types 184, 188, 191), the 8b10b symbol words of the high-speed decode
// (type 178) with the clock edge at which symbol 0 starts, and the edge times of a clock
// recovery. With the PCI Express clock recovery method the recovered edges are one list for the
// whole system instead of the clock instance's.
//
// An instance's outputs go when its record is freed and when the instances are made afresh (its
// source then leaves the full record it was kept on). The measurements write them and the serial
// decode drawing reads them, both on the analyzer thread (or a caller that paused acquisition);
// nothing locks.
#pragma once
#include <cstdint>
#include <vector>

#include "measure/record_view.h"
#include "measure/serial_bit.h"

struct sMeasInstance;

// Flags above a symbol word's 10-bit code, tested in this order (the first one present counts).
constexpr uint16_t kSymbolSetStart = 0x4000;   // the first symbol of an ordered set
constexpr uint16_t kSymbolSetInside = 0x8000;  // a later symbol inside an open set
constexpr uint16_t kSymbolSetEnd = 0x2000;     // the symbol that closes it
constexpr uint16_t kSymbolSetFlags = kSymbolSetStart | kSymbolSetInside | kSymbolSetEnd;

struct sSerialResults {
  std::vector<sSerialBit> bits;
  std::vector<uint16_t> symbols;
  double firstSymbolEdge = 0.0;  // index of the clock edge where symbol 0 starts
  std::vector<double> edges;     // seconds, increasing, one per bit
  // The source's full record, left switched on by the PCI Express runs until their next run.
  sRecordView fullRecord;
};

// The outputs of an instance; an empty record for one that has none (or null).
const sSerialResults& SerialResultsOf(const sMeasInstance* instance);
// The outputs of an instance for writing, made empty on first use. Null for a null instance.
sSerialResults* WritableSerialResults(const sMeasInstance* instance);
void DropSerialResults(const sMeasInstance* instance);
void ClearSerialResults();

// The system-wide edge list of the PCI Express clock recovery method.
std::vector<double>& PciExpressEdges();
