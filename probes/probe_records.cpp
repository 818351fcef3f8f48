// Applying, saving and restoring the probe settings records through the probe files.
#include <cstdio>
#include <cstring>

#include "probes/probe.h"
#include "probes/probe_files.h"
#include "probes/probe_globals.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"

namespace {

// The one file buffer all save and load operations share.
sProbeFile g_fileBuffer;

// Returns null for an input out of range, without a manager or without a probe. Look the probe up
// again after SetProbeType, which may have replaced the object.
cProbe* ProbeOf(int32_t n) {
  return g_ProbeManager && n >= 0 && n < kProbeInputs ? g_ProbeManager->GetProbe(n) : nullptr;
}

// Both statuses must be kCalStatusNone. A head with just its skew calibrated already counts as
// calibrated, and ArchiveHeadConfig then treats its values as worth keeping.
bool Uncalibrated(uint32_t atten, uint32_t skew) {
  return atten == kCalStatusNone && skew == kCalStatusNone;
}
bool Uncalibrated(const sProbeSettings& r) { return Uncalibrated(r.attenStatus, r.skewStatus); }
bool Uncalibrated(const sProbeHeadRecord& e) { return Uncalibrated(e.attenStatus, e.skewStatus); }
bool Empty(const sProbeHeadRecord& e) { return e.type == -1; }

// The record's own head configuration copied into an entry.
void CopyIntoEntry(sProbeHeadRecord* e, const sProbeSettings& r, cProbe* probe) {
  // The label marks entries made here instead of by the user. The gain comes from the probe's head
  // of that type, or is 1 when there is none, since the record's own calibrated gain goes into
  // calGain.
  std::snprintf(e->label, sizeof e->label, "Copied");
  e->type = static_cast<int32_t>(r.headType);
  cProbeHead* head = probe ? probe->GetHead(e->type) : nullptr;
  e->gain = head ? head->GetGain() : 1.0f;
  e->defaultZero = r.defaultZero;
  e->defaultOffsetGain = r.defaultOffsetGain;
  e->defaultSkew = r.defaultSkew;
  e->calGain = r.calGain;
  e->calZero = r.calZero;
  e->calOffsetGain = r.calOffsetGain;
  e->calSkew = r.calSkew;
  e->attenStatus = r.attenStatus;
  e->attenDate = r.attenDate;
  e->skewStatus = r.skewStatus;
  e->skewDate = r.skewDate;
}

int32_t FirstEmpty(const sProbeSettings& r) {
  for (int32_t i = 0; i < kProbeHeadEntries; ++i)
    if (Empty(r.heads[i])) return i;
  return -1;
}

// Keeps the record's own head configuration in its head list before the record is applied.
void ArchiveHeadConfig(sProbeSettings* r, cProbe* probe) {
  // The caller makes sure that headType is not 0 and that the probe exists and has heads. The four
  // branches below combine whether the record was stored with its head list in use and whether the
  // list is full.
  sProbeHeadRecord* heads = r->heads;
  const int32_t type = static_cast<int32_t>(r->headType);
  const int32_t sel = static_cast<int32_t>(r->selectedHead);
  // The last entry alone decides, as entries are filled from the front. It also means that
  // FirstEmpty must find a place whenever full is false.
  const bool full = !Empty(heads[kProbeHeadEntries - 1]);
  const bool uncal = Uncalibrated(*r);
  if (r->headInUse && !full) {
    // An uncalibrated default head carries nothing worth storing. For other heads, an uncalibrated
    // configuration is added just once per type, while a calibrated one is added each time.
    if (!(uncal && type == probe->GetDefaultHead())) {
      bool known = false;
      for (int32_t i = 0; i < kProbeHeadEntries && !known; ++i)
        known = heads[i].type == type && Uncalibrated(heads[i]) && uncal;
      const int32_t e = FirstEmpty(*r);
      if (!known && e >= 0) CopyIntoEntry(&heads[e], *r, probe);
    }
  } else if (r->headInUse) {
    // A full list takes just a calibrated configuration, in place of the first uncalibrated entry
    // that is not the selected one. If there is no such entry, the list stays as it is.
    if (!uncal) {
      for (int32_t i = 0; i < kProbeHeadEntries; ++i) {
        if (i != sel && Uncalibrated(heads[i])) {
          CopyIntoEntry(&heads[i], *r, probe);
          break;
        }
      }
    }
  } else if (!full) {
    // The list was not in use, so the record's own configuration was the one in force. It
    // therefore becomes the selected entry as well as a stored one.
    const int32_t e = FirstEmpty(*r);
    CopyIntoEntry(&heads[e], *r, probe);
    r->selectedHead = static_cast<uint32_t>(e);
  } else {
    // Candidates for the slot in a full list: found is an unselected, uncalibrated entry of the
    // same type, and a is the selected entry if it fits likewise. b is the last uncalibrated entry
    // of whatever type, c the last calibrated one of the same type, and d the last such entry that
    // is not selected.
    int32_t found = -1, a = -1, b = -1, c = -1, d = -1;
    for (int32_t i = 0; i < kProbeHeadEntries; ++i) {
      if (i != sel && heads[i].type == type && Uncalibrated(heads[i])) {
        found = i;
        break;
      }
    }
    for (int32_t i = 0; found < 0 && i < kProbeHeadEntries; ++i) {
      const bool sameType = heads[i].type == type;
      if (i == sel && sameType && Uncalibrated(heads[i])) a = i;
      if (Uncalibrated(heads[i])) b = i;
      if (sameType && !Uncalibrated(heads[i])) {
        c = i;
        if (i != sel) d = i;
      }
    }
    // The last resort is an entry other than the selected one: entry 0, or entry 1 when 0 is
    // selected.
    const int32_t other = sel == 0 ? 1 : 0;
    int32_t target;
    // A calibrated configuration is always copied, to the place whose loss costs least. With entry
    // 3 selected and a list full of calibrated entries of other types, all candidates stay -1 and
    // entry 0 is overwritten.
    if (!uncal) {
      target = found >= 0 ? found : a >= 0 ? a : b >= 0 ? b : d >= 0 ? d : c >= 0 ? c : other;
      CopyIntoEntry(&heads[target], *r, probe);
    } else if (found >= 0 || a >= 0) {
      // An equal entry exists already, so it is selected without copying.
      target = found >= 0 ? found : a;
    } else if (b >= 0) {
      target = b;
      CopyIntoEntry(&heads[target], *r, probe);
    } else if (c >= 0) {
      // Selecting without copying keeps the calibration of this entry, which an uncalibrated
      // configuration would erase.
      target = c;
    } else {
      target = other;
      CopyIntoEntry(&heads[target], *r, probe);
    }
    r->selectedHead = static_cast<uint32_t>(target);
  }
  // From here on the head list speaks for the record. A headType of 0 also keeps ApplyProbeRecord
  // from archiving the same configuration again when this record is saved and applied later.
  r->headType = 0;
  r->attenStatus = kCalStatusNone;
  r->skewStatus = kCalStatusNone;
}

// Fill the shadow record first, as this pass applies what it holds. The loading flag is set just
// while the pass runs.
void RunLoadingPass(int32_t n) {
  g_ProbeLoading = true;
  ProbeSettingsNeighbours().ApplyShadowValues(n);
  g_ProbeLoading = false;
}

// Reads a probe file of exactly 980 bytes into the buffer; anything else is refused.
bool ReadWholeFile(int32_t n, bool config) {
  cProbeFileIF* files = g_pProbeFileIF;
  if (!files) return false;
  // The read goes straight into the shared buffer, so its contents mean nothing to the caller
  // after a false result.
  const int32_t count = config ? files->ReadConfig(n, &g_fileBuffer, kProbeFileBytes)
                               : files->ReadPowerOff(n, &g_fileBuffer, kProbeFileBytes);
  return count == kProbeFileBytes;
}

int32_t WriteRecord(int32_t n, const sProbeSettings& record, bool config) {
  cProbeFileIF* files = g_pProbeFileIF;
  if (!files || n < 0 || n >= kProbeInputs) return 0;
  // This overwrites the shared buffer, including a record just loaded into it. Loaders therefore
  // copy the record out before they apply it.
  BuildProbeFile(&g_fileBuffer, record);
  if (config) {
    if (!IsValidProbeFile(g_fileBuffer)) return 0;
    return files->WriteConfig(n, &g_fileBuffer, kProbeFileBytes);
  }
  return files->WritePowerOff(n, &g_fileBuffer, kProbeFileBytes);
}

void WriteEmptyConfig(int32_t n) {
  // A file without content fails the length check in ReadWholeFile, so a later LoadProbeConfig
  // refuses it.
  if (g_pProbeFileIF) g_pProbeFileIF->WriteConfig(n, "", 0);
}

}  // namespace

