/*
 * Checks the request head functions on their own, with literal text and no sockets. The first test
 * runs whole heads through ParseRequestHead and compares the verdicts, the second checks where
 * HeadEnd stops, and the third follows targets and fields through splitting and decoding. The
 * cases sit in tables, so a new one is usually a new row.
 */
#include "webcom/http/http_request_head.h"

#include <gtest/gtest.h>

namespace zorvic_http {
namespace {

// Small enough to test both sides of the bound by hand: the headers A to D are taken, and E is the
// one too many.
constexpr size_t kMaxHeaders = 4;

TEST(HttpRequestHead, HeadsThatCanBeReadOneWayOnlyAreTaken) {
  const struct {
    const char* name;
    const char* head;
    // Only the status tells the refusals apart, so rows that share a 400 do not show which rule
    // refused them; the text in `why` is printed when a row fails.
    int status;        // 0: taken
    size_t length;     // Content-Length when taken
    bool keepAlive;
  } cases[] = {
      {"plain GET", "GET /a HTTP/1.1\r\nHost: x\r\n\r\n", 0, 0, true},
      {"LF line ends", "GET /a HTTP/1.1\nHost: x\n\n", 0, 0, true},
      {"empty lines before", "\r\n\r\nGET /a HTTP/1.1\r\n\r\n", 0, 0, true},
      {"1.0 closes", "GET /a HTTP/1.0\r\n\r\n", 0, 0, false},
      {"1.0 asks to stay", "GET /a HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", 0, 0, true},
      {"1.1 asks to close", "GET /a HTTP/1.1\r\nConnection: upgrade, close\r\n\r\n", 0, 0, false},
      {"equal lengths", "POST /a HTTP/1.1\r\ncontent-length: 5\r\nContent-Length:5\r\n\r\n", 0, 5, true},
      {"header at the bound", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n\r\n", 0, 0, true},
      {"no colon", "GET / HTTP/1.1\r\nHost x\r\n\r\n", kStatusBadRequest, 0, false},
      {"folded line", "GET / HTTP/1.1\r\nA: 1\r\n 2\r\n\r\n", kStatusBadRequest, 0, false},
      {"space before colon", "GET / HTTP/1.1\r\nHost : x\r\n\r\n", kStatusBadRequest, 0, false},
      {"empty name", "GET / HTTP/1.1\r\n: x\r\n\r\n", kStatusBadRequest, 0, false},
      {"control in value", "GET / HTTP/1.1\r\nA: 1\x01\r\n\r\n", kStatusBadRequest, 0, false},
      {"one over the bound", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n\r\n", kStatusBadRequest, 0, false},
      {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\n", kStatusBadRequest, 0, false},
      {"length not a number", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", kStatusBadRequest, 0, false},
      {"length list", "POST / HTTP/1.1\r\nContent-Length: 5, 5\r\n\r\n", kStatusBadRequest, 0, false},
      {"length past size_t", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", kStatusBadRequest, 0, false},
      {"length beside coding", "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", kStatusBadRequest, 0, false},
      {"chunked alone", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", kStatusLengthRequired, 0, false},
      {"another expectation", "POST / HTTP/1.1\r\nExpect: teapot\r\n\r\n", kStatusExpectationFailed, 0, false},
      {"HTTP/2", "GET / HTTP/2.0\r\n\r\n", kStatusVersionNotSupported, 0, false},
      {"no version", "GET /\r\n\r\n", kStatusBadRequest, 0, false},
      {"double space", "GET  / HTTP/1.1\r\n\r\n", kStatusBadRequest, 0, false},
      {"lower-case version", "GET / http/1.1\r\n\r\n", kStatusBadRequest, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sRequestHead head;
    const sHeadVerdict verdict = ParseRequestHead(c.head, kMaxHeaders, &head);
    EXPECT_EQ(verdict.status, c.status) << verdict.why;
    // A refused head may be half filled, so length and keepAlive are compared for taken heads
    // only; the values in the refused rows are placeholders.
    if (c.status == 0) {
      EXPECT_EQ(head.contentLength, c.length);
      EXPECT_EQ(head.keepAlive, c.keepAlive);
    }
  }
}

TEST(HttpRequestHead, TheHeadEndsAtItsFirstBlankLine) {
  const struct {
    const char* bytes;
    // The first row counts 14 characters and CR LF for the request line (16), 4 and CR LF for the
    // header (22), and CR LF for the blank line: 24, the index of "body".
    size_t end;  // npos: not yet
  } cases[] = {
      {"GET / HTTP/1.1\r\nA: 1\r\n\r\nbody", 24},
      {"GET / HTTP/1.1\nA: 1\n\nbody", 21},
      {"GET / HTTP/1.1\r\nA: 1\n\r\n", 23},
      {"\r\nGET / HTTP/1.1\r\n\r\n", 20},
      {"GET / HTTP/1.1\r\nA: 1\r\n", std::string::npos},
      {"\r\n\r\n", std::string::npos},
      {"", std::string::npos},
  };
  // The rows with npos include a head whose last header line is complete but has no blank line
  // yet, and one that has only the empty lines allowed before a request line.
  for (const auto& c : cases) EXPECT_EQ(HeadEnd(c.bytes), c.end) << c.bytes;
}

TEST(HttpRequestHead, TargetsAndFieldsDecode) {
  const struct {
    const char* target;
    bool taken;
    const char* path;  // decoded
    const char* query;
  } targets[] = {
      {"/a/b?x=1", true, "/a/b", "x=1"},
      {"/%2e%2e/p+q%20r", true, "/../p+q r", ""},
      {"/100%", true, "/100%", ""},
      {"/%zz", true, "/%zz", ""},
      {"http://host:80/p?q", true, "/p", "q"},
      {"HTTP://host", true, "/", ""},
      {"*", false, "", ""},
      {"p", false, "", ""},
  };
  for (const auto& t : targets) {
    SCOPED_TRACE(t.target);
    std::string path, query;
    ASSERT_EQ(SplitTarget(t.target, &path, &query), t.taken);
    // The outputs mean nothing for a refused target.
    if (!t.taken) continue;
    // SplitTarget leaves the path encoded, so it is decoded here. "%2e%2e" becomes "..", which
    // shows that neither function resolves dots: whoever maps the path to a file must refuse them.
    // The '+' stays, as it means a space only in fields.
    EXPECT_EQ(DecodePercent(path, false), t.path);
    EXPECT_EQ(query, t.query);
  }
  std::map<std::string, std::string> fields;
  // One string covers the rules together: "%26" does not end the value of b, the empty field
  // between "&&" is skipped, c has no '=' and gets an empty value, the second a loses to the
  // first, and "%3D" becomes the name "=".
  AddFields("a=1&b=x+y%26z&&c&a=2&%3D=eq", fields);
  const std::map<std::string, std::string> expected{{"a", "1"}, {"b", "x y&z"}, {"c", ""}, {"=", "eq"}};
  EXPECT_EQ(fields, expected);
}

}  // namespace
}  // namespace zorvic_http
