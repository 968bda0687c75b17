#pragma once
// A dialog from a resource template, modal or modeless. The template's
// controls are filled and read back by DoDataExchange; OK runs the save
// direction and closes only when it succeeds.

#include "win/Window.h"

#include <cstdint>
#include <string>
#include <string_view>

class Dialog : public Window
{
  public:
    Dialog(UINT templateId, HWND parent) : m_templateId(templateId), m_parent(parent) {}

    // Runs the dialog until it ends; IDOK, IDCANCEL or -1 when it cannot start.
    // Without a parent it is owned by the window the user works in.
    INT_PTR DoModal();
    // Creates the dialog without waiting (visible when its template says so).
    // Without a parent it has no owner: nothing keeps it over another window.
    bool CreateModeless();

    bool PreTranslateMessage(MSG& msg) override;

  protected:
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // Moves data between members and controls: save false fills the
    // controls, true reads them back (false refuses the values).
    virtual bool DoDataExchange(bool save)
    {
        (void)save;
        return true;
    }
    // The dialog's message map; true for a message it handled.
    virtual INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam);

    void EndDialog(INT_PTR result);
    HWND Item(int id) const { return GetDlgItem(m_hwnd, id); }
    // Sets an item's text, given in the program's UTF-8.
    void SetItemText(int id, std::string_view text);

    // A check box and a 32-bit flag: a flag other than 0, 1 or 2 is shown
    // (and kept) as 0.
    void ExchangeCheck(bool save, int id, std::int32_t& value);

  private:
    static INT_PTR CALLBACK StaticDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    UINT m_templateId;
    HWND m_parent;
    bool m_modal = false;
};