int32_t ApplyProbeRecord(const sProbeSettings& record, int32_t n) {
  if (n < 0 || n >= kProbeInputs) return 0;
  // Archiving changes the record, so it works on a copy and leaves the caller's record alone.
  sProbeSettings r = record;
  cProbe* probe = ProbeOf(n);
  const bool heads = probe && probe->GetHeadCount() > 0;
  // This must come before headInUse is set below, because archiving depends on the value stored
  // with the record, not on the probe now present.
  if (r.headType != 0 && heads) ArchiveHeadConfig(&r, probe);
  r.headInUse = heads ? 1 : 0;
  ProbeSettingsNeighbours().MarkProbeControlsChanged(n);
  CopyDirectFields(&ProbeCurrentRecord(n), r);
  // The shadow takes the whole record, while the current record has received just its direct
  // fields. The loading pass then works from the shadow.
  ProbeShadowRecord(n) = r;
  RunLoadingPass(n);
  return 1;
}

int32_t RestoreScalingBlock(const uint8_t* block, int32_t n) {
  if (!block || n < 0 || n >= kProbeInputs) return 0;
  ProbeSettingsNeighbours().MarkScalingControlsChanged(n);
  // Only the external scaling bytes of the shadow change; the rest still describes the present
  // probe. The block must hold kExtScalingBytes bytes.
  std::memcpy(reinterpret_cast<uint8_t*>(&ProbeShadowRecord(n)) + kExtScalingOffset, block,
              kExtScalingBytes);
  RunLoadingPass(n);
  return 1;
}

