/*
 * Turns mouse moves over a list view into a tip holding the full text of the cell beneath. A move
 * is mapped to a row and column, the text is read back from the control, which is its only store
 * here, and the tip receives the cell's rectangle and the text's offset; the tip itself decides
 * whether the text is cut off. Lookup works in client pixels at the current scale, so font,
 * columns and tip change scale together.
 */
#include "view/TipListView.h"

#include "win/Text.h"

#include <algorithm>
#include <commctrl.h>
#include <vector>
#include <windowsx.h>

bool CTipListView::Create(HWND parent, UINT id)
{
    const RECT none = {0, 0, 0, 0};
    if (!Window::Create(WS_EX_CLIENTEDGE, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, parent, id,
                        WC_LISTVIEWW))
        return false;
    // The tip takes m_hwnd as its list, so the control has to exist first.
    OnCreate();
    return true;
}

void CTipListView::OnCreate()
{
    // Without its tip the list still works.
    m_wndTitleTip.Create(m_hwnd);
}

void CTipListView::SetDpi(int dpi)
{
    // The columns still have their old widths, so the old scale is kept for the conversion: 150
    // pixels at 144 DPI pass through 100 and become 200 at 192 DPI.
    const int old = m_dpi;
    m_dpi = dpi;
    if (m_font.Reset(IconTitleFont(dpi)))
        SendMessageW(m_hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.Handle()), TRUE);
    HWND header = reinterpret_cast<HWND>(SendMessageW(m_hwnd, LVM_GETHEADER, 0, 0));
    const int columns = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    for (int c = 0; c < columns; ++c) {
        const int width =
            static_cast<int>(SendMessageW(m_hwnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
        // Through its width at 96 DPI, which comes back exactly from any
        // larger scale: going back and forth never lets a column drift.
        SendMessageW(m_hwnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c),
                     MAKELPARAM(Scaled(MulDiv(width, kBaseDpi, old), dpi), 0));
    }
    m_wndTitleTip.SetDpi(dpi);
}

int CTipListView::CellRectFromPoint(POINT point, RECT* cell, int* column) const
{
    if ((GetWindowLongW(m_hwnd, GWL_STYLE) & LVS_TYPEMASK) != LVS_REPORT)
        return -1;
    const int first = static_cast<int>(SendMessageW(m_hwnd, LVM_GETTOPINDEX, 0, 0));
    // The per-page count covers only rows that fit whole, so adding it to first also reaches a
    // partly visible bottom row. An empty list ends with last at -1 and skips the loop.
    int last = first + static_cast<int>(SendMessageW(m_hwnd, LVM_GETCOUNTPERPAGE, 0, 0));
    const int count = static_cast<int>(SendMessageW(m_hwnd, LVM_GETITEMCOUNT, 0, 0));
    if (last >= count)
        last = count - 1;
    HWND header = reinterpret_cast<HWND>(SendMessageW(m_hwnd, LVM_GETHEADER, 0, 0));
    const int columns = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    for (int row = first; row <= last; ++row) {
        RECT bounds = {LVIR_BOUNDS, 0, 0, 0};
        if (!SendMessageW(m_hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                          reinterpret_cast<LPARAM>(&bounds)) ||
            !PtInRect(&bounds, point))
            continue;
        // Negative once the list is scrolled sideways, which keeps x comparable with the client
        // point.
        int x = bounds.left;
        for (int c = 0; c < columns; ++c) {
            const int width = static_cast<int>(
                SendMessageW(m_hwnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
            // Both edges match and the first column wins: with widths 100 and 50 from x = 0, point
            // 100 is in column 0 and 101 in column 1.
            if (x <= point.x && point.x <= x + width) {
                RECT client;
                GetClientRect(m_hwnd, &client);
                if (point.x > client.right)
                    return -1;
                if (column)
                    *column = c;
                *cell = {x, bounds.top, std::min<LONG>(x + width, client.right), bounds.bottom};
                return row;
            }
            x += width;
        }
    }
    return -1;
}

void CTipListView::OnMouseMove(UINT flags, POINT point)
{
    // Non-zero while a mouse button, Shift or Ctrl is down. A tip shown during a drag would take
    // the mouse capture from the list.
    if (flags != 0)
        return;
    RECT cell;
    int column = 0;
    const int row = CellRectFromPoint(point, &cell, &column);
    if (row < 0)
        return;
    // Where the list starts a cell's text, at 96 DPI; scaled.
    int inset = Scaled(6, m_dpi);
    if (column == 0) {
        // The label starts after the item's icon and indent.
        RECT label = {LVIR_LABEL, 0, 0, 0};
        SendMessageW(m_hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&label));
        inset = label.left - cell.left + Scaled(3, m_dpi);
    }
    // The tip's one-pixel border goes outside the text: an inset of 6 is passed as 5, the border
    // takes that pixel and the text starts at 6.
    cell.top -= 1;
    m_wndTitleTip.Show(cell, CellText(row, column), inset - 1);
}

std::string CTipListView::CellText(int row, int column) const
{
    std::vector<wchar_t> text(512);
    LVITEMW item = {};
    item.iSubItem = column;
    for (;;) {
        // Set again on each round, because growing the vector can move its buffer.
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(text.size());
        const auto length = static_cast<std::size_t>(SendMessageW(
            m_hwnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
        // A text that fills the buffer may have been cut, so 510 characters are accepted from 512
        // but 511 cause another round with 1024.
        if (length + 1 < text.size())
            return Narrow(std::wstring_view(text.data(), length));
        text.resize(text.size() * 2);
    }
}

void CTipListView::SetCellText(int row, int column, const std::string& text)
{
    std::wstring wide = Wide(text);
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = wide.data();
    SendMessageW(m_hwnd, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
}

bool CTipListView::PreTranslateMessage(MSG& msg)
{
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
        m_wndTitleTip.Hide();
    return Window::PreTranslateMessage(msg);
}

LRESULT CTipListView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOUSEMOVE)
        OnMouseMove(static_cast<UINT>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return Window::WindowProc(message, wParam, lParam);
}
