/*
 * Sends bits to one converter line at a time: Begin opens the line, WriteBit puts out each bit and
 * End closes it. The data field is shared by all outputs, so one Begin-to-End run must finish
 * before another starts.
 */
#include "families/kandor/kandor_serial_out.h"

#include "families/kandor/kandor_regs.h"

namespace Kandor {

void cSarrowSerialOut::Begin() {
  lineSelect_->Write(static_cast<unsigned short>(line_));
  clockEnable_->Write(1);
}

void cSarrowSerialOut::WriteBit(int32_t bit) { data_->Write(bit != 0 ? 1 : 0); }

void cSarrowSerialOut::End() {
  // The clock goes off before the select returns to 0, because 0 is itself a valid line.
  clockEnable_->Write(0);
  lineSelect_->Write(0);
}

void CreateSarrowSerialOuts() {
  // Clearing first means a repeat call leaks nothing, and a call without the registers leaves all
  // entries null.
  DeleteSarrowSerialOuts();
  if (!g_pSelectFields || !g_pStrobeFields || !g_pSarrowData) return;
  cLatchBits<unsigned short>* clocks[kSarrowChips] = {&g_pSelectFields->sarrowClock0,
                                                      &g_pSelectFields->sarrowClock1};
  cLatchBits<unsigned short>* lines[kSarrowChips] = {&g_pStrobeFields->sarrowLine0,
                                                     &g_pStrobeFields->sarrowLine1};
  for (int32_t chip = 0; chip < kSarrowChips; ++chip)
    for (int32_t line = 0; line < kSarrowLines; ++line)
      g_pSarrowSerialOuts[chip][line] =
          new cSarrowSerialOut(clocks[chip], &g_pSarrowData->data, lines[chip], line);
}

void DeleteSarrowSerialOuts() {
  for (auto& chip : g_pSarrowSerialOuts)
    for (cSarrowSerialOut*& out : chip) {
      delete out;
      out = nullptr;
    }
}

}  // namespace Kandor
