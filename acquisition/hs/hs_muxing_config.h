// The muxing configuration of the HS families: the channel table of cHwMuxingConfig plus what
// the HS layer adds -- the record depth a source can reach, the Ostrel manager's notice of a new
// mode, and the record words a window leaves in each source's signal.
#pragma once
#include <cstdint>

#include "acquisition/muxing_config.h"

class cHSChipSet;
class cOstrelMgrAccess;
struct sAcqRecord;
struct sWindowRecord;

class cHSMuxingConfig : public cHwMuxingConfig {
 public:
  cHSMuxingConfig(cAcqHwVars* vars, int32_t a, int32_t b, cHSChipSet* chips,
                  cOstrelMgrAccess* ostrel = nullptr);
  int32_t GetMaxRecordDepth(int32_t flag, int32_t kind, int32_t source, int32_t chipCount) override;
  void OnMuxingModeChange(int32_t mode) override;

  // Writes the record words of every acquisition source of `sources` (bits 0-5) from the window.
  void ApplyWindowToChips(const sWindowRecord& window, uint32_t sources);
  // Saves the chips' states and the seven acquisition words of every source of `sources` (bits
  // 0-5); Restore puts both back. A restore without a save restores nothing.
  void SaveSourceAcqParams(uint32_t sources);
  void RestoreSourceAcqParams(uint32_t sources);

 protected:
  int32_t MemCtlMuxingMode() const override;

 private:
  // The seven acquisition words per source as the last save left them.
  struct sSavedWords {
    bool saved = false;
    int32_t rateWord = 0, processingMode = 0, segmentWord = 0;
    uint8_t ditherAmount = 0;
    int32_t globalWord = 0, decimationType = 0, pairedFlag = 0;
  };

  cHSChipSet* chips_;
  cOstrelMgrAccess* ostrel_;
  sSavedWords saved_[6];
};
