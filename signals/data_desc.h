// What a data request of the signal model answers with, and the description of a memory buffer.
//
// sSignalDataDesc says how many points a block of data holds, how they are spaced in time, where
// the first lies, in which format they are stored and where the storage is. The buffer managers
// own the descriptors they hand out; the data strategies fill them; everyone else only reads.
// Readers never free `data`: it points into a buffer manager's memory, the common buffer or the
// signal's own record.
//
// sBufferDesc describes one memory buffer as both the program and the acquisition hardware see
// it. Both are in-memory records (never stored or sent), so addresses are real pointers here.
#pragma once
#include <cstdint>

// Format codes of sSignalDataDesc::format.
enum : int32_t {
  kFmtMinMaxPairs = 0,      // {min, max} display codes per point
  kFmtDisplayCodes = 1,     // one display code per point
  kFmtDisplayPerSample = 2, // one display code per sample, no reduction
  kFmtRawPerPoint = 3,      // raw samples, one per point
  kFmtFirstAndChanged = 4,  // {first value, changed bits} per point
  kFmtReferenceWords = 5,   // 16-bit words of the reference record (digital pods)
  kFmtWordAndChanged = 6,   // {first word, changed bits} per point
  kFmtRawSamples8 = 8,      // raw samples
  kFmtRawSamples = 10,      // raw samples; the initial format
  kFmtPackedBits = 12,      // one digital channel, 16 points per 16-bit word, LSB first
};

constexpr int32_t kDerivationWords = 13;  // the 52-byte derivation record of a derived signal

struct sSignalDataDesc {
  int32_t count = 0;          // points (value pairs for formats 0, 4 and 6); 0 = no data
  double xIncrement = 0.0;    // seconds between consecutive points
  double xFirst = 0.0;        // x of the first point
  int32_t format = kFmtRawSamples;
  // The simulated strategy: 1 when one code per point stands for more than 3 samples. The
  // hardware strategy: 1 when the record can be read as peaks at the fetch's decimation.
  int32_t reduced = 0;
  int32_t derivation[kDerivationWords] = {};
  void* data = nullptr;       // the first point
  int16_t auxA = 0;           // two values no operation of the signal model writes
  int16_t auxB = 0;
  int32_t fromHardware = 0;   // 1 when the hardware strategy filled it (every fetch of it)

  // Every field 0, format 10.
  void Init();
  // Every field 0, format too: the answer for a signal without data.
  void Zero();
  void Copy(const sSignalDataDesc& other) { *this = other; }
  void SetAuxA(int16_t v) { auxA = v; }
  void SetAuxB(int16_t v) { auxB = v; }
  // Both aux values at once: auxA the low half, auxB the high half.
  void SetAuxWord(int32_t v);
  int32_t AuxWord() const;
  void SetFromHardware(int32_t v) { fromHardware = v; }
};

struct sBufferDesc {
  uint8_t* data = nullptr;        // the address the program reads and writes
  uint64_t physical = 0;          // the address the hardware uses (the data address for heap memory)
  uint32_t* status = nullptr;     // the 32-bit word the hardware updates for the buffer, or null
  uint64_t statusPhysical = 0;
  int32_t size = 0;               // capacity in bytes
};
