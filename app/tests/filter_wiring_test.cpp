// The filters' neighbours as the application fills them: the reconstruction strategies' bandwidth
// note reaches the text panel over the grid.
#include "app/filter_wiring.h"

#include <gtest/gtest.h>

#include <string>

#include "display/text_win.h"
#include "gui/horizontal_readouts.h"
#include "math/filter_neighbours.h"

namespace filter_wiring_test {

class FilterWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTextWins();
    ResetTextWins();
    ResetHorizontalReadoutState();
    InstallFilterContracts();
  }
  void TearDown() override {
    InstallFilterNeighbours(nullptr);
    ResetHorizontalReadoutState();
    ResetTextWins();
  }
  static sTextWin* Note() { return FindTextWin("DSP Normalization"); }
  static std::string NoteText() {
    std::string s = Note()->RowText(0);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
  }
};

TEST_F(FilterWiring, TheBandwidthNoteIsShownAndHidden) {
  ASSERT_NE(Note(), nullptr);
  FilterNeighbours().ShowBandwidthAnnotation(4e9f, 6e9f);
  EXPECT_EQ(Note()->state->state, kTextWinShown);
  EXPECT_EQ(NoteText(), "4.0GHz Noise Reduce");
  FilterNeighbours().HideBandwidthAnnotation();
  EXPECT_EQ(Note()->state->state, kTextWinHidden);
  // No limit active: bandwidth and maximum equal, nothing to note.
  FilterNeighbours().ShowBandwidthAnnotation(6e9f, 6e9f);
  EXPECT_EQ(Note()->state->state, kTextWinHidden);
}

}  // namespace filter_wiring_test
