// The percentage bar as pixels: drawn into a bitmap of its own and read back.
#include "win/Text.h"
#include "dialogs/OffscreenDC.h"
#include "dialogs/PercentProgressCtrl.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 256, kHeight = 20;

class PercentBar : public testing::Test
{
  protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        const RECT place = {50, 50, 450, 200};
        ASSERT_TRUE(
            parent.Create(0, L"Полоса", WS_OVERLAPPEDWINDOW | WS_VISIBLE, place, nullptr, 0));
        HWND control = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 10, 10,
                                       kWidth, kHeight, parent.Handle(), nullptr, nullptr, nullptr);
        ASSERT_TRUE(bar.Subclass(control));
        // Count the bar's paints from outside, behind its own procedure.
        s_paints = 0;
        s_original = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountPaints)));
    }
    void TearDown() override
    {
        SetWindowLongPtrW(bar.Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_original));
    }

    // The bar's picture, row by row.
    std::vector<COLORREF> Picture()
    {
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
        HGDIOBJ old = SelectObject(memory, bitmap);
        bar.Draw(memory, RECT{0, 0, kWidth, kHeight});
        std::vector<COLORREF> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels.push_back(GetPixel(memory, x, y));
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return pixels;
    }
    static COLORREF At(const std::vector<COLORREF>& picture, int x, int y)
    {
        return picture[static_cast<std::size_t>(y * kWidth + x)];
    }
    static int Count(const std::vector<COLORREF>& picture, COLORREF colour, int fromX, int toX)
    {
        int count = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = fromX; x < toX; ++x)
                count += At(picture, x, y) == colour;
        return count;
    }

    static LRESULT CALLBACK CountPaints(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_PAINT)
            ++s_paints;
        return CallWindowProcW(s_original, hwnd, message, wParam, lParam);
    }

    static inline int s_paints = 0;
    static inline WNDPROC s_original = nullptr;
    Window parent;
    CPercentProgressCtrl bar;
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
};

} // namespace

TEST_F(PercentBar, EmptyHalfAndFull)
{
    bar.SetPos(0);
    auto picture = Picture();
    EXPECT_EQ(At(picture, 0, 0), window);
    EXPECT_GT(Count(picture, highlight, 0, kWidth), 0); // "0%" in the bar's colour

    bar.SetPos(50);
    picture = Picture();
    // 128 of 256 pixels filled.
    EXPECT_EQ(At(picture, 127, 0), highlight);
    EXPECT_EQ(At(picture, 128, 0), window);
    EXPECT_EQ(At(picture, 127, kHeight - 1), highlight);
    EXPECT_EQ(At(picture, 128, kHeight - 1), window);
    // The centred text crosses the edge: left of it the text has the
    // colour of the rest, right of it the colour of the bar.
    EXPECT_GT(Count(picture, window, 100, 128), 0);
    EXPECT_GT(Count(picture, highlight, 128, 156), 0);

    bar.SetPos(100);
    picture = Picture();
    EXPECT_EQ(At(picture, 0, 0), highlight);
    EXPECT_EQ(At(picture, kWidth - 1, kHeight - 1), highlight);
    EXPECT_GT(Count(picture, window, 0, kWidth), 0); // "100%" in the rest's colour
}

TEST_F(PercentBar, PositionsShowTheirPercentCutInDoublePrecision)
{
    struct Case
    {
        int position;
        const char* shown;
    };
    for (const Case& c : {Case{29, "28%"}, Case{57, "56%"}, Case{58, "57%"}, Case{45, "45%"}}) {
        bar.SetPos(c.position);
        SetText(bar.Handle(), c.shown);
        const auto withText = Picture();
        SetText(bar.Handle(), "");
        EXPECT_EQ(Picture(), withText) << c.position;
    }
}

TEST_F(PercentBar, RepaintsOnlyWhenTheFilledWidthChanges)
{
    bar.SetPos(10);
    const int afterFirst = s_paints;
    EXPECT_GE(afterFirst, 1);
    EXPECT_EQ(bar.SetPos(10), 10); // same width: no paint
    EXPECT_EQ(s_paints, afterFirst);
    EXPECT_EQ(bar.SetPos(11), 10);
    EXPECT_EQ(s_paints, afterFirst + 1);
    // After a resize the same position paints again.
    SetWindowPos(bar.Handle(), nullptr, 0, 0, kWidth, kHeight + 1, SWP_NOMOVE | SWP_NOZORDER);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    const int afterResize = s_paints;
    bar.SetPos(11);
    EXPECT_EQ(s_paints, afterResize + 1);
}

