// One part of an outgoing mail: a text (quoted-printable) or an attached file (base64), with
// child parts under a multipart part. A part owns its children; adding a child adds a copy.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CSMTPBodyPart {
 public:
  CSMTPBodyPart();
  CSMTPBodyPart(const CSMTPBodyPart& other);
  CSMTPBodyPart& operator=(const CSMTPBodyPart& other);
  ~CSMTPBodyPart();

  // Line ends become CR LF (CR LF, CR and LF alike), dots at a line start are doubled; the type
  // becomes "text/plain".
  void SetPartText(std::string_view text);
  // The file must exist: it becomes the part's attachment (type "application/octet-stream");
  // false, nothing changed, otherwise.
  bool SetAttachmentFile(std::string_view path);
  // Adds a copy of `part` and returns its index.
  size_t AddChild(const CSMTPBodyPart& part);
  void RemoveChild(size_t index);
  // The first child whose content type is `type`, or null.
  CSMTPBodyPart* FindChildByType(std::string_view type);

  // The separator and header lines of the part (its parent's boundary).
  std::string BuildPartHeader() const;
  // The encoded body; false when the attached file cannot be read.
  bool BuildPartBody(std::string* out) const;
  // The closing separator of the part's own children.
  std::string BuildPartFooter() const;

  static std::string StuffDots(std::string_view text);
  static std::string EncodeQuotedPrintable(std::string_view text);
  static std::string ReplaceAll(std::string_view text, std::string_view find,
                                std::string_view replacement);

  const std::string& FileName() const { return fileName_; }
  const std::string& Title() const { return title_; }
  const std::string& ContentType() const { return contentType_; }
  void SetContentType(std::string_view type) { contentType_ = type; }
  const std::string& Charset() const { return charset_; }
  void SetCharset(std::string_view charset) { charset_ = charset; }
  const std::string& Text() const { return text_; }
  const std::string& Boundary() const { return boundary_; }
  void SetContentBase(std::string_view v) { contentBase_ = v; }
  // Setting the content id empties the content location, and the reverse.
  void SetContentId(std::string_view v) {
    contentId_ = v;
    contentLocation_.clear();
  }
  void SetContentLocation(std::string_view v) {
    contentLocation_ = v;
    contentId_.clear();
  }
  void SetQuotedPrintable(bool on) { quotedPrintable_ = on; }
  size_t ChildCount() const { return children_.size(); }
  CSMTPBodyPart& Child(size_t index) { return *children_[index]; }
  const CSMTPBodyPart& Child(size_t index) const { return *children_[index]; }
  const CSMTPBodyPart* Parent() const { return parent_; }

 private:
  void CopyFrom(const CSMTPBodyPart& other);

  std::string fileName_;
  std::string title_;
  std::string contentType_ = "text/plain";
  std::string charset_ = "iso-8859-1";
  std::string contentBase_, contentId_, contentLocation_;
  std::string text_;
  std::vector<std::unique_ptr<CSMTPBodyPart>> children_;
  const CSMTPBodyPart* parent_ = nullptr;
  std::string boundary_;
  bool quotedPrintable_ = true;
};
