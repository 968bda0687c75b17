// The main window and its dialogs at the display's scale. The program's
// sizes are its sizes at 96 DPI; this program runs at 96, 120, 144 and 192
// (wine-run --dpi), and every size is checked against the DPI the process
// was started at. Wine treats every program as aware of the scale, as the
// manifest makes ours on Windows, and gives the system's fonts and metrics
// at that DPI.
#include "../core/Records.h"
#include "DialogAnswerer.h"
#include "Screenshot.h"
#include "ShellFixture.h"

#include "dialogs/PercentProgressCtrl.h"
#include "dialogs/ProgressDlg.h"
#include "win/Dpi.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

// A picture of a window drawn into memory (the list and our own controls
// answer WM_PRINTCLIENT; Wine cannot read the screen back).
class Picture
{
  public:
    Picture(int width, int height)
        : m_width(width), m_height(height), m_screen(GetDC(nullptr)),
          m_dc(CreateCompatibleDC(m_screen)),
          m_bitmap(CreateCompatibleBitmap(m_screen, width, height))
    {
        m_old = SelectObject(m_dc, m_bitmap);
        const RECT whole = {0, 0, width, height};
        FillRect(m_dc, &whole, GetSysColorBrush(COLOR_WINDOW));
    }
    ~Picture()
    {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
        ReleaseDC(nullptr, m_screen);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    HDC Dc() const { return m_dc; }
    // The smallest rectangle within `area` holding every pixel unlike `background`.
    RECT Ink(const RECT& area, COLORREF background) const
    {
        RECT ink = {area.right, area.bottom, area.left, area.top};
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (GetPixel(m_dc, x, y) != background) {
                    ink.left = std::min<LONG>(ink.left, x);
                    ink.top = std::min<LONG>(ink.top, y);
                    ink.right = std::max<LONG>(ink.right, x + 1);
                    ink.bottom = std::max<LONG>(ink.bottom, y + 1);
                }
        return ink;
    }

  private:
    int m_width;
    int m_height;
    HDC m_screen;
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old = nullptr;
};

// The sizes that follow the scale, as the main window has them now.
struct Layout
{
    SIZE button = {};
    SIZE image = {};
    int columns[4] = {};
    LONG listFont = 0;
    LONG headerFont = 0;
    LONG statusFont = 0;
    POINT minimum = {};

    bool operator==(const Layout& other) const
    {
        return button.cx == other.button.cx && button.cy == other.button.cy &&
               image.cx == other.image.cx && image.cy == other.image.cy &&
               std::equal(std::begin(columns), std::end(columns), std::begin(other.columns)) &&
               listFont == other.listFont && headerFont == other.headerFont &&
               statusFont == other.statusFont && minimum.x == other.minimum.x &&
               minimum.y == other.minimum.y;
    }
};

LONG FontHeight(HWND window)
{
    LOGFONTW font = {};
    GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font,
               &font);
    return font.lfHeight;
}

class Scale : public Shell
{
  protected:
    int Dpi() const { return WindowDpi(Frame()); }

