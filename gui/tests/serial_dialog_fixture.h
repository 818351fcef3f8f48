// The serial data dialogs' tests run over the instrument's own control database on a model of
// their choice (Velmar unless a test picks another), with the database back as a fresh one after.
#pragma once
#include <gtest/gtest.h>

#include "core/instrument_info.h"
#include "gui/tests/dialog_test_kit.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace dialog_test {

class SerialDialogTest : public DialogTest {
 protected:
  static constexpr int32_t kVelmarModel = 21;
  static constexpr int32_t kKandorModel = 9;

  void SetUp() override { UseModel(kVelmarModel); }
  void TearDown() override {
    DialogTest::TearDown();
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
    settings_test::StartDatabase();
  }
  // The instrument becomes `model` with a fresh database and dialog manager.
  void UseModel(int32_t model) {
    g_InstrumentInfo.SetForcedModelId(model);
    settings_test::StartDatabase();
    DialogTest::SetUp();
  }
  template <class D>
  D* OpenDialog(int32_t id) {
    g_pDlgMgr->OpenDialog(id, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    return dynamic_cast<D*>(g_pDlgMgr->GetOpenDialog(id));
  }
  static void Set(int32_t group, int32_t id, int32_t value) {
    UiSetControlById(group, id, value);
    Pump();
  }
  vantor::testing::TempRoot root_;
};

}  // namespace dialog_test
