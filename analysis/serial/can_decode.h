// CAN data and remote frames (ISO 11898-1).
//
// The bit list: the bus bits as sampled, dominant = 0, a frame starting at its first identifier
// bit (the dominant start-of-frame bit lies before it and is not in the list). The stuff bit that
// follows five equal bits (the start of frame counted) is removed from the start of frame up to
// the end of the CRC sequence, a stuff bit right after the CRC sequence included; field
// positions count the remaining bits, and every annotation spans the bus bits its field covers,
// stuff bits inside it included.
//
// Fields: a base frame (IDE 0) has ID 11, RTR, IDE, r0; an extended frame (IDE 1) BaseID 11,
// SRR, IDE, ExtID 18, RTR, r1, r0. Then DLC 4 (9-15 mean 8 data bytes; the received value is
// shown), the data bytes (none in a remote frame, RTR 1), the CRC 15 and the CRC delimiter. The
// CRC-15 (polynomial 0x4599, initial 0, over the start of frame to the end of the data) is
// checked; a mismatch and a stuff error are marked over their bits.
#pragma once
#include <vector>

#include "analysis/serial/serial_decode.h"

// The marks of a bad frame.
inline constexpr const char* kCanCrcErrorText = "CRC Error:%u";
inline constexpr const char* kCanCrcErrorShortText = "CRC Err";
inline constexpr const char* kCanStuffErrorText = "Stuff Error";
inline constexpr const char* kCanStuffErrorShortText = "Stuff";
inline constexpr const char* kCanInvalidFrameText = "Invaid Frame";

class cCANDecode : public cSerialDecode {
 protected:
  int32_t Decode() override;

 private:
  // Walks the frame's bus bits, keeping the list index of every bit that is not a stuff bit up
  // to the end of the CRC sequence and then the CRC delimiter. Returns the list index of a bit
  // that broke the stuff rule, or -1.
  int32_t Destuff();
  // Reads a named field; on a short read marks the stuff error when one ended the bits.
  bool Field(int32_t bits, const char* name);
  void MarkStuffError(int32_t fieldStart);

  std::vector<int32_t> kept_;
  int32_t stuffError_ = -1;
};

// The CRC-15 of a CAN frame over `count` bits (values 0/1) from the start of frame on.
uint32_t CanCrc15(const uint8_t* bits, int32_t count);

extern cCANDecode g_CANDecode;
