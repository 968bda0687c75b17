/*
 * Paints a progress bar with its text and answers the text, position and range messages from its
 * own fields. SetPos stores the position, then repaints only if the width in pixels changed and
 * announces only if the whole percentage did; painting works everything out again from the
 * position. A text set through WM_SETTEXT stands in place of the percentage until an empty one is
 * set. The range's length is a divisor, so the maximum and minimum must differ.
 */
#include "dialogs/PercentProgressCtrl.h"

#include "dialogs/OffscreenDC.h"
#include "win/Accessible.h"
#include "win/Text.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <string>

CPercentProgressCtrl::CPercentProgressCtrl()
    : m_crBar(GetSysColor(COLOR_HIGHLIGHT)), m_crBk(GetSysColor(COLOR_WINDOW)),
      m_crTextOnBk(GetSysColor(COLOR_HIGHLIGHT)), m_crTextOnBar(GetSysColor(COLOR_WINDOW))
{
}

int CPercentProgressCtrl::SetPos(int position)
{
    if (!m_hwnd || !IsWindow(m_hwnd))
        return -1;
    const int old = m_nPos;
    // Stored before the redraw below, which paints from this field before it returns.
    m_nPos = position;
    RECT client;
    GetClientRect(m_hwnd, &client);
    // Rounded down to whole pixels: position 33 of 0 to 100 in a 250-pixel bar gives 82.5, so 82.
    // Without the cast to double, the integer division would give 0 for every position below the
    // maximum.
    const int width = static_cast<int>(static_cast<double>(m_nPos - m_nMin) / (m_nMax - m_nMin) *
                                       (client.right - client.left));
    if (width != m_nBarWidth) {
        m_nBarWidth = width;
        // RDW_UPDATENOW paints within this call, so the bar moves even while the thread is not
        // fetching messages.
        RedrawWindow(m_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    // A screen reader hears the value as it is drawn, once per percent.
    const int percent =
        static_cast<int>(static_cast<double>(m_nPos - m_nMin) / (m_nMax - m_nMin) * 100.0);
    // The field starts at -1, so the first call announces even 0 percent.
    if (percent != m_percentTold) {
        m_percentTold = percent;
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, m_hwnd, OBJID_CLIENT, CHILDID_SELF);
    }
    return old;
}

void CPercentProgressCtrl::SetAccessibleName(const std::string& name)
{
    m_accessibleName = name;
    // Without a window the name is only stored, so the control is subclassed first and named
    // afterwards.
    if (m_hwnd)
        Annotate(m_hwnd, AccessibleProperty::Name, name);
}

void CPercentProgressCtrl::SetDpi(int dpi)
{
    m_dpi = dpi;
    if (m_hwnd)
        InvalidateRect(m_hwnd, nullptr, TRUE);
}

void CPercentProgressCtrl::Draw(HDC dc, const RECT& client) const
{
    const double fraction = static_cast<double>(m_nPos - m_nMin) / (m_nMax - m_nMin);
    RECT filled = client;
    // Both parts share this edge. A RECT excludes its right side, so no pixel column is filled
    // twice or left out.
    filled.right = client.left + static_cast<int>((client.right - client.left) * fraction);
    RECT rest = client;
    rest.left = filled.right;
    SetBkColor(dc, m_crBar);
    // ETO_OPAQUE with an empty string just fills the rectangle with the background colour, with no
    // brush to create and delete.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &filled, nullptr, 0, nullptr);
    SetBkColor(dc, m_crBk);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rest, nullptr, 0, nullptr);

    std::wstring text = Wide(m_strText);
    if (text.empty())
        text = std::to_wstring(static_cast<int>(fraction * 100.0)) + L"%";
    SetBkMode(dc, TRANSPARENT);
    LOGFONTW description = {};
    // A positive height means the whole character cell, not the letters alone.
    description.lfHeight = Scaled(16, m_dpi);
    std::wcscpy(description.lfFaceName, L"Arial");
    HFONT font = CreateFontIndirectW(&description);
    HGDIOBJ oldFont = SelectObject(dc, font);
    // The clip region is in device units; the offscreen context shifts its
    // origin, so the rectangles are moved along.
    POINT origin = {};
    // With the origin at x = 40, a logical x of 60 is device x 20 in the bitmap.
    GetWindowOrgEx(dc, &origin);
    HRGN region = CreateRectRgn(filled.left - origin.x, filled.top - origin.y,
                                filled.right - origin.x, filled.bottom - origin.y);
    // The same text is drawn twice in the same place, each time clipped to one part, so a letter
    // lying across the edge gets both colours. The context takes a copy of the region, which is
    // why one region can be reshaped for the second pass.
    SelectClipRgn(dc, region);
    SetTextColor(dc, m_crTextOnBar);
    RECT whole = client;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &whole,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetRectRgn(region, rest.left - origin.x, rest.top - origin.y, rest.right - origin.x,
               rest.bottom - origin.y);
    SelectClipRgn(dc, region);
    SetTextColor(dc, m_crTextOnBk);
    whole = client;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &whole,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // Lifts the clipping, which would otherwise stay on the caller's context. The font is
    // deselected before it is deleted, as GDI requires.
    SelectClipRgn(dc, nullptr);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteObject(region);
}

