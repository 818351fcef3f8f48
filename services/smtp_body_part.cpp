/*
 * Turns a tree of mail parts into the text that goes on the wire. A part with a file name is built
 * as a base64 attachment, one without as text. A parent's boundary ties the pieces together: its
 * children's headers open with it and its own footer closes with it, so the pieces must come from
 * the same tree, each child's header before its body and the parent's footer last.
 */
#include "services/smtp_body_part.h"

#include <cstring>
#include <cstdio>
#include <random>

#include "platform/os/file.h"
#include "platform/os/vfs.h"
#include "services/base64_coder.h"

namespace {

constexpr size_t kBase64LineChars = 76;
// A quoted-printable line longer than this is broken with a soft line break.
constexpr size_t kQpLineLimit = 76;
constexpr char kHex[] = "0123456789ABCDEF";
// The largest attachment read into a mail.
constexpr size_t kMaxAttachmentBytes = 64u << 20;

// Formats 128 random bits as hex groups of 8-4-4-4-12 digits: 36 characters with the dashes, which
// fit the 40-byte buffer with their terminating zero. Each thread seeds its own generator once.
std::string NewBoundary() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  const uint64_t hi = rng(), lo = rng();
  char text[40];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                static_cast<unsigned>(lo >> 48),
                static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
  return text;
}

