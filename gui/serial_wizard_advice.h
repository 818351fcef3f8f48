// The serial data wizard's advice on the acquisition: the sample rate and memory depth that
// capture enough unit intervals for the chosen clock recovery, and the sentence that explains it
// (built from the page's own template). Plain arithmetic over the wizard's choices and what the
// acquisition offers, so the page only reads the choices and writes the result.
#pragma once
#include <cstdint>
#include <string>

// What the acquisition offers (the default answers from the current acquisition settings).
class cSerialAdviceAcq {
 public:
  virtual ~cSerialAdviceAcq() = default;
  // The highest sample rate of the current channel-muxing mode (Sa/s).
  virtual double HighestRate();
  // The largest memory depth at `rate` (points).
  virtual double MaxDepthAt(double rate);
  // The rate that limits the memory on Velmar models (Sa/s; 0 when none).
  virtual double LimitingRate();
  // The largest allowed sample rate not above `rate`.
  virtual double RateAtOrBelow(double rate);
  virtual bool VelmarModel();
};

struct sSerialAdviceChoices {
  int32_t method = 0;          // (35, 121)
  double dataRate = 0.0;       // (35, 126), bits per second
  double loopBandwidth = 0.0;  // (35, 125), hertz
  int32_t fcRate = 0;          // (35, 127)
  bool automaticRate = false;  // the constant-frequency method's "Automatic"
  int32_t symbols = 0;         // the symbols to show (0: none)
  int32_t decodeStandard = 0;  // (34, 0)
  int32_t clockRecoveryUi = 3500;
  float trackFreqToMemory = 5.0f;
  int32_t lastDepth = 0;       // the memory depth last written
};

struct sSerialAdvice {
  // False when the choices give nothing to compute with (a data rate or loop bandwidth of 0
  // from a recalled setup): the acquisition is left alone and the text stays the template.
  bool write = false;
  double rate = 0.0;   // Sa/s
  int64_t depth = 0;   // points
  std::string text;
};

// The symbols a decode of `standard` needs on screen (0 when symbols are not shown).
int32_t SerialSymbolCount(bool shown, int32_t standard);
// The advice for the choices; `pllTemplate` is the page's sentence for the loop methods.
sSerialAdvice AdviseSerialAcquisition(const sSerialAdviceChoices& choices, cSerialAdviceAcq& acq,
                                      const std::string& pllTemplate);
// The main timebase scale that folds two unit intervals over the ten divisions (0 for a rate
// that is not positive).
double SerialEyeScale(double dataRate);
// `text` with the first `from` replaced by `to`.
std::string ReplaceFirstText(std::string text, const std::string& from, const std::string& to);
