#pragma once
// The tip laid over a cut-off cell of a list: a borderless-looking popup of
// the class "ZTitleTip" that shows the cell's whole text, holds the mouse
// while it is up, and hands every click and key back to the list as if it
// were not there.

#include "win/Dpi.h"
#include "win/Window.h"

#include <string>

class CTitleTip : public Window
{
  public:
    // Registers the "ZTitleTip" class once per process; raises
    // std::runtime_error when it cannot.
    CTitleTip();

    // Creates the hidden tip for a list window.
    virtual bool Create(HWND parentList);
    // Shows text over cell (list client coordinates) when it does not fit
    // there, inset pixels from the cell's left edge.
    void Show(RECT cell, const std::string& text, int inset);

    bool PreTranslateMessage(MSG& msg) override;

    const RECT& TitleRect() const { return m_rectTitle; }
    // The display scale its room around the text follows.
    void SetDpi(int dpi) { m_dpi = dpi; }
    // Releases the mouse and hides the tip, when it is shown.
    void Hide();

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnMouseMove(UINT flags, POINT point);

  private:
    // The window under a screen point, the list standing in for the tip.
    HWND TargetAt(POINT screen) const;
    void Paint(HDC dc) const;

    int m_dpi = kBaseDpi;
    DWORD m_dwLastLButtonDown = 0;
    HWND m_pParentWnd = nullptr;
    RECT m_rectTitle = {};
    std::string m_text;
};