void ResetScalingBlock(int32_t n) {
  if (n < 0 || n >= kProbeInputs) return;
  // Controls are marked just for a present input, but the shadow block is reset in either case. No
  // loading pass is run here.
  if (IsProbeInputPresent(n)) ProbeSettingsNeighbours().MarkScalingControlsChanged(n);
  std::memcpy(reinterpret_cast<uint8_t*>(&ProbeShadowRecord(n)) + kExtScalingOffset,
              reinterpret_cast<const uint8_t*>(&ProbeDefaultRecord()) + kExtScalingOffset,
              kExtScalingBytes);
}

void RestoreDefaultProbeRecord(int32_t n) {
  if (n < 0 || n >= kProbeInputs) return;
  cProbeSettingsNeighbours& nb = ProbeSettingsNeighbours();
  nb.MarkProbeControlsChanged(n);
  CopyDirectFields(&ProbeCurrentRecord(n), ProbeDefaultRecord());
  ProbeShadowRecord(n) = ProbeDefaultRecord();
  cProbe* probe = ProbeOf(n);
  if (!probe) return;
  // The default record knows nothing of the probe plugged in, so its default head and adapter are
  // set on top. An adapter of 0 would mean an empty slot and is not set.
  nb.SetProbeControl(n, kPcHeadType, probe->GetDefaultHead());
  if (probe->GetAdapterCount() > 0 && probe->GetDefaultAdapter() > 0)
    nb.SetProbeControl(n, kPcFirstAdapter + 1, probe->GetDefaultAdapter());
}

int32_t SaveProbeRecord(int32_t n) {
  // Until start-up detection ends, the power-off file still holds the settings to be restored, and
  // saving now would replace them. RestoreAllFromPowerOff clears the flag.
  if (g_ProbeStartupDetection) return 0;
  return WriteRecord(n, ProbeCurrentRecord(n), false);
}

int32_t SaveDefaultProbeRecord(int32_t n) { return WriteRecord(n, ProbeDefaultRecord(), false); }

int32_t SaveProbeConfig(int32_t n) { return WriteRecord(n, ProbeCurrentRecord(n), true); }

