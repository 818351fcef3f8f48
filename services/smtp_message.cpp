/*
 * Holds the recipients, header fields and body-part tree of one outgoing e-mail and renders its
 * header text. The recipient functions reach their vector through List(), which turns a kind into
 * one of three lists or null. Body and attachment setters edit the root part, and mimeMode_
 * decides whether SetBodyText fills the root itself or a child below it. BuildHeader supplies the
 * current time and zone to BuildHeaderAt, which only reads the message. IsSafeToSend is a separate
 * check that the header builder does not run.
 */
#include "services/smtp_message.h"

#include <cstdio>
#include <ctime>

#include "platform/os/clock.h"
#include "platform/os/wintypes.h"

namespace {

constexpr char kPreamble[] = "This is a multi-part message in MIME format";
constexpr char kSmtpMessageHex[] = "0123456789ABCDEF";
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  const size_t a = s.find_first_not_of(blanks);
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(blanks);
  return s.substr(a, b - a + 1);
}

// Hands f each piece between separators, untrimmed and possibly empty; f returns false to stop
// early. "a;;b" yields "a", "" and "b".
template <class F>
void ForEachItem(std::string_view list, F f) {
  size_t at = 0;
  // The test is <= so that the piece after a trailing separator is visited too: "a," yields "a"
  // and "", and an empty list yields one empty piece. Callers therefore have to skip empty items
  // themselves.
  while (at <= list.size()) {
    size_t end = list.find_first_of(",;", at);
    if (end == std::string_view::npos) end = list.size();
    if (!f(list.substr(at, end - at))) return;
    at = end + 1;
  }
}

}  // namespace

std::string CSMTPAddress::Format() const {
  return name_.empty() ? address_ : name_ + " <" + address_ + ">";
}

CSMTPMessage::CSMTPMessage() : root_(std::make_unique<CSMTPBodyPart>()) {}
CSMTPMessage::~CSMTPMessage() = default;

std::vector<CSMTPAddress>* CSMTPMessage::List(int kind) {
  return kind == kTo ? &to_ : kind == kCc ? &cc_ : kind == kBcc ? &bcc_ : nullptr;
}
const std::vector<CSMTPAddress>* CSMTPMessage::List(int kind) const {
  // The cast only reuses the mapping above; the result is const again, so a const message still
  // cannot be changed through it.
  return const_cast<CSMTPMessage*>(this)->List(kind);
}

int CSMTPMessage::AddAddress(const CSMTPAddress& address, int kind) {
  auto* list = List(kind);
  if (!list) return -1;
  list->push_back(address);
  return static_cast<int>(list->size()) - 1;
}

bool CSMTPMessage::RemoveAddress(size_t index, int kind) {
  auto* list = List(kind);
  if (!list || index >= list->size()) return false;
  // Later recipients move down by one, so an index returned earlier by AddAddress may now name
  // another entry.
  list->erase(list->begin() + static_cast<long>(index));
  return true;
}

size_t CSMTPMessage::AddressCount(int kind) const {
  const auto* list = List(kind);
  return list ? list->size() : 0;
}

const CSMTPAddress* CSMTPMessage::GetAddress(size_t index, int kind) const {
  const auto* list = List(kind);
  // The pointer refers into the vector, so adding to or removing from the same list can invalidate
  // it.
  return list && index < list->size() ? &(*list)[index] : nullptr;
}

bool CSMTPMessage::AddAddressList(std::string_view text, int kind) {
  if (!List(kind)) return false;
  bool ok = true;
  ForEachItem(text, [&](std::string_view item) {
    const size_t lt = item.find('<');
    const size_t gt = item.find('>');
    // A '>' with no '<' at all is refused as well as one before it. For "Lab <a>; b>; c" the first
    // item is added, the second stops the walk, and "c" is never looked at.
    if (gt != std::string_view::npos && (lt == std::string_view::npos || gt < lt)) {
      plat::SetLastError(ERROR_INVALID_DATA);
      ok = false;
      return false;
    }
    std::string_view name, address;
    if (lt == std::string_view::npos) {
      address = Trim(item);
    } else {
      name = Trim(item.substr(0, lt));
      // A missing '>' is tolerated: the address then runs to the end of the item, so "Lab <a"
      // gives name "Lab" and address "a".
      address = Trim(item.substr(lt + 1, gt == std::string_view::npos ? item.npos : gt - lt - 1));
    }
    if (!address.empty()) AddAddress(CSMTPAddress(name, address), kind);
    return true;
  });
  return ok;
}

