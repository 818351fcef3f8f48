/*
 * Turns the raw bytes of one HTTP/1.x request into a method, a target, headers and the few facts
 * the server acts on. HeadEnd tells whether a whole head has come; ParseRequestHead reads that
 * head, and its result counts only when the verdict's status is 0. SplitTarget cuts the target
 * while it is still encoded, and DecodePercent runs on the pieces, so an encoded separator cannot
 * move a cut. The helpers work on slices of the caller's buffer, and what is kept is copied into
 * strings.
 */
#include "webcom/http/http_request_head.h"

#include <cctype>
#include <cstdint>
#include <limits>

namespace zorvic_http {
namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

// The characters of a method or a header name.
bool IsTokenChar(char c) {
  // The cast is needed because isalnum is undefined for a negative char, which a byte above 127
  // can be.
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
    case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

bool IsToken(std::string_view s) {
  // The header line ": x" is refused through this test, its name being empty.
  if (s.empty()) return false;
  for (char c : s)
    if (!IsTokenChar(c)) return false;
  return true;
}

// A header value may hold visible characters, spaces, tabs and bytes above 127; no other control.
bool IsFieldValue(std::string_view s) {
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) return false;
  }
  return true;
}

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The next line of `rest` without its ending (CR LF or LF), taken off `rest`.
std::string_view NextLine(std::string_view& rest) {
  const size_t lf = rest.find('\n');
  std::string_view line = rest.substr(0, lf);
  // Without an LF the whole remainder is the line and `rest` becomes empty, so an empty result
  // means either a blank line or the end of the text.
  rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  // One CR only: in "A: 1\r\r\n" the second one stays in the value, where IsFieldValue refuses it.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// A Content-Length value: decimal digits only, within size_t.
bool ParseLength(std::string_view s, size_t* out) {
  if (s.empty()) return false;
  size_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    const size_t digit = static_cast<size_t>(c - '0');
    // Tested before the multiplication, which would wrap silently. With a 64-bit size_t,
    // 1844674407370955161 may still take the digit 5 (giving the maximum), but for the digit 6 the
    // limit drops to 1844674407370955160 and the number is refused.
    if (value > (std::numeric_limits<size_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *out = value;
  return true;
}

// Whether the comma-separated list `list` names `token` (any case).
bool ListHas(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    if (EqualNoCase(TrimSpaces(list.substr(0, comma)), token)) return true;
    list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
  }
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the pointer is kept, so `why` must outlive the verdict; the callers here pass literals.
sHeadVerdict Refuse(int status, const char* why) { return {status, why}; }

}  // namespace

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (size_t i = 0; i < start.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(start[i])))
      return false;
  return true;
}

// An absent header and one with an empty value give the same result; search `headers` where the
// difference matters.
std::string sRequestHead::Header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (EqualNoCase(n, name)) return v;
  return {};
}

size_t HeadEnd(std::string_view bytes) {
  size_t start = 0;
  // Empty lines before the request line.
  while (true) {
    // Without this skip, the blank lines in "\r\n\r\nGET ..." would themselves be taken for the
    // end of the head, at index 4.
    if (bytes.substr(start, 2) == "\r\n") start += 2;
    else if (bytes.substr(start, 1) == "\n") start += 1;
    else break;
  }
  // The head ends where one LF is directly followed by another line ending. In "GET /
  // HTTP/1.1\r\n\r\n" the LF at 15 is followed by CR LF, so the result is 18.
  for (size_t lf = bytes.find('\n', start); lf != std::string_view::npos; lf = bytes.find('\n', lf + 1)) {
    if (bytes.substr(lf + 1, 1) == "\n") return lf + 2;
    if (bytes.substr(lf + 1, 2) == "\r\n") return lf + 3;
  }
  return std::string_view::npos;
}

