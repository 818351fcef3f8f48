/*
 * Runs WithoutTextMarks over a table of lines, each paired with the text it must give, covering
 * both real marks and look-alikes that stay.
 */
#include <gtest/gtest.h>

#include "core/text_marks.h"

namespace text_marks_test {

TEST(TextMarks, ALineLosesItsStyleMarksAndKeepsEveryOtherAmpersand) {
  struct sCase {
    const char* line;
    const char* shown;
  };
  // In the first line "&C13&&B" is two marks: the "&" after the digits closes the colour and the
  // next one starts the bold mark.
  const sCase cases[] = {
      {"Test: &B&UADC Test Group&E&C13&&B -- FAILED&E", "Test: ADC Test Group -- FAILED"},
      {"&B&C0&Probe &Utext&E & more", "Probe text & more"},
      {"&IItalic&E &C7&seven", "Italic seven"},
      {"Passed = 3 & Failed = 0", "Passed = 3 & Failed = 0"},  // a bare "&" stays
      {"&C&x &C12 end&", "&C&x &C12 end&"},                    // no colour without digits and "&"
      {"&C123", "&C123"},                                      // nor without its closing "&"
      {"trailing &", "trailing &"},
      {"", ""},
  };
  for (const sCase& c : cases) EXPECT_EQ(WithoutTextMarks(c.line), c.shown) << c.line;
}

}  // namespace text_marks_test
