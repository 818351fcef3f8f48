// The memory-controller utility: the operations that work on all memory-controller chips at
// once. Here: one acquisition run through the memory controllers and waited for, and the
// readings of the chips' activity monitors (the lowest and highest ADC code an analog chip saw,
// and which digital channels were low, high or both).
//
// The utility reaches the chips and the acquisition board through `QuillonChipServices()`: the
// memory-controller manager and the board family install their implementation there. Until they
// do, no chip is usable, so an acquisition is refused and every reading fails, and nothing is
// reported that no chip measured.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "settings/single_shot.h"

// Chip slots: four analog chips, then the two digital chips.
constexpr int32_t kQuillonSlotCount = 6;
constexpr int32_t kQuillonFirstDigitalSlot = 4;
// Texts written by the utility fit in this many bytes (terminator included).
constexpr size_t kQuillonTextSize = 64;
// An acquisition that does not end within this many status reads is aborted.
constexpr uint32_t kQuillonAcqPollLimit = 0xFFFFFF;

// The chip names by slot ("QUILLON_A1" ... "QUILLON_D2"); "" outside 0-5.
const char* QuillonChipName(int32_t slot);

class cQuillonChipServices {
 public:
  virtual ~cQuillonChipServices() = default;
  // The chips can run: the simulator is connected or the memory-controller hardware is present.
  virtual bool ChipsUsable() { return false; }
  // The converter clocks run.
  virtual bool ClocksRunning() { return false; }
  // Starts one acquisition on the boards: triggered, or (autoTrigger non-zero) with the
  // automatic trigger armed.
  virtual void StartAcquisition(int32_t /*autoTrigger*/, int32_t /*triggered*/) {}
  // One fresh read of the acquisition status word and its done test.
  virtual uint32_t ReadStatus() { return 0; }
  virtual bool IsDone(uint32_t) { return false; }
  virtual void AbortAcquisition() {}
  // The user asked to cancel (the cancel box of a cancelable acquisition).
  virtual bool CancelRequested() { return false; }
  // Activity monitor of a chip. Capture register of an analog chip's input (0 or 1): highest
  // 8-bit code in the high byte, lowest in the low byte.
  virtual bool ReadCaptureRegister(int32_t /*slot*/, int32_t /*input*/, uint16_t*) {
    return false;
  }
  // Capture activity word (digital chip: bit i channel i seen low, bit 16 + i seen high), and
  // the read-out activity word.
  virtual bool ReadCaptureActivity(int32_t /*slot*/, uint32_t*) { return false; }
  virtual bool ReadReadoutActivity(int32_t /*slot*/, uint32_t*) { return false; }
  // The analog chip of the slot takes both inputs (a two-channel chip).
  virtual bool IsTwoChannelChip(int32_t /*slot*/) { return false; }
};
cQuillonChipServices& QuillonChipServices();  // never null
// Null puts the defaults back (no chip usable).
void InstallQuillonChipServices(std::unique_ptr<cQuillonChipServices> impl);

class cQuillonUtil {
 public:
  virtual ~cQuillonUtil() = default;

  // One acquisition on all chips, polled until done, cancelled or timed out. `text` (null, or at
  // least kQuillonTextSize bytes) gets "" on success, else the reason. True when it completed.
  bool RunAcquisition(int32_t autoTrigger, int32_t cancelable, char* text, int32_t triggered);
  // The activity words of a chip; false when the chip cannot be read.
  bool ReadCaptureActivity(int32_t slot, uint32_t* word);
  bool ReadReadoutActivity(int32_t slot, uint32_t* word);
};

// The one instance (never null).
extern cQuillonUtil* const g_pQuillonUtil;

// The settings model's single-shot services with the utility's acquisition as the memory
// controller's run (the other services keep their defaults).
class cQuillonSingleShot : public cSingleShotNeighbours {
 public:
  // 1 when the acquisition completed (the text of a failure is dropped), else 0.
  int32_t RunMemCtlAcquisition(int32_t autoTrigger, int32_t cancelable, void*,
                               int32_t triggered) override;
};

// Installs cQuillonSingleShot as the single-shot services (start-up).
void InstallQuillonServices();