    Layout Measure() const
    {
        Layout layout;
        HWND toolbar = frame->ToolBar();
        const LRESULT button = SendMessageW(toolbar, TB_GETBUTTONSIZE, 0, 0);
        layout.button = {LOWORD(button), HIWORD(button)};
        int width = 0, height = 0;
        ImageList_GetIconSize(
            reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0)), &width,
            &height);
        layout.image = {width, height};
        for (int c = 0; c < 4; ++c)
            layout.columns[c] = static_cast<int>(
                SendMessageW(List(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
        layout.listFont = FontHeight(List());
        layout.headerFont =
            FontHeight(reinterpret_cast<HWND>(SendMessageW(List(), LVM_GETHEADER, 0, 0)));
        layout.statusFont = FontHeight(frame->StatusBar());
        MINMAXINFO info = {};
        SendMessageW(Frame(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        layout.minimum = info.ptMinTrackSize;
        return layout;
    }

    // What the window's sizes must be at dpi, measured from its sizes at 96.
    void ExpectLaidOutFor(int dpi, const Layout& layout) const
    {
        const LRESULT padding = SendMessageW(frame->ToolBar(), TB_GETPADDING, 0, 0);
        const SIZE pad = {LOWORD(padding), HIWORD(padding)};
        const SIZE button = {Scaled(16 + pad.cx, dpi), Scaled(15 + pad.cy, dpi)};
        EXPECT_EQ(layout.button.cx, button.cx);
        EXPECT_EQ(layout.button.cy, button.cy);
        EXPECT_EQ(layout.image.cx, button.cx - pad.cx);
        EXPECT_EQ(layout.image.cy, button.cy - pad.cy);
        const int columns[] = {50, 300, 150, 150};
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(layout.columns[c], Scaled(columns[c], dpi)) << "column " << c;
        EXPECT_EQ(layout.listFont, IconTitleFont(dpi).lfHeight);
        EXPECT_EQ(layout.headerFont, layout.listFont);
        EXPECT_EQ(layout.statusFont, StatusFont(dpi).lfHeight);
    }

    // Sends what Windows sends when the window moves to a screen of dpi.
    void ChangeDpi(int dpi)
    {
        RECT window;
        GetWindowRect(Frame(), &window);
        RECT suggested = {window.left, window.top,
                          window.left + MulDiv(window.right - window.left, dpi, current),
                          window.top + MulDiv(window.bottom - window.top, dpi, current)};
        SendMessageW(Frame(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        current = dpi;
        PumpMessages();
    }

    // Where a cell's text starts, on the screen: where the list draws it.
    int CellTextLeft(int row, int column)
    {
        RECT client;
        GetClientRect(List(), &client);
        Picture picture(client.right, client.bottom);
        SendMessageW(List(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(picture.Dc()),
                     PRF_CLIENT | PRF_ERASEBKGND);
        RECT cell = {LVIR_LABEL, column, 0, 0};
        SendMessageW(List(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&cell));
        cell.right = std::min(cell.right, client.right);
        const RECT ink = picture.Ink(cell, GetSysColor(COLOR_WINDOW));
        POINT left = {ink.left, 0};
        ClientToScreen(List(), &left);
        return left.x;
    }

    int current = 0;
};

// A dialog procedure that leaves everything to the dialog manager (a
// function: on 32-bit Windows a dialog procedure is stdcall, which a lambda
// cannot be).
INT_PTR CALLBACK NoDialogProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// The left of the ink of text drawn at x = 0 with a window's font.
int InkOffset(HWND fontOf, const std::wstring& text)
{
    Picture picture(200, 100);
    HGDIOBJ old = SelectObject(picture.Dc(),
                               reinterpret_cast<HGDIOBJ>(SendMessageW(fontOf, WM_GETFONT, 0, 0)));
    SetBkMode(picture.Dc(), TRANSPARENT);
    TextOutW(picture.Dc(), 0, 0, text.c_str(), static_cast<int>(text.size()));
    SelectObject(picture.Dc(), old);
    return picture.Ink({0, 0, 200, 100}, GetSysColor(COLOR_WINDOW)).left;
}

} // namespace

// The buttons are the 96-DPI buttons scaled; their pictures are the ones
// drawn for the largest size that fits, centred (16 x 15 at 96 and 120,
// 24 x 23 at 144, 32 x 30 at 192).
TEST_F(Scale, ToolbarButtonsAndTheirPictures)
{
    const int dpi = Dpi();
    const Layout layout = Measure();
    ExpectLaidOutFor(dpi, layout);

    const int drawn = dpi >= 192 ? 32 : dpi >= 144 ? 24 : 16;
    const int smaller = drawn == 32 ? 24 : drawn == 24 ? 16 : 0;
    Picture picture(layout.image.cx, layout.image.cy);
    // The second button, an open folder, fills its drawing's width but
    // for a few pixels.
    ImageList_Draw(
        reinterpret_cast<HIMAGELIST>(SendMessageW(frame->ToolBar(), TB_GETIMAGELIST, 0, 0)), 1,
        picture.Dc(), 0, 0, ILD_TRANSPARENT);
    const RECT ink =
        picture.Ink({0, 0, layout.image.cx, layout.image.cy}, GetSysColor(COLOR_WINDOW));
    EXPECT_GT(ink.right - ink.left, smaller);
    EXPECT_LE(ink.right - ink.left, drawn);
    // Centred: the drawing's margins differ by at most its own asymmetry.
    const int left = ink.left, right = layout.image.cx - ink.right;
    EXPECT_LE(std::abs(left - right), (drawn - (ink.right - ink.left)) + 1) << left << " " << right;
}

TEST_F(Scale, StatusPanesFitTheirTexts)
{
    const int dpi = Dpi();
    HWND status = frame->StatusBar();
    HDC dc = GetDC(status);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(status, WM_GETFONT, 0, 0)));
    for (int pane = 1; pane <= 3; ++pane) {
        RECT rect;
        SendMessageW(status, SB_GETRECT, static_cast<WPARAM>(pane),
                     reinterpret_cast<LPARAM>(&rect));
        const std::wstring text = Wide(LoadResourceString(pane == 1   ? ID_INDICATOR_CAPS
                                                          : pane == 2 ? ID_INDICATOR_NUM
                                                                      : ID_INDICATOR_SCRL));
        SIZE size = {};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        EXPECT_GE(rect.right - rect.left, size.cx + Scaled(8, dpi)) << "pane " << pane;
        EXPECT_GE(rect.bottom - rect.top, size.cy) << "pane " << pane;
    }
    SelectObject(dc, old);
    ReleaseDC(status, dc);
}

// At its smallest the window keeps the message pane its 200 pixels (at 96
// DPI) beside the indicators, and 200 pixels of client area.
TEST_F(Scale, TheSmallestWindowKeepsItsRoom)
{
    const int dpi = Dpi();
    SetWindowPos(Frame(), nullptr, 0, 0, 10, 10, SWP_NOMOVE | SWP_NOZORDER);
    PumpMessages();
    RECT client;
    GetClientRect(Frame(), &client);
    EXPECT_GE(client.bottom - client.top, Scaled(200, dpi) - 1);
    RECT pane;
    SendMessageW(frame->StatusBar(), SB_GETRECT, 0, reinterpret_cast<LPARAM>(&pane));
    EXPECT_GE(pane.right - pane.left, Scaled(200, dpi) - 2);
}

// The tip's text stands on the cell's text. Its room before the text is the
// 96-DPI room scaled, as Windows' list scales its own padding with the
// window's DPI; Wine's list keeps its 96-DPI padding at every scale, so
// under Wine the tip's text stands that difference further right (none at
// 96 DPI, where both meet exactly).
TEST_F(Scale, TheTitleTipLiesOverItsCell)
{
    CStampelView& view = frame->GetActiveView();
    const std::string path = "C:\\Документы\\Архив 2003\\Приказы по основной деятельности\\"
                             "Приказы о назначении на должность\\prikaz-0001.rla";
    view.AddRow(path, FileDates{});
    SetForegroundWindow(Frame());
    SetFocus(List());
    PumpMessages();
    const int cellText = CellTextLeft(0, 1);

    RECT row = {LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(List(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    const int pathLeft =
        row.left + static_cast<int>(SendMessageW(List(), LVM_GETCOLUMNWIDTH, 0, 0));
    SendMessageW(List(), WM_MOUSEMOVE, 0, MAKELPARAM(pathLeft + 20, (row.top + row.bottom) / 2));
    HWND tip = view.TitleTip().Handle();
    ASSERT_TRUE(IsWindowVisible(tip));
    POINT tipClient = {0, 0};
    ClientToScreen(tip, &tipClient);
    const int winePadding = Scaled(6, Dpi()) - 6;
    EXPECT_NEAR(tipClient.x + InkOffset(List(), Wide(path)), cellText + winePadding, 1);

    // Its height is the row's, its top the row's top less the border.
    RECT tipRect;
    GetWindowRect(tip, &tipRect);
    POINT rowTop = {0, row.top};
    ClientToScreen(List(), &rowTop);
    EXPECT_EQ(tipRect.top, rowTop.y - 1);
    EXPECT_EQ(tipRect.bottom - tipRect.top, row.bottom - row.top + 1);
    view.TitleTip().Hide();
}

// The percentage grows with the scale: the ink of "50%" is as many times
// taller as the scale is larger than 96 DPI; the progress dialog hands its
// bar the scale of its screen.
TEST_F(Scale, ThePercentageGrowsWithTheScale)
{
    CProgressDlg progress(100, "Обработка файлов", List());
    ASSERT_TRUE(progress.Handle());
    auto* bar = dynamic_cast<CPercentProgressCtrl*>(
        Window::FromHandle(GetDlgItem(progress.Handle(), IDC_PROGRESS)));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Dpi(), Dpi());

    const auto inkHeight = [&](int dpi) {
        bar->SetDpi(dpi);
        const RECT area = {0, 0, 300, 80};
        Picture picture(area.right, area.bottom);
        bar->SetPos(0);
        bar->Draw(picture.Dc(), area);
        return picture.Ink(area, GetSysColor(COLOR_WINDOW)).bottom -
               picture.Ink(area, GetSysColor(COLOR_WINDOW)).top;
    };
    const int at96 = inkHeight(96);
    for (const int dpi : {120, 144, 192}) {
        SCOPED_TRACE(dpi);
        EXPECT_NEAR(inkHeight(dpi), MulDiv(at96, dpi, 96), 1 + dpi / 96);
    }
}

// No static text of our dialogs is wider (or, wrapped, taller) than its
// control. Wine's fonts are not Windows', so this says more about Wine's
// rendering than about Windows'; it still catches a layout that only fits
// at 96 DPI.
TEST_F(Scale, DialogTextsFitTheirControls)
{
    for (const int id : {IDD_OPTIONS, IDD_PROGRESS, IDD_ABOUTBOX}) {
        SCOPED_TRACE(id);
        HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), Frame(),
                                         NoDialogProc, 0);
        ASSERT_TRUE(dialog);
        int statics = 0;
        for (HWND child = GetWindow(dialog, GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            wchar_t className[32] = {};
            GetClassNameW(child, className, 32);
            const std::wstring text = Wide(GetText(child));
            if (lstrcmpiW(className, L"Static") != 0 || text.empty() ||
                (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                continue;
            ++statics;
            RECT control;
            GetClientRect(child, &control);
            HDC dc = GetDC(child);
            HGDIOBJ old =
                SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(child, WM_GETFONT, 0, 0)));
            RECT needed = control;
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
                      DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
            SelectObject(dc, old);
            ReleaseDC(child, dc);
            EXPECT_LE(needed.right - needed.left, control.right) << Narrow(text);
            EXPECT_LE(needed.bottom - needed.top, control.bottom) << Narrow(text);
        }
        EXPECT_GT(statics, 0);
        DestroyWindow(dialog);
    }
}

// What Windows sends when the window moves to a screen of another scale
// lays it out as a start at that scale does; and back.
TEST_F(Scale, AChangeOfScaleLaysTheWindowOutAgain)
{
    current = Dpi();
    // Small enough that twice its size fits on the screen.
    SetWindowPos(Frame(), nullptr, 0, 0, Scaled(500, current), Scaled(400, current), SWP_NOZORDER);
    PumpMessages();
    const Layout start = Measure();
    // A column the user dragged wider scales along.
    SendMessageW(List(), LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(Scaled(400, current), 0));
    for (const int dpi : {96, 120, 144, 192}) {
        if (dpi == current)
            continue;
        SCOPED_TRACE(dpi);
        RECT before;
        GetWindowRect(Frame(), &before);
        const int previous = current;
        ChangeDpi(dpi);
        Layout changed = Measure();
        EXPECT_NEAR(changed.columns[1], Scaled(400, dpi), 1);
        changed.columns[1] = Scaled(300, dpi);
        ExpectLaidOutFor(dpi, changed);
        RECT after;
        GetWindowRect(Frame(), &after);
        // The window takes the rectangle Windows suggests.
        EXPECT_EQ(after.right - after.left, MulDiv(before.right - before.left, dpi, previous));
        ChangeDpi(Dpi());
        Layout back = Measure();
        EXPECT_NEAR(back.columns[1], Scaled(400, Dpi()), 1);
        back.columns[1] = start.columns[1];
        EXPECT_TRUE(back == start);
    }
}

// Pictures of the window after a batch, of Options and of the progress
// dialog at this scale, kept for a person to look at.
TEST_F(Scale, PicturesAtThisScale)
{
    if (!PicturesAreTaken())
        GTEST_SKIP() << "pictures are taken under Wine only";
    const std::string suffix = "-" + std::to_string(Dpi()) + "dpi";
    TempFolder folder;
    std::vector<std::string> paths;
    for (const char* name : {"prikaz-0001.rla", "prikaz-0002.rla", "rasporyazhenie-0017.rla"}) {
        paths.push_back(folder.Path(name));
        WriteBytes(paths.back(), kRecord);
    }
    SetForegroundWindow(Frame());
    Drop(paths);
    ASSERT_EQ(frame->GetActiveView().RowCount(), 3);
    const std::string main = SaveScreenshot(Frame(), "main-window" + suffix);
    EXPECT_FALSE(main.empty());
    const std::string options =
        PictureOfDialog("options-dialog" + suffix, [this] { Command(ID_TOOLS_OPTIONS); });
    EXPECT_FALSE(options.empty());
    CProgressDlg progress(6, "Обработка файлов", List());
    progress.SetPosition(3);
    const std::string during = SaveScreenshot(progress.Handle(), "progress-dialog" + suffix);
    EXPECT_FALSE(during.empty());
    std::printf("pictures: %s %s %s\n", main.c_str(), options.c_str(), during.c_str());
}

// Floating, the toolbar sits in a small window whose client area holds its
// scaled buttons exactly, frame and caption at this scale around them.
TEST_F(Scale, TheFloatingToolbarFitsItsWindow)
{
    DockBar& dock = frame->ToolBarDock();
    dock.Float({100, 100});
    PumpMessages();
    HWND floating = GetParent(frame->ToolBar());
    ASSERT_NE(floating, Frame());
    RECT client, toolbar;
    GetClientRect(floating, &client);
    GetWindowRect(frame->ToolBar(), &toolbar);
    EXPECT_EQ(client.right, toolbar.right - toolbar.left);
    EXPECT_EQ(client.bottom, toolbar.bottom - toolbar.top);
    const LRESULT padding = SendMessageW(frame->ToolBar(), TB_GETPADDING, 0, 0);
    EXPECT_EQ(toolbar.bottom - toolbar.top, Scaled(15 + HIWORD(padding), Dpi()));
    dock.Dock(DockBar::Side::Top);
}
