/*
 * Calls the output formatters directly on a string stream, then checks the help queries through
 * full sessions. In the fixture tests a formatter gets the stream, the address of its value and an
 * operation record, and Take() returns what it wrote. The tests move from single numbers, texts
 * and blocks to application and streamed replies, and then to the table-driven step that joins
 * several items. Data producers and release callbacks share global counters, which each test sets
 * before use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_output.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/testing/test_tree.h"

namespace {

class Output : public ::testing::Test {
 protected:
  void SetUp() override {
    mm = pxl_create_memmgr(0, 0, 0, 0);
    s = strdrv_open(mm);
    // The stream writes straight into this vector's storage, so the vector must not be resized
    // while the stream is open.
    out.assign(1 << 20, '\0');
    s->set_output_buffer(s, out.data(), static_cast<int32_t>(out.size()));
    parser = pxl_create_parser(mm, 0);
    op.parser = parser;
  }
  void TearDown() override {
    parser->destroy(parser);
    s->ops->close(s);
    // The parser and the stream were created from this memory manager, so it is destroyed after
    // both.
    mm->destroy(mm);
  }
  std::string Take() {
    std::string r(out.data(), static_cast<size_t>(s->output_count(s)));
    // Setting the same buffer again returns the count to zero, so each Take() sees only the text
    // written since the last one.
    s->set_output_buffer(s, out.data(), static_cast<int32_t>(out.size()));
    return r;
  }
  pxl_memmgr* mm;
  strdrv_stream* s;
  std::vector<char> out;
  sPxlParser* parser;
  sPxlOpInfo op{};
};

TEST_F(Output, NumbersInNr1AndNr3) {
  sPxlParam p{};
  struct Case {
    pxl_output_fn fn;
    int32_t value;
    const char* text;
  };
  const Case cases[] = {
      {pxl_out_int32, 0, "+0"},
      {pxl_out_int32, -7, "-7"},
      {pxl_out_int32, 2147483647, "+2147483647"},
      {pxl_out_int32_nr3, 1234, "+1.23400000E+003"},
      {pxl_out_int32_nr3, -1, "-1.00000000E+000"},
      {pxl_out_int16, -32768, "-32768"},
      {pxl_out_uint16_nr1, 65535, "+65535"},
      {pxl_out_int8, -128, "-128"},
      {pxl_out_uint8_nr3, 255, "+2.55000000E+002"},
      {pxl_out_uint32, -1, "+4294967295"},
  };
  for (const Case& c : cases) {
    // The value is stored as a signed 32-bit number whatever the formatter's type, so -1 comes out
    // of pxl_out_uint32 as 4294967295.
    p.number.value.i32 = c.value;
    EXPECT_EQ(c.fn(s, &p, 0, &op, 0), 0);
    EXPECT_EQ(Take(), c.text);
  }
  int32_t v = -12;
  // The _ptr formatters take the address of a pointer to the value, one level more than the plain
  // ones.
  const int32_t* pv = &v;
  EXPECT_EQ(pxl_out_int32_ptr(s, &pv, 0, &op, 0), 0);
  EXPECT_EQ(Take(), "-12");
  // A suffix list naming a unit needs the units converter.
  const int unit = 0;
  const sSuffixEntry list[] = {{nullptr, &unit, 127}, {"V", &unit, 0}, {nullptr, nullptr, 0}};
  EXPECT_EQ(pxl_out_int32(s, &p, 0, &op, reinterpret_cast<intptr_t>(list)), -56);
}

TEST_F(Output, TextsAndQuotedStrings) {
  sPxlParam p{};
  p.text = "say \"hi\"";
  pxl_out_text(s, &p, 0, &op, 0);
  EXPECT_EQ(Take(), "say \"hi\"");
  // Quotes inside the string are doubled, and one pair is put around the whole.
  pxl_out_quoted(s, &p, 0, &op, 0);
  EXPECT_EQ(Take(), "\"say \"\"hi\"\"\"");
  p.text = nullptr;
  pxl_out_text(s, &p, 0, &op, 0);
  pxl_out_quoted(s, &p, 0, &op, 0);
  // The plain formatter writes nothing for a null text, so this empty pair of quotes comes from
  // the quoted one alone.
  EXPECT_EQ(Take(), "\"\"");
  const char* direct = "abc";
  pxl_out_text_ptr(s, &direct, 0, &op, 0);
  pxl_out_quoted_ptr(s, &direct, 0, &op, 0);
  EXPECT_EQ(Take(), "abc\"abc\"");
}

TEST_F(Output, BlocksAreFramedWithTheirLength) {
  std::string data(123, 'z');
  sPxlParam p{};
  p.block = {123, reinterpret_cast<const uint8_t*>(data.data())};
  EXPECT_EQ(pxl_out_block(s, &p, 0, &op, 0), 0);
  // The digit after "#" tells how many length digits follow: 123 needs three, hence "#3123". An
  // empty block still needs one length digit, which gives "#10".
  EXPECT_EQ(Take(), "#3123" + data);
  p.block = {0, nullptr};
  pxl_out_block_unbuffered(s, &p, 0, &op, 0);
  EXPECT_EQ(Take(), "#10");
  p.block = {3, reinterpret_cast<const uint8_t*>("abc")};
  // "#0" announces no length, so a reader can't tell where the data stops and another item begins.
  // The special return code tells the caller that this form was sent.
  EXPECT_EQ(pxl_out_indefinite(s, &p, 0, &op, 0), PXL_CTL_INDEFINITE_SENT);
  EXPECT_EQ(Take(), "#0abc");
  char head[16];
  int n;
  // One digit holds the count of length digits, so nine digits are the limit: 999999999 fits and
  // 1000000000 doesn't.
  EXPECT_EQ(pxl_block_header(999999999, head, &n), 0);
  EXPECT_STREQ(head, "#9999999999");
  EXPECT_EQ(pxl_block_header(1000000000, head, &n), PXL_ERR_BLOCK_LENGTH);
  // The block claims far more bytes than its pointer holds, so the length must be refused before
  // any data is read.
  p.block = {4000000000u, reinterpret_cast<const uint8_t*>("x")};
  EXPECT_EQ(pxl_out_block(s, &p, 0, &op, 0), PXL_ERR_BLOCK_LENGTH);
  EXPECT_EQ(Take(), "");  // nothing written before the refusal
}

int g_released;
int32_t Release(intptr_t user) {
  g_released += static_cast<int>(user);
  return 0;
}

TEST_F(Output, ApplicationRepliesQueueTheirRelease) {
  g_released = 0;
  sPxlAppBlockReply r{};
  r.header = ":DISK:DIR ";
  // The header goes out as given, with its trailing space, so header_length must count all ten
  // characters.
  r.header_length = 10;
  r.has_data = 1;
  r.data = reinterpret_cast<const uint8_t*>("a,b");
  r.data_length = 3;
  r.release = Release;
  r.release_user = 1;
  pxl_out_app_raw(s, &r, 0, &op, 0);
  EXPECT_EQ(Take(), ":DISK:DIR a,b");
  pxl_out_app_block(s, &r, 0, &op, 0);
  EXPECT_EQ(Take(), ":DISK:DIR #13a,b");
  // Each of the two calls above adds release_user, which is 1, so the total also shows that
  // neither reply was released twice.
  EXPECT_EQ(g_released, 2);
  sPxlAppBlockReply* pr = &r;
  // With text set, the same data is written without its "#13" prefix.
  r.text = 1;
  pxl_out_app_block_wait(s, &pr, 0, &op, 0);
  EXPECT_EQ(Take(), ":DISK:DIR a,b");
  EXPECT_EQ(g_released, 2);  // waits instead of releasing
}

// A producer of `total` bytes in chunks of at most `room`, or text values "1,2,3,".
int g_produced;
int g_total;
// Fills the room it is offered, moves the cursor past what it wrote and returns nonzero when the
// total is reached. Progress is kept in g_produced, so a reply can be built over several calls.
int32_t Binary(uint8_t** cursor, uint32_t room, int32_t, int32_t) {
  uint32_t n = 0;
  while (n < room && g_produced < g_total)
    (*cursor)[n++] = static_cast<uint8_t>('A' + g_produced++ % 26);
  *cursor += n;
  return g_produced >= g_total;
}
int32_t Short(uint8_t** cursor, uint32_t, int32_t, int32_t) {
  **cursor = 'x';
  *cursor += 1;
  return 1;  // claims completion after one byte
}
int32_t Text(uint8_t** cursor, uint32_t room, int32_t, int32_t) {
  if (g_produced >= g_total) return 1;
  // Writes one value per call. snprintf also stores a null after the comma, but the cursor stops
  // before it, so the next value overwrites it.
  int n = std::snprintf(reinterpret_cast<char*>(*cursor), room, "%d,", g_produced++);
  *cursor += n;
  return g_produced >= g_total;
}

TEST_F(Output, StreamedRepliesKeepTheirFraming) {
  sStreamedBlockReply r{};
  r.header = "H ";
  r.headerLength = 2;
  r.hasData = 1;
  r.totalBytes = 30;
  r.producer = Binary;
  g_produced = 0;
  g_total = 30;
  EXPECT_EQ(pxl_out_streamed(s, &r, 0, &op, 0), 0);
  // The letters start again after 26, so the 30 bytes end in ABCD.
  EXPECT_EQ(Take(), "H #230ABCDEFGHIJKLMNOPQRSTUVWXYZABCD");
  // A producer that delivers less than announced: the block is padded to its length.
  r.producer = Short;
  r.totalBytes = 4;
  pxl_out_streamed(s, &r, 0, &op, 0);
  // The expected text contains nulls, so its length must be given: five characters of header and
  // prefix, one data byte and three bytes of padding.
  EXPECT_EQ(Take(), std::string("H #14x\0\0\0", 9));
  r.ascii = 1;
  r.producer = Text;
  r.textRoom = 4;
  g_produced = 0;
  g_total = 5;
  pxl_out_streamed(s, &r, 0, &op, 0);
  EXPECT_EQ(Take(), "H 0,1,2,3,4");  // the last comma is dropped
  r.hasData = 0;
  pxl_out_streamed(s, &r, 0, &op, 0);
  EXPECT_EQ(Take(), "H ") << "a text reply without data is the header alone";
  r.ascii = 0;
  pxl_out_streamed(s, &r, 0, &op, 0);
  EXPECT_EQ(Take(), "H #10") << "a binary reply without data is the empty block";
}

TEST_F(Output, FormattingStepSeparatesItemsAndStopsAtAFailure) {
  sPxlParam a{}, b{};
  a.text = "x";
  b.number.value.i32 = 5;
  // The areas are matched to the descriptor rows by position, and a row with a null function ends
  // the table.
  void* areas[] = {&a, &b};
  op.outputs = areas;
  const sResponseDesc two[] = {{pxl_out_text, 10, 0, 0, -1, 0, 0},
                               {pxl_out_int32, 14, 0, 0, -1, 0, 0},
                               {nullptr, 0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(pxl_write_response(s, two, &op, nullptr), 0);
  EXPECT_EQ(Take(), "x,+5");
  const sResponseDesc hooked[] = {{pxl_out_text, 10, 0, 0, 0, 0, 1}, {nullptr, 0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(pxl_write_response(s, hooked, &op, nullptr), -56);
  op.outputs = nullptr;
  // Without output areas there is no value to format, so the call returns an error instead of
  // following a null pointer.
  EXPECT_EQ(pxl_write_response(s, two, &op, nullptr), -56);
}

TEST(HelpQueries, HeaderListingWalksTheTree) {
  pxl_testing::Session s;
  std::string reply = s.Run(":SYST:HELP:HEAD?\n");
  ASSERT_GT(reply.size(), 6u);
  ASSERT_EQ(reply.substr(0, 2), "#3");
  // "#3" is followed by three length digits, so the list starts at offset 5. The final newline of
  // the reply lies outside the block, which explains the extra 1 in the size.
  size_t length = std::stoul(reply.substr(2, 3));
  std::string list = reply.substr(5, length);
  EXPECT_EQ(reply.size(), 5 + length + 1);
  EXPECT_EQ(list[0], '\n');
  for (const char* line :
       {"\n:ACQuire:AVERage\n", "\n:ACQuire:AVERage:COUNt\n", "\n:CHANnel1[:DISPlay]\n",
        "\n:CHANnel4:SCALe\n", "\n:TEST:STATus/nquery/\n", "\n:SYSTem:ERRor?/qonly/\n",
        "\n*CLS/nquery/\n", "\n*ESE\n", "\n:SLOT*:VALue?/qonly/\n"})
    EXPECT_NE(list.find(line), std::string::npos) << line;
  EXPECT_EQ(list.find("CHANNEL1"), std::string::npos);    // numbered aliases merged
  EXPECT_EQ(list.find(":ACQuire\n"), std::string::npos);  // no forms of its own

  // An entry may use short or long forms and may omit the leading colon. ":CHAN3" hides everything
  // below that node, while ":CHANNEL4:SCAL" hides one command and leaves :CHANnel4:OFFSet listed.
  s.state.help_exclusions = ":CHAN3,:CHANNEL4:SCAL,TEST,L4";
  reply = s.Run(":SYST:HELP:HEAD?\n");
  EXPECT_EQ(reply.find(":CHANnel3"), std::string::npos);
  EXPECT_EQ(reply.find(":CHANnel4:SCALe"), std::string::npos);
  EXPECT_NE(reply.find(":CHANnel4:OFFSet"), std::string::npos);
  EXPECT_EQ(reply.find(":TEST"), std::string::npos);
  EXPECT_EQ(reply.find(":L4"), std::string::npos);
  EXPECT_NE(reply.find(":DEEP:L1:L2:L3?"), std::string::npos);
}

TEST(HelpQueries, SyntaxDescription) {
  struct Case {
    const char* header;
    const char* reply;
  };
  // Lookup ignores case and accepts short or long forms, but the reply spells out the full header.
  // The entry with "<ETIM>" after the semicolon removes that choice, leaving only RTIMe.
  const Case cases[] = {
      {"acq:aver", "\":ACQuire:AVERage OFF|ON|1|0\"\n"},
      {"ACQ:AVER:COUN", "\":ACQuire:AVERage:COUNt <numeric>\"\n"},
      {"CHAN1", "\":CHANnel1[:DISPlay] OFF|ON|1|0\"\n"},
      {"CHANNEL2:SCAL?", "\":CHANnel2:SCALe? \"\n"},
      {"*ESE", "\"*ESE <decimal>\"\n"},
      {"ACQ:MODE", "\":ACQuire:MODE RTIMe|ETIMe\"\n"},
      {"ACQ:MODE;ACQ:MODE<ETIM>", "\":ACQuire:MODE RTIMe\"\n"},
      {"REG", "\":REGister <decimal>|<non_decimal>\"\n"},
      {"CALC", "\":CALCulate <expression>\"\n"},
  };
  for (const Case& c : cases) {
    // A new session for each header keeps errors and settings of one case out of the next.
    pxl_testing::Session s;
    EXPECT_EQ(s.Run(std::string(":SYST:HELP:SYNT? '") + c.header + "'\n"), c.reply) << c.header;
  }
  pxl_testing::Session s;
  // Only the message terminator is left of the reply. The reason for the failure has to be read
  // from the error queue.
  EXPECT_EQ(s.Run(":SYST:HELP:SYNT? 'NOPE'\n"), "\n");  // the reply item failed
  EXPECT_EQ(s.Errors(), (std::vector<std::pair<int, std::string>>{{-113, "Undefined header"}}));
}

}  // namespace
