/*
 * Carries out service commands: reading the temperature, and reading, writing or filling registers
 * and bytes in a memory-controller chip's window. The numbered ServiceCmd slots turn raw words
 * into typed arguments for the Service functions, which take the chip from the command's
 * parameters or from the debug panel's selection and share the helpers in service_body. A query
 * opens its reply with BeginQueryReply before it touches the chip and stops if that is refused. A
 * failed chip access is reported as an event, while the command still returns 0.
 */
#include "families/velmar/velmar_service.h"

#include <cstdio>

#include "acquisition/acq_if.h"
#include "acquisition/acq_service.h"
#include "core/run_state.h"
#include "families/velmar/velmar_acq_if.h"
#include "families/velmar/velmar_debug_cells.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_debug_panel.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_regs.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"

namespace Velmar {

namespace service_body {

constexpr uint32_t kByteMask = 0xFF;

// The register map of chip `chip`; null for a number outside the manager's chips or a slot
// without one.
cQuillonHwObjs* ChipMap(int32_t chip) {
  if (!g_pQuillonMgr) return nullptr;
  cQuillonChip* c = g_pQuillonMgr->Live(chip);
  return c ? c->regs : nullptr;
}

// A byte range inside the chip's window.
bool InWindow(int64_t offset, int64_t count) {
  // The count is bounded before it is subtracted, so the difference cannot go negative and no sum
  // of offset and count can overflow. Four bytes fit at kChipWindowBytes - 4 but not at
  // kChipWindowBytes - 3.
  return offset >= 0 && count >= 1 && count <= kChipWindowBytes &&
         offset <= kChipWindowBytes - count;
}

// Reports a failed access; answers `ok`.
bool Checked(bool ok) {
  if (!ok) AcqServiceNeighbours().ReportEvent(kChipAccessFailedEvent);
  return ok;
}

void ReplyNumber(intptr_t context, uint32_t value) {
  char text[16];
  // The value is printed as signed, so 0xFFFFFFFF is replied as -1. The longest text, -2147483648,
  // takes 12 bytes with its terminator and fits the buffer.
  std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(value));
  AcqServiceNeighbours().AppendToReply(context, text);
}

// Only the low byte of the value is used: 0x1FF fills with 0xFF. The offset and count are tested
// at 64 bits before they are narrowed, so a huge offset cannot wrap round into the window.
bool FillBytes(int32_t chip, int64_t offset, int64_t value, int64_t count) {
  cQuillonHwObjs* map = ChipMap(chip);
  return Checked(map && InWindow(offset, count) &&
                 map->WriteBytes(static_cast<uint32_t>(offset),
                                 static_cast<uint8_t>(value & kByteMask),
                                 static_cast<uint32_t>(count)));
}

uint32_t ReadByte(intptr_t context, int32_t chip, int64_t offset, const char** reply) {
  if (!AcqServiceNeighbours().BeginQueryReply(context, reply)) return 0;
  cQuillonHwObjs* map = ChipMap(chip);
  uint8_t byte = 0;
  // A failed read is reported and still answered with 0, so the opened query always gets a number.
  if (!Checked(map && InWindow(offset, 1) &&
               map->ReadBytes(static_cast<uint32_t>(offset), &byte, 1)))
    byte = 0;
  ReplyNumber(context, byte);
  return 0;
}

uint32_t ReadBlock(intptr_t context, int32_t chip, int64_t offset, int64_t count,
                   sServiceBlockReply* reply) {
  // Each session thread sends its reply before it runs its next command.
  thread_local uint8_t buffer[kChipWindowBytes];
  if (!reply) return 0;
  // Emptied before the query is opened, so a refused query or a failed read leaves a null block of
  // length 0.
  reply->data = nullptr;
  reply->length = 0;
  if (!AcqServiceNeighbours().BeginQueryReply(context, &reply->text)) return 0;
  cQuillonHwObjs* map = ChipMap(chip);
  if (Checked(
          map && InWindow(offset, count) &&
          map->ReadBytes(static_cast<uint32_t>(offset), buffer, static_cast<uint32_t>(count)))) {
    // The reply points into this thread's buffer and holds no copy, so the data last only until
    // the same thread reads its next block.
    reply->data = buffer;
    reply->length = static_cast<uint32_t>(count);
  }
  return 0;
}

}  // namespace service_body

