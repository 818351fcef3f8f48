#include "services/smtp_message.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/file.h"
#include "platform/os/vfs.h"
#include "platform/os/wintypes.h"
#include "testing/temp_root.h"

namespace smtp_message_test {

class SmtpMessageTest : public vantor::testing::TempRootTest {
 protected:
  static void WriteFile(const std::string& path, const std::string& bytes) {
    plat::vfs::CreateDirectories("C:\\scope\\temp");
    plat::crt::File f;
    ASSERT_TRUE(f.Open(path, "wb"));
    f.Write(bytes.data(), 1, bytes.size());
    ASSERT_TRUE(f.Close());
  }
};

// 2004-03-07 13:05:09 UTC.
constexpr int64_t kStamp = 1078664709;

TEST(SmtpMessage, ZoneTextOfTheBias) {
  const struct {
    int bias;
    const char* text;
  } cases[] = {{-330, "+0530"}, {300, "-0500"}, {0, "+0000"}, {-60, "+0100"}, {30, "-0030"}};
  for (const auto& c : cases) EXPECT_EQ(CSMTPMessage::ZoneText(c.bias), c.text) << c.bias;
}

TEST(SmtpMessage, HeaderLinesInOrderWithBccNeverWritten) {
  CSMTPMessage m;
  m.SetFrom(CSMTPAddress("Scope", "scope@lab"));
  m.AddAddress(CSMTPAddress("a@x"), CSMTPMessage::kTo);
  m.AddAddress(CSMTPAddress("b@y"), CSMTPMessage::kTo);
  m.AddAddress(CSMTPAddress("hidden@z"), CSMTPMessage::kBcc);
  m.SetSubject("Plain subject");
  EXPECT_EQ(m.BuildHeaderAt(kStamp, -330),
            "From: Scope <scope@lab>\r\nTo: a@x,b@y\r\nSubject: Plain subject\r\n"
            "Date: Sun, 07 Mar 2004 18:35:09 +0530\r\nX-Mailer: CSMTPConnection v2.05\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n\r\n");
  EXPECT_EQ(m.AddAddress(CSMTPAddress("c@z"), 3), -1);
}

TEST(SmtpMessage, EightBitSubjectBecomesOneEncodedWord) {
  CSMTPMessage m;
  const std::string subject = "Caf\xE9 at 5_?";
  EXPECT_EQ(m.EncodeHeaderText(subject), "=?iso-8859-1?q?Caf=E9_at_5=5F=3F?=");
  EXPECT_EQ(m.EncodeHeaderText("plain = text"), "plain = text");
}

TEST(SmtpMessage, LineEndsAreNormalisedAndDotsStuffed) {
  CSMTPBodyPart part;
  part.SetPartText("one\r\ntwo\rthree\n.four\n..five");
  EXPECT_EQ(part.Text(), "one\r\ntwo\r\nthree\r\n..four\r\n...five");
  EXPECT_EQ(part.ContentType(), "text/plain");
}

TEST(SmtpMessage, QuotedPrintableBreaksLongLines) {
  const std::string hundred(100, 'a');
  EXPECT_EQ(CSMTPBodyPart::EncodeQuotedPrintable(hundred),
            std::string(77, 'a') + "=\r\n" + std::string(23, 'a'));
  // A blank before the limit is the break point.
  const std::string words = std::string(40, 'b') + " " + std::string(50, 'c');
  EXPECT_EQ(CSMTPBodyPart::EncodeQuotedPrintable(words),
            std::string(40, 'b') + " =\r\n" + std::string(50, 'c'));
  // An escape is never cut in two, and a dot that would start a line after a soft break is
  // escaped (a lone "." line would end the mail transfer).
  const std::string accent = std::string(75, 'd') + "\xE9" + "e";
  EXPECT_EQ(CSMTPBodyPart::EncodeQuotedPrintable(accent),
            std::string(75, 'd') + "=\r\n=E9e");
  const std::string dot = std::string(77, 'f') + ".\r\n";
  EXPECT_EQ(CSMTPBodyPart::EncodeQuotedPrintable(dot), std::string(77, 'f') + "=\r\n=2E\r\n");
  EXPECT_EQ(CSMTPBodyPart::EncodeQuotedPrintable("a=b\tc\r\n"), "a=3Db\tc\r\n");
}

TEST(SmtpMessage, AddressListsSplitNamesAndRefuseReversedBrackets) {
  CSMTPMessage m;
  EXPECT_TRUE(m.AddAddressList(" Ann <a@x> ; b@y,, Carl <c@z", CSMTPMessage::kTo));
  ASSERT_EQ(m.AddressCount(CSMTPMessage::kTo), 3u);
  EXPECT_EQ(m.GetAddress(0, CSMTPMessage::kTo)->Format(), "Ann <a@x>");
  EXPECT_EQ(m.GetAddress(1, CSMTPMessage::kTo)->Format(), "b@y");
  EXPECT_EQ(m.GetAddress(2, CSMTPMessage::kTo)->Address(), "c@z");
  plat::SetLastError(0);
  EXPECT_FALSE(m.AddAddressList("Bad > name <d@w>", CSMTPMessage::kCc));
  EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(m.AddressCount(CSMTPMessage::kCc), 0u);
}

TEST(SmtpMessage, UnsafeAddressesAndSubjectsAreRefusedBeforeSending) {
  const std::string longAddress(201, 'a');
  const std::string longSubject(257, 's');
  const struct {
    std::string to, subject;
    bool safe;
  } cases[] = {{"a@x", "fine", true},
               {"a@x\r\nRCPT TO:<evil@x>", "fine", false},
               {"a@x", "hi\r\nBcc: evil@x", false},
               {"a@x", std::string("nul\0here", 8), false},
               {"a>@x", "fine", false},
               {longAddress, "fine", false},
               {"a@x", longSubject, false},
               {std::string(200, 'a'), std::string(256, 's'), true}};
  for (const auto& c : cases) {
    CSMTPMessage m;
    m.SetFrom(CSMTPAddress("me@x"));
    m.AddAddress(CSMTPAddress(c.to), CSMTPMessage::kTo);
    m.SetSubject(c.subject);
    EXPECT_EQ(m.IsSafeToSend(), c.safe) << c.to << " / " << c.subject;
  }
}

TEST_F(SmtpMessageTest, BodyThenAttachmentMakesMultipartMixed) {
  WriteFile("C:\\scope\\temp\\data.bin", std::string(57, '\x01'));
  CSMTPMessage m;
  m.SetBodyText("Hello");
  EXPECT_FALSE(m.IsMime());
  EXPECT_TRUE(m.AttachFiles(" C:\\scope\\temp\\data.bin ; "));
  ASSERT_TRUE(m.IsMime());
  const CSMTPBodyPart& root = m.Root();
  EXPECT_EQ(root.ContentType(), "multipart/mixed");
  EXPECT_EQ(root.Text(), "This is a multi-part message in MIME format");
  ASSERT_EQ(root.ChildCount(), 2u);
  EXPECT_EQ(root.Child(0).ContentType(), "text/plain");
  EXPECT_EQ(root.Child(0).Text(), "Hello");
  EXPECT_EQ(root.Child(1).ContentType(), "application/octet-stream");
  EXPECT_EQ(root.Child(1).Title(), "data.bin");
  EXPECT_EQ(root.Child(0).Parent(), &root);
  // 57 bytes encode to exactly one 76-character line.
  std::string body;
  ASSERT_TRUE(root.Child(1).BuildPartBody(&body));
  EXPECT_EQ(body.size(), 78u);
  EXPECT_EQ(body.substr(76), "\r\n");
  EXPECT_EQ(root.Child(1).BuildPartHeader(),
            "\r\n\r\n--" + root.Boundary() +
                "\r\nContent-Type: application/octet-stream; charset=iso-8859-1; name=data.bin"
                "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; "
                "filename=data.bin\r\n\r\n");
  EXPECT_EQ(root.BuildPartFooter(), "\r\n--" + root.Boundary() + "--");
  const std::string header = m.BuildHeaderAt(kStamp, 0);
  EXPECT_NE(header.find("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" +
                        root.Boundary() + "\"\r\n"),
            std::string::npos);
  EXPECT_EQ(root.Boundary().size(), 36u);
}

TEST_F(SmtpMessageTest, MissingAttachmentAddsNoPart) {
  WriteFile("C:\\scope\\temp\\there.bin", "x");
  CSMTPMessage m;
  m.SetBodyText("Hi");
  EXPECT_FALSE(m.AttachFiles("C:\\scope\\temp\\missing.gif, C:\\scope\\temp\\there.bin"));
  ASSERT_EQ(m.Root().ChildCount(), 2u);
  EXPECT_EQ(m.Root().Child(1).Title(), "there.bin");
  // A name with blanks is quoted in the part header.
  WriteFile("C:\\scope\\temp\\my shot.gif", "x");
  CSMTPMessage n;
  ASSERT_TRUE(n.AttachFiles("C:\\scope\\temp\\my shot.gif"));
  EXPECT_NE(n.Root().Child(0).BuildPartHeader().find("name=\"my shot.gif\""), std::string::npos);
}

TEST(SmtpMessage, CopiedPartsKeepTheirTree) {
  CSMTPBodyPart outer;
  CSMTPBodyPart inner;
  inner.SetPartText("inner");
  outer.AddChild(inner);
  CSMTPBodyPart copy(outer);
  ASSERT_EQ(copy.ChildCount(), 1u);
  EXPECT_EQ(copy.Child(0).Parent(), &copy);
  EXPECT_EQ(copy.Boundary(), outer.Boundary());
  EXPECT_NE(copy.Boundary(), inner.Boundary());
}

}  // namespace