// A refusal leaves in *out whatever was read up to that point, so callers must look at the status
// before using it.
sHeadVerdict ParseRequestHead(std::string_view head, size_t maxHeaders, sRequestHead* out) {
  *out = sRequestHead{};
  std::string_view rest = head;
  std::string_view line = NextLine(rest);
  while (line.empty() && !rest.empty()) line = NextLine(rest);

  // METHOD SP target SP HTTP/1.x, single spaces.
  const size_t sp1 = line.find(' ');
  // A missing first space carries over into sp2, so the next test covers both spaces.
  const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
    return Refuse(kStatusBadRequest, "malformed request line\n");
  const std::string_view method = line.substr(0, sp1);
  const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string_view version = line.substr(sp2 + 1);
  // The line was split at spaces only and IsFieldValue lets a tab pass, so a tab in the target has
  // to be looked for separately.
  if (!IsToken(method) || target.empty() || !IsFieldValue(target) || target.find_first_of(" \t") != std::string_view::npos)
    return Refuse(kStatusBadRequest, "malformed request line\n");
  // The comparison is exact: "HTTP/2.0" gets 505, while "http/1.1" is no HTTP version at all and
  // gets 400.
  if (version == "HTTP/1.1") out->http11 = true;
  else if (version == "HTTP/1.0") out->http11 = false;
  else if (version.substr(0, 5) == "HTTP/") return Refuse(kStatusVersionNotSupported, "HTTP/1.0 and HTTP/1.1 only\n");
  else return Refuse(kStatusBadRequest, "malformed request line\n");
  out->method = std::string(method);
  out->target = std::string(target);

  for (line = NextLine(rest); !line.empty(); line = NextLine(rest)) {
    // Tested before the line is stored: with a bound of 4, the fifth header line is refused.
    if (out->headers.size() == maxHeaders) return Refuse(kStatusBadRequest, "too many header lines\n");
    if (line.front() == ' ' || line.front() == '\t')
      return Refuse(kStatusBadRequest, "folded header line\n");
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return Refuse(kStatusBadRequest, "header line without a colon\n");
    // The name is not trimmed, so the blank in "Host : x" stays and IsToken refuses the line.
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = TrimSpaces(line.substr(colon + 1));
    if (!IsToken(name) || !IsFieldValue(value)) return Refuse(kStatusBadRequest, "malformed header line\n");
    out->headers.emplace_back(std::string(name), std::string(value));
  }

  bool lengthSeen = false;
  bool chunked = false;
  std::string connection;
  for (const auto& [name, value] : out->headers) {
    if (EqualNoCase(name, "Content-Length")) {
      size_t length = 0;
      if (!ParseLength(value, &length)) return Refuse(kStatusBadRequest, "malformed Content-Length\n");
      // A repeated length is accepted only when the numbers agree: 5 and 5 pass, 3 and 5 do not.
      if (lengthSeen && length != out->contentLength)
        return Refuse(kStatusBadRequest, "conflicting Content-Length headers\n");
      out->contentLength = length;
      lengthSeen = true;
    } else if (EqualNoCase(name, "Transfer-Encoding")) {
      chunked = true;
    } else if (EqualNoCase(name, "Connection")) {
      // Several Connection headers become one list; the added comma keeps the last item of one
      // apart from the first of the next.
      connection += value + ",";
    } else if (EqualNoCase(name, "Expect")) {
      if (!EqualNoCase(value, "100-continue")) return Refuse(kStatusExpectationFailed, "only 100-continue is expected\n");
      out->expectsContinue = true;
    }
  }
  if (chunked && lengthSeen) return Refuse(kStatusBadRequest, "Content-Length beside Transfer-Encoding\n");
  if (chunked) return Refuse(kStatusLengthRequired, "a body needs a Content-Length\n");
  // HTTP/1.1 stays open unless told "close"; HTTP/1.0 closes unless told "keep-alive".
  out->keepAlive = out->http11 ? !ListHas(connection, "close") : ListHas(connection, "keep-alive");
  return {};
}

std::string DecodePercent(std::string_view text, bool plusIsSpace) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both digits must lie inside the text, so the '%' ending "/100%" is copied as it is. Decoded
    // bytes are not read again: "%252e" gives "%2e", not ".".
    if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      decoded += ' ';
    } else {
      decoded += c;
    }
  }
  return decoded;
}

void AddFields(std::string_view text, std::map<std::string, std::string>& fields) {
  while (!text.empty()) {
    const size_t amp = text.find('&');
    // The cuts at '&' and '=' come before decoding, so "b=x%26y" is one field with the value
    // "x&y".
    const std::string_view field = text.substr(0, amp);
    text.remove_prefix(amp == std::string_view::npos ? text.size() : amp + 1);
    if (field.empty()) continue;
    const size_t eq = field.find('=');
    const std::string name = DecodePercent(field.substr(0, eq), true);
    const std::string value = eq == std::string_view::npos ? std::string() : DecodePercent(field.substr(eq + 1), true);
    // emplace leaves an existing name alone, also one that an earlier call put into the same map.
    fields.emplace(name, value);
  }
}

bool SplitTarget(std::string_view target, std::string* path, std::string* query) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (StartsWithNoCase(target, scheme)) {
      target.remove_prefix(scheme.size());
      const size_t slash = target.find('/');
      target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
      break;
    }
  }
  // "*" and "p" end here, with *path and *query untouched.
  if (target.empty() || target.front() != '/') return false;
  const size_t q = target.find('?');
  *path = std::string(target.substr(0, q));
  *query = q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1));
  return true;
}

}  // namespace zorvic_http
