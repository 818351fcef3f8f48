#include "platform/os/cmdline.h"

#include <gtest/gtest.h>

namespace cmdline = plat::cmdline;
using Args = std::vector<std::string>;

TEST(Cmdline, SplitsByTheSystemRules) {
  struct Case {
    const char* text;
    Args args;
  };
  const Case cases[] = {
      {"", {}},
      {"prog", {"prog"}},
      {"prog a  b\tc ", {"prog", "a", "b", "c"}},
      {"\"C:\\Program Files\\x.exe\" -i", {"C:\\Program Files\\x.exe", "-i"}},
      {"prog \"a b\" c", {"prog", "a b", "c"}},
      // Backslashes are literal unless they stand before a quote.
      {"prog a\\\\\\b d\"e f\"g h", {"prog", "a\\\\\\b", "de fg", "h"}},
      {"prog a\\\\\\\"b c d", {"prog", "a\\\"b", "c", "d"}},
      {"prog a\\\\\\\\\"b c\" d e", {"prog", "a\\\\b c", "d", "e"}},
      {"prog a\\", {"prog", "a\\"}},
      {"prog C:\\scope\\util\\gpib.gpb DVALUE=5", {"prog", "C:\\scope\\util\\gpib.gpb", "DVALUE=5"}},
      // Runs of quotes.
      {"prog \"a\"\"b\"", {"prog", "a\"b"}},
      {"prog \"\"\"\"", {"prog", "\""}},
      {"prog \"\" x", {"prog", "", "x"}},
      {"prog \"\"\"a b\"\"\"", {"prog", "\"a", "b\""}},
      {"prog \"unterminated arg", {"prog", "unterminated arg"}},
      {"prog -idn=\"MY,IDN\"", {"prog", "-idn=MY,IDN"}},
      // The program name follows its own rules.
      {"\"prog\"next arg", {"prog", "next", "arg"}},
      {"prog\\\"x y", {"prog\\\"x", "y"}},
      {"\"a b", {"a b"}},
      {"  lead", {"", "lead"}},
  };
  for (const auto& c : cases) EXPECT_EQ(cmdline::Split(c.text), c.args) << c.text;
}

TEST(Cmdline, JoinIsTheInverseOfSplit) {
  const Args cases[] = {
      {"prog"},
      {""},
      {"C:\\Program Files\\Corvane\\IO Libraries\\bin\\tiolland.exe", "-x"},
      {"prog", "", "a b", "tab\there", "q\"uote", "\"", "\"\""},
      {"prog", "end\\", "end with blank\\", "two\\\\", "\\\"", "a\\\\\"b", "\\\\server\\share"},
      {"prog", "C:\\scope\\util\\gpib.gpb", "DVALUE=%d"},
      {"cmd.exe", "/C", "copy", "/Y", "/A", "C:\\scope\\temp\\*.uidat", "C:\\scope\\temp\\zaro.dat"},
  };
  for (const auto& argv : cases) {
    std::string text = cmdline::Join(argv);
    EXPECT_EQ(cmdline::Split(text), argv) << text;
  }
  EXPECT_EQ(cmdline::Join({"notepad.exe", "C:\\scope\\a b.txt"}), "notepad.exe \"C:\\scope\\a b.txt\"");
  EXPECT_EQ(cmdline::QuoteArgument("plain"), "plain");
  EXPECT_EQ(cmdline::QuoteArgument(""), "\"\"");
  EXPECT_EQ(cmdline::QuoteArgument("a\\b c\\"), "\"a\\b c\\\\\"");
  EXPECT_EQ(cmdline::QuoteArgument("say \"hi\""), "\"say \\\"hi\\\"\"");
}

TEST(Cmdline, ArgumentTextKeepsTheOptionsAsTyped) {
  EXPECT_EQ(cmdline::ArgumentText({}), "");
  EXPECT_EQ(cmdline::ArgumentText({"-noscope", "-hwdebug=0x3"}), "-noscope -hwdebug=0x3");
  // The value of -idn must keep its quotes for the option reader; a shell hands them over when
  // they are typed as -idn=\"MY,IDN\".
  EXPECT_EQ(cmdline::ArgumentText({"-idn=\"MY,IDN\"", "-service"}), "-idn=\"MY,IDN\" -service");
  EXPECT_EQ(cmdline::ArgumentText({"-idn=\"A B\""}), "-idn=\"A B\"");
  EXPECT_EQ(cmdline::ArgumentText({"C:\\scope\\a b.set", ""}), "\"C:\\scope\\a b.set\" \"\"");
}
