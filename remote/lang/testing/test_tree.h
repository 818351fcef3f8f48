// A small command tree and a fully wired remote session for tests of the command language and
// of the streams that carry it (string stream, LAN connections).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "remote/lang/pxl_stream.h"

struct pxl_memmgr;
struct sCmdLanguage;
struct sSemevalConfig;
struct sPxlParser;
struct sPxlReporter;
struct sPxlSemeval;
struct sPxlLanguage;
struct sPxlOpInfo;
struct strdrv_stream;

namespace pxl_testing {

// The tree (main and common records) and the evaluator configuration of its function codes.
//   *CLS *ESE[?] *ESR? *IDN? *OPC[?] *RST *SRE[?] *STB? *TRG *WAI
//   :ACQuire:AVERage[?] <bool>   :ACQuire:AVERage:COUNt[?] <int>|MINimum|MAXimum
//   :ACQuire:MODE[?] RTIMe|ETIMe   :ACQuire:POINts[?] [<int>]
//   :CHANnel<1-4>[:DISPlay][?] <bool>  :CHANnel<n>:SCALe[?] <float V>  :CHANnel<n>:OFFSet[?]
//   <double V> :DISPlay:TEXT[?] <string>   :DISPlay:DATA[?] <block> :SLOT<n>:VALue? (any suffix)
//   :SYSTem:ERRor?   :SYSTem:SETup[?] <block> :SYSTem:HELP:HEADers?   :SYSTem:HELP:SYNTax? <string>
//   :TIMebase:RANGe[?] <double s>   :FREQuency[?] <double Hz, any multiplier>
//   :TEST:STATus <int> (the handler returns that status)   :REGister[?] <#H/#Q/#B or int>
//   :CALCulate[?] <expression>   :STReam? (indefinite block)   :DEEP:L1:...:L8? (header values)
//   :SUM <int>{,<int>} (one parameter: the sum, gathered by the "sum" collector; MIN/MAX refused)
const sCmdLanguage* TestMainLanguage();
const sCmdLanguage* TestCommonLanguage();
const sSemevalConfig* TestSemevalConfig();

// What the handlers did, and what they answer.
struct TreeState {
  std::vector<std::string> log;  // "ACQ:MODE[] 1" for each executed command or query
  std::string idn = "VANTOR,TEST-TREE,0,1.00";
  int32_t average = 0, count = 16, mode = 0, points = 1000;
  int32_t display[4] = {1, 0, 0, 0};
  float scale[4] = {1, 1, 1, 1};
  double offset[4] = {};
  double range = 1e-3, frequency = 1e3;
  uint32_t reg = 0;
  std::string text, expression, data, setup;
  uint32_t reply_block_size = 123;  // bytes of the :DISPlay:DATA? reply when no data was set
  std::string help_exclusions;      // headers :SYSTem:HELP:HEADers? leaves out
};

// A string stream that also keeps a serial-poll status byte and service-request enable mask,
// the way bus and LAN streams do (the status byte raises RQS, 0x40, for enabled bits).
struct SpollStream : pxl_stream {
  strdrv_stream* inner;
  pxl_stream_ops table;
  uint8_t status_byte;
  uint8_t enable;
};
SpollStream* CreateSpollStream(pxl_memmgr* memmgr);
void DestroySpollStream(SpollStream* s);

// One remote session: memory manager, parser (32768-byte buffer), language handle, evaluator,
// status reporter (this instrument's status model), optional debug reporter, all joined by name.
class Session {
 public:
  // `stream` null: the session reads and writes through its own SpollStream.
  explicit Session(pxl_stream* stream = nullptr, bool with_debug = false);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs one input text through the parser until its end; the response text.
  std::string Run(const std::string& input);
  // The same with 16-bit input codes (END 256, NL+END 257, GET 258, device clear 259, ...).
  std::string RunCodes(const std::vector<uint16_t>& input);
  // Runs the parser on the session's stream until it reports end of input; the run status.
  int32_t Process();
  // Reads the whole error queue: (standard number, text), the final "0, No error" left out.
  std::vector<std::pair<int, std::string>> Errors();

  pxl_memmgr* memmgr = nullptr;
  pxl_stream* stream = nullptr;  // what the parser reads and writes (debug stream if any)
  SpollStream* own = nullptr;
  pxl_stream* debug = nullptr;
  sPxlParser* parser = nullptr;
  sPxlLanguage* language = nullptr;
  sPxlSemeval* semeval = nullptr;
  sPxlReporter* reporter = nullptr;
  TreeState state;
  std::vector<std::string> formatted_trace;  // debug log lines handed over
  int pmt_calls = 0, dcas_calls = 0;
};

}  // namespace pxl_testing
