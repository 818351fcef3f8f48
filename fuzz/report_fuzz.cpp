// libFuzzer target: the measure-all report's reply and unit parsing. The input's lines are the
// instrument's replies, taken in turn by a whole measurement pass of a function source (whose
// definition and operands' units come from the input too); the first lines also go straight to
// the reply, definition and unit parsers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/deruduro/report.h"

namespace {

class cFuzzTalk : public deruduro::cInstrumentTalk {
 public:
  explicit cFuzzTalk(std::vector<std::string> replies) : replies_(std::move(replies)) {}
  void Send(const std::string&) override {}
  std::string Ask(const std::string&) override {
    if (replies_.empty()) return "";
    return replies_[next_++ % replies_.size()];
  }

 private:
  std::vector<std::string> replies_;
  size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  size_t from = 0;
  while (from <= text.size()) {
    const size_t lf = text.find('\n', from);
    lines.push_back(text.substr(from, lf == std::string::npos ? std::string::npos : lf - from));
    if (lf == std::string::npos) break;
    from = lf + 1;
  }
  const std::string& first = lines[0];
  deruduro::ParseMeasurement(first);
  const deruduro::sFunctionDefinition d = deruduro::ParseFunctionDefinition(first);
  deruduro::CombineUnits(d.op, {}, {});
  deruduro::UnitText(first.substr(0, first.size() / 2), first.substr(first.size() / 2));
  deruduro::PlainText(first);
  cFuzzTalk talk(lines);
  deruduro::cReport report(&talk);
  const int source = size > 0 ? data[0] % deruduro::kSourceCount : 4;
  report.Pass(source);
  return 0;
}
