/*
 * Carries a window's settings into the chips and into the record words of each selected source,
 * and keeps a copy of those words that can be put back later. ApplyWindowToChips programs the
 * chips first and then fills the words, partly from the chips and partly from the window.
 * SaveSourceAcqParams and RestoreSourceAcqParams work as a pair over the same words and the chips'
 * own saved states. The rest answers depth and muxing questions and passes mode changes on to the
 * converters.
 */
#include "acquisition/hs/hs_muxing_config.h"

#include "acquisition/acq_hw_vars.h"
#include "acquisition/hs/hs_chip.h"
#include "acquisition/window_template.h"
#include "hardware/chips/ostrel_access.h"
#include "signals/acq_record_words.h"

cHSMuxingConfig::cHSMuxingConfig(cAcqHwVars* vars, int32_t a, int32_t b, cHSChipSet* chips,
                                 cOstrelMgrAccess* ostrel)
    : cHwMuxingConfig(vars, a, b), chips_(chips), ostrel_(ostrel) {}

int32_t cHSMuxingConfig::MemCtlMuxingMode() const { return chips_ ? chips_->PairMuxingMode() : 1; }

// The count is worked out in 64 bits because pairing doubles it, and is capped at INT32_MAX on
// return. A paired depth of 1,000,000 becomes 2,000,000, and with kind and flag both 0 is halved
// to 1,000,000 again. Without hardware variables the depth is 0.
int32_t cHSMuxingConfig::GetMaxRecordDepth(int32_t flag, int32_t kind, int32_t source,
                                           int32_t chipCount) {
  const bool paired = IsPairedActive();
  const int32_t d = chipCount == 1 ? 1 : vars_ ? vars_->ChipsForSource(source, paired) : 1;
  int64_t depth = vars_ ? vars_->GetMaxDepth(0, kind, d) : 0;
  if (paired) depth *= 2;
  if (kind == 0 && flag == 0 && d != 0) depth /= 2;
  return static_cast<int32_t>(depth > INT32_MAX ? INT32_MAX : depth);
}

// Any mode other than 0 switches converter muxing on; the mode is set before the switch.
void cHSMuxingConfig::OnMuxingModeChange(int32_t mode) {
  if (!ostrel_) return;
  ostrel_->SetMuxingMode(mode);
  ostrel_->SetMuxingOn(mode != 0 ? 1 : 0);
}

void cHSMuxingConfig::ApplyWindowToChips(const sWindowRecord& w, uint32_t sources) {
  for (int32_t slot = 0; slot < kWindowChips && chips_; ++slot) {
    cHSChip* chip = chips_->Chip(slot);
    if (!chip) continue;
    const bool digitalSlot = slot >= 4;
    // Slots 0-3 share segment counter 0, the slots from 4 on share counter 1.
    if (w.segmentCounter[digitalSlot ? 1 : 0] != 0) {
      chip->ApplyConverter(true);
      chip->WriteDivider(0);
    } else {
      chip->ApplyConverter(false);
      // Segment word 1 only (-1 reads as a large unsigned value).
      if (static_cast<uint32_t>(w.segmentWord[slot]) < 2) chip->WriteDivider(0);
    }
    chip->RefreshTimer();
    // With the clock in state 3 the second latch argument is -1 for either kind of chip, in place
    // of the value otherwise passed.
    const bool clockHeld = chip->ClockState() == 3;
    if (chip->Kind() == 3) {
      chip->SetClockLatches(1, clockHeld ? -1 : 1, 1);
    } else {
      chip->SetClockLatches(0, clockHeld ? -1 : chip->InputState(), 0);
      chip->SetDitherAmount(w.decimation[slot].ditherAmount);
      chip->RefreshReducers();
    }
  }
  // Runs without a chip set too: the slot is then the source number, the chip-derived words become
  // 0 and the window's values are still stored.
  for (int32_t s = 0; s < kWindowSources; ++s) {
    if (!(sources >> s & 1)) continue;
    cHSChip* chip = chips_ ? chips_->ChipForSource(s) : nullptr;
    const int32_t slot = chip ? chip->Slot() : s;
    if (slot < 0 || slot >= kWindowChips) continue;
    sAcqRecordWords& words = AcqRecordWords(s);
    const sDecimationEntry& e = w.decimation[slot];
    words.rateWord = chip ? chip->RateWord() : 0;
    words.globalWord = chips_ ? chips_->GlobalWord() : 0;
    words.processingMode = e.mode;
    words.segmentWord = w.segmentWord[slot];
    words.ditherAmount = e.ditherAmount;
    words.pairedFlag = w.paired[s];
    // A paired analog record is read from both chips of its pair, their samples merged.
    words.pairingSubMode = w.paired[s] != 0 && s < kMuxedChannels ? 1 : 0;
    words.muxingMode = chips_ ? chips_->MuxingMode() : 0;
    // Cleared only when the source's group has no segment counter; otherwise the earlier value
    // stays. Source 5 looks at counter 1.
    if (w.segmentCounter[s >= 4 ? 1 : 0] == 0) words.decimationType = 0;
  }
}

void cHSMuxingConfig::SaveSourceAcqParams(uint32_t sources) {
  if (chips_) chips_->SaveChipStates(1);
  for (int32_t s = 0; s < kWindowSources; ++s) {
    if (!(sources >> s & 1)) continue;
    const sAcqRecordWords& w = AcqRecordWords(s);
    // The values are matched to the members by position, so their order must follow the
    // declaration of sSavedWords. Sources not selected keep what an earlier save stored.
    saved_[s] = sSavedWords{true,         w.rateWord,   w.processingMode, w.segmentWord,
                            w.ditherAmount, w.globalWord, w.decimationType, w.pairedFlag};
  }
}

// The chip states come back from the same slot, 1, that the save used. A source never saved is
// passed over, so its words are not overwritten with empty ones; the saved mark stays, and a
// second restore gives the same values.
void cHSMuxingConfig::RestoreSourceAcqParams(uint32_t sources) {
  if (chips_) chips_->RestoreChipStates(1);
  for (int32_t s = 0; s < kWindowSources; ++s) {
    if (!(sources >> s & 1) || !saved_[s].saved) continue;
    sAcqRecordWords& w = AcqRecordWords(s);
    const sSavedWords& v = saved_[s];
    w.rateWord = v.rateWord;
    w.processingMode = v.processingMode;
    w.segmentWord = v.segmentWord;
    w.ditherAmount = v.ditherAmount;
    w.globalWord = v.globalWord;
    w.decimationType = v.decimationType;
    w.pairedFlag = v.pairedFlag;
  }
}
