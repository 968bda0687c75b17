/*
 * Moves a toolbar control between two parents: the bar's own window, docked in the frame, and a
 * popup window for the floating state. Dock and Float set m_side first, since Arrange reads it,
 * then reparent the toolbar, lay it out and call onChange last. The frame answers that call by
 * laying itself out, where Place cuts the bar's strip from the free area. A drag of the gripper
 * ends in Drop, which chooses between Dock and Float. Both windows hand WM_COMMAND and WM_NOTIFY
 * on to the frame.
 */
#include "win/DockBar.h"

#include <algorithm>
#include <commctrl.h>
#include <vector>

namespace {
// At 96 DPI; the bar scales them to its own.
constexpr int kGripper = 8; // the strip the user drags
constexpr int kMargin = 2;
constexpr int kSnap = 32; // how near an edge a drop docks there
} // namespace

// The window starts with no size, and onChange is not called here: the caller makes the first
// layout, and with it the first Place, itself.
bool DockBar::Create(HWND frame, HWND toolbar, int dpi, std::function<void()> onChange)
{
    m_dpi = dpi;
    m_frame = frame;
    m_toolbar = toolbar;
    m_onChange = std::move(onChange);
    const RECT none = {0, 0, 0, 0};
    if (!Window::Create(0, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, none, frame, 0))
        return false;
    SetParent(m_toolbar, m_hwnd);
    Arrange();
    return true;
}

