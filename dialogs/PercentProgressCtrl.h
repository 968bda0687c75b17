#pragma once
// A progress bar that draws itself: the filled part, the rest, and the
// percentage centred across the whole bar, its colours swapping exactly at
// the bar's edge. It repaints only when the filled width in whole pixels
// changes, and then at once. To everything outside (a screen reader through
// Windows' accessibility proxy of the progress class) it answers as a
// progress bar: its position and range, a change of the percentage
// announced, a name of its own.

#include "win/Dpi.h"
#include "win/Window.h"

#include <string>

class CPercentProgressCtrl : public Window
{
  public:
    CPercentProgressCtrl();

    // The previous position, or -1 (changing nothing) without a window.
    int SetPos(int position);
    int GetPos() const { return m_nPos; }

    // Draws the bar into dc over the client rectangle.
    void Draw(HDC dc, const RECT& client) const;

    // The display scale its text is drawn at (see win/Dpi.h).
    void SetDpi(int dpi);
    int Dpi() const { return m_dpi; }

    // The name a screen reader gives the bar, through Windows' dynamic
    // annotation (its window text is its percentage, or a text of its
    // own). AccessibleName tells what was asked: Wine's annotation service
    // does nothing.
    void SetAccessibleName(const std::string& name);
    const std::string& AccessibleName() const { return m_accessibleName; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void OnPaint();
    // The texts of these two are UTF-16, as a Unicode window's are (and
    // counted in its units); m_strText keeps the program's UTF-8.
    LRESULT OnSetText(const wchar_t* text);
    LRESULT OnGetText(WPARAM size, wchar_t* buffer) const;

    int m_nPos = 0;
    int m_nMax = 100;
    int m_nMin = 0;
    std::string m_strText;
    int m_nBarWidth = -1;
    int m_percentTold = -1; // the percentage last announced
    std::string m_accessibleName;
    int m_dpi = kBaseDpi;
    COLORREF m_crBar;
    COLORREF m_crBk;
    COLORREF m_crTextOnBk;
    COLORREF m_crTextOnBar;
};
