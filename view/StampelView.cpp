#include "view/StampelView.h"

#include "core/Report.h"
#include "doc/StampelDoc.h"

#include <commctrl.h>

void CStampelView::PreCreateWindow(CREATESTRUCTA& cs)
{
    cs.style |= LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
}

void CStampelView::OnInitialUpdate()
{
    struct Column { const char* title; int width; };
    static const Column kColumns[] = {{"#", 50}, {"Файл", 300}, {"$100", 150}, {"$101", 150}};
    int index = 0;
    for (const Column& column : kColumns) {
        LVCOLUMNA lvc = {};
        lvc.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
        lvc.fmt = LVCFMT_LEFT;
        lvc.cx = column.width;
        lvc.pszText = const_cast<char*>(column.title);
        SendMessageA(m_hwnd, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index++),
                     reinterpret_cast<LPARAM>(&lvc));
    }
    const LRESULT extended = SendMessageA(m_hwnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    SendMessageA(m_hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, extended | LVS_EX_FULLROWSELECT);
}

int CStampelView::RowCount() const
{
    return static_cast<int>(SendMessageA(m_hwnd, LVM_GETITEMCOUNT, 0, 0));
}

void CStampelView::AddRow(const std::string& path, const FileDates& dates)
{
    const int count = RowCount();
    std::string number = std::to_string(count + 1);
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = count;
    item.pszText = number.data();
    const int row = static_cast<int>(
        SendMessageA(m_hwnd, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    const std::string cells[] = {path, FormatDateChange(dates.dtOld100, dates.dtNew100),
                                 FormatDateChange(dates.dtOld101, dates.dtNew101)};
    for (int column = 1; column <= 3; ++column) {
        LVITEMA sub = {};
        sub.iSubItem = column;
        sub.pszText = const_cast<char*>(cells[column - 1].c_str());
        SendMessageA(m_hwnd, LVM_SETITEMTEXTA, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&sub));
    }
}

bool CStampelView::PreTranslateMessage(MSG& msg)
{
    // F1 in the list does nothing, whatever Shift, Ctrl and Alt say: the
    // key never reaches the frame's accelerators.
    return msg.message == WM_KEYDOWN && msg.wParam == VK_F1;
}

bool CStampelView::OnCommand(UINT)
{
    return false;
}

bool CStampelView::OnUpdateCommand(CommandState&)
{
    return false;
}