int32_t LoadProbeConfig(int32_t n) {
  if (n < 0 || n >= kProbeInputs || !ReadWholeFile(n, true)) return 0;
  if (!IsValidProbeFile(g_fileBuffer)) return 0;
  cProbe* probe = ProbeOf(n);
  // A configuration is accepted only for a probe of the type it was saved with.
  if (!probe || g_fileBuffer.record.type != static_cast<uint32_t>(probe->GetType())) return 0;
  const sProbeSettings record = g_fileBuffer.record;
  return ApplyProbeRecord(record, n);
}

bool PowerOffHoldsUserProbe(int32_t n) {
  if (n < 0 || n >= kProbeInputs || !ReadWholeFile(n, false)) return false;
  return IsValidProbeFile(g_fileBuffer) && g_fileBuffer.record.type == kProbeUser;
}

int32_t RestoreFromPowerOff(int32_t n) {
  // Returns 1 when there is nothing to restore as well as after success; 0 means that the file was
  // refused or applying failed.
  if (g_ProbeNoRestore || n < 0 || n >= kProbeInputs || !g_pProbeFileIF) return 1;
  const int32_t count = g_pProbeFileIF->ReadPowerOff(n, &g_fileBuffer, kProbeFileBytes);
  if (count == 0) return 1;
  // A file of another length is not a probe file.
  if (count != kProbeFileBytes || !IsValidProbeFile(g_fileBuffer)) return 0;
  const sProbeSettings stored = g_fileBuffer.record;
  cProbe* probe = ProbeOf(n);
  const uint32_t now = probe ? static_cast<uint32_t>(probe->GetType()) : 0;
  int32_t result = 1;
  bool whole = true;
  if (stored.type != now) {
    // A stored user-defined probe is made again when the input is empty. The probe pointer fetched
    // above may be out of date afterwards, but ApplyProbeRecord looks the probe up itself.
    if (stored.type == kProbeUser && now == kProbeNone && g_ProbeManager) {
      g_ProbeManager->SetProbeType(n, kProbeUser);
    } else {
      whole = false;
    }
  } else if (stored.type == kProbeSmart && probe) {
    // For smart probes the same type is not enough: model, serial number and descriptor word must
    // match too, so that one probe does not receive the calibration of another. The comparisons
    // stop at the field size, as a full field need not be terminated.
    if (std::strncmp(stored.model, probe->GetModel(), sizeof stored.model) != 0 ||
        std::strncmp(stored.serial, probe->GetSerial(), sizeof stored.serial) != 0 ||
        stored.descriptorWord != ProbeCurrentRecord(n).descriptorWord)
      whole = false;
  }
  if (whole) {
    result = ApplyProbeRecord(stored, n);
  } else {
    // With a different probe, just the external scaling is carried over from the file.
    result = RestoreScalingBlock(
        reinterpret_cast<const uint8_t*>(&stored) + kExtScalingOffset, n);
  }
  // Set last, after the scaling values it switches on are in place.
  if (stored.extScaling == 1) ProbeSettingsNeighbours().SetProbeControl(n, kPcExtScaling, 1);
  return result;
}

void RestoreAllFromPowerOff() {
  for (int32_t n = 0; n < kProbeInputs; ++n) {
    if (!IsProbeInputPresent(n)) continue;
    RestoreFromPowerOff(n);
    ProbeSettingsNeighbours().RefreshProbeControl(n, kPcSave);
  }
  // Cleared after the loop, so SaveProbeRecord cannot overwrite the file of an input that is still
  // waiting for its turn.
  g_ProbeStartupDetection = false;
}

void ResetProbeCalRecords() {
  for (int32_t n = 0; n < kProbeInputs; ++n) {
    if (!IsProbeInputPresent(n)) continue;
    sProbeSettings& r = ProbeCurrentRecord(n);
    // A user-defined probe is removed first, so that the defaults below are applied to an input
    // without a probe.
    if (r.type == kProbeUser) {
      WriteEmptyConfig(n);
      r.type = 0;
      if (g_ProbeManager) g_ProbeManager->SetProbeType(n, kProbeNone);
    }
    // Written directly instead of through SaveProbeRecord, so the start-up flag does not hold it
    // back. The records in memory follow, and the control is refreshed once they are all reset.
    WriteRecord(n, ProbeDefaultRecord(), false);
    RestoreDefaultProbeRecord(n);
    ResetScalingBlock(n);
    WriteEmptyConfig(n);
    ProbeSettingsNeighbours().RefreshProbeControl(n, kPcReinit);
  }
}
