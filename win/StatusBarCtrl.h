#pragma once
// A status bar at the bottom of a window: a message pane that takes the
// room left, then a pane per lock key (Caps Lock, Num Lock, Scroll Lock)
// that shows its text while that key is on, each as wide as its text, all
// at the window's display scale.

#include "win/Dpi.h"

#include <string>
#include <vector>
#include <windows.h>

class StatusBarCtrl
{
  public:
    struct Indicator
    {
        int key; // VK_CAPITAL, VK_NUMLOCK, VK_SCROLL
        std::string text;
    };

    bool Create(HWND parent, UINT id, int dpi, std::vector<Indicator> indicators);
    HWND Handle() const { return m_hwnd; }
    bool IsVisible() const { return m_hwnd && IsWindowVisible(m_hwnd); }
    void Toggle() { ShowWindow(m_hwnd, IsVisible() ? SW_HIDE : SW_SHOW); }

    // The system's status font at that scale: the bar does not follow a
    // change of scale by itself.
    void SetDpi(int dpi);
    void SetMessageText(const std::string& text);
    // Lays the bar out along the bottom of a parent client area that wide;
    // its height, 0 while hidden.
    int Place(int clientWidth);
    // The room the indicator panes need.
    int IndicatorsWidth() const;
    // Shows each indicator's text while its key is on; sets only what
    // changed, since it runs after every burst of messages.
    void UpdateIndicators();

  private:
    // The width of one indicator pane, drawn with dc.
    int IndicatorWidth(HDC dc, const Indicator& indicator) const;

    HWND m_hwnd = nullptr;
    int m_dpi = kBaseDpi;
    Font m_font;
    std::vector<Indicator> m_indicators;
};