TEST_F(PercentBar, AWindowTextReplacesThePercentage)
{
    bar.SetPos(50);
    const auto percent = Picture();
    // The text comes back as it went in, its length counted in UTF-16
    // units (the emoji is two), whatever the system's code page.
    const struct
    {
        const wchar_t* shown;
        int length;
    } cases[] = {{L"abc", 3}, {L"Готово: половина", 16}, {L"Ελλάδα 日本 😀", 12}};
    for (const auto& c : cases) {
        SetWindowTextW(bar.Handle(), c.shown);
        wchar_t text[32] = {};
        EXPECT_EQ(GetWindowTextW(bar.Handle(), text, static_cast<int>(std::size(text))), c.length);
        EXPECT_EQ(GetWindowTextLengthW(bar.Handle()), c.length);
        EXPECT_STREQ(text, c.shown);
        EXPECT_EQ(GetText(bar.Handle()), Narrow(c.shown));
        EXPECT_NE(Picture(), percent) << Narrow(c.shown);
    }
    // A buffer too short takes what fits.
    wchar_t cut[4] = {};
    EXPECT_EQ(GetWindowTextW(bar.Handle(), cut, 4), 3);
    EXPECT_STREQ(cut, L"Ελλ");
    SetWindowTextW(bar.Handle(), nullptr);
    EXPECT_EQ(Picture(), percent);
    wchar_t text[16] = {};
    EXPECT_EQ(GetWindowTextW(bar.Handle(), text, static_cast<int>(std::size(text))), 0);
}

TEST_F(PercentBar, WithoutAWindowSetPosChangesNothing)
{
    CPercentProgressCtrl detached;
    EXPECT_EQ(detached.SetPos(40), -1);
    EXPECT_EQ(detached.GetPos(), 0);
}

namespace {

// The value changes the bar announces, as a screen reader hears of them
// (an out-of-context hook: delivered through this thread's queue).
std::vector<HWND> g_announced;

void CALLBACK Heard(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD)
{
    if (event == EVENT_OBJECT_VALUECHANGE && object == OBJID_CLIENT && child == CHILDID_SELF)
        g_announced.push_back(hwnd);
}

} // namespace

// To a screen reader the bar is a progress bar: Windows' accessibility
// proxy of the progress class reads its position and range from it (the
// position is the bar's own, never the control's beneath), a change of the
// percentage is announced once, and it has a name of its own. Wine has no
// such proxy and its annotation service does nothing: what the bar answers
// and asks for is what is checked; a person with a screen reader on
// Windows hears the rest.
TEST_F(PercentBar, AScreenReaderHearsItsValueAndName)
{
    g_announced.clear();
    HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr, Heard,
                        GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    const auto heard = [] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        const auto count = g_announced.size();
        g_announced.clear();
        return count;
    };
    bar.SetPos(51);
    EXPECT_EQ(SendMessageW(bar.Handle(), PBM_GETPOS, 0, 0), 51);
    EXPECT_EQ(heard(), 1u);
    bar.SetPos(51);
    EXPECT_EQ(heard(), 0u);
    bar.SetPos(52);
    EXPECT_EQ(heard(), 1u);
    PBRANGE range = {-1, -1};
    EXPECT_EQ(SendMessageW(bar.Handle(), PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 0);
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 100);
    EXPECT_EQ(SendMessageW(bar.Handle(), PBM_GETRANGE, FALSE, 0), 100);
    UnhookWinEvent(hook);

    bar.SetAccessibleName("Выполнено");
    EXPECT_EQ(bar.AccessibleName(), "Выполнено");
}

TEST(OffscreenDC, CopiesThePictureInOneBlock)
{
    HDC screen = GetDC(nullptr);
    HDC target = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 30);
    HGDIOBJ old = SelectObject(target, bitmap);
    HRGN clip = CreateRectRgn(10, 5, 30, 25);
    SelectClipRgn(target, clip);
    {
        COffscreenDC offscreen(target);
        EXPECT_NE(offscreen.Handle(), target);
        SetPixel(offscreen, 12, 7, RGB(255, 0, 0));
        EXPECT_NE(GetPixel(target, 12, 7), RGB(255, 0, 0)); // not yet
    }
    EXPECT_EQ(GetPixel(target, 12, 7), RGB(255, 0, 0));
    SelectObject(target, old);
    DeleteObject(clip);
    DeleteObject(bitmap);
    DeleteDC(target);
    ReleaseDC(nullptr, screen);
}
