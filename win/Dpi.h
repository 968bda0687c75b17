#pragma once
// The display's scale. The program's sizes in pixels are its sizes at 96
// pixels per inch (100 %); at another scale they grow in proportion. A
// window is laid out at the DPI it was last given (at its creation, then by
// WM_DPICHANGED), never at one read back later: a window that moved to
// another screen is laid out for that screen. Functions that only newer
// Windows has (10 1607 and later) are looked up when first needed; on older
// systems the system DPI stands in for every window's.

#include <cstddef>
#include <windows.h>

#include <commctrl.h>

constexpr int kBaseDpi = 96;

// pixels (a size at 96 DPI) at dpi.
inline int Scaled(int pixels, int dpi)
{
    return MulDiv(pixels, dpi, kBaseDpi);
}

// The DPI the system draws at, fixed for the session.
int SystemDpi();
// The DPI of a window's screen, or the system's where Windows cannot tell.
int WindowDpi(HWND hwnd);

// A system metric (SM_CXVSCROLL, ...) at dpi.
int MetricForDpi(int index, int dpi);
// AdjustWindowRectEx at dpi.
void AdjustFrameForDpi(RECT& rect, DWORD style, bool menu, DWORD exStyle, int dpi);

// The system's fonts at dpi: the one under icons (lists use it), and the
// status bar's.
LOGFONTW IconTitleFont(int dpi);
LOGFONTW StatusFont(int dpi);

// A bitmap resource of buttons side by side, each of one size.
struct ButtonArt
{
    int resource;
    SIZE button;
};

// An image list of `count` buttons of size `cell`: of the drawings given
// (smallest first), the largest whose buttons fit the cell, each button
// centred in it. Its silver background is transparent and its colours are
// the system's button colours, as a toolbar's own bitmap gets them. The
// caller destroys it; nullptr when it cannot be made.
HIMAGELIST ButtonImages(HINSTANCE instance, const ButtonArt* art, std::size_t drawings, int count,
                        SIZE cell);

// A font this object owns; made anew for each DPI.
class Font
{
  public:
    Font() = default;
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Replaces the font by a new one of that description; false when the
    // system cannot make it (the old one is kept then).
    bool Reset(const LOGFONTW& description);
    HFONT Handle() const { return m_font; }

  private:
    HFONT m_font = nullptr;
};