// A header parameter value as it stands when it is a plain token, else quoted.
std::string ParamValue(const std::string& v) {
  // An empty value is no token and comes out as a pair of quotes. The name plan.gif stays bare,
  // while "my plan.gif" is quoted for its blank.
  bool token = !v.empty();
  for (unsigned char c : v)
    if (c <= ' ' || c >= 0x7F || std::strchr("()<>@,;:\\\"/[]?=", c)) token = false;
  if (token) return v;
  std::string q = "\"";
  for (char c : v) {
    // Inside quotes these two characters would end or alter the string, so each gets a backslash
    // before it.
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

// Cuts after the last backslash, slash or colon, so both path styles work: "C:\shots\a.gif" gives
// "a.gif". A path without any of them is returned whole.
std::string FileTitle(std::string_view path) {
  const size_t cut = path.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace

CSMTPBodyPart::CSMTPBodyPart() : boundary_(NewBoundary()) {}

CSMTPBodyPart::CSMTPBodyPart(const CSMTPBodyPart& other) { CopyFrom(other); }

CSMTPBodyPart& CSMTPBodyPart::operator=(const CSMTPBodyPart& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

CSMTPBodyPart::~CSMTPBodyPart() = default;

// Makes a deep copy that keeps the source's boundary, so both parts build the same separators. The
// parent pointer is copied too, and whoever puts the copy in another tree must set it, as AddChild
// does.
void CSMTPBodyPart::CopyFrom(const CSMTPBodyPart& other) {
  fileName_ = other.fileName_;
  title_ = other.title_;
  contentType_ = other.contentType_;
  charset_ = other.charset_;
  contentBase_ = other.contentBase_;
  contentId_ = other.contentId_;
  contentLocation_ = other.contentLocation_;
  text_ = other.text_;
  parent_ = other.parent_;
  boundary_ = other.boundary_;
  quotedPrintable_ = other.quotedPrintable_;
  children_.clear();
  for (const auto& c : other.children_) {
    children_.push_back(std::make_unique<CSMTPBodyPart>(*c));
    // The child's copy still points at the parent it was copied from; without this its header
    // would follow the other tree's boundary.
    children_.back()->parent_ = this;
  }
}

std::string CSMTPBodyPart::ReplaceAll(std::string_view text, std::string_view find,
                                      std::string_view replacement) {
  std::string out;
  // An empty search string would match at the same place for ever, as the loop moves on by its
  // length.
  if (find.empty()) return std::string(text);
  size_t at = 0;
  // The search goes on behind each hit in the source text, so inserted replacements are not
  // searched again.
  for (size_t hit; (hit = text.find(find, at)) != std::string_view::npos; at = hit + find.size())
    out.append(text.substr(at, hit - at)).append(replacement);
  out.append(text.substr(at));
  return out;
}

// A line holding a single dot ends the mail data in SMTP, and the receiver drops one leading dot
// from other lines. "a\n.b" becomes "a\n..b".
std::string CSMTPBodyPart::StuffDots(std::string_view text) {
  return ReplaceAll(text, "\n.", "\n..");
}

void CSMTPBodyPart::SetPartText(std::string_view text) {
  // The order matters: pairs shrink to a line feed first, so that CR LF does not count as two line
  // ends, then lone CRs follow, and only then does each line feed grow to CR LF. "a\r\nb\rc" gives
  // "a\r\nb\r\nc".
  std::string t = ReplaceAll(text, "\r\n", "\n");
  t = ReplaceAll(t, "\r", "\n");
  t = ReplaceAll(t, "\n", "\r\n");
  // The stored text is already dot-stuffed, so passing Text() back in would double those dots
  // again.
  text_ = StuffDots(t);
  contentType_ = "text/plain";
}

bool CSMTPBodyPart::SetAttachmentFile(std::string_view path) {
  if (path.empty() || !plat::vfs::Exists(path) || plat::vfs::IsDirectory(path)) return false;
  // Only the path is kept; the file is read when the body is built and must still be there then.
  fileName_ = path;
  title_ = FileTitle(path);
  contentType_ = "application/octet-stream";
  return true;
}

size_t CSMTPBodyPart::AddChild(const CSMTPBodyPart& part) {
  children_.push_back(std::make_unique<CSMTPBodyPart>(part));
  children_.back()->parent_ = this;
  return children_.size() - 1;
}

void CSMTPBodyPart::RemoveChild(size_t index) {
  // An index past the end is ignored. Later children move down by one, so indices returned by
  // AddChild for them no longer hold.
  if (index < children_.size()) children_.erase(children_.begin() + static_cast<long>(index));
}

CSMTPBodyPart* CSMTPBodyPart::FindChildByType(std::string_view type) {
  // Looks at direct children only and compares the type exactly, including case.
  for (auto& c : children_)
    if (c->contentType_ == type) return c.get();
  return nullptr;
}

std::string CSMTPBodyPart::BuildPartHeader() const {
  // A part without a parent opens with its own boundary.
  const std::string& outer = parent_ ? parent_->boundary_ : boundary_;
  std::string h;
  if (!fileName_.empty()) {
    const std::string name = ParamValue(title_);
    h = "\r\n\r\n--" + outer + "\r\nContent-Type: " + contentType_ + "; charset=" + charset_ +
        "; name=" + name;
    if (!children_.empty()) h += "; Boundary=\"" + boundary_ + "\"";
    h += "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=" +
         name + "\r\n";
  } else {
    h = "\r\n--" + outer + "\r\nContent-Type: " + contentType_ + "; charset=" + charset_;
    if (!children_.empty()) h += "; Boundary=\"" + boundary_ + "\"";
    h += "\r\nContent-Transfer-Encoding: quoted-printable\r\n";
  }
  if (!contentBase_.empty()) h += "Content-Base: " + contentBase_ + "\r\n";
  if (!contentId_.empty()) h += "Content-ID: " + contentId_ + "\r\n";
  if (!contentLocation_.empty()) h += "Content-Location: " + contentLocation_ + "\r\n";
  // The empty line ends the headers; what follows it is the body.
  return h + "\r\n";
}

bool CSMTPBodyPart::BuildPartBody(std::string* out) const {
  out->clear();
  if (fileName_.empty()) {
    *out = quotedPrintable_ ? EncodeQuotedPrintable(text_) : text_;
    return true;
  }
  plat::crt::File f;
  if (!f.Open(fileName_, "rb")) return false;
  std::string data;
  char block[8192];
  for (size_t n; (n = f.Read(block, 1, sizeof block)) > 0;) {
    data.append(block, n);
    // Checked after each block, so a file over 64 MiB is given up at most one block past the
    // limit, with the output still empty.
    if (data.size() > kMaxAttachmentBytes) return false;
  }
  CBase64Coder coder;
  coder.Encode(data);
  const std::string& enc = coder.EncodedText();
  // Room for the text plus CR LF per line: 400 characters make six lines, and 400 + 5 * 2 + 2 =
  // 412 bytes.
  out->reserve(enc.size() + enc.size() / kBase64LineChars * 2 + 2);
  for (size_t at = 0; at < enc.size(); at += kBase64LineChars)
    out->append(enc, at, kBase64LineChars).append("\r\n");
  return true;
}

std::string CSMTPBodyPart::BuildPartFooter() const { return "\r\n--" + boundary_ + "--"; }

std::string CSMTPBodyPart::EncodeQuotedPrintable(std::string_view text) {
  std::string enc;
  enc.reserve(text.size() * 3 / 2);
  for (unsigned char c : text) {
    // Printable characters except "=" pass, as do blanks, tabs and line ends. The rest become
    // escapes: "=" turns into "=3D" and byte 0xE9 into "=E9".
    if ((c >= '!' && c <= '<') || (c >= '>' && c <= '~') || c == '\t' || c == '\n' ||
        c == '\r' || c == ' ') {
      enc += static_cast<char>(c);
    } else {
      enc += '=';
      enc += kHex[c >> 4];
      enc += kHex[c & 15];
    }
  }
  // Line pass: lines longer than the limit are broken with "=" CR LF, at the last blank when
  // there is one, else after 77 characters; never inside an "=XX" escape. A line that would
  // start with "." after a soft break carries the dot as "=2E", so that the mail transfer never
  // sees a line of its own making that starts with a dot.
  std::string out;
  out.reserve(enc.size() + enc.size() / 25);
  size_t j = 0;
  bool afterSoftBreak = false;
  auto emit = [&](size_t from, size_t to) {  // [from, to)
    if (afterSoftBreak && from < to && enc[from] == '.') {
      out += "=2E";
      ++from;
    }
    out.append(enc, from, to - from);
  };
  for (size_t k = 0; k < enc.size(); ++k) {
    if (enc[k] == '\n' || k + 1 == enc.size()) {
      if (k - j <= kQpLineLimit) {
        emit(j, k + 1);
        j = k + 1;
        afterSoftBreak = false;
        continue;
      }
    }
    if (k - j > kQpLineLimit) {
      // Walks back to the last blank, which stays at the end of the broken line. A blank at j
      // itself does not count, so the segment is then cut by length.
      size_t end = k;  // the segment is j..end inclusive
      while (end > j && enc[end] != ' ' && enc[end] != '\t') --end;
      if (end == j) {
        // A cut on the "=" of an escape gives up one character, a cut on its first digit two, so
        // the whole escape moves to the next line; a cut on its second digit leaves it complete.
        end = j + kQpLineLimit;
        // Keep an escape whole: back off when the cut falls inside "=XX".
        if (enc[end] == '=') --end;
        else if (end >= 1 && enc[end - 1] == '=') end -= 2;
      }
      emit(j, end + 1);
      out += "=\r\n";
      afterSoftBreak = true;
      j = end + 1;
      // The loop's increment brings k back to j, so the characters behind the break are measured
      // again as a new line.
      k = j - 1;
    }
  }
  return out;
}
