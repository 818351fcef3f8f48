/*
 * Resets a descriptor to one of two blank states and packs its aux pair into one 32-bit word and
 * back.
 */
#include "signals/data_desc.h"

void sSignalDataDesc::Init() {
  *this = sSignalDataDesc{};
  format = kFmtRawSamples;
}

void sSignalDataDesc::Zero() {
  *this = sSignalDataDesc{};
  format = 0;
}

void sSignalDataDesc::SetAuxWord(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  auxA = static_cast<int16_t>(u & 0xFFFFu);
  auxB = static_cast<int16_t>(u >> 16);
}

int32_t sSignalDataDesc::AuxWord() const {
  // Going through uint16_t keeps a negative auxA from sign-extending over auxB: -1 and 2 give
  // 0x0002FFFF.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(auxA)) |
                              static_cast<uint32_t>(static_cast<uint16_t>(auxB)) << 16);
}