void CSMTPMessage::EnableMime() {
  if (mimeMode_) return;
  mimeMode_ = true;
  // An empty root, or one whose children already carry the content, has no body of its own to
  // move; only its text and type are replaced.
  if (root_->Text().empty() || root_->ChildCount() > 0) {
    root_->SetPartText(kPreamble);
    root_->SetContentType("multipart/mixed");
    return;
  }
  // The body text moves under the root as it is: it was prepared (line ends, dots) when it was
  // set, and preparing it again would double its dots.
  CSMTPBodyPart body(*root_);
  // The copy must be taken before these two calls, because they overwrite the text and type it
  // preserves.
  root_->SetPartText(kPreamble);
  root_->SetContentType("multipart/mixed");
  root_->AddChild(body);
}

// Outside MIME mode the text belongs to the root. In MIME mode the root holds the preamble, so the
// text goes into the text/plain child, or into a new part when none is found.
void CSMTPMessage::SetBodyText(std::string_view text) {
  if (!mimeMode_) {
    root_->SetPartText(text);
    return;
  }
  if (CSMTPBodyPart* plain = root_->FindChildByType("text/plain")) {
    plain->SetPartText(text);
    return;
  }
  root_->SetPartText(kPreamble);
  root_->SetContentType("multipart/mixed");
  CSMTPBodyPart part;
  part.SetCharset(root_->Charset());
  part.SetPartText(text);
  root_->AddChild(part);
}

void CSMTPMessage::SetHtmlBody(std::string_view html, std::string_view contentBase) {
  if (CSMTPBodyPart* part = root_->FindChildByType("text/html")) {
    part->SetPartText(html);
    return;
  }
  root_->SetPartText(kPreamble);
  root_->SetContentType("multipart/related");
  CSMTPBodyPart part;
  part.SetCharset(root_->Charset());
  part.SetPartText(html);
  part.SetContentType("text/html");
  part.SetContentBase(contentBase);
  root_->AddChild(part);
}

bool CSMTPMessage::AttachFiles(std::string_view list) {
  bool all = true;
  ForEachItem(list, [&](std::string_view raw) {
    const std::string_view item = Trim(raw);
    if (item.empty()) return true;
    CSMTPBodyPart part;
    if (!part.SetAttachmentFile(item)) {
      plat::SetLastError(ERROR_FILE_NOT_FOUND);
      all = false;
      // Returning true keeps the walk going, so one missing file does not stop the files after it;
      // only the overall answer turns false.
      return true;
    }
    // MIME mode is switched on only once a file has been accepted, so a list without a usable file
    // leaves a plain message plain.
    EnableMime();
    root_->AddChild(part);
    return true;
  });
  return all;
}

void CSMTPMessage::AddPart(const CSMTPBodyPart& part) {
  EnableMime();
  root_->AddChild(part);
}

// The bias counts minutes west while the text counts east, hence the negation: 300 gives "-0500"
// and -330 gives "+0530". The sign is split off first so that the hour and minute remainders are
// never negative.
std::string CSMTPMessage::ZoneText(int biasMinutes) {
  const int east = -biasMinutes;
  const int mag = east < 0 ? -east : east;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d%02d", east < 0 ? '-' : '+', mag / 60, mag % 60);
  return text;
}

