/*
 * Runs a status bar control with the message in pane 0 and indicator n in pane n + 1. Place splits
 * the bar into panes, and UpdateIndicators fills them from the state of the keys. Pane widths are
 * measured in the bar's font, so a change of scale needs SetDpi first and then Place.
 */
#include "win/StatusBarCtrl.h"

#include "win/Text.h"

#include <commctrl.h>

namespace {

// A device context of the status bar with the bar's font selected, for
// measuring its texts.
class StatusBarDc
{
  public:
    explicit StatusBarDc(HWND bar) : m_bar(bar), m_dc(GetDC(bar))
    {
        // A new DC starts with the system's default font, which would give other widths than the
        // bar draws.
        m_old =
            SelectObject(m_dc, reinterpret_cast<HGDIOBJ>(SendMessageW(m_bar, WM_GETFONT, 0, 0)));
    }
    ~StatusBarDc()
    {
        SelectObject(m_dc, m_old);
        ReleaseDC(m_bar, m_dc);
    }
    StatusBarDc(const StatusBarDc&) = delete;
    StatusBarDc& operator=(const StatusBarDc&) = delete;
    operator HDC() const { return m_dc; }

  private:
    HWND m_bar;
    HDC m_dc;
    HGDIOBJ m_old;
};

} // namespace

bool StatusBarCtrl::Create(HWND parent, UINT id, int dpi, std::vector<Indicator> indicators)
{
    m_hwnd = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr,
                             WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | CCS_BOTTOM, 0, 0, 0, 0,
                             parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                             GetModuleHandleW(nullptr), nullptr);
    if (!m_hwnd)
        return false;
    m_indicators = std::move(indicators);
    SetDpi(dpi);
    return true;
}

void StatusBarCtrl::SetDpi(int dpi)
{
    m_dpi = dpi;
    if (m_font.Reset(StatusFont(m_dpi)))
        SendMessageW(m_hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.Handle()), FALSE);
}

void StatusBarCtrl::SetMessageText(const std::string& text)
{
    if (m_hwnd)
        SendMessageW(m_hwnd, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

// The 12 pixels are both margins together: at 144 DPI a text 40 wide needs 40 + 18 = 58. The text
// counts even while its key is off, so panes keep their width.
int StatusBarCtrl::IndicatorWidth(HDC dc, const Indicator& indicator) const
{
    // The text and a margin on either side.
    const int kMargins = Scaled(12, m_dpi);
    const std::wstring text = Wide(indicator.text);
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx + kMargins;
}

int StatusBarCtrl::IndicatorsWidth() const
{
    if (!m_hwnd)
        return 0;
    const StatusBarDc dc(m_hwnd);
    int width = 0;
    for (const Indicator& indicator : m_indicators)
        width += IndicatorWidth(dc, indicator);
    return width;
}

int StatusBarCtrl::Place(int clientWidth)
{
    if (!IsVisible())
        return 0;
    // On WM_SIZE the bar moves itself to the bottom of its parent, so its height is read only
    // afterwards.
    SendMessageW(m_hwnd, WM_SIZE, 0, 0);
    RECT bar;
    GetWindowRect(m_hwnd, &bar);
    // The indicator panes fit their texts, left of the size grip's room;
    // the message pane takes the rest.
    const StatusBarDc dc(m_hwnd);
    std::vector<int> edges(m_indicators.size() + 1);
    int right = clientWidth - MetricForDpi(SM_CXVSCROLL, m_dpi);
    // Works from the right: with a width of 600, a scroll bar of 17 and indicators of 40 and 50,
    // the right edges are 583, 533 and, for the message, 493.
    for (std::size_t pane = m_indicators.size(); pane >= 1; --pane) {
        edges[pane] = right;
        right -= IndicatorWidth(dc, m_indicators[pane - 1]);
    }
    edges[0] = right;
    // An edge of -1 stretches the last pane to the end of the bar.
    edges.back() = -1;
    SendMessageW(m_hwnd, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    return bar.bottom - bar.top;
}

void StatusBarCtrl::UpdateIndicators()
{
    if (!m_hwnd)
        return;
    wchar_t current[16];
    for (std::size_t index = 0; index < m_indicators.size(); ++index) {
        const WPARAM pane = index + 1;
        // The low bit is the toggle state; whether the key is held down is the high bit.
        const bool on = GetKeyState(m_indicators[index].key) & 1;
        const std::wstring text = on ? Wide(m_indicators[index].text) : std::wstring();
        current[0] = L'\0';
        // SB_GETTEXTW takes no buffer size, so the length is asked first: 15 characters and the
        // terminator fit.
        if (LOWORD(SendMessageW(m_hwnd, SB_GETTEXTLENGTHW, pane, 0)) < std::size(current))
            SendMessageW(m_hwnd, SB_GETTEXTW, pane, reinterpret_cast<LPARAM>(current));
        if (text != current)
            SendMessageW(m_hwnd, SB_SETTEXTW, pane, reinterpret_cast<LPARAM>(text.c_str()));
    }
}
