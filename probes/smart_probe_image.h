// The descriptor memory of a smart probe: a 256-byte serial memory at bus device 0xA2 holding an
// image of L bytes (80 <= L < 256, byte sum 0) in format 1 or 2, and the signature "Smart Probe"
// at 0xF3. The image is decoded into the four descriptor blocks of the probe.
#pragma once
#include <cstddef>
#include <cstdint>

#include "probes/probe_blocks.h"

constexpr uint32_t kSmartMemoryDevice = 0xA2;
constexpr uint32_t kSmartMemoryBase = 0xA200;
constexpr uint32_t kSmartSignatureAddress = 0xF3;
constexpr char kSmartSignature[] = "Smart Probe";
constexpr size_t kSmartSignatureBytes = sizeof kSmartSignature;  // with its terminator
constexpr size_t kSmartMemoryBytes = 256;
constexpr int32_t kSmartMinLength = 80, kSmartMaxLength = 255;
constexpr uint32_t kSmartLengthAddress = 0x00, kSmartFormatAddress = 0x07;
constexpr uint8_t kSmartFormatUnusable = 0x80;

struct sSmartProbeBlocks {
  sProbeGainBlock gain;
  sProbeInputBlock input;
  sProbeTextBlock text;
  sProbeCapBlock cap;
};

// Decodes an image. `memory` holds the whole 256-byte memory as read, with the bytes from
// `length` on zero; nothing past it is read. Returns false with `error` (when given) naming the
// fault for a length outside 80-255, a bad byte sum, an unusable or unknown format or a string
// area outside the image.
bool DecodeSmartProbeImage(const uint8_t (&memory)[kSmartMemoryBytes], int32_t length,
                           sSmartProbeBlocks* out, const char** error = nullptr);

// Big-endian numbers of the image.
uint16_t ReadBigEndian16(const uint8_t* p);
uint32_t ReadBigEndian32(const uint8_t* p);
