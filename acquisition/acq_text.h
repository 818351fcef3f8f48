// The acquisition part of the instrument's settings summary: the acquisition header record
// (installed in summary slot 1) and its two sampling-mode records, each a formatter over the
// acquisition controls it names.
#pragma once
#include <cstdint>
#include <memory>

struct sLabelRecord;

// What the formatters read of the settings (defaults: no control exists).
class cAcqTextNeighbours {
 public:
  virtual ~cAcqTextNeighbours() = default;
  virtual bool ControlExists(int32_t /*group*/, int32_t /*id*/) { return false; }
  virtual int32_t ControlValue(int32_t /*group*/, int32_t /*id*/) { return 0; }
  // The control's text (its name with the first letter upper-cased, a blank, its value) at out;
  // the end of the text.
  virtual char* FormatControlText(int32_t /*group*/, int32_t /*id*/, char* out) { return out; }
  // The control's value text alone.
  virtual char* FormatControlValue(int32_t /*group*/, int32_t /*id*/, char* out) { return out; }
  virtual const char* TitleText(int32_t /*index*/) { return ""; }
  // The members of the acquisition source set (the channels the family acquires).
  virtual int32_t AcqSourceCount() { return 1; }
  // This default is right: the acquisition option word is a settings word that no setting or
  // command of the instrument writes, so it keeps its start value 0 (controls 19 and 20 show).
  virtual int32_t AcqOptionWord() { return 0; }
  virtual bool IsMuxingEnabled() { return false; }
};
cAcqTextNeighbours& AcqTextNeighbours();                                  // never null
void InstallAcqTextNeighbours(std::unique_ptr<cAcqTextNeighbours> impl);  // null: defaults

char* FormatAcqHeader(const sLabelRecord* record, char* out);
char* FormatAcqMode0(const sLabelRecord* record, char* out);
char* FormatAcqMode1(const sLabelRecord* record, char* out);
// The control's value text followed by " pts".
char* FormatPointsText(int32_t group, int32_t id, char* out);
// The header record becomes the only active record of summary slot 1.
void InstallAcqText();
const sLabelRecord* AcqHeaderRecord();
