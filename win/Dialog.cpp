#include "win/Dialog.h"

#include "win/Application.h"
#include "win/Text.h"

INT_PTR Dialog::DoModal()
{
    m_modal = true;
    // A dialog given no parent belongs to the window the user works in (the
    // main window, or the dialog it runs): the system then disables that
    // window while the dialog is up and places the dialog over it.
    HWND owner = m_parent ? m_parent : UserWindow();
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_templateId), owner,
                           StaticDialogProc, reinterpret_cast<LPARAM>(this));
}

bool Dialog::CreateModeless()
{
    m_modal = false;
    return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_templateId), m_parent,
                              StaticDialogProc, reinterpret_cast<LPARAM>(this)) != nullptr;
}

bool Dialog::PreTranslateMessage(MSG& msg)
{
    // A modeless dialog gets its keys (Tab, Enter, Esc) only this way.
    return !m_modal && m_hwnd && IsDialogMessageW(m_hwnd, &msg);
}

bool Dialog::OnInitDialog()
{
    DoDataExchange(false);
    return true;
}

void Dialog::OnOK()
{
    if (DoDataExchange(true))
        EndDialog(IDOK);
}

void Dialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void Dialog::EndDialog(INT_PTR result)
{
    if (m_modal)
        ::EndDialog(m_hwnd, result);
    else
        DestroyWindow(m_hwnd);
}

INT_PTR Dialog::DialogProc(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
            OnOK();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            OnCancel();
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

void Dialog::SetItemText(int id, std::string_view text)
{
    SetText(Item(id), text);
}

void Dialog::ExchangeCheck(bool save, int id, std::int32_t& value)
{
    if (save) {
        value = static_cast<std::int32_t>(SendMessageW(Item(id), BM_GETCHECK, 0, 0));
        return;
    }
    if (value < 0 || value > 2)
        value = 0;
    SendMessageW(Item(id), BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

INT_PTR CALLBACK Dialog::StaticDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<Dialog*>(Window::FromHandle(hwnd));
    if (!self && message == WM_INITDIALOG) {
        self = reinterpret_cast<Dialog*>(lParam);
        Attach(hwnd, self);
    }
    if (!self)
        return FALSE;
    const INT_PTR result = self->DialogProc(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        Forget(hwnd);
        self->m_hwnd = nullptr;
    }
    return result;
}
