// The HARDcopy tree: the printed area, the image's polarity and the setup factors of a print
// (the print options the Print dialog shows), the instrument's printers, the default printer, and
// the printing service's test text.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/printing.h"
#include "remote/command_set.h"
#include "remote/commands/command_params.h"
#include "remote/commands/command_stubs.h"
#include "remote/commands/file_block.h"
#include "remote/commands/instrument_handlers.h"
#include "remote/commands/setting_support.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_scan.h"
#include "remote/reply.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace hardcopy_commands {

constexpr uint32_t kCodeArea = 205, kCodeImage = 206, kCodeFactors = 207, kCodePrinters = 208,
                   kCodeDefaultPrinter = 209, kCodeTest = 211;

// The print options: area (SCReen 0, GRATicule 1), image (NORMal 0, INVert 1), setup factors.
constexpr int32_t kPrintArea = 91, kPrintImage = 92, kPrintFactors = 93;

// The longest printer name the selection compares (the name buffer of the printing service).
constexpr size_t kPrinterNameLimit = 259;
// The printing service's test string.
constexpr const char* kTestString = "Lumetra printer test\n";

int32_t OptionValue(int32_t id) {
  const sControl* c = FindControl(kGroupMeasureSetup, id);
  return c && IsOneOfN(c) ? GetOneOfNValue(c) : 0;
}

pxl_status SetOption(const sPxlCommand* cmd, int32_t id) {
  const sPxlParam* p = ParamAt(cmd, 0);
  if (!p) return PXL_ERR_MISSING_PARAMETER;
  return RemoteSetControl(p->choice, kGroupMeasureSetup, id);
}

pxl_status SetArea(sPxlParser*, const sPxlCommand* cmd, const char**) { return SetOption(cmd, kPrintArea); }
pxl_status QueryArea(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return ReplyKeyword(c, reply, OptionValue(kPrintArea) == 1 ? "GRATICULE" : "SCREEN");
}

pxl_status SetImage(sPxlParser*, const sPxlCommand* cmd, const char**) { return SetOption(cmd, kPrintImage); }
pxl_status QueryImage(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return ReplyKeyword(c, reply, OptionValue(kPrintImage) == 1 ? "INVERT" : "NORMAL");
}

pxl_status SetFactors(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return RemoteSetControl(BoolOn(ParamAt(cmd, 0)) ? 1 : 0, kGroupMeasureSetup, kPrintFactors);
}
pxl_status QueryFactors(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return ReplyText(c, reply, OptionValue(kPrintFactors) != 0 ? "1" : "0");
}

// One printer's line: its number, its name in quotes, and ",DEFault" for the default printer.
void AppendPrinter(sPxlParser* c, size_t index, const std::string& name, bool isDefault) {
  char number[16];
  std::snprintf(number, sizeof number, "%zu,\"", index + 1);
  AppendToReply(c, number);
  AppendToReply(c, name.c_str());
  AppendToReply(c, "\"");
  if (isDefault) {
    AppendToReply(c, ",");
    AppendResponseKeyword(c, "DEFault");
  }
}

// The default printer's position in the list; none without printers.
bool DefaultIndex(const std::vector<std::string>& printers, size_t* index) {
  if (printers.empty()) return false;
  *index = static_cast<size_t>(ui::print::GetDefaultPrinterIndex());
  return *index < printers.size();
}

pxl_status QueryPrinters(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  const std::vector<std::string> printers = ui::print::LocalPrinters();
  size_t chosen = 0;
  const bool hasDefault = DefaultIndex(printers, &chosen);
  AppendToReply(c, std::to_string(printers.size()).c_str());
  for (size_t i = 0; i < printers.size(); ++i) {
    AppendToReply(c, "\n");
    AppendPrinter(c, i, printers[i], hasDefault && i == chosen);
  }
  return 0;
}

pxl_status SetDefaultPrinter(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  if (!p) return PXL_ERR_MISSING_PARAMETER;
  const std::vector<std::string> printers = ui::print::LocalPrinters();
  std::string name;
  if (p->type == PXL_PARAM_STRING) {
    name.assign(p->text ? p->text : "", p->text ? p->length : 0);
    if (name.size() > kPrinterNameLimit) name.resize(kPrinterNameLimit);
  } else {
    const int32_t n = p->number.value.i32;
    if (n < 1 || static_cast<size_t>(n) > printers.size()) return PXL_ERR_OUT_OF_RANGE;
    name = printers[static_cast<size_t>(n) - 1];
  }
  if (name.empty()) return PXL_ERR_BAD_STRING;
  for (size_t i = 0; i < printers.size(); ++i)
    if (printers[i] == name)
      return ui::print::SetDefaultPrinter(static_cast<int>(i)) ? 0 : PXL_ERR_BAD_STRING;
  return PXL_ERR_BAD_STRING;
}

pxl_status QueryDefaultPrinter(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  const std::vector<std::string> printers = ui::print::LocalPrinters();
  size_t chosen = 0;
  if (DefaultIndex(printers, &chosen)) AppendPrinter(c, chosen, printers[chosen], true);
  return 0;
}

// The test text names the default printer under the service's test string; the block leaves out
// its last character (the line end).
std::string PrinterTestText() {
  std::string text = kTestString;
  text += "Default printer: " + ui::print::DefaultPrinterName() + "\n";
  return text;
}

pxl_status QueryTest(sPxlParser* c, const sPxlCommand*, sStreamedBlockReply* reply) {
  std::string text = PrinterTestText();
  if (!text.empty()) text.pop_back();
  return ReplyWithBlock(c, reply, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace hardcopy_commands

std::span<const sCommandHandler> HardcopyHandlers() {
  using namespace hardcopy_commands;
  static const ParamList kNone = nullptr;
  static const sCommandHandler kHandlers[] = {
      {kCodeArea, SetArea, QueryArea, MakeParams({{kParamChoice, "SCReen 0,GRATicule 1"}}), kNone},
      {kCodeImage, SetImage, QueryImage, MakeParams({{kParamChoice, "NORMal 0,INVert 1"}}), kNone},
      {kCodeFactors, SetFactors, QueryFactors, BoolParams(), kNone},
      {kCodePrinters, nullptr, QueryPrinters, kNone, kNone},
      {kCodeDefaultPrinter, SetDefaultPrinter, QueryDefaultPrinter, MakeParams({{kParamIntOrString}}),
       kNone},
      {kCodeTest, nullptr, nullptr, kNone, kNone, false, false, QueryTest},
  };
  return kHandlers;
}