void DockBar::SetDpi(int dpi)
{
    m_dpi = dpi;
    Arrange();
    // A floating window is resized here to hold the toolbar at its new size; for a docked bar the
    // strip's thickness changed, so the frame has to lay out again.
    if (m_side == Side::Floating) {
        const SIZE outer = FloatingSize();
        SetWindowPos(m_floating.Handle(), nullptr, 0, 0, outer.cx, outer.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (m_onChange) {
        m_onChange();
    }
    InvalidateRect(m_hwnd, nullptr, TRUE);
}

// Takes the furthest right and bottom edges among the button rectangles, so wrapped rows count
// too: three buttons of 24 by 22 give 72 by 22 in a row and 24 by 66 in a column. Buttons that
// report no rectangle are skipped; an empty toolbar gives 0 by 0.
SIZE DockBar::ToolbarSize() const
{
    SIZE size = {0, 0};
    const int count = static_cast<int>(SendMessageW(m_toolbar, TB_BUTTONCOUNT, 0, 0));
    for (int index = 0; index < count; ++index) {
        RECT item;
        if (SendMessageW(m_toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index),
                         reinterpret_cast<LPARAM>(&item))) {
            size.cx = std::max<LONG>(size.cx, item.right);
            size.cy = std::max<LONG>(size.cy, item.bottom);
        }
    }
    return size;
}

// Lays the buttons out in a row or a column and sizes the toolbar to them.
void DockBar::Arrange()
{
    const bool vertical = Vertical();
    LONG style = GetWindowLongW(m_toolbar, GWL_STYLE);
    // These styles stop the control from sizing and aligning itself to its parent, which would
    // undo the SetWindowPos at the end.
    style |= CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER;
    style = vertical ? style | CCS_VERT : style & ~CCS_VERT;
    SetWindowLongW(m_toolbar, GWL_STYLE, style);
    // The buttons go in again with their new wrap states: only adding
    // buttons makes every toolbar lay itself out at once.
    const int count = static_cast<int>(SendMessageW(m_toolbar, TB_BUTTONCOUNT, 0, 0));
    std::vector<TBBUTTON> buttons(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        TBBUTTON& button = buttons[static_cast<std::size_t>(index)];
        SendMessageW(m_toolbar, TB_GETBUTTON, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&button));
        // A wrap on each button makes a column. Clearing it for a row also removes the wraps that
        // FitFloating left behind, so docking at the top gives one row again.
        button.fsState = static_cast<BYTE>(vertical ? button.fsState | TBSTATE_WRAP
                                                    : button.fsState & ~TBSTATE_WRAP);
    }
    // Deletes the first button until the message fails, which it does once the toolbar is empty.
    while (SendMessageW(m_toolbar, TB_DELETEBUTTON, 0, 0)) {
    }
    SendMessageW(m_toolbar, TB_ADDBUTTONSW, buttons.size(),
                 reinterpret_cast<LPARAM>(buttons.data()));
    const SIZE size = ToolbarSize();
    const bool floating = m_side == Side::Floating;
    const int margin = Px(kMargin);
    // Docked buttons start behind the gripper: at 96 DPI a row begins at x 8 + 2 = 10 and y 2, a
    // column at x 2 and y 10. A floating window has no gripper.
    const int left = floating ? 0 : (vertical ? margin : Px(kGripper) + margin);
    const int top = floating ? 0 : (vertical ? Px(kGripper) + margin : margin);
    SetWindowPos(m_toolbar, nullptr, left, top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT DockBar::GripperRect() const
{
    RECT client;
    GetClientRect(m_hwnd, &client);
    const int inset = Px(2);
    if (Vertical())
        return RECT{client.left + inset, client.top + inset, client.right - inset,
                    client.top + Px(kGripper) - inset};
    return RECT{client.left + inset, client.top + inset, client.left + Px(kGripper) - inset,
                client.bottom - inset};
}

void DockBar::Place(RECT& freeArea)
{
    if (m_side == Side::Floating || !m_shown)
        return;
    const SIZE size = ToolbarSize();
    // Only the thickness comes from the toolbar; the strip runs the whole length of the free area.
    // At 96 DPI a row 22 pixels high takes 22 + 2 * 2 = 26, so at the bottom of an area ending at
    // 600 the strip is 574 to 600 and the area then ends at 574.
    const int thickness = (Vertical() ? size.cx : size.cy) + 2 * Px(kMargin);
    RECT strip = freeArea;
    switch (m_side) {
    case Side::Top:
        strip.bottom = strip.top + thickness;
        freeArea.top = strip.bottom;
        break;
    case Side::Bottom:
        strip.top = strip.bottom - thickness;
        freeArea.bottom = strip.top;
        break;
    case Side::Left:
        strip.right = strip.left + thickness;
        freeArea.left = strip.right;
        break;
    case Side::Right:
        strip.left = strip.right - thickness;
        freeArea.right = strip.left;
        break;
    case Side::Floating:
        break;
    }
    MoveWindow(m_hwnd, strip.left, strip.top, strip.right - strip.left, strip.bottom - strip.top,
               TRUE);
}

void DockBar::Dock(Side side)
{
    // Floating needs a position, which only Float takes.
    if (side == Side::Floating)
        return;
    m_side = side;
    SetParent(m_toolbar, m_hwnd);
    // The floating window is hidden, not destroyed, and serves the next Float.
    if (m_floating.Handle())
        ShowWindow(m_floating.Handle(), SW_HIDE);
    ShowWindow(m_hwnd, m_shown ? SW_SHOWNA : SW_HIDE);
    Arrange();
    InvalidateRect(m_hwnd, nullptr, TRUE);
    if (m_onChange)
        m_onChange();
}

void DockBar::Float(POINT screenTopLeft)
{
    m_side = Side::Floating;
    if (!m_floating.Handle()) {
        const RECT place = {0, 0, 10, 10}; // any size: Arrange fits it to the toolbar
        m_floating.Create(WS_EX_TOOLWINDOW, L"", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                          place, m_frame, 0);
    }
    SetParent(m_toolbar, m_floating.Handle());
    // Vertical is false while floating, so the toolbar starts here as a single row; FloatingSize
    // must come after, as it measures that row.
    Arrange();
    const SIZE outer = FloatingSize();
    SetWindowPos(m_floating.Handle(), nullptr, screenTopLeft.x, screenTopLeft.y, outer.cx, outer.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(m_hwnd, SW_HIDE);
    ShowWindow(m_floating.Handle(), m_shown ? SW_SHOWNA : SW_HIDE);
    if (m_onChange)
        m_onChange();
}

SIZE DockBar::FloatingSize() const
{
    const SIZE size = ToolbarSize();
    RECT outer = {0, 0, size.cx, size.cy};
    AdjustFrameForDpi(outer, static_cast<DWORD>(GetWindowLongW(m_floating.Handle(), GWL_STYLE)),
                      false, WS_EX_TOOLWINDOW, m_dpi);
    // The frame grows the rectangle outwards, so left and top turn negative and only the
    // differences give the size.
    return {outer.right - outer.left, outer.bottom - outer.top};
}

void DockBar::FitFloating(RECT& window, WPARAM edge)
{
    // An empty client area grown by the frame leaves just what the frame itself takes.
    const SIZE frame = [&] {
        RECT outer = {0, 0, 0, 0};
        AdjustFrameForDpi(outer, static_cast<DWORD>(GetWindowLongW(m_floating.Handle(), GWL_STYLE)),
                          false, WS_EX_TOOLWINDOW, m_dpi);
        return SIZE{outer.right - outer.left, outer.bottom - outer.top};
    }();
    const int width = window.right - window.left - frame.cx;
    // The fewest rows whose width fits; one button a row at the narrowest.
    const int count = static_cast<int>(SendMessageW(m_toolbar, TB_BUTTONCOUNT, 0, 0));
    // With six buttons of 24 pixels and 80 to fill, one row needs 144, two rows need 72, and the
    // loop stops at two. If no width fits, it ends with as many rows as there are buttons.
    for (int rows = 1; rows <= count; ++rows) {
        RECT laid = {};
        SendMessageW(m_toolbar, TB_SETROWS, MAKEWPARAM(rows, TRUE),
                     reinterpret_cast<LPARAM>(&laid));
        if (ToolbarSize().cx <= width)
            break;
    }
    const SIZE toolbar = ToolbarSize();
    SetWindowPos(m_toolbar, nullptr, 0, 0, toolbar.cx, toolbar.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    // The window closes around the rows found, so the height the user drags to is replaced by the
    // height they need.
    const SIZE outer = FloatingSize();
    // The edge being dragged moves; the opposite one stays.
    if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
        window.left = window.right - outer.cx;
    else
        window.right = window.left + outer.cx;
    if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
        window.top = window.bottom - outer.cy;
    else
        window.bottom = window.top + outer.cy;
}

void DockBar::Show(bool show)
{
    // The side is left alone, so a bar shown again returns to where it was.
    m_shown = show;
    const bool floating = m_side == Side::Floating;
    ShowWindow(m_hwnd, show && !floating ? SW_SHOWNA : SW_HIDE);
    if (m_floating.Handle())
        ShowWindow(m_floating.Handle(), show && floating ? SW_SHOWNA : SW_HIDE);
    if (m_onChange)
        m_onChange();
}

void DockBar::Drop(POINT screen)
{
    RECT client;
    GetClientRect(m_frame, &client);
    MapWindowPoints(m_frame, nullptr, reinterpret_cast<POINT*>(&client), 2);
    const int snap = Px(kSnap);
    // Drops just outside the frame dock too: with the client area's top at screen y 100 and a snap
    // of 32, y 68 to 131 docks at the top. Top and bottom are tested first, so they win in the
    // corners.
    RECT snapArea = client;
    InflateRect(&snapArea, snap, snap);
    if (PtInRect(&snapArea, screen)) {
        if (screen.y < client.top + snap)
            return Dock(Side::Top);
        if (screen.y > client.bottom - snap)
            return Dock(Side::Bottom);
        if (screen.x < client.left + snap)
            return Dock(Side::Left);
        if (screen.x > client.right - snap)
            return Dock(Side::Right);
    }
    Float(screen);
}

LRESULT DockBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(m_hwnd, &paint);
        RECT gripper = GripperRect();
        DrawEdge(dc, &gripper, BDR_RAISEDINNER, BF_RECT);
        EndPaint(m_hwnd, &paint);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        const POINT point = {static_cast<short>(LOWORD(lParam)),
                             static_cast<short>(HIWORD(lParam))};
        RECT gripper = GripperRect();
        // Undoes the inset GripperRect applies for drawing, so the whole strip can be grabbed.
        InflateRect(&gripper, Px(2), Px(2));
        if (PtInRect(&gripper, point)) {
            m_dragging = true;
            // With the capture, the release arrives here even when the pointer is far outside the
            // bar.
            SetCapture(m_hwnd);
            SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_dragging)
            SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
        return 0;
    case WM_LBUTTONUP:
        if (m_dragging) {
            // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED back to this window.
            m_dragging = false;
            ReleaseCapture();
            // The casts to short keep the sign: left of or above the bar, captured coordinates are
            // negative.
            POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ClientToScreen(m_hwnd, &point);
            Drop(point);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // When another window takes the capture, the drag ends without a drop.
        m_dragging = false;
        return 0;
    case WM_COMMAND:
    case WM_NOTIFY:
        // The toolbar speaks to its parent; the frame must hear it.
        return SendMessageW(m_frame, message, wParam, lParam);
    }
    return Window::WindowProc(message, wParam, lParam);
}

LRESULT DockBar::FloatingWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        // Only hides the window; m_side stays Floating, so Show(true) brings it back.
        m_bar.Show(false);
        return 0;
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION) {
            m_bar.Dock(Side::Top);
            return 0;
        }
        break;
    case WM_SIZING:
        // lParam points to the proposed window rectangle; changing it in place sets the size the
        // window gets.
        m_bar.FitFloating(*reinterpret_cast<RECT*>(lParam), wParam);
        return TRUE;
    case WM_COMMAND:
    case WM_NOTIFY:
        return SendMessageW(m_bar.m_frame, message, wParam, lParam);
    }
    return Window::WindowProc(message, wParam, lParam);
}
