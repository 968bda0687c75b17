#pragma once
// A report-style list view that shows the whole text of a cut-off cell in
// a tip laid over it while the mouse rests there.

#include "view/TitleTip.h"
#include "win/Dpi.h"
#include "win/Window.h"

#include <string>

class CTipListView : public Window
{
  public:
    // Creates the list control as a child of parent, then its tip.
    bool Create(HWND parent, UINT id);

    // The row of the cell under a point (client coordinates), or -1; fills
    // the cell's rectangle, clipped to the client area, and its column.
    int CellRectFromPoint(POINT point, RECT* cell, int* column = nullptr) const;

    // The whole text of a cell, however long.
    std::string CellText(int row, int column) const;
    void SetCellText(int row, int column, const std::string& text);

    CTitleTip& TitleTip() { return m_wndTitleTip; }

    // Lays the list out at a display scale (see win/Dpi.h): the system's
    // list font at that scale, in the list and its header (which do not
    // follow a change of scale by themselves), every column's width in
    // proportion, and the tip's offsets.
    void SetDpi(int dpi);
    int Dpi() const { return m_dpi; }

    // A key goes to the list, which has the focus, not to the tip: the tip
    // goes first, so that the key acts as it does without a tip (the list
    // may scroll from under it, an accelerator may open a dialog).
    bool PreTranslateMessage(MSG& msg) override;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCreate();
    void OnMouseMove(UINT flags, POINT point);

  private:
    CTitleTip m_wndTitleTip;
    int m_dpi = kBaseDpi;
    Font m_font;
};