std::string CSMTPMessage::EncodeHeaderText(std::string_view text) const {
  bool eightBit = false;
  // The unsigned type matters: where plain char is signed, no byte would compare as 0x80 or more,
  // and the shift below would give a negative table index.
  for (unsigned char c : text) eightBit |= c >= 0x80;
  if (!eightBit) return std::string(text);
  std::string out = "=?" + root_->Charset() + "?q?";
  for (unsigned char c : text) {
    if (c == ' ') {
      out += '_';
    } else if (c >= 0x80 || c == '=' || c == '?' || c == '_') {
      out += '=';
      out += kSmtpMessageHex[c >> 4];
      out += kSmtpMessageHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "?=";
}

std::string CSMTPMessage::BuildHeader() const {
  const int64_t now = plat::clock::WallNow().seconds;
  const time_t t = static_cast<time_t>(now);
  struct tm local {};
  localtime_r(&t, &local);
  // tm_gmtoff is seconds east of UTC and the bias is minutes west: 3600 becomes -60. It is taken
  // for this very moment, so daylight saving is included.
  return BuildHeaderAt(now, static_cast<int>(-local.tm_gmtoff / 60));
}

std::string CSMTPMessage::BuildHeaderAt(int64_t unixSeconds, int biasMinutes) const {
  // Shifting the instant first lets gmtime_r yield the wall clock of the requested zone, whatever
  // the process zone is: 12:00 UTC with bias 300 prints as 07:00 and "-0500".
  const time_t t = static_cast<time_t>(unixSeconds - int64_t{biasMinutes} * 60);
  struct tm lt {};
  gmtime_r(&t, &lt);
  char date[128];
  // Day and month names come from the fixed tables, so the date stays English under any locale.
  std::snprintf(date, sizeof date, "%s, %02d %s %04d %02d:%02d:%02d %s", kDays[lt.tm_wday],
                lt.tm_mday, kMonths[lt.tm_mon], lt.tm_year + 1900, lt.tm_hour, lt.tm_min,
                lt.tm_sec, ZoneText(biasMinutes).c_str());
  auto join = [](const std::vector<CSMTPAddress>& list) {
    std::string s;
    for (const auto& a : list) s += (s.empty() ? "" : ",") + a.Format();
    return s;
  };
  // The bcc_ list is deliberately absent from the joined lists: its recipients must not show up in
  // the header.
  const std::string to = join(to_), cc = join(cc_);
  std::string h = "From: " + EncodeHeaderText(from_.Format()) + "\r\nTo: " + EncodeHeaderText(to) +
                  "\r\n";
  if (!cc.empty()) h += "Cc: " + EncodeHeaderText(cc) + "\r\n";
  h += "Subject: " + EncodeHeaderText(subject_) + "\r\nDate: " + date + "\r\nX-Mailer: " +
       mailer_ + "\r\n";
  if (mimeMode_) {
    h += "MIME-Version: 1.0\r\nContent-Type: " + root_->ContentType();
    if (root_->ChildCount() > 0) h += "; boundary=\"" + root_->Boundary() + "\"";
    h += "\r\n";
  }
  h += "Content-Transfer-Encoding: quoted-printable\r\n";
  if (!replyTo_.Address().empty()) h += "Reply-To: " + replyTo_.Format() + "\r\n";
  // Each extra line ends with its own line break, so the header still ends with an empty line.
  for (const auto& line : extraHeaders_) h += line + "\r\n";
  return h + "\r\n";
}

bool CSMTPMessage::IsSafeToSend() const {
  auto safe = [](const CSMTPAddress& a) {
    // Format() puts the address between '<' and '>', so a name containing either would make the
    // boundary ambiguous.
    return IsSafeMailAddress(a.Address()) && IsSafeMailHeaderText(a.Name(), kMaxMailAddressChars) &&
           a.Name().find_first_of("<>") == std::string::npos;
  };
  if (from_.Address().empty() || !safe(from_) || !safe(replyTo_)) return false;
  if (!IsSafeMailHeaderText(subject_, kMaxMailSubjectChars)) return false;
  // Bcc is checked too, although BuildHeaderAt leaves it out.
  for (const auto* list : {&to_, &cc_, &bcc_})
    for (const auto& a : *list)
      if (!safe(a)) return false;
  // The bound passed is the line's own size, so extra lines have no fixed length limit.
  for (const auto& line : extraHeaders_)
    if (!IsSafeMailHeaderText(line, line.size())) return false;
  return true;
}