void CPercentProgressCtrl::OnPaint()
{
    RECT client;
    GetClientRect(m_hwnd, &client);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hwnd, &paint);
    {
        // The inner block matters: its end destroys the off-screen object and so copies the
        // picture while dc is still valid, before EndPaint.
        COffscreenDC offscreen(dc);
        Draw(offscreen, client);
    }
    EndPaint(m_hwnd, &paint);
}

LRESULT CPercentProgressCtrl::OnSetText(const wchar_t* text)
{
    // The default handling goes first and its result is returned; m_strText is the copy that Draw
    // uses.
    const LRESULT result = Default(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    const std::string newText = text ? Narrow(text) : std::string();
    if (newText != m_strText) {
        m_strText = newText;
        InvalidateRect(m_hwnd, nullptr, TRUE);
    }
    return result;
}

LRESULT CPercentProgressCtrl::OnGetText(WPARAM size, wchar_t* buffer) const
{
    if (size == 0 || !buffer)
        return 0;
    // Counted in UTF-16 units, as every window's text is.
    const std::wstring text = Wide(m_strText);
    // One unit is kept for the terminator: a size of 4 and the text "100%" copy three units and
    // return 3.
    const std::size_t count = std::min<std::size_t>(size - 1, text.size());
    std::wmemcpy(buffer, text.data(), count);
    buffer[count] = L'\0';
    return static_cast<LRESULT>(count);
}

LRESULT CPercentProgressCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return TRUE; // the paint covers everything
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_SIZE: {
        const LRESULT result = Default(message, wParam, lParam);
        // No position within the range gives a width of -1, so the next SetPos repaints for the
        // new size even if the position is the same.
        m_nBarWidth = -1;
        return result;
    }
    case WM_SETTEXT:
        return OnSetText(reinterpret_cast<const wchar_t*>(lParam));
    case WM_GETTEXT:
        return OnGetText(wParam, reinterpret_cast<wchar_t*>(lParam));
    // The position is its own, never passed on to the control beneath;
    // whoever asks gets it, with its range.
    case PBM_GETPOS:
        return m_nPos;
    case PBM_GETRANGE: {
        // The caller may pass no structure and want only the limit that wParam selects.
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) {
            range->iLow = m_nMin;
            range->iHigh = m_nMax;
        }
        return wParam ? m_nMin : m_nMax;
    }
    case WM_NCDESTROY:
        // The window's last message, with the handle still valid: annotations are removed here,
        // and the base class then gets the message too.
        if (!m_accessibleName.empty())
            ClearAnnotations(m_hwnd);
        break;
    }
    return Window::WindowProc(message, wParam, lParam);
}
