// The "Mask Scaling" dialog (25658): the time origin and unit and the two levels that tie the
// mask's units to the time axis and to the source's vertical units, and whether the levels move
// together. An inverted mask shows its 1 level as the lower row, named "-1 Level (By)".
#pragma once
#include <cstdint>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

class CMaskScaleDlg : public CScopeDlg {
 public:
  // Items bound by id.
  static constexpr int32_t kX1Id = 48202, kDeltaXId = 48203, kZeroLevelId = 48204,
                           kOneLevelId = 48205, kBindId = 48267, kSourceId = 48201;
  static constexpr int32_t kHorizontalGroupId = 25636, kX1TitleId = 25637, kDeltaXTitleId = 25628,
                           kVerticalGroupId = 25680, kOneTitleId = 25630, kZeroTitleId = 25631,
                           kSourceGroupId = 25691, kSourceTextId = 25707;
  // The scope font's subscript zero and delta.
  static constexpr char kSubscriptZero = static_cast<char>(0xA5);
  static constexpr char kDelta = static_cast<char>(0xB4);
  static constexpr int32_t kFieldTextColour = 29, kFieldBackColour = 32;

  CMaskScaleDlg();
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;
  CScopeCtrl* GetControlForRecord(sControl* record) override;
  // Unless the kind fits its levels apart (vertical step mode 2), the levels are bound: the
  // stored switch set, the box checked and greyed.
  void UpdateBind();

  CScopeTitle& X1Title() { return x1Title_; }
  CScopeTitle& DeltaXTitle() { return deltaXTitle_; }
  CScopeTitle& OneTitle() { return oneTitle_; }
  CScopeTitle& ZeroTitle() { return zeroTitle_; }
  CScopeTitle& SourceText() { return sourceText_; }
  CScopeCheck& Bind() { return bind_; }
  CScopeContinuous& OneLevel() { return oneLevel_; }
  CScopeContinuous& ZeroLevel() { return zeroLevel_; }
  CScopeContinuous& DeltaX() { return deltaX_; }
  CScopeComboBox& Source() { return source_; }

 private:
  CScopeGroupTitle horizontalGroup_, verticalGroup_, sourceGroup_;
  CScopeTitle x1Title_, deltaXTitle_, oneTitle_, zeroTitle_, sourceText_;
  CScopeContinuous x1_, deltaX_, oneLevel_, zeroLevel_;
  CScopeCheck bind_;
  CScopeComboBox source_;
  // The two level rows' places as the template has them: label and field of the 1 level, then
  // of the 0 level.
  RECT oneTitleRect_{}, oneFieldRect_{}, zeroTitleRect_{}, zeroFieldRect_{};
  bool rowsKnown_ = false;
};
