// The probe files of each input: the power-off file, which keeps the input's probe record across
// power cycles, and the configuration file named after the attached probe, which keeps the last
// record used with that probe. Both are 980 bytes (little-endian): version 3, a checksum word
// that makes the byte sum of the file 0, two reserved bytes and the 972-byte probe record.
//
// The files are outside input: a read never stores more than the caller's buffer holds, and a
// file longer than the format is refused whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "probes/probe_settings.h"

constexpr uint32_t kProbeFileVersion = 3;
// The read count of a file longer than the caller's buffer.
constexpr int32_t kProbeFileTooLong = -1;

#pragma pack(push, 1)
struct sProbeFile {
  uint32_t version;
  uint16_t checksum;
  uint16_t reserved;
  sProbeSettings record;
};
#pragma pack(pop)
static_assert(sizeof(sProbeFile) == 980);
static_assert(offsetof(sProbeFile, checksum) == 4);
static_assert(offsetof(sProbeFile, record) == 8);
constexpr int32_t kProbeFileBytes = static_cast<int32_t>(sizeof(sProbeFile));

// Fills the file from a record: version 3, reserved 0, checksum set.
void BuildProbeFile(sProbeFile* file, const sProbeSettings& record);
// Version 3 and a byte sum of 0 over the 980 bytes.
bool IsValidProbeFile(const sProbeFile& file);

class cProbeFileIF {
 public:
  virtual ~cProbeFileIF() = default;
  // Bytes read into the buffer (at most `size`); 0 when the file does not open, -1 when it is
  // longer than the buffer (refused; the buffer then holds its first `size` bytes).
  virtual int32_t ReadPowerOff(int32_t input, void* buffer, int32_t size) = 0;
  // 1 when every input of the instrument's analog channel count read.
  virtual int32_t ReadAllPowerOff(void* const buffers[], int32_t size) = 0;
  // 1 when all `length` bytes were written.
  virtual int32_t WritePowerOff(int32_t input, const void* data, int32_t length) = 0;
  // Inputs 0-3, whatever the channel count; 0 at the first failure.
  virtual int32_t WriteAllPowerOff(const void* const data[], int32_t length) = 0;
  virtual int32_t WriteConfig(int32_t input, const void* data, int32_t length) = 0;
  virtual int32_t ReadConfig(int32_t input, void* buffer, int32_t size) = 0;
  // 1 with the path, 0 when the input's probe has no file name.
  virtual int32_t GetConfigPath(int32_t input, std::string* path) = 0;
  // What went wrong with the last failed read or write ("" when nothing did).
  virtual const std::string& LastProblem() const = 0;
};

// The files on the instrument's disk under C:\scope\probes.
class cProbeLumetrumFileIF : public cProbeFileIF {
 public:
  cProbeLumetrumFileIF();
  int32_t ReadPowerOff(int32_t input, void* buffer, int32_t size) override;
  int32_t ReadAllPowerOff(void* const buffers[], int32_t size) override;
  int32_t WritePowerOff(int32_t input, const void* data, int32_t length) override;
  int32_t WriteAllPowerOff(const void* const data[], int32_t length) override;
  int32_t WriteConfig(int32_t input, const void* data, int32_t length) override;
  int32_t ReadConfig(int32_t input, void* buffer, int32_t size) override;
  int32_t GetConfigPath(int32_t input, std::string* path) override;
  const std::string& LastProblem() const override { return problem_; }

  static std::string PowerOffPath(int32_t input);

 private:
  int32_t ReadFile(const std::string& path, void* buffer, int32_t size);
  int32_t WriteFile(const std::string& path, const void* data, int32_t length);

  std::string problem_;
};

constexpr char kProbeFolder[] = "C:\\scope\\probes";
