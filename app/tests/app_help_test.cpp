// The help-file table and the choice of the application's help file.
#include "app/app_help.h"

#include <gtest/gtest.h>

#include <string>

#include "core/instrument_info.h"
#include "testing/temp_root.h"

namespace app_help_test {

TEST(AppHelpTableTest, NamesByFamilyLanguageAndVariant) {
  struct Case {
    int32_t family, language, variant;
    const char* name;
  };
  const Case cases[] = {
      {0, 0, 0, "corvane7123x.chm"},    {0, 0, 1, "corvane7123xS.chm"},
      {0, 1, 0, "corvane7123xFre.chm"}, {0, 1, 1, "corvane7123xSFre.chm"},
      {0, 2, 0, "corvane7123xGer.chm"}, {0, 3, 1, "corvane7123xSJap.chm"},
      {0, 4, 0, "corvane7123xSpa.chm"}, {0, 5, 0, "corvane7123xIta.chm"},
      {0, 6, 0, "corvane7123xKor.chm"}, {0, 7, 1, "corvane7123xSChi.chm"},
      {0, 8, 0, "corvane7123xPrc.chm"}, {0, 9, 1, "corvane7123xSRus.chm"},
      {1, 0, 0, "corvane7125x.chm"},    {1, 9, 1, "corvane7125xSRus.chm"},
      {2, 0, 1, "corvane7125xS.chm"},   {2, 3, 0, "corvane7125xJap.chm"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(HelpFileName((10 * c.family + c.language) * 2 + c.variant), c.name);
    EXPECT_EQ(HelpFilePath(c.family, c.language, c.variant), std::string("C:\\scope\\bin\\") + c.name);
  }
  EXPECT_EQ(HelpFileName(-1), nullptr);
  EXPECT_EQ(HelpFileName(kHelpFileCount), nullptr);
  EXPECT_NE(HelpFileName(kHelpFileCount - 1), nullptr);
  EXPECT_EQ(HelpFilePath(3, 0, 0), "");
  EXPECT_EQ(HelpFilePath(0, 10, 0), "");
  EXPECT_EQ(HelpFilePath(0, 0, 2), "");
}

class AppHelpChoiceTest : public vantor::testing::TempRootTest {
 protected:
  // Each test starts on a placeholder model, as a program that has not selected its model yet;
  // the model an earlier test of the process left current is put back at the end.
  static constexpr int32_t kPlaceholderModel = 1;
  void SetUp() override {
    kept_ = g_InstrumentInfo.GetModelId();
    Select(kPlaceholderModel);
  }
  void TearDown() override { Select(kept_); }
  // Makes the model current (without a board the forced model is taken).
  static void Select(int32_t model) {
    // A forced 0 means none forced: an id no entry has gives entry 0.
    constexpr int32_t kNoEntry = -1;
    g_InstrumentInfo.SetForcedModelId(model != 0 ? model : kNoEntry);
    g_InstrumentInfo.SelectModel();
    g_InstrumentInfo.SetForcedModelId(0);
  }
  void Put(const char* name) { root.WriteFile(std::string("drives/c/scope/bin/") + name, "x"); }

 private:
  int32_t kept_ = 0;
};

// The current model is a placeholder: the Kandor files are used.
TEST_F(AppHelpChoiceTest, ServiceModeTriesTheServiceFileFirst) {
  struct Case {
    bool normal, service, serviceMode;
    const char* chosen;
  };
  const Case cases[] = {
      {false, false, false, ""},
      {true, false, false, "C:\\scope\\bin\\corvane7123x.chm"},
      {false, true, false, ""},
      {true, true, false, "C:\\scope\\bin\\corvane7123x.chm"},
      {true, true, true, "C:\\scope\\bin\\corvane7123xS.chm"},
      {true, false, true, "C:\\scope\\bin\\corvane7123x.chm"},
      {false, true, true, "C:\\scope\\bin\\corvane7123xS.chm"},
      {false, false, true, ""},
  };
  for (const Case& c : cases) {
    vantor::testing::TempRoot fresh;
    if (c.normal) fresh.WriteFile("drives/c/scope/bin/corvane7123x.chm", "x");
    if (c.service) fresh.WriteFile("drives/c/scope/bin/corvane7123xS.chm", "x");
    EXPECT_EQ(SelectHelpFile(c.serviceMode), c.chosen)
        << c.normal << c.service << c.serviceMode;
  }
}

TEST_F(AppHelpChoiceTest, FamilyFollowsTheModel) {
  Put("corvane7123x.chm");
  Put("corvane7125x.chm");
  struct Case {
    int32_t model;
    int32_t family;
    const char* chosen;
  };
  const Case cases[] = {
      {5, 0, "C:\\scope\\bin\\corvane7123x.chm"},   // Kandor
      {21, 1, "C:\\scope\\bin\\corvane7125x.chm"},  // Velmar
      {25, 2, "C:\\scope\\bin\\corvane7125x.chm"},  // Tolvi
  };
  for (const Case& c : cases) {
    g_InstrumentInfo.SetForcedModelId(c.model);
    g_InstrumentInfo.SelectModel();
    EXPECT_EQ(CurrentHelpFamily(), c.family) << c.model;
    EXPECT_EQ(SelectHelpFile(false), c.chosen) << c.model;
  }
  g_InstrumentInfo.SetForcedModelId(0);
}

TEST_F(AppHelpChoiceTest, FindHelpFileFallsBackToTheCurrentLanguage) {
  Put("corvane7123x.chm");
  Put("corvane7123xSJap.chm");
  EXPECT_EQ(FindHelpFile(3, 1), "C:\\scope\\bin\\corvane7123xSJap.chm");
  EXPECT_EQ(FindHelpFile(3, 0), "C:\\scope\\bin\\corvane7123x.chm");  // current language 0
  EXPECT_EQ(FindHelpFile(2, 1), "");  // neither German nor the current language's service file
  EXPECT_EQ(FindHelpFile(42, 0), "C:\\scope\\bin\\corvane7123x.chm");
  EXPECT_EQ(FindHelpFile(0, 2), "");
  EXPECT_EQ(FindHelpFile(0, -1), "");
}

}  // namespace app_help_test
