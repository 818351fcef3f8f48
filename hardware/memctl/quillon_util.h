// The memory-controller utility: the operations that work on all memory-controller chips at
// once. Here: one acquisition run through the memory controllers and waited for, and the
// readings of the chips' activity monitors (the lowest and highest ADC code an analog chip saw,
// and which digital channels were low, high or both).
//
// The utility reaches the chips and the acquisition board through `QuillonChipServices()`: the
// memory-controller manager and the board family install their routines there. Until they do,
// no chip is usable, so an acquisition is refused and every reading fails, and nothing is
// reported that no chip measured.
#pragma once
#include <cstddef>
#include <cstdint>

// Chip slots: four analog chips, then the two digital chips.
constexpr int32_t kQuillonSlotCount = 6;
constexpr int32_t kQuillonFirstDigitalSlot = 4;
// Texts written by the utility fit in this many bytes (terminator included).
constexpr size_t kQuillonTextSize = 64;
// An acquisition that does not end within this many status reads is aborted.
constexpr uint32_t kQuillonAcqPollLimit = 0xFFFFFF;

// The chip names by slot ("QUILLON_A1" ... "QUILLON_D2"); "" outside 0-5.
const char* QuillonChipName(int32_t slot);

struct sQuillonChipServices {
  // The chips can run: the simulator is connected or the memory-controller hardware is present.
  bool (*chipsUsable)();
  // The converter clocks run.
  bool (*clocksRunning)();
  // Starts one acquisition on the boards: triggered, or (autoTrigger non-zero) with the
  // automatic trigger armed.
  void (*startAcquisition)(int32_t autoTrigger, int32_t triggered);
  // One fresh read of the acquisition status word and its done test.
  uint32_t (*readStatus)();
  bool (*isDone)(uint32_t status);
  void (*abortAcquisition)();
  // The user asked to cancel (the cancel box of a cancelable acquisition).
  bool (*cancelRequested)();
  // Activity monitor of a chip. Capture register of an analog chip's input (0 or 1): highest
  // 8-bit code in the high byte, lowest in the low byte.
  bool (*readCaptureRegister)(int32_t slot, int32_t input, uint16_t* word);
  // Capture activity word (digital chip: bit i channel i seen low, bit 16 + i seen high), and
  // the read-out activity word.
  bool (*readCaptureActivity)(int32_t slot, uint32_t* word);
  bool (*readReadoutActivity)(int32_t slot, uint32_t* word);
  // The analog chip of the slot takes both inputs (a two-channel chip).
  bool (*isTwoChannelChip)(int32_t slot);
};
sQuillonChipServices& QuillonChipServices();
void ResetQuillonChipServices();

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

// Hands the utility's acquisition to the settings model's single-shot services (start-up).
void InstallQuillonServices();
