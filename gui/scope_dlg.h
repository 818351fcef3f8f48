// The base of the application's dialogs: a dialog window made from the dialog's template, with
// the dialog interface joined to it under the same id. Its initialisation binds the table controls
// and the standard buttons, puts the window at its remembered place (or its default position) and
// runs the update hook with no control. OK and Cancel (and Enter and Escape without buttons of
// their own) ask the dialog manager to close the dialog with end code 1 or 2.
#pragma once
#include <cstdint>

#include "gui/dlg_interface.h"
#include "platform/ui/dialog_template.h"

class CScopeDlg : public CDlgInterface {
 public:
  CScopeDlg(int32_t templateId, HWND parent);
  ~CScopeDlg() override = default;

  const ui::DialogTemplate& Template() const { return template_; }

  bool ShowModeless(HWND parent) override;
  INT_PTR DoModal(HWND parent) override;
  BOOL OnInitDialog() override;
  // 1 OK, 2 Cancel (through the manager); Help shows the help of the dialog's template.
  void OnStdButton(CScopeButton* button, int32_t id) override;
  void OnOK() { CloseWithOk(); }
  void OnCancel() { CloseSelf(); }

 protected:
  // The subclass hands in its template (the style is made a pop-up's, with a caption unless
  // `caption` is false).
  void SetTemplate(ui::DialogTemplate tpl, bool caption = true);
  HWND Parent() const { return parent_; }

 private:
  ui::DialogTemplate template_;
  HWND parent_;
};

// The help context of a dialog template's help: 0x20000 + the template id.
constexpr DWORD kDialogHelpBase = 0x20000;
// The Help button's help: the topic of the dialog's template in the application's help.
void ShowDialogHelp(int32_t templateId);
