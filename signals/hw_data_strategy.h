// The hardware data strategy of acquired signals: every fetch of the buffer manager becomes one
// request to the board's data path (Bind), which is then fetched (Fetch). The strategy keeps
// the state of one fetch between the two: the request, the signal's geometry, and what the
// preparation of the fetch makes of it (start index, output kind, reduction mode, divisor).
//
// Fetch chooses the reduction, programs the memory-controller chips (reducer, scaler, read-out
// port), reads the record and describes it. The software reducer (signals/reducer_strategy.h)
// builds on the same state and performs the reductions of the memory controller in software.
//
// Also here: the parts of the memory controller's decimation model the strategies walk (the
// decimation table, the decimation sequence and the alternation mask).
#pragma once
#include <cstdint>

#include "signals/data_strategy.h"

class cHwDataChip;
struct sHwMerge;

// One row of the memory controller's decimation (reducer) table (36 bytes), indexed by decimation
// type (source kind) 0-11 + 12 x reduction mode 0-10; a non-zero pattern word means the
// reduction walks a decimation sequence (the chip reads from its pattern source).
struct sDecimationRow {
  int32_t words[9];
};
static_assert(sizeof(sDecimationRow) == 36);
// Words of a row.
enum : int32_t {
  kDecValid = 0,       // 1: the combination is allowed
  kDecModeCode = 1,    // the chip's mode code
  kDecOneChannel = 2,  // read-out code for one channel
  kDecTwoChannel = 3,  // read-out code for two channels
  kDecPattern = 4,     // 1: reads from the pattern source, needs a non-zero seed
  kDecMinimum = 5,     // interval limits
  kDecStep = 6,
  kDecMaximum = 7,
  kDecModeFactor = 8,  // the same for every type of a mode
};
constexpr int32_t kDecimationTypes = 12;
constexpr int32_t kReducerModes = 11;
constexpr int32_t kDecimationRows = 12 * 16;
// The table, filled at start-up; modes 11-15 have zero rows.
extern sDecimationRow g_DecimationTable[kDecimationRows];
// The row of (source kind, reduction mode); a zero row for indices outside the table.
const sDecimationRow& DecimationTableRow(int32_t sourceKind, int32_t reductionMode);

// The decimation sequence: which sample of each reduction interval is taken next. Its position
// is the index offset of the next value; the model steps through the offsets 0 .. step - 1 of an
// interval, one per step, and starts again.
class DecimationSequence {
 public:
  void SetUp(int32_t step, int32_t sourceKind, int32_t reductionMode, int32_t sequenceKind, int32_t word10,
             int32_t parameter);
  // Moves n steps on; the new position.
  int32_t Advance(int32_t n);
  int32_t Position() const { return position_; }

 private:
  int32_t step_ = 0;
  int32_t position_ = 0;
};

// The alternation mask of an alternating fetch: bit t of the current 32-bit word chooses between
// the two interleaved values of a step. The pattern is the parameter's bits, the same in every
// word.
struct sAlternationMask {
  uint32_t pattern = 0;
  int64_t word = 0;   // words moved so far
  int32_t bit = 0;    // starting bit in the current word
  // Prepares the mask for `parameter` and moves it `steps` bits on (whole words; the rest is the
  // starting bit).
  void SetUp(int32_t parameter, int32_t steps);
  void NextWord(int32_t words) { word += words; }
  uint32_t Current() const { return pattern; }
};

// One fetch request: the buffer manager's arguments, the conversion flag (1: display codes wanted)
// and the output selector of the fetch operation.
struct sHwFetchRequest {
  cScopeSignal* signal = nullptr;
  int32_t first = 0;
  int32_t last = -1;
  int32_t count = 0;
  int32_t mode = 0;
  sBufferDesc buffer;
  sSignalDataDesc* out = nullptr;
  int32_t convert = 0;
  int32_t selector = 0;
  int32_t requestedMode = 0;  // the reduction mode the fetch asks of the chip
  int32_t scaled = 0;         // display-scaled data wanted
};

// What the hardware path of the last fetch chose (tests and the raw extras read it).
struct sHwFetchChoice {
  int32_t decimation = 1;
  int32_t chosenMode = 0;
  int32_t effectiveMode = 1;
  int32_t hardwareDecimation = 1;
  int32_t wordsPerPoint = 1;
  int32_t start = 0;
  int32_t address = 0;
  int32_t words = 0;
  int32_t gainWord = 0;
  int32_t scalerTouched = 0;
  int32_t noData = 0;  // the chip could not be read
  int32_t pairingCategory = 0;
  int32_t paired = 0;          // a partner chip was used
  uint32_t patternSeed = 0;    // the read-out's pattern source (seed 0: not used)
  uint32_t patternAdvance = 0;
};

// The raw extras of an unscaled fetch, in the descriptor's derivation words: what a later reader
// needs to interpret the raw words. The software reducer writes the same layout.
enum : int32_t {
  kRawRecordStart = 0,
  kRawPrbsSeed = 1,
  kRawStartPlusSkip = 2,
  kRawEffectiveMode = 3,
  kRawFormatKind = 4,
  kRawWordsPerPoint = 5,
  kRawRecordLength = 6,
  kRawFiltered = 7,
  kRawPaired = 8,
  kRawPairingSubMode = 9,
  kRawPortFlag = 10,
  kRawExtrasValid = 11,  // 0: the other words say nothing (a display-scaled fetch)
  kRawMaxRollDecimation = 12,
};
// 16-bit words of the scratch a paired read-out reads the partner chip into.
constexpr int32_t kHwPairScratchWords = 65536;

