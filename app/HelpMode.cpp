/*
 * Opens the program's help and runs a mode in which one click picks the topic. Enter takes the
 * mouse for the frame; OnMessage and PreTranslateMessage then wait for a click or Esc and finish
 * through End, which calls ShowHelp only after a left click. Losing the mouse to another window
 * ends the mode in OnMessage itself.
 */
#include "app/HelpMode.h"

#include "core/Platform.h"
#include "res/resource.h"
#include "win/Application.h"
#include "win/Messages.h"
#include "win/Text.h"

#include <commctrl.h>

std::string HelpFilePath()
{
    std::string help = GetExePath();
    const auto dot = help.rfind('.');
    // A dot in the folder part is no extension: C:\a.b\prog becomes C:\a.b\prog.CHM, while
    // C:\a.b\prog.exe loses its .exe first.
    if (dot != std::string::npos && dot >= FolderOf(help).size())
        help.resize(dot);
    return help + ".CHM";
}

void ShowHelp(HWND owner, DWORD_PTR context, UINT command)
{
    using HtmlHelpFunction = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);
    // Looked up on the first call only; a failed lookup is kept too, so later calls go straight to
    // the message box.
    static const auto htmlHelp = reinterpret_cast<HtmlHelpFunction>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"hhctrl.ocx"), "HtmlHelpW")));
    const std::wstring path = Wide(HelpFilePath());
    if (!htmlHelp || !htmlHelp(owner, path.c_str(), command, context))
        AppMessageBox("Failed to launch help.");
}

HelpMode::HelpMode(HWND frame, HWND toolbar, std::function<void(const std::string&)> showMessage)
    : m_frame(frame), m_toolbar(toolbar), m_showMessage(std::move(showMessage))
{
}

void HelpMode::Enter()
{
    m_active = true;
    SetCapture(m_frame);
    SetCursor(LoadCursorW(nullptr, IDC_HELP));
    m_showMessage(LoadResourceString(AFX_IDS_HELPMODEMESSAGE));
}

void HelpMode::End(POINT screenPoint, bool ask)
{
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once: OnMessage must find
    // the mode already off.
    m_active = false;
    ReleaseCapture();
    m_showMessage(LoadResourceString(AFX_IDS_IDLEMESSAGE));
    if (!ask)
        return;
    DWORD_PTR context = HID_BASE_RESOURCE + IDR_MAINFRAME;
    if (WindowFromPoint(screenPoint) == m_toolbar) {
        POINT point = screenPoint;
        ScreenToClient(m_toolbar, &point);
        const int index = static_cast<int>(
            SendMessageW(m_toolbar, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&point)));
        TBBUTTON button = {};
        // A negative index means a separator or no button, and the main window's topic stays.
        if (index >= 0 &&
            SendMessageW(m_toolbar, TB_GETBUTTON, static_cast<WPARAM>(index),
                         reinterpret_cast<LPARAM>(&button)) &&
            button.idCommand)
            context = HID_BASE_COMMAND + static_cast<DWORD_PTR>(button.idCommand);
    }
    ShowHelp(m_frame, context, kHelpContext);
}

bool HelpMode::OnMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result)
{
    if (!m_active)
        return false;
    switch (message) {
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_HELP));
        result = TRUE;
        return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        // The casts keep the sign: under capture, a click left of or above the client area has
        // negative coordinates, 0xFFFB meaning -5.
        POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ClientToScreen(m_frame, &point);
        End(point, message == WM_LBUTTONDOWN);
        result = 0;
        return true;
    }
    case WM_CAPTURECHANGED:
        // Another window took the mouse: help mode ends without a topic.
        if (reinterpret_cast<HWND>(lParam) != m_frame) {
            m_active = false;
            m_showMessage(LoadResourceString(AFX_IDS_IDLEMESSAGE));
        }
        return false;
    }
    return false;
}

bool HelpMode::PreTranslateMessage(const MSG& msg)
{
    if (m_active && msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
        End(POINT{}, false);
        return true;
    }
    return false;
}
