#include "view/TitleTip.h"

#include "win/Accessible.h"
#include "win/Dpi.h"
#include "win/Text.h"

#include <stdexcept>
#include <windowsx.h>

namespace {
const wchar_t kClassName[] = L"ZTitleTip";
}

CTitleTip::CTitleTip()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc = {};
    if (GetClassInfoW(instance, kClassName, &wc))
        return;
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1);
    wc.lpszClassName = kClassName;
    if (!RegisterClassW(&wc))
        throw std::runtime_error("cannot register the title tip's window class");
}

bool CTitleTip::Create(HWND parentList)
{
    m_pParentWnd = parentList;
    const RECT none = {0, 0, 0, 0};
    // Never activated: a visual aid, which leaves the screen reader's focus
    // on the list's row (which speaks the whole text already).
    return Window::Create(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, L"",
                          WS_POPUP | WS_BORDER, none, nullptr, 0, kClassName);
}

void CTitleTip::Show(RECT cell, const std::string& text, int inset)
{
    // Only for an active application, and never over a tip already up.
    if (!m_hwnd || IsWindowVisible(m_hwnd) || !GetFocus())
        return;
    m_rectTitle = {-inset - 1, -1, cell.right - cell.left - inset, cell.bottom - cell.top + 1};
    MapWindowPoints(m_pParentWnd, nullptr, reinterpret_cast<POINT*>(&cell), 2);

    HDC dc = GetDC(m_hwnd);
    HGDIOBJ oldFont =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(m_pParentWnd, WM_GETFONT, 0, 0)));
    const std::wstring wide = Wide(text);
    SIZE extent = {};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
    const int left = cell.left + inset;
    // Room after the text (at 96 DPI, scaled); the borders stay one pixel.
    const int room = Scaled(3, m_dpi);
    if (left + extent.cx + room > cell.right - inset) {
        m_text = text;
        // Its name and value, for whoever asks what it shows (it has no
        // caption to draw the text in).
        SetText(m_hwnd, text);
        Annotate(m_hwnd, AccessibleProperty::Value, text);
        SetWindowPos(m_hwnd, HWND_TOP, left, cell.top, extent.cx + room, cell.bottom - cell.top,
                     SWP_SHOWWINDOW | SWP_NOACTIVATE);
        SetBkMode(dc, TRANSPARENT);
        TextOutW(dc, 0, 0, wide.c_str(), static_cast<int>(wide.size()));
        SetCapture(m_hwnd);
    }
    SelectObject(dc, oldFont);
    ReleaseDC(m_hwnd, dc);
}

void CTitleTip::Hide()
{
    if (!m_hwnd || !IsWindowVisible(m_hwnd))
        return;
    ShowWindow(m_hwnd, SW_HIDE);
    if (GetCapture() == m_hwnd)
        ReleaseCapture();
}

HWND CTitleTip::TargetAt(POINT screen) const
{
    HWND target = WindowFromPoint(screen);
    return target == m_hwnd || !target ? m_pParentWnd : target;
}

void CTitleTip::OnMouseMove(UINT flags, POINT point)
{
    if (PtInRect(&m_rectTitle, point))
        return;
    Hide();
    ClientToScreen(m_hwnd, &point);
    HWND target = TargetAt(point);
    const LRESULT hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
    if (hit == HTCLIENT) {
        ScreenToClient(target, &point);
        PostMessageW(target, WM_MOUSEMOVE, flags, MAKELPARAM(point.x, point.y));
    } else {
        PostMessageW(target, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit),
                     MAKELPARAM(point.x, point.y));
    }
}

bool CTitleTip::PreTranslateMessage(MSG& msg)
{
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        Hide();
        PostMessageW(m_pParentWnd, msg.message, msg.wParam, msg.lParam);
        return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        bool doubleClick = false;
        if (msg.message == WM_LBUTTONDOWN) {
            const DWORD now = GetTickCount();
            doubleClick = now - m_dwLastLButtonDown <= GetDoubleClickTime();
            m_dwLastLButtonDown = now;
        }
        POINT point = {GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
        ClientToScreen(m_hwnd, &point);
        // The target is found while the tip still stands there: a click on
        // the part of the tip beyond the list goes to the list, never to
        // whatever lies beneath.
        HWND target = TargetAt(point);
        Hide();
        const LRESULT hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
        UINT message = msg.message;
        WPARAM wParam = msg.wParam;
        if (hit == HTCLIENT) {
            ScreenToClient(target, &point);
            if (doubleClick)
                message = WM_LBUTTONDBLCLK;
        } else {
            // A double click outside the client area goes on as a press:
            // a non-client double click would need the press before it.
            message = message == WM_LBUTTONDOWN   ? WM_NCLBUTTONDOWN
                      : message == WM_RBUTTONDOWN ? WM_NCRBUTTONDOWN
                                                  : WM_NCMBUTTONDOWN;
            wParam = static_cast<WPARAM>(hit);
        }
        PostMessageW(target, message, wParam, MAKELPARAM(point.x, point.y));
        return true;
    }
    }
    if (GetFocus())
        return Window::PreTranslateMessage(msg);
    Hide();
    return true;
}

void CTitleTip::Paint(HDC dc) const
{
    HGDIOBJ oldFont =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(m_pParentWnd, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    const std::wstring wide = Wide(m_text);
    TextOutW(dc, 0, 0, wide.c_str(), static_cast<int>(wide.size()));
    SelectObject(dc, oldFont);
}

LRESULT CTitleTip::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEMOVE:
        OnMouseMove(static_cast<UINT>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse (a dialog, a menu): a tip left
        // standing without it would never hide, and no tip would show again.
        if (reinterpret_cast<HWND>(lParam) != m_hwnd)
            Hide();
        return 0;
    case WM_NCDESTROY:
        ClearAnnotations(m_hwnd);
        break;
    case WM_PAINT: {
        // Drawn at once when shown; drawn again if the display asks.
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(m_hwnd, &paint);
        Paint(dc);
        EndPaint(m_hwnd, &paint);
        return 0;
    }
    }
    return Window::WindowProc(message, wParam, lParam);
}