// The state of one fetch.
struct sHwFetchState {
  sHwFetchRequest request;
  int32_t capacity = 0;         // the buffer in 16-bit samples
  double interval = 0.0;        // the signal's sample interval, origin, span and last index
  double origin = 0.0;
  double span = 0.0;
  int32_t lastIndex = -1;
  int64_t windowState = 0;      // the current window's state value
  int32_t counter = 0;
  int32_t startIndex = 0;
  int32_t ratio = 1;            // stored samples per output point
  int32_t stride = 1;           // 16-bit words per stored sample
  int32_t outputDivisor = 1;    // output words per point
  int32_t sourceKind = 1;       // how the record was made
  int32_t outputKind = 1;       // what the fetch asks for
  int32_t reductionMode = 0;
  const int16_t* input = nullptr;
  int16_t* output = nullptr;
  int32_t alternationPeriod = 1;
  sAlternationMask mask;
};

// The data type code of a fetch's packed digital bits.
constexpr int32_t kHwPackedBitsCode = 12;

// Output selectors of the fetch operations: the output kind each asks the data path for.
enum : int32_t {
  kHwOutSamples = 1,      // one value per point
  kHwOutSequenced = 2,    // one value per point, sampled along the decimation sequence
  kHwOutMinMax = 3,       // {min, max} per point
  kHwOutEnvelope = 4,     // {min, max} per point, the intervals overlapping by one sample
  kHwOutAverage = 5,      // the mean per point
  kHwOutPairs = 6,        // {first word, changed bits} of stored pairs
  kHwOutPairs2 = 7,
  kHwOutWords = 9,        // digital words, one per point
  kHwOutGlitch = 10,      // {first word, bits that changed twice} per point
};

class cHwDataStrategy : public cDataStrategy {
 public:
#define VANTOR_TYPED_FETCH(name)                                                                               \
  void name(cScopeSignal* signal, int32_t first, int32_t last, int32_t count, int32_t mode,                   \
            const sBufferDesc& buffer, int32_t keep, sSignalDataDesc& out) override
  VANTOR_TYPED_FETCH(FetchScaledLfd);
  VANTOR_TYPED_FETCH(FetchScaledPeak);
  VANTOR_TYPED_FETCH(FetchScaledGlitch);
  VANTOR_TYPED_FETCH(FetchGlitch);
  VANTOR_TYPED_FETCH(FetchScaledTimingSd);
  VANTOR_TYPED_FETCH(FetchTimingSd);
  VANTOR_TYPED_FETCH(FetchKandorWords);
  VANTOR_TYPED_FETCH(FetchScaledKandorWords);
  VANTOR_TYPED_FETCH(FetchLfd);
  VANTOR_TYPED_FETCH(FetchPeak);
  VANTOR_TYPED_FETCH(FetchSamples);
#undef VANTOR_TYPED_FETCH
  void FetchFullRecord(cScopeSignal* signal, int32_t first, int32_t last, const sBufferDesc& buffer, int32_t mode,
                sSignalDataDesc& out) override;
  void FetchPackedBits(cScopeSignal* source, int32_t first, int32_t last, int32_t count, int32_t mode,
                        const sBufferDesc& buffer, sSignalDataDesc& out) override;
  // Bytes per element of the output.
  int32_t BytesPerPoint(cScopeSignal* signal) override;

  // Stores the request and the signal's geometry in the fetch state.
  virtual void Bind(const sHwFetchRequest& request);
  // Fetches the bound request from the chips (keep 0: only describes it, nothing is programmed
  // or read).
  virtual void Fetch(int32_t keep);
  // Samples to skip before the first reduction interval.
  virtual int32_t StartPhase() { return 0; }

  // First steps of a fetch: afterwards the state holds the start index, output kind, reduction
  // mode and output divisor of the request.
  void PrepareFetch();
  void SetUpFetch();
  // The output values (a multiple of the divisor, 0 or more), limited by the buffer capacity and
  // by the samples left after the start index.
  int32_t GetOutputCount() const;
  // Writes the out descriptor for n values.
  void FillDescriptor(int32_t n);
  // count 16-bit codes into display codes through the signal display's table (in place when in
  // and out are the same); without a table the codes are copied.
  void ConvertCodes(int32_t count, const int16_t* in, int16_t* out) const;
  int32_t AlternationStep() const { return 1; }

  const sHwFetchState& State() const { return state_; }
  const sHwFetchChoice& Choice() const { return choice_; }

 protected:
  sHwFetchState state_;
  sHwFetchChoice choice_;

 private:
  void Run(cScopeSignal* signal, int32_t first, int32_t last, int32_t count, int32_t mode, const sBufferDesc& buffer,
           int32_t keep, sSignalDataDesc& out, int32_t selector, int32_t requestedMode, int32_t scaled);
  // The hardware read of the bound request: reduction, scaling, address, read-out, descriptor.
  void FetchFromChip(bool read);
  // Reads n words from both chips of a paired record in chunks of half the scratch and merges
  // the partner's words into the main chip's; false when a chip could not be read.
  bool ReadoutPaired(cHwDataChip* chip, cHwDataChip* partner, int32_t address,
                     int32_t partnerAddress, int32_t n, const sHwMerge& m, int32_t h,
                     int32_t spp, int32_t portFactor, int32_t wpp, uint32_t seed,
                     uint32_t advance, int16_t* dst);
};

// The memory controller's format code of an output kind, with or without conversion to display
// codes.
int32_t HwFormatCode(int32_t outputKind, int32_t convert);
