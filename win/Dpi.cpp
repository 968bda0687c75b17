/*
 * Gives metrics, window frames and fonts for a DPI, builds toolbar images and owns fonts. Each
 * newer user32 function is looked up once and kept in a static. Without it, the values for the
 * system DPI are taken, and metrics and font heights are scaled from there by dpi / SystemDpi().
 */
#include "win/Dpi.h"

namespace {

// A function of user32 that older systems lack, or nullptr.
template <typename Function> Function User32(const char* name)
{
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using GetSystemMetricsForDpiFunction = int(WINAPI*)(int, UINT);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using SystemParametersInfoForDpiFunction = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);

// A system parameter (SPI_GET...) at dpi; without SystemParametersInfoForDpi
// (before Windows 10 1607), the system DPI's, and false: the caller scales it.
template <class Parameter> bool ParameterForDpi(UINT action, Parameter& value, int dpi)
{
    static const auto forDpi =
        User32<SystemParametersInfoForDpiFunction>("SystemParametersInfoForDpi");
    // A call that fails also falls through to the system DPI's value. A structure with a size
    // member must come in with it filled.
    if (forDpi && forDpi(action, sizeof value, &value, 0, static_cast<UINT>(dpi)))
        return true;
    SystemParametersInfoW(action, sizeof value, &value, 0);
    return false;
}

} // namespace

int SystemDpi()
{
    static const int dpi = [] {
        HDC screen = GetDC(nullptr);
        const int found = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
        if (screen)
            ReleaseDC(nullptr, screen);
        return found > 0 ? found : kBaseDpi;
    }();
    return dpi;
}

int WindowDpi(HWND hwnd)
{
    static const auto forWindow = User32<GetDpiForWindowFunction>("GetDpiForWindow");
    // A null window, or a 0 from Windows, leads to the system DPI.
    const UINT dpi = forWindow && hwnd ? forWindow(hwnd) : 0;
    return dpi ? static_cast<int>(dpi) : SystemDpi();
}

int MetricForDpi(int index, int dpi)
{
    static const auto forDpi = User32<GetSystemMetricsForDpiFunction>("GetSystemMetricsForDpi");
    if (forDpi)
        return forDpi(index, static_cast<UINT>(dpi));
    // MulDiv rounds to the nearest: a metric of 17 at a system DPI of 96 becomes 26 at 144.
    return MulDiv(GetSystemMetrics(index), dpi, SystemDpi());
}

void AdjustFrameForDpi(RECT& rect, DWORD style, bool menu, DWORD exStyle, int dpi)
{
    static const auto forDpi = User32<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
    if (!forDpi || !forDpi(&rect, style, menu, exStyle, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&rect, style, menu, exStyle);
}

LOGFONTW IconTitleFont(int dpi)
{
    LOGFONTW font = {};
    // A negative height keeps its sign: -12 at 96 DPI becomes -18 at 144.
    if (!ParameterForDpi(SPI_GETICONTITLELOGFONT, font, dpi))
        font.lfHeight = MulDiv(font.lfHeight, dpi, SystemDpi());
    return font;
}

LOGFONTW StatusFont(int dpi)
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!ParameterForDpi(SPI_GETNONCLIENTMETRICS, metrics, dpi))
        metrics.lfStatusFont.lfHeight = MulDiv(metrics.lfStatusFont.lfHeight, dpi, SystemDpi());
    return metrics.lfStatusFont;
}

HIMAGELIST ButtonImages(HINSTANCE instance, const ButtonArt* art, std::size_t drawings, int count,
                        SIZE cell)
{
    const ButtonArt* chosen = art;
    // The first drawing stands even if it is too large. As the sizes ascend, the last fit wins: of
    // 16, 24 and 32 pixels, a 28 pixel cell gets 24.
    for (std::size_t i = 1; i < drawings; ++i)
        if (art[i].button.cx <= cell.cx && art[i].button.cy <= cell.cy)
            chosen = &art[i];
    HBITMAP drawing = CreateMappedBitmap(instance, chosen->resource, 0, nullptr, 0);
    if (!drawing)
        return nullptr;
    HDC screen = GetDC(nullptr);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    // Made to match the screen, because a new memory DC holds a monochrome bitmap and would give a
    // strip without colours.
    HBITMAP strip = CreateCompatibleBitmap(screen, cell.cx * count, cell.cy);
    ReleaseDC(nullptr, screen);
    HIMAGELIST images = nullptr;
    if (from && to && strip) {
        HGDIOBJ oldFrom = SelectObject(from, drawing);
        HGDIOBJ oldTo = SelectObject(to, strip);
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        SetBkColor(to, face);
        const RECT whole = {0, 0, cell.cx * count, cell.cy};
        ExtTextOutW(to, 0, 0, ETO_OPAQUE, &whole, nullptr, 0, nullptr);
        const SIZE button = chosen->button;
        // A 16 by 15 button in a 24 by 22 cell is set in by 4 and 3 pixels, so button 2 goes from
        // x 32 to x 52.
        for (int i = 0; i < count; ++i)
            BitBlt(to, i * cell.cx + (cell.cx - button.cx) / 2, (cell.cy - button.cy) / 2,
                   button.cx, button.cy, from, i * button.cx, 0, SRCCOPY);
        // Both bitmaps must leave their DCs first: the image list cannot read a bitmap that is
        // still selected, nor can it be deleted.
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        images = ImageList_Create(cell.cx, cell.cy, ILC_COLOR24 | ILC_MASK, count, 0);
        // Pixels of the face colour, which filled the strip, become transparent. The list copies
        // the strip, so it can be deleted below.
        if (images && ImageList_AddMasked(images, strip, face) < 0) {
            ImageList_Destroy(images);
            images = nullptr;
        }
    }
    if (strip)
        DeleteObject(strip);
    if (to)
        DeleteDC(to);
    if (from)
        DeleteDC(from);
    DeleteObject(drawing);
    return images;
}

Font::~Font()
{
    if (m_font)
        DeleteObject(m_font);
}

bool Font::Reset(const LOGFONTW& description)
{
    HFONT font = CreateFontIndirectW(&description);
    if (!font)
        return false;
    // The old handle ends here; a window that was given it needs the new one by WM_SETFONT, as
    // StatusBarCtrl::SetDpi sends.
    if (m_font)
        DeleteObject(m_font);
    m_font = font;
    return true;
}