uint32_t ServiceTemperature(intptr_t context, const char** reply) {
  // The pause comes before the reply is opened, so it happens even if the query is then refused.
  PauseAcquisitionWhenRunning();
  if (!AcqServiceNeighbours().BeginQueryReply(context, reply)) return 0;
  const double celsius = g_pHwObj ? g_pHwObj->ReadTemperature() : 0.0;
  char text[32];
  // At least four characters with one decimal: 7.5 is replied with a leading space, and so is the
  // 0.0 that stands in when there is no hardware object.
  std::snprintf(text, sizeof text, "%4.1f", celsius);
  AcqServiceNeighbours().AppendToReply(context, text);
  return 0;
}

uint32_t ServiceNoReply(intptr_t, const char**) { return 0; }

void PauseAcquisitionWhenRunning() {
  // Either run state being nonzero is enough to pause; with both at zero nothing is done.
  if (g_AcqRunning.load() != 0 || g_AnalyzerRunning.load() != 0) PauseAcquisition();
}

uint32_t ServiceWriteChipReg(intptr_t, sChipParams params, int64_t value, int64_t flag) {
  cQuillonHwObjs* map = service_body::ChipMap(params.Chip());
  // The value is cut to 32 bits and the flag to its low byte, so a flag of 0x100 arrives as 0.
  service_body::Checked(map && map->WriteReg(params.Register(), static_cast<uint32_t>(value),
                                             static_cast<int32_t>(flag & service_body::kByteMask)));
  return 0;
}

uint32_t ServiceReadChipReg(intptr_t context, sChipParams params, const char** reply) {
  if (!AcqServiceNeighbours().BeginQueryReply(context, reply)) return 0;
  cQuillonHwObjs* map = service_body::ChipMap(params.Chip());
  uint32_t value = 0;
  // Set back to 0 on failure, so whatever a failed read left in value is not replied.
  if (!service_body::Checked(map && map->ReadReg(params.Register(), &value))) value = 0;
  service_body::ReplyNumber(context, value);
  return 0;
}

uint32_t ServiceWriteChipByte(intptr_t, sChipParams params, int64_t offset, int64_t value) {
  // A single byte is a fill of count 1, which gives it the same window test and failure event as a
  // longer fill.
  service_body::FillBytes(params.Chip(), offset, value, 1);
  return 0;
}

uint32_t ServiceReadChipByte(intptr_t context, sChipParams params, int64_t offset,
                             const char** reply) {
  return service_body::ReadByte(context, params.Chip(), offset, reply);
}

uint32_t ServiceFillChipBytes(intptr_t, sChipParams params, int64_t offset, int64_t value,
                              int64_t count) {
  service_body::FillBytes(params.Chip(), offset, value, count);
  return 0;
}

uint32_t ServiceReadChipBlock(intptr_t context, sChipParams params, int64_t offset, int64_t count,
                              sServiceBlockReply* reply) {
  return service_body::ReadBlock(context, params.Chip(), offset, count, reply);
}

int32_t SelectedServiceChip() {
  const sControl* c = FindControl(kMemCtlDebugGroup, kQdChip);
  // -1 when the control is missing or is not a one-of-N control. ChipMap finds no chip under that
  // number, so the access that follows fails and is reported.
  return c && IsOneOfN(c) ? GetOneOfNValue(c) : -1;
}

uint32_t ServiceWriteSelChipByte(intptr_t, int64_t offset, int64_t value) {
  // The selection is looked up anew for each command, so a change on the panel applies from the
  // next command on.
  service_body::FillBytes(SelectedServiceChip(), offset, value, 1);
  return 0;
}

uint32_t ServiceReadSelChipByte(intptr_t context, int64_t offset, const char** reply) {
  return service_body::ReadByte(context, SelectedServiceChip(), offset, reply);
}

