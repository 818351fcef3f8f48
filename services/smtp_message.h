// One outgoing e-mail: sender, recipients, subject, optional reply address, extra header lines
// and a tree of body parts. It starts as a single text body; attaching a file switches it to
// MIME mode with a multipart/mixed root.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail_text.h"
#include "services/smtp_body_part.h"

class CSMTPAddress {
 public:
  CSMTPAddress() = default;
  explicit CSMTPAddress(std::string_view address) : address_(address) {}
  CSMTPAddress(std::string_view name, std::string_view address) : name_(name), address_(address) {}
  const std::string& Name() const { return name_; }
  const std::string& Address() const { return address_; }
  // "name <address>", or the address alone without a name.
  std::string Format() const;

 private:
  std::string name_;
  std::string address_;
};

class CSMTPMessage {
 public:
  enum eAddressKind { kTo = 0, kCc = 1, kBcc = 2 };

  CSMTPMessage();
  virtual ~CSMTPMessage();

  // Appends a copy to the list of `kind`; its index, or -1 (nothing added) for another kind.
  int AddAddress(const CSMTPAddress& address, int kind);
  bool RemoveAddress(size_t index, int kind);
  size_t AddressCount(int kind) const;
  const CSMTPAddress* GetAddress(size_t index, int kind) const;
  // Splits at ',' and ';': "Name <address>" or a bare address, trimmed; empty addresses are
  // skipped. A '>' before the '<' fails with ERROR_INVALID_DATA (the items before it are kept).
  bool AddAddressList(std::string_view text, int kind);

  void SetFrom(const CSMTPAddress& from) { from_ = from; }
  const CSMTPAddress& From() const { return from_; }
  void SetSubject(std::string_view subject) { subject_ = subject; }
  const std::string& Subject() const { return subject_; }
  void SetReplyTo(const CSMTPAddress& a) { replyTo_ = a; }
  void SetMailer(std::string_view mailer) { mailer_ = mailer; }
  void AddHeaderLine(std::string_view line) { extraHeaders_.emplace_back(line); }

  void SetBodyText(std::string_view text);
  void SetHtmlBody(std::string_view html, std::string_view contentBase);
  // Attaches each item of the list (split at ',' and ';', trimmed). A file that does not exist
  // is not attached: the answer is then false (ERROR_FILE_NOT_FOUND); the others are attached.
  bool AttachFiles(std::string_view list);
  void AddPart(const CSMTPBodyPart& part);
  void EnableMime();
  bool IsMime() const { return mimeMode_; }
  CSMTPBodyPart& Root() { return *root_; }
  const CSMTPBodyPart& Root() const { return *root_; }

  // The header text, ending with an empty line.
  virtual std::string BuildHeader() const;
  // The header text with the date of `unixSeconds` in a zone `biasMinutes` west of UTC.
  std::string BuildHeaderAt(int64_t unixSeconds, int biasMinutes) const;
  // Header text with 8-bit bytes becomes one Q-encoded word in the root's charset.
  std::string EncodeHeaderText(std::string_view text) const;
  // "+hhmm" / "-hhmm" of a zone `biasMinutes` west of UTC (the Windows bias).
  static std::string ZoneText(int biasMinutes);

  // Every address and the subject are fit for the envelope and the header.
  bool IsSafeToSend() const;

 private:
  std::vector<CSMTPAddress>* List(int kind);
  const std::vector<CSMTPAddress>* List(int kind) const;

  CSMTPAddress from_;
  std::string subject_;
  std::string mailer_ = "CSMTPConnection v2.05";
  CSMTPAddress replyTo_;
  std::unique_ptr<CSMTPBodyPart> root_;
  std::vector<CSMTPAddress> to_, cc_, bcc_;
  std::vector<std::string> extraHeaders_;
  bool mimeMode_ = false;
};
