#include "view/TipListView.h"

#include <commctrl.h>

bool CTipListView::Create(HWND parent, UINT id)
{
    const RECT none = {0, 0, 0, 0};
    return Window::Create(WS_EX_CLIENTEDGE, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, parent, id,
                          WC_LISTVIEWA);
}
