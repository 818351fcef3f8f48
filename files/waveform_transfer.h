// The remote waveform transfer: the record of the transfer source over its view, converted chunk
// by chunk into the reply of the data query (text values, bytes, 16-bit or 32-bit words). One
// transfer runs at a time; its cursor is the program's one transfer state.
#pragma once
#include <cstdint>
#include <string>

// Data formats of the transfer (the format control's values).
constexpr int32_t kTransferAscii = 0;
constexpr int32_t kTransferByte = 1;
constexpr int32_t kTransferWord = 2;
constexpr int32_t kTransferBinary = 3;
// Byte orders.
constexpr int32_t kTransferMsbFirst = 0;
constexpr int32_t kTransferLsbFirst = 1;

// The digital pods as transfer sources: all 16 channels, channels 0-7, channels 8-15.
constexpr int32_t kPodAllSource = 4;
constexpr int32_t kPod1Source = 11;
constexpr int32_t kPod2Source = 19;
bool IsPodSource(int32_t source);
// The signal that carries a pod's bits: the first digital channel of the pod that holds data
// (-1: none).
int32_t PodSourceToSignal(int32_t pod);

// The chunk producer: writes at most `room` bytes at *cursor, advances it, and returns nonzero
// once the whole range has been produced.
using TransferProducer = int32_t (*)(uint8_t** cursor, uint32_t room, int32_t separator,
                                     int32_t textType);

// The transfer state the producers share.
struct sWaveformTransferCursor {
  int64_t current = 0;  // next point (text, bytes) or byte offset (words)
  int64_t end = 0;      // last position, inclusive
  int64_t step = 0;
  int64_t firstSaved = 0;
  bool secondPass = false;
  bool oddByte = false;
};
sWaveformTransferCursor& WaveformTransferCursor();

// A record as the producers read it: stored codes of 1, 2 or 4 bytes, their scale, and how they
// are sent.
struct sTransferRecord {
  const uint8_t* codes = nullptr;  // the code of point firstIndex
  int64_t firstIndex = 0;
  int64_t points = 0;      // points of the record (indexes firstIndex .. points - 1 are held)
  int32_t width = 2;       // bytes per stored code
  double increment = 1.0;  // value = code x increment + origin
  double origin = 0.0;
  int32_t decadeExponent = 0;  // the finest decade a text value shows
  bool pairs = false;          // peak detect: every point is sent as a (min, max) pair
  int32_t pod = -1;            // a pod source: its bits are sent instead of values
};

// What a request makes of the reply.
enum eTransferOutcome : int32_t {
  kTransferNoData = 0,   // nothing to send, nothing wrong
  kTransferRefused = 1,  // a combination that cannot be sent ("Settings conflict")
  kTransferReady = 2,
};
struct sTransferSetup {
  eTransferOutcome outcome = kTransferNoData;
  bool ascii = false;
  uint32_t first = 0;
  uint32_t count = 0;
  uint32_t totalBytes = 0;  // binary formats: the block's byte count
  uint32_t textRoom = 0;    // text: the room of one chunk
  TransferProducer producer = nullptr;
};

// A transfer request: start (0 when absent) and size (-1 when absent) in points of the view.
struct sTransferRequest {
  int32_t source = 0;
  int32_t view = 0;
  int32_t format = kTransferWord;
  int32_t byteOrder = kTransferMsbFirst;
  int64_t start = 0;
  int64_t size = -1;
};

// Sets the transfer up over the source's record in its view: checks the combination, takes the
// range and readies the cursor and the producer.
sTransferSetup PrepareWaveformTransfer(const sTransferRequest& request);
// The same over a record the caller holds for the transfer's whole length; `kind` is the record's
// signal kind, `first`..`last` the view's range in it.
sTransferSetup PrepareRecordTransfer(const sTransferRecord& record, int32_t kind, int32_t first,
                                     int32_t last, const sTransferRequest& request);

// The byte a 16-bit code is sent as (-32736..30720 onto -128..124, the reserved codes 125-127).
int8_t TransferByteOfCode(int32_t code);
// The scale of those bytes, from the scale of the codes (value = code x increment + origin): a
// byte's value is that of the middle of the codes it stands for.
void ByteTransferScale(double* increment, double* origin);
// The text a 16-bit code is sent as: the value, or the reserved code's text.
void AppendTransferValue(int32_t code, const sTransferRecord& record, std::string& out);
