// One request's head read the one way it can be read: the request line and the header lines, with
// the few headers the server itself acts on. A head that could be read two ways (a line without a
// colon, a folded line, lengths that disagree, a length beside a transfer coding) is refused whole,
// so that no reader behind or in front of this one sees another request in it.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvic_http {

constexpr int kStatusBadRequest = 400;
constexpr int kStatusLengthRequired = 411;
constexpr int kStatusExpectationFailed = 417;
constexpr int kStatusVersionNotSupported = 505;

struct sRequestHead {
  std::string method;
  std::string target;  // as sent
  bool http11 = true;  // HTTP/1.1; false: HTTP/1.0
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent, values trimmed
  size_t contentLength = 0;
  bool keepAlive = true;        // what the version and the Connection header ask for
  bool expectsContinue = false;  // "Expect: 100-continue"

  // The first value of the header `name` (any case), "" without one.
  std::string Header(std::string_view name) const;
};

// Why a head is refused: the status to answer and a short text for the body. Status 0: sound.
struct sHeadVerdict {
  int status = 0;
  const char* why = "";
};

// Where the head that starts `bytes` ends: the index just past its blank line (a line may end in
// CR LF or in LF alone), or npos while the blank line has not come. Empty lines before the request
// line are part of the head and skipped by the parser.
size_t HeadEnd(std::string_view bytes);

// Reads a whole head (up to and including its blank line) into *out; more than `maxHeaders` header
// lines is refused.
sHeadVerdict ParseRequestHead(std::string_view head, size_t maxHeaders, sRequestHead* out);

// %XX sequences decoded; with `plusIsSpace`, '+' is a space (query and form fields). A '%' not
// followed by two hex digits stands as it is.
std::string DecodePercent(std::string_view text, bool plusIsSpace);

// The fields of a query or a form body ("a=1&b=2"), decoded, into `fields`; a name given twice
// keeps its first value.
void AddFields(std::string_view text, std::map<std::string, std::string>& fields);

// Whether `text` begins with `start`, letters of either case alike.
bool StartsWithNoCase(std::string_view text, std::string_view start);

// The path of a request target: origin form "/p?q" gives "/p" and the query "q"; absolute form
// "http://host/p?q" the same. False for any other form.
bool SplitTarget(std::string_view target, std::string* path, std::string* query);

}  // namespace zorvic_http
