// The list's title tips, in this process: which cell a point is on, when a
// tip shows and where, and how clicks, keys and moves reach the list.
#include "view/TipListView.h"
#include "win/Application.h"

#include "Screenshot.h"

#include <commctrl.h>
#include <gtest/gtest.h>

namespace {

// Gives the tests an application object whose PreTranslateMessage can be called directly. There is
// nothing to start, since the fixture makes its own windows.
class TestApplication : public Application
{
  public:
    bool InitInstance() override { return true; }
};

// Builds a real list with four columns and three rows in a visible window. The cells start with
// texts that fit, and each test lengthens the one it needs. Mouse moves are sent straight to the
// list, while clicks and keys go through the application's message filter.
class TitleTips : public testing::Test
{
  protected:
    void SetUp() override
    {
        const RECT place = {100, 100, 620, 420};
        ASSERT_TRUE(
            parent.Create(0, L"Подсказки", WS_OVERLAPPEDWINDOW | WS_VISIBLE, place, nullptr, 0));
        ASSERT_TRUE(list.Create(parent.Handle(), 1));
        SetWindowLongW(List(), GWL_STYLE, GetWindowLongW(List(), GWL_STYLE) | LVS_REPORT);
        SendMessageW(List(), LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
        MoveWindow(List(), 0, 0, 404, 204, TRUE);
        // The columns end at 60, 180, 300 and 450, so the last one runs past the edge of a list
        // 404 pixels wide.
        const int widths[] = {60, 120, 120, 150};
        for (int c = 0; c < 4; ++c) {
            LVCOLUMNW column = {};
            column.mask = LVCF_WIDTH | LVCF_TEXT;
            column.cx = widths[c];
            column.pszText = const_cast<wchar_t*>(L"x");
            SendMessageW(List(), LVM_INSERTCOLUMNW, static_cast<WPARAM>(c),
                         reinterpret_cast<LPARAM>(&column));
        }
        for (int row = 0; row < 3; ++row) {
            // Column 0 comes first, because setting it creates the row; the other columns can only
            // be filled in a row that exists.
            SetCell(row, 0, std::to_string(row + 1));
            for (int c = 1; c < 4; ++c)
                SetCell(row, c, "ok");
        }
        // Tips depend on the list having the focus. The queue is then emptied, so that messages
        // from the set-up are not mistaken for ones a tip has posted.
        SetForegroundWindow(parent.Handle());
        SetFocus(List());
        Serve();
    }

    HWND List() const { return list.Handle(); }
    HWND Tip() { return list.TitleTip().Handle(); }

    // Inserts a row when column 0 of a row past the end is set, and otherwise changes the text of
    // an existing cell. With three rows, setting (3, 0) adds a fourth.
    void SetCell(int row, int column, const std::string& text)
    {
        // A copy that can be written to, because pszText is not a pointer to const.
        std::wstring wide = Wide(text);
        LVITEMW item = {};
        item.iItem = row;
        item.iSubItem = column;
        item.pszText = wide.data();
        if (column == 0 && row >= static_cast<int>(SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0))) {
            item.mask = LVIF_TEXT;
            SendMessageW(List(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        } else {
            SendMessageW(List(), LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                         reinterpret_cast<LPARAM>(&item));
        }
    }
    // Measures a text as the list draws it. A fresh device context holds the system font, so the
    // list's own has to be selected first or the limits in the tests would be off.
    int TextWidth(const std::string& text)
    {
        HDC dc = GetDC(List());
        HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(List(), WM_GETFONT, 0, 0)));
        const std::wstring wide = Wide(text);
        SIZE size = {};
        GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
        // The old font goes back in before the context is released, so the list's font is not left
        // selected in it.
        SelectObject(dc, old);
        ReleaseDC(List(), dc);
        return size.cx;
    }
    RECT RowRect(int row)
    {
        RECT rect = {LVIR_BOUNDS, 0, 0, 0};
        SendMessageW(List(), LVM_GETITEMRECT, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&rect));
        return rect;
    }
    // Starts from the row's left edge, which moves when the list is scrolled sideways, and adds
    // the widths of the columns before. For column 2 that is 60 + 120 = 180 from the edge.
    int ColumnLeft(int column)
    {
        int x = RowRect(0).left;
        for (int c = 0; c < column; ++c)
            x += static_cast<int>(
                SendMessageW(List(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
        return x;
    }
    // Centred only from top to bottom: 10 pixels from the left edge keeps the point in the visible
    // part of a wide or cut-off column.
    POINT CellCenter(int row, int column)
    {
        const RECT rect = RowRect(row);
        return {ColumnLeft(column) + 10, (rect.top + rect.bottom) / 2};
    }
    // Sent and not posted, so the tip has been shown or held back by the time this returns. The
    // flags are the buttons and keys held during the move.
    void MoveOverList(POINT point, UINT flags = 0)
    {
        SendMessageW(List(), WM_MOUSEMOVE, flags, MAKELPARAM(point.x, point.y));
    }
    // Shows the tip over a cell whose text is far too long for it.
    void ShowTipOver(int row, int column)
    {
        // A failed ASSERT in this helper leaves the helper only; the calling test goes on from
        // there.
        SetCell(row, column, std::string(80, 'W'));
        MoveOverList(CellCenter(row, column));
        ASSERT_TRUE(IsWindowVisible(Tip()));
        ASSERT_EQ(GetCapture(), Tip());
    }
    // Offers a message to the tip as the message loop would.
    bool ToTip(UINT message, WPARAM wParam, POINT tipClient)
    {
        // The message is only offered to the filter and not dispatched. True means it was taken;
        // the time is the current tick count.
        MSG msg = {Tip(),          message, wParam, MAKELPARAM(tipClient.x, tipClient.y),
                   GetTickCount(), {}};
        return app.PreTranslateMessage(msg);
    }
    // Takes the message the tip posted to the list, if there is one.
    bool Posted(UINT message, MSG& msg)
    {
        // Takes out one message of exactly this kind and leaves the others queued. False means
        // that none was waiting, which some tests expect.
        return PeekMessageW(&msg, List(), message, message, PM_REMOVE);
    }
    void Serve()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // The search starts before the first row, which is what -1 asks for, and the result is -1 when
    // no row is selected.
    int SelectedRow()
    {
        return static_cast<int>(
            SendMessageW(List(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }

    // Members are destroyed from last to first: the list before its parent window, and the
    // application after both.
    TestApplication app;
    Window parent;
    CTipListView list;
};

} // namespace

// Takes one row from the table for each place a point can be in: inside a column, on a border, in
// the cut-off column, in the last row and below it. The found row is the result, and the cell and
// column come back through the pointers.
TEST_F(TitleTips, CellRectFromPointFindsTheCell)
{
    const RECT row0 = RowRect(0), row2 = RowRect(2);
    RECT client;
    GetClientRect(List(), &client);
    struct Case
    {
        const char* name;
        POINT point;
        int row;
        int column;
        LONG left, right;
    };
    const int middle = (row0.top + row0.bottom) / 2;
    const Case cases[] = {
        {"column 0", {row0.left + 5, middle}, 0, 0, row0.left, row0.left + 60},
        {"column 1", {row0.left + 100, middle}, 0, 1, row0.left + 60, row0.left + 180},
        {"column 2", {row0.left + 200, middle}, 0, 2, row0.left + 180, row0.left + 300},
        {"column 3, cut at the edge",
         {row0.left + 350, middle},
         0,
         3,
         row0.left + 300,
         client.right},
        {"on the boundary: the left column",
         {row0.left + 60, middle},
         0,
         0,
         row0.left,
         row0.left + 60},
        {"last row",
         {row0.left + 5, (row2.top + row2.bottom) / 2},
         2,
         0,
         row0.left,
         row0.left + 60},
        {"below the last row", {row0.left + 5, row2.bottom + 5}, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECT cell = {};
        int column = -1;
        EXPECT_EQ(list.CellRectFromPoint(c.point, &cell, &column), c.row);
        // Without a row there is no cell to compare, so in that case only the result -1 counts.
        if (c.row >= 0) {
            EXPECT_EQ(column, c.column);
            EXPECT_EQ(cell.left, c.left);
            // For the cut-off column this is the client area's edge and not the column's own end
            // at 450. On a border, x = 60 still belongs to column 0.
            EXPECT_EQ(cell.right, c.right);
            EXPECT_EQ(cell.top, c.row == 2 ? row2.top : row0.top);
        }
    }

    // Right of the last column but inside the row: no cell.
    SendMessageW(List(), LVM_SETCOLUMNWIDTH, 3, 50);
    RECT cell;
    // With the last column narrowed to 50 the columns end at 350, so 380 is still within the
    // client area but past the last cell.
    EXPECT_EQ(list.CellRectFromPoint(POINT{row0.left + 380, middle}, &cell), -1);

    // A list in another view has no cells for tips.
    SetWindowLongW(List(), GWL_STYLE,
                   (GetWindowLongW(List(), GWL_STYLE) & ~LVS_TYPEMASK) | LVS_LIST);
    EXPECT_EQ(list.CellRectFromPoint(POINT{row0.left + 5, middle}, &cell), -1);
}

TEST_F(TitleTips, ShowsOnlyWhenTheTextDoesNotFit)
{
    const std::string text = "01.02.2003 -> 15.06.2003";
    // The limit is worked out from the measured width, so the test holds with whatever font the
    // list uses.
    const int width = TextWidth(text);
    SetCell(1, 2, text);
    // Thirteen pixels more than the text is the narrowest column in which it counts as fitting.
    // One pixel less, as set below, brings the tip.
    SendMessageW(List(), LVM_SETCOLUMNWIDTH, 2, width + 13);
    MoveOverList(CellCenter(1, 2));
    EXPECT_FALSE(IsWindowVisible(Tip()));

    SendMessageW(List(), LVM_SETCOLUMNWIDTH, 2, width + 12);
    // The move is repeated, because changing the column's width does not by itself bring up a tip.
    MoveOverList(CellCenter(1, 2));
    ASSERT_TRUE(IsWindowVisible(Tip()));
    EXPECT_EQ(GetCapture(), Tip());
    // Named by the text it shows; never activated, so the focus (and a
    // screen reader's) stays on the list.
    EXPECT_EQ(GetText(Tip()), text);
    EXPECT_TRUE(GetWindowLongW(Tip(), GWL_EXSTYLE) & WS_EX_NOACTIVATE);
    EXPECT_NE(GetActiveWindow(), Tip());

    // Five pixels into the cell, as wide as the text and 3, one pixel taller
    // than the cell and one above it.
    const RECT row = RowRect(1);
    POINT cellTopLeft = {ColumnLeft(2), row.top};
    // The cell's corner is in client coordinates and GetWindowRect answers in screen coordinates,
    // so one has to be converted.
    ClientToScreen(List(), &cellTopLeft);
    RECT tip;
    GetWindowRect(Tip(), &tip);
    EXPECT_EQ(tip.left, cellTopLeft.x + 5);
    EXPECT_EQ(tip.right - tip.left, width + 3);
    EXPECT_EQ(tip.top, cellTopLeft.y - 1);
    EXPECT_EQ(tip.bottom - tip.top, row.bottom - row.top + 1);
    const RECT title = list.TitleTip().TitleRect();
    // The title rectangle is relative to the tip, which starts inside the cell, so its left and
    // top are negative. The right edge is the cell's width of width + 12 less the 5 pixels by
    // which the tip is set in.
    EXPECT_EQ(title.left, -6);
    EXPECT_EQ(title.top, -1);
    EXPECT_EQ(title.right, width + 12 - 5);
    EXPECT_EQ(title.bottom, row.bottom - row.top + 2);
}

TEST_F(TitleTips, ColumnZeroStartsAtItsLabel)
{
    // Thirty wide letters are more than a column of 60 pixels can show.
    SetCell(0, 0, std::string(30, 'W'));
    MoveOverList(CellCenter(0, 0));
    ASSERT_TRUE(IsWindowVisible(Tip()));
    RECT label = {LVIR_LABEL, 0, 0, 0};
    SendMessageW(List(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&label));
    POINT labelLeft = {label.left, label.top};
    ClientToScreen(List(), &labelLeft);
    RECT tip;
    GetWindowRect(Tip(), &tip);
    // In column 0 the place is measured from the label and not from the cell: two pixels into the
    // label instead of five into the cell.
    EXPECT_EQ(tip.left, labelLeft.x + 2);
    EXPECT_EQ(tip.right - tip.left, TextWidth(std::string(30, 'W')) + 3);
}

TEST_F(TitleTips, NoTipWithAButtonOrShiftOrCtrlHeld)
{
    // The text is far too long for the cell, so a plain move would bring the tip, and what holds
    // it back is the one flag each round passes.
    SetCell(0, 1, std::string(80, 'W'));
    for (const UINT flags :
         {UINT{MK_LBUTTON}, UINT{MK_RBUTTON}, UINT{MK_MBUTTON}, UINT{MK_SHIFT}, UINT{MK_CONTROL}}) {
        MoveOverList(CellCenter(0, 1), flags);
        EXPECT_FALSE(IsWindowVisible(Tip())) << flags;
    }
}

TEST_F(TitleTips, TheCutOffLastColumnIsMeasuredByItsVisiblePart)
{
    // Column 3 runs from 300 to 450 but the client area ends near 400: a
    // text that would fit the whole column does not fit its visible part.
    RECT client;
    GetClientRect(List(), &client);
    const int visible = client.right - ColumnLeft(3);
    std::string text = "W";
    // Adds letters until one more would pass visible - 3. With 100 pixels visible the text ends at
    // 97 or just below, which is over the 87 that fit there and under the 137 that fit the whole
    // column.
    while (TextWidth(text + "W") <= visible - 13 + 10)
        text += "W";
    // These two check the made-up text and not the tip: in a font with a very broad W the last
    // step could end below the limit, and the test would prove nothing.
    ASSERT_GT(TextWidth(text), visible - 13);
    ASSERT_LE(TextWidth(text), 150 - 13);
    SetCell(0, 3, text);
    MoveOverList(CellCenter(0, 3));
    EXPECT_TRUE(IsWindowVisible(Tip()));
}

TEST_F(TitleTips, MovingOutOfTheCellHidesTheTipAndTheListGetsTheMove)
{
    ShowTipOver(0, 1);
    const RECT title = list.TitleTip().TitleRect();
    // Two pixels inside the cell's right edge, so the tip must stay although it has received a
    // move.
    SendMessageW(Tip(), WM_MOUSEMOVE, 0, MAKELPARAM(title.right - 2, 2));
    EXPECT_TRUE(IsWindowVisible(Tip())); // still inside

    POINT outside = {title.right + 20, 2};
    SendMessageW(Tip(), WM_MOUSEMOVE, 0, MAKELPARAM(outside.x, outside.y));
    EXPECT_FALSE(IsWindowVisible(Tip()));
    EXPECT_NE(GetCapture(), Tip());
    MSG msg;
    ASSERT_TRUE(Posted(WM_MOUSEMOVE, msg));
    POINT expected = outside;
    // The list must get the move in its own coordinates. The point goes from the tip to the screen
    // and on to the list, which still works for a hidden window.
    ClientToScreen(Tip(), &expected);
    ScreenToClient(List(), &expected);
    // Coordinates are signed 16-bit values. The cast keeps a point left of or above the list
    // negative, where LOWORD alone would give a number near 65535.
    EXPECT_EQ(static_cast<short>(LOWORD(msg.lParam)), expected.x);
    EXPECT_EQ(static_cast<short>(HIWORD(msg.lParam)), expected.y);
}

TEST_F(TitleTips, ALeftClickOnTheTipSelectsTheRowBeneath)
{
    ShowTipOver(2, 1);
    // True means the click is used up here; the list gets a message of its own through the queue
    // instead.
    EXPECT_TRUE(ToTip(WM_LBUTTONDOWN, MK_LBUTTON, POINT{10, 3}));
    EXPECT_FALSE(IsWindowVisible(Tip()));
    EXPECT_NE(GetCapture(), Tip());
    MSG msg;
    ASSERT_TRUE(Posted(WM_LBUTTONDOWN, msg));
    // Deliver it with its release behind, as a real click would come.
    PostMessageW(List(), WM_LBUTTONUP, 0, msg.lParam);
    // The list may wait for the release while it handles the press, so the release has to be in
    // the queue before this call.
    DispatchMessageW(&msg);
    Serve();
    EXPECT_EQ(SelectedRow(), 2);
}

TEST_F(TitleTips, TwoLeftClicksInTimeReachTheListAsADoubleClick)
{
    ShowTipOver(1, 1);
    ToTip(WM_LBUTTONDOWN, MK_LBUTTON, POINT{10, 3});
    MSG msg;
    // Takes the first click out without delivering it, so the queue is clean when the second one
    // is checked.
    ASSERT_TRUE(Posted(WM_LBUTTONDOWN, msg));
    // The first click hid the tip, so a move has to bring it back before a second click can land
    // on it.
    MoveOverList(CellCenter(1, 1));
    ASSERT_TRUE(IsWindowVisible(Tip()));
    ToTip(WM_LBUTTONDOWN, MK_LBUTTON, POINT{10, 3});
    // The second click has to arrive as a double click instead of a press, not in addition to one.
    EXPECT_FALSE(Posted(WM_LBUTTONDOWN, msg));
    EXPECT_TRUE(Posted(WM_LBUTTONDBLCLK, msg));
    EXPECT_NE(GetCapture(), Tip());

    // A click long after the last one is a click again.
    Sleep(GetDoubleClickTime() + 50);
    // The pause is longer than the system's double-click time, so this third click no longer pairs
    // with the one before.
    MoveOverList(CellCenter(1, 1));
    ToTip(WM_LBUTTONDOWN, MK_LBUTTON, POINT{10, 3});
    EXPECT_TRUE(Posted(WM_LBUTTONDOWN, msg));
}

TEST_F(TitleTips, RightClicksAndKeysReachTheList)
{
    ShowTipOver(0, 2);
    ToTip(WM_RBUTTONDOWN, MK_RBUTTON, POINT{10, 3});
    MSG msg;
    EXPECT_TRUE(Posted(WM_RBUTTONDOWN, msg));
    EXPECT_FALSE(IsWindowVisible(Tip()));
    EXPECT_NE(GetCapture(), Tip());

    MoveOverList(CellCenter(0, 2));
    ASSERT_TRUE(IsWindowVisible(Tip()));
    // This key is addressed to the tip itself, so it is taken and posted to the list. Its wParam
    // and lParam have to arrive unchanged.
    MSG key = {Tip(), WM_KEYDOWN, VK_DOWN, 0x00500001, 0, {}};
    EXPECT_TRUE(app.PreTranslateMessage(key));
    EXPECT_FALSE(IsWindowVisible(Tip()));
    EXPECT_NE(GetCapture(), Tip());
    ASSERT_TRUE(Posted(WM_KEYDOWN, msg));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_DOWN));
    EXPECT_EQ(msg.lParam, 0x00500001);
}

// A key goes to the list, which has the focus: the tip goes first, so the
// list never scrolls from under a tip that then shows another row's text.
TEST_F(TitleTips, AKeyToTheListHidesTheTipAndGoesOn)
{
    ShowTipOver(0, 2);
    // Here the key is already addressed to the list. The filter only hides the tip and lets the
    // message through; posting it as well would make the list act twice.
    MSG key = {List(), WM_KEYDOWN, VK_DOWN, 0x00500001, 0, {}};
    EXPECT_FALSE(app.PreTranslateMessage(key)); // not consumed: the list gets it
    EXPECT_FALSE(IsWindowVisible(Tip()));
    EXPECT_NE(GetCapture(), Tip());
}

// Another window that takes the mouse (a dialog, a menu) hides the tip, and
// tips show again afterwards.
TEST_F(TitleTips, ATipThatLosesTheMouseHidesAndTipsComeBack)
{
    ShowTipOver(0, 1);
    // Windows tells the old holder when another window takes the capture, and the tip has to hide
    // at that point without any further message from the test.
    SetCapture(parent.Handle());
    EXPECT_FALSE(IsWindowVisible(Tip()));
    ReleaseCapture();
    MoveOverList(CellCenter(0, 1));
    EXPECT_TRUE(IsWindowVisible(Tip()));
    EXPECT_EQ(GetCapture(), Tip());
}

// A click on the part of a tip that hangs beyond the list goes to the list,
// not to the window beneath that part.
TEST_F(TitleTips, AClickOnTheTipBeyondTheListGoesToTheList)
{
    ShowTipOver(0, 3);
    RECT tip, listRect;
    GetWindowRect(Tip(), &tip);
    GetWindowRect(List(), &listRect);
    // The tip starts near the right end of the list and is as wide as 80 letters, so it should
    // reach far past the edge. Without that, the point below would not lie on the tip.
    ASSERT_GT(tip.right, listRect.right + 20) << "the tip must hang beyond the list";
    POINT beyond = {listRect.right + 10, (tip.top + tip.bottom) / 2};
    ScreenToClient(Tip(), &beyond);
    ToTip(WM_LBUTTONDOWN, MK_LBUTTON, beyond);
    MSG msg;
    // The point lies outside the list's client area, so a press of either kind will do as long as
    // the list receives it.
    EXPECT_TRUE(Posted(WM_LBUTTONDOWN, msg) || Posted(WM_NCLBUTTONDOWN, msg));
    // The parent's queue is only looked at, with nothing removed; neither kind of press may be
    // waiting there.
    EXPECT_FALSE(
        PeekMessageW(&msg, parent.Handle(), WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_NOREMOVE));
    EXPECT_FALSE(PeekMessageW(&msg, parent.Handle(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));
}

TEST_F(TitleTips, NoTipWhileTheApplicationIsInactive)
{
    SetCell(0, 1, std::string(80, 'W'));
    // With a null handle no window has the keyboard focus, which is how the test stands in for an
    // inactive application.
    SetFocus(nullptr);
    if (GetFocus())
        GTEST_SKIP() << "the focus cannot be taken away here";
    MoveOverList(CellCenter(0, 1));
    EXPECT_FALSE(IsWindowVisible(Tip()));
}

TEST_F(TitleTips, PictureOfATipOverALongPath)
{
    if (!std::getenv("STAMPEL_ARTIFACTS"))
        GTEST_SKIP() << "pictures are taken under Wine only";
    SetCell(1, 1, "C:\\Документы\\Архив 2003\\Приказы по основной деятельности\\prikaz-0001.rla");
    // A path like those in the results list, far wider than the 120 pixels of its column.
    MoveOverList(CellCenter(1, 1));
    ASSERT_TRUE(IsWindowVisible(Tip()));
    const std::string path = SaveScreenshot(parent.Handle(), "title-tip");
    ASSERT_FALSE(path.empty());
    std::printf("picture of a title tip: %s\n", path.c_str());
}

TEST_F(TitleTips, LosingTheFocusHidesTheTipAtItsNextMessage)
{
    ShowTipOver(0, 1);
    // A timer message is neither mouse nor key, so whatever happens to the tip comes from the
    // focus and not from the kind of message.
    MSG other = {Tip(), WM_TIMER, 1, 0, 0, {}};
    EXPECT_FALSE(app.PreTranslateMessage(other)); // focused: the message goes on
    EXPECT_TRUE(IsWindowVisible(Tip()));
    SetFocus(nullptr);
    if (GetFocus())
        GTEST_SKIP() << "the focus cannot be taken away here";
    // The same message is now taken, because the focus is looked at when a message for the tip
    // passes through the filter.
    EXPECT_TRUE(app.PreTranslateMessage(other));
    EXPECT_FALSE(IsWindowVisible(Tip()));
    // The mouse has to be free again as well, since the tip held it for as long as it was shown.
    EXPECT_NE(GetCapture(), Tip());
}