uint32_t ServiceFillSelChipBytes(intptr_t, int64_t offset, int64_t value, int64_t count) {
  service_body::FillBytes(SelectedServiceChip(), offset, value, count);
  return 0;
}

uint32_t ServiceReadSelChipBlock(intptr_t context, int64_t offset, int64_t count,
                                 sServiceBlockReply* reply) {
  return service_body::ReadBlock(context, SelectedServiceChip(), offset, count, reply);
}

// The slots of the acquisition interface: the words as the command stubs pass them.
namespace service_slots {
// These casts cannot check their word: the caller must pass a pointer of the matching kind in the
// position the slot expects.
const char** Reply(intptr_t word) { return reinterpret_cast<const char**>(word); }
sServiceBlockReply* Block(intptr_t word) { return reinterpret_cast<sServiceBlockReply*>(word); }
sChipParams Params(intptr_t word) { return {reinterpret_cast<const int16_t*>(word)}; }
}  // namespace service_slots

uint32_t cVelmarAcqIF::ServiceCmd4(intptr_t c, intptr_t reply) {
  return ServiceTemperature(c, service_slots::Reply(reply));
}
uint32_t cVelmarAcqIF::ServiceCmd5(intptr_t c, intptr_t reply) {
  return ServiceNoReply(c, service_slots::Reply(reply));
}
// The unnamed last word belongs to the slot's signature and is ignored here.
uint32_t cVelmarAcqIF::ServiceCmd11(intptr_t c, intptr_t p, intptr_t value, intptr_t flag,
                                    intptr_t) {
  return ServiceWriteChipReg(c, service_slots::Params(p), value, flag);
}
uint32_t cVelmarAcqIF::ServiceCmd12(intptr_t c, intptr_t p, intptr_t reply) {
  return ServiceReadChipReg(c, service_slots::Params(p), service_slots::Reply(reply));
}
uint32_t cVelmarAcqIF::ServiceCmd13(intptr_t c, intptr_t p, intptr_t offset, intptr_t value) {
  return ServiceWriteChipByte(c, service_slots::Params(p), offset, value);
}
// The last word is a reply pointer here but a plain value in ServiceCmd13, although both slots
// have the same signature.
uint32_t cVelmarAcqIF::ServiceCmd14(intptr_t c, intptr_t p, intptr_t offset, intptr_t reply) {
  return ServiceReadChipByte(c, service_slots::Params(p), offset, service_slots::Reply(reply));
}
uint32_t cVelmarAcqIF::ServiceCmd15(intptr_t c, intptr_t p, intptr_t offset, intptr_t value,
                                    intptr_t count) {
  return ServiceFillChipBytes(c, service_slots::Params(p), offset, value, count);
}
uint32_t cVelmarAcqIF::ServiceCmd16(intptr_t c, intptr_t p, intptr_t offset, intptr_t count,
                                    intptr_t reply) {
  return ServiceReadChipBlock(c, service_slots::Params(p), offset, count,
                              service_slots::Block(reply));
}
// For the selected chip the read comes before the write: 17 and 19 read, 18 writes and 20 fills,
// whereas 11 to 16 put each write or fill before its read.
uint32_t cVelmarAcqIF::ServiceCmd17(intptr_t c, intptr_t offset, intptr_t reply) {
  return ServiceReadSelChipByte(c, offset, service_slots::Reply(reply));
}
uint32_t cVelmarAcqIF::ServiceCmd18(intptr_t c, intptr_t offset, intptr_t value) {
  return ServiceWriteSelChipByte(c, offset, value);
}
uint32_t cVelmarAcqIF::ServiceCmd19(intptr_t c, intptr_t offset, intptr_t count, intptr_t reply) {
  return ServiceReadSelChipBlock(c, offset, count, service_slots::Block(reply));
}
// The last word is the count here, while in ServiceCmd19 the count comes third and the last word
// is the block reply.
uint32_t cVelmarAcqIF::ServiceCmd20(intptr_t c, intptr_t offset, intptr_t value, intptr_t count) {
  return ServiceFillSelChipBytes(c, offset, value, count);
}

}  // namespace Velmar
