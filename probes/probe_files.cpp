/*
 * Builds and checks the probe files and moves them between memory and the probes folder. The
 * per-input calls turn an input number into a path and hand it to ReadFile or WriteFile, which
 * clear the shared problem text and set it again when the disk refuses. Reading checks only the
 * length, so a caller must still compare the count with the file size and run IsValidProbeFile
 * before it uses the record.
 */
#include "probes/probe_files.h"

#include <cstring>

#include "core/block_checksum.h"
#include "core/instrument_info.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"
#include "probes/probe.h"
#include "probes/probe_manager.h"

void BuildProbeFile(sProbeFile* file, const sProbeSettings& record) {
  // Zeroing first gives the reserved bytes a fixed value; they count in the checksum like the
  // rest.
  std::memset(file, 0, sizeof *file);
  file->version = kProbeFileVersion;
  file->record = record;
  // Comes last because the sum covers version and record; a later change to either could make
  // IsValidProbeFile refuse the file.
  SetBlockChecksum(file, &file->checksum, sizeof *file);
}

bool IsValidProbeFile(const sProbeFile& file) {
  return file.version == kProbeFileVersion && ChecksumIsZero(&file, sizeof file);
}

cProbeLumetrumFileIF::cProbeLumetrumFileIF() = default;

std::string cProbeLumetrumFileIF::PowerOffPath(int32_t input) {
  return std::string(kProbeFolder) + "\\Chan" + std::to_string(input + 1) + "PowerOff.pwroff";
}

int32_t cProbeLumetrumFileIF::ReadFile(const std::string& path, void* buffer, int32_t size) {
  problem_.clear();
  if (!buffer || size < 1) return 0;
  plat::crt::File f;
  if (!f.Open(path, "rb")) {
    problem_ = path + ": the file does not open";
    return 0;
  }
  // Element size 1 makes the result a byte count, so a short file returns its real length: 500
  // bytes read into a 980-byte buffer return 500, not an error.
  const size_t got = f.Read(buffer, 1, static_cast<size_t>(size));
  // One byte more means a file longer than any probe file: refused whole.
  char extra;
  if (got == static_cast<size_t>(size) && f.Read(&extra, 1, 1) == 1) {
    problem_ = path + ": the file is longer than " + std::to_string(size) + " bytes";
    return kProbeFileTooLong;
  }
  return static_cast<int32_t>(got);
}

int32_t cProbeLumetrumFileIF::WriteFile(const std::string& path, const void* data,
                                        int32_t length) {
  problem_.clear();
  if (!data || length < 0) return 0;
  std::string problem;
  if (!plat::vfs::ReplaceFileContents(
          path, std::string_view(static_cast<const char*>(data), static_cast<size_t>(length)),
          &problem)) {
    problem_ = problem.empty() ? path + ": the file could not be written" : problem;
    return 0;
  }
  return 1;
}

int32_t cProbeLumetrumFileIF::ReadPowerOff(int32_t input, void* buffer, int32_t size) {
  if (input < 0 || input >= kProbeInputs) return 0;
  return ReadFile(PowerOffPath(input), buffer, size);
}

int32_t cProbeLumetrumFileIF::ReadAllPowerOff(void* const buffers[], int32_t size) {
  const int32_t count = g_InstrumentInfo.GetAnalogChannelCount();
  // A short file still counts as read here, since a count above 0 passes; buffers filled before a
  // failure keep their data.
  for (int32_t n = 0; n < count && n < kProbeInputs; ++n)
    if (!buffers || ReadPowerOff(n, buffers[n], size) <= 0) return 0;
  return 1;
}

int32_t cProbeLumetrumFileIF::WritePowerOff(int32_t input, const void* data, int32_t length) {
  if (input < 0 || input >= kProbeInputs) return 0;
  return WriteFile(PowerOffPath(input), data, length);
}

int32_t cProbeLumetrumFileIF::WriteAllPowerOff(const void* const data[], int32_t length) {
  for (int32_t n = 0; n < kProbeInputs; ++n)
    if (!data || !WritePowerOff(n, data[n], length)) return 0;
  return 1;
}

int32_t cProbeLumetrumFileIF::GetConfigPath(int32_t input, std::string* path) {
  cProbe* probe = g_ProbeManager && input >= 0 && input < kProbeInputs
                      ? g_ProbeManager->GetProbe(input)
                      : nullptr;
  char name[kProbeFileNameSize] = {};
  if (!probe || probe->GetFileName(name) == 0) return 0;
  // The name comes from the probe (a smart probe's memory): characters a file name cannot hold,
  // the folder separators among them, become '_', so the file stays in the probes folder.
  for (char* p = name; *p; ++p) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and count
    // as control characters. "A/B:1" becomes "A_B_1".
    if (std::strchr("<>:\"/\\|?*", *p) || static_cast<unsigned char>(*p) < 0x20) *p = '_';
  }
  // A null path asks only whether the probe has a file name.
  if (path) *path = std::string(kProbeFolder) + "\\" + name + ".prbcfg";
  return 1;
}

int32_t cProbeLumetrumFileIF::WriteConfig(int32_t input, const void* data, int32_t length) {
  std::string path;
  if (!GetConfigPath(input, &path)) return 0;
  return WriteFile(path, data, length);
}

int32_t cProbeLumetrumFileIF::ReadConfig(int32_t input, void* buffer, int32_t size) {
  std::string path;
  if (!GetConfigPath(input, &path)) return 0;
  return ReadFile(path, buffer, size);
}
