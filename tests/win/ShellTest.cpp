// The window program in this process: start-up, the caption, the menu, the
// toolbar, the accelerators, command routing, help keys and the results list.
#include "DialogAnswerer.h"
#include "ShellFixture.h"

#include "Screenshot.h"
#include "dialogs/ProgressDlg.h"

#include <commctrl.h>
#include <commdlg.h>
#include <gtest/gtest.h>

#include <set>
#include <tuple>

// The caption is compared again after commands that change the document's state and the frame's,
// so a title rebuilt from either one would show up here.
TEST_F(Shell, CaptionIsTheProgramsNameAndStaysSo)
{
    EXPECT_EQ(WindowText(Frame()), "Штампель");
    EXPECT_TRUE(IsWindowVisible(Frame()));
    Command(ID_USE_GIVEN_DATE);
    // Sent twice, so the bar ends as it began and the second look at the caption is taken with the
    // same windows on show.
    Command(ID_VIEW_STATUS_BAR);
    Command(ID_VIEW_STATUS_BAR);
    EXPECT_EQ(WindowText(Frame()), "Штампель");
}

// Walks the menu bar by position and compares it with a table, so a moved, missing or extra item
// fails at its own place. In the table, an empty text with id 0 stands for a separator.
TEST_F(Shell, MenuHoldsTheCommandsInOrder)
{
    HMENU menu = GetMenu(Frame());
    // Asserted rather than expected, because the loop below takes four popups by index; with
    // fewer, GetSubMenu would give null and the rest of the walk would mean nothing.
    ASSERT_EQ(GetMenuItemCount(menu), 4);
    struct Item
    {
        const char* text;
        UINT id;
    };
    const std::vector<std::pair<const char*, std::vector<Item>>> expected = {
        {"&Файл",
         {{"&Открыть...\tCtrl+O", ID_FILE_OPEN},
          {"Открыть папку...\tCtrl+G", ID_FILE_OPEN_FOLDER},
          {"&Сохранить...\tCtrl+S", ID_FILE_SAVE},
          {"", 0},
          {"Использовать заданную дату", ID_USE_GIVEN_DATE},
          {"", 0},
          {"В&ыход", ID_APP_EXIT}}},
        {"&Вид",
         {{"&Панель инструментов", ID_VIEW_TOOLBAR}, {"&Строка состояния", ID_VIEW_STATUS_BAR}}},
        {"&Сервис", {{"&Параметры", ID_TOOLS_OPTIONS}}},
        {"&Справка",
         {{"&Вызов справки", ID_HELP_FINDER}, {"", 0}, {"&О программе...", ID_APP_ABOUT}}},
    };
    for (int position = 0; position < 4; ++position) {
        const auto& [title, items] = expected[static_cast<std::size_t>(position)];
        SCOPED_TRACE(title);
        EXPECT_EQ(MenuText(menu, position), title);
        HMENU popup = GetSubMenu(menu, position);
        // A popup of the wrong length ends the test here, since from the first shifted item on the
        // comparisons by position would report noise.
        ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(items.size()));
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            const auto& item = items[static_cast<std::size_t>(i)];
            EXPECT_EQ(MenuText(popup, i), item.text);
            // GetMenuItemID returns -1 as a UINT for an item that opens a submenu, so this also
            // shows that the listed entries are plain commands or separators.
            EXPECT_EQ(GetMenuItemID(popup, i), item.id);
            if (!item.id) {
                // Separators share the id 0 and cannot be told apart by command, so the state is
                // asked for by position.
                EXPECT_TRUE(GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION) &
                            MF_SEPARATOR);
            }
        }
    }
}

TEST_F(Shell, ToolbarHoldsTheButtonsInOrder)
{
    HWND toolbar = frame->ToolBar();
    // The control counts separators as buttons too: five commands and two separators make 7. The
    // ids table below has a 0 at each separator's place.
    ASSERT_EQ(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0), 7);
    const int ids[] = {ID_FILE_OPEN,    ID_FILE_OPEN_FOLDER, ID_FILE_SAVE, 0, ID_USE_GIVEN_DATE, 0,
                       ID_TOOLS_OPTIONS};
    for (int index = 0; index < 7; ++index) {
        TBBUTTON button = {};
        SendMessageW(toolbar, TB_GETBUTTON, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&button));
        // A separator's own idCommand is of no interest, so it is folded to 0 before the
        // comparison. The index is printed to name the slot that differs.
        EXPECT_EQ(button.fsStyle & BTNS_SEP ? 0 : button.idCommand, ids[index]) << index;
    }
    // The frame gets notifications under these control ids. The hot-item messages in the message
    // pane test carry AFX_IDW_TOOLBAR as their sender, so a bar made with another id would not
    // match them.
    EXPECT_EQ(GetDlgCtrlID(toolbar), AFX_IDW_TOOLBAR);
    EXPECT_EQ(GetDlgCtrlID(frame->StatusBar()), AFX_IDW_STATUS_BAR);
}

// Both sides are sets of (modifiers, key, command), so the order of the entries in the resource
// does not count, while a missing, changed or additional entry does.
TEST_F(Shell, AcceleratorTableIsTheProgramsOwn)
{
    // A null module name means the running executable, so the program's resources have to be
    // linked into the test itself.
    HACCEL table = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
    ACCEL entries[16];
    // Seven entries are expected and there is room for 16, so surplus entries are copied as well
    // and make the sets differ. The return value is the number copied, which bounds the loop
    // below.
    const int count = CopyAcceleratorTableW(table, entries, 16);
    std::set<std::tuple<int, int, int>> actual,
        expected = {{FVIRTKEY | FSHIFT, VK_F1, ID_CONTEXT_HELP},
                    {FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN},
                    {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},
                    {FVIRTKEY, VK_F1, ID_HELP},
                    {FVIRTKEY, VK_F6, ID_NEXT_PANE},
                    {FVIRTKEY | FSHIFT, VK_F6, ID_PREV_PANE},
                    {FVIRTKEY | FCONTROL, 'G', ID_FILE_OPEN_FOLDER}};
    for (int i = 0; i < count; ++i)
        actual.insert({entries[i].fVirt & ~0x80, entries[i].key, entries[i].cmd});
    EXPECT_EQ(actual, expected);
    DestroyAcceleratorTable(table);
}

// Each command is sent to the main window and judged by its effect in the object that has to
// answer it: the document, the application or the frame. For the switches, what the menu shows
// must follow the real state in both directions.
TEST_F(Shell, CommandsReachTheirHandlers)
{
    // The document toggles the given date; menu check and button agree.
    ASSERT_EQ(app->GetDocument()->m_bUseGivenDate, 0);
    Command(ID_USE_GIVEN_DATE);
    EXPECT_NE(app->GetDocument()->m_bUseGivenDate, 0);
    // The argument of OpenedMenu is the popup's position in the menu bar: 0 holds the given date,
    // and 1, used further down, holds the two bars.
    EXPECT_TRUE(GetMenuState(OpenedMenu(0), ID_USE_GIVEN_DATE, MF_BYCOMMAND) & MF_CHECKED);
    PumpMessages();
    EXPECT_TRUE(SendMessageW(frame->ToolBar(), TB_ISBUTTONCHECKED, ID_USE_GIVEN_DATE, 0));
    Command(ID_USE_GIVEN_DATE);
    EXPECT_EQ(app->GetDocument()->m_bUseGivenDate, 0);
    EXPECT_FALSE(GetMenuState(OpenedMenu(0), ID_USE_GIVEN_DATE, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(SendMessageW(frame->ToolBar(), TB_ISBUTTONCHECKED, ID_USE_GIVEN_DATE, 0));

    // The application shows the About box.
    DialogAnswerer answerer;
    // The answerer has to exist before the command goes out. The About box is modal, so Command
    // comes back only once the box is closed, and with nobody to answer it the test would hang
    // here.
    Command(ID_APP_ABOUT);
    // Asserted, because the next line reads element 0 and an empty list would be read out of
    // bounds.
    ASSERT_EQ(answerer.Dialogs().size(), 1u);
    EXPECT_EQ(answerer.Dialogs()[0].caption, "О программе");

    // The frame hides and shows the status bar.
    Command(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(IsWindowVisible(frame->StatusBar()));
    EXPECT_FALSE(GetMenuState(OpenedMenu(1), ID_VIEW_STATUS_BAR, MF_BYCOMMAND) & MF_CHECKED);
    Command(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(IsWindowVisible(frame->StatusBar()));
}

// About and Options, made with no parent, are owned by the main window: it
// is disabled while they are up (no second Options, no batch beneath), and
// they open over it, not at the screen's corner.
TEST_F(Shell, AboutAndOptionsAreModalToTheMainWindowAndOpenOverIt)
{
    // Moves the window away from the screen's corner without resizing it. A dialog left at (0, 0)
    // would then have a left edge of 0, below the main window's 200, and fail the comparison
    // further down.
    SetWindowPos(Frame(), nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    for (const UINT command : {UINT{ID_APP_ABOUT}, UINT{ID_TOOLS_OPTIONS}}) {
        SCOPED_TRACE(command);
        HWND owner = nullptr;
        // The starting values are the failing ones: if no dialog came up, owner would stay null
        // and mainEnabled true.
        bool mainEnabled = true;
        RECT dialog = {}, main = {};
        DialogAnswerer answerer(IDCANCEL);
        // The state is recorded while the dialog is up. Once Command has returned, the dialog is
        // gone and the main window is enabled again, so nothing about modality could be seen any
        // more.
        answerer.onModal = [&](HWND hwnd) {
            owner = GetWindow(hwnd, GW_OWNER);
            mainEnabled = IsWindowEnabled(Frame());
            GetWindowRect(hwnd, &dialog);
            GetWindowRect(Frame(), &main);
        };
        Command(command);
        // One modal dialog also means that the callback ran for it, so the values compared below
        // were really taken.
        ASSERT_EQ(answerer.Modal().size(), 1u);
        EXPECT_EQ(owner, Frame());
        EXPECT_FALSE(mainEnabled);
        EXPECT_GE(dialog.left, main.left);
        EXPECT_GE(dialog.top, main.top);
        EXPECT_LE(dialog.right, main.right);
        // After the dialog closes, the main window must take input again; left disabled, it could
        // not be used at all.
        EXPECT_TRUE(IsWindowEnabled(Frame()));
    }
}

// The main window cannot be made so small that the status bar's panes lie
// over each other.
TEST_F(Shell, TheMainWindowKeepsAMinimumSize)
{
    // Zeroed, so a frame that fills nothing in would report 0 by 0 and fall short of both limits.
    MINMAXINFO info = {};
    SendMessageW(Frame(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_GE(info.ptMinTrackSize.x, 300);
    EXPECT_GE(info.ptMinTrackSize.y, 200);
    SetWindowPos(Frame(), nullptr, 0, 0, info.ptMinTrackSize.x, info.ptMinTrackSize.y,
                 SWP_NOMOVE | SWP_NOZORDER);
    int edges[4] = {};
    ASSERT_EQ(SendMessageW(frame->StatusBar(), SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 4);
    EXPECT_GE(edges[0], 200); // the message pane keeps its room
    // The values are the right edges of the panes, so they must rise from one pane to the next.
    // Edges of 230 and 210, for example, would put the end of the second pane inside the first.
    EXPECT_LT(edges[0], edges[1]);
    EXPECT_LT(edges[1], edges[2]);
}

// Only the existence of the pictures is checked; how the dialogs look is left to a person, for
// whom the paths are printed.
TEST_F(Shell, PicturesOfTheDialogsOverTheMainWindow)
{
    if (!PicturesAreTaken())
        GTEST_SKIP() << "pictures are taken under wine-run only";
    SetWindowPos(Frame(), nullptr, 40, 40, 640, 420, SWP_NOZORDER);
    for (const auto& [name, command] : {std::pair{"about-over-main", UINT{ID_APP_ABOUT}},
                                        std::pair{"options-over-main", UINT{ID_TOOLS_OPTIONS}}}) {
        // The command is handed over as a callable, because a modal dialog is on the screen only
        // while Command runs. The init-capture makes a copy of the id, since before C++20 a
        // structured binding could not be captured by its plain name.
        const std::string picture = PictureOfDialog(
            name, [this, id = command] { Command(id); }, Frame());
        EXPECT_FALSE(picture.empty()) << name;
        std::printf("picture: %s\n", picture.c_str());
    }
    // Made directly and not by a command, with the list as its last argument. It lives until the
    // end of the test, so the screenshot below is taken while it still exists.
    CProgressDlg progress(10, "Обработка файлов", List());
    // Brings the main window to the front on purpose: the progress window has to stay visible over
    // it even then.
    SetForegroundWindow(Frame()); // a click into the main window
    const std::string picture = SaveScreenshot(Frame(), "progress-over-main");
    EXPECT_FALSE(picture.empty());
    std::printf("picture: %s\n", picture.c_str());
}

// Each build says what it is: the manifest names its processor, and the file
// dialogs get the older structure's size of this build (76 bytes on 32-bit
// Windows).
TEST_F(Shell, TheBuildMatchesItsProcessor)
{
#ifdef _WIN64
    const std::string architecture = "processorArchitecture=\"amd64\"";
    // The size covers the structure up to its template name, without the members added later. It
    // contains pointers and handles, so it grows from 76 bytes to 136 when these are eight bytes
    // wide and aligned to match.
    EXPECT_EQ(OPENFILENAME_SIZE_VERSION_400W, 136u);
#else
    const std::string architecture = "processorArchitecture=\"x86\"";
    EXPECT_EQ(OPENFILENAME_SIZE_VERSION_400W, 76u);
#endif
    // Resource id 1 of this type is the manifest that Windows reads when it starts an executable,
    // so the test looks at its own.
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    ASSERT_TRUE(found);
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    // Resource bytes carry no terminating zero, so the length comes from SizeofResource. The
    // memory belongs to the loaded module and is not freed.
    const std::string manifest(bytes, SizeofResource(nullptr, found));
    EXPECT_NE(manifest.find(architecture), std::string::npos) << manifest;
}

// Asks the frame whether a command would be answered, without running it. The two pane commands
// have keys in the accelerator table and still have to come out disabled.
TEST_F(Shell, CommandsNobodyAnswersAreDisabled)
{
    EXPECT_FALSE(frame->IsCommandEnabled(ID_NEXT_PANE));
    EXPECT_FALSE(frame->IsCommandEnabled(ID_PREV_PANE));
    EXPECT_FALSE(frame->IsCommandEnabled(60000));
    EXPECT_TRUE(frame->IsCommandEnabled(ID_USE_GIVEN_DATE));
    EXPECT_TRUE(frame->IsCommandEnabled(ID_APP_ABOUT));
    EXPECT_TRUE(frame->IsCommandEnabled(ID_VIEW_TOOLBAR));
    // A disabled command's key is taken by the accelerators and does
    // nothing: the focus stays where it was, in the list.
    SetFocus(List());
    // A true result means the key was taken before it could be dispatched. Were it passed on, the
    // list would receive an F6 for a command that is disabled.
    EXPECT_TRUE(Key(List(), VK_F6));
    EXPECT_EQ(GetFocus(), List());
}

// The same key goes to two windows, and one answerer watches both. The count of 1 after the second
// key therefore also shows that the first key raised nothing belatedly.
TEST_F(Shell, F1InTheListDoesNothingElsewhereItAsksForHelp)
{
    DialogAnswerer answerer;
    SetFocus(List());
    EXPECT_TRUE(Key(List(), VK_F1));
    EXPECT_TRUE(answerer.Dialogs().empty());

    // There is no help file beside the test, so asking for help says so.
    Key(frame->ToolBar(), VK_F1);
    ASSERT_EQ(answerer.Dialogs().size(), 1u);
    EXPECT_EQ(answerer.Dialogs()[0].caption, "Штампель");
    EXPECT_EQ(answerer.Dialogs()[0].text, "Failed to launch help.");
}

// Hiding the toolbar lasts for one run: the next start shows it again, and the menu check has to
// agree with that.
TEST_F(Shell, HiddenToolbarComesBackAfterARestart)
{
    Command(ID_VIEW_TOOLBAR);
    EXPECT_FALSE(IsWindowVisible(frame->ToolBar()));
    EXPECT_FALSE(GetMenuState(OpenedMenu(1), ID_VIEW_TOOLBAR, MF_BYCOMMAND) & MF_CHECKED);
    // Stop ends the program and Start makes a new one, so the toolbar and the menu are asked for
    // afresh afterwards; handles from before would name destroyed windows.
    Stop();
    Start();
    EXPECT_TRUE(IsWindowVisible(frame->ToolBar()));
    EXPECT_TRUE(GetMenuState(OpenedMenu(1), ID_VIEW_TOOLBAR, MF_BYCOMMAND) & MF_CHECKED);
}

// Compares the settings file byte by byte, first as the first start leaves it and then after
// changes to the document and a restart, and at the end checks which of the changes come back.
TEST_F(Shell, SettingsFileAfterFirstStartAndAfterAChange)
{
    const std::string folder = GetExeFolder();
    // The folder in code page 1251, as every earlier build wrote it.
    std::string expected = std::string("\1\0\0\0\1\0\0\0\1\0\0\0", 12) +
                           static_cast<char>(Cp1251FromUtf8(folder).size()) +
                           Cp1251FromUtf8(folder);
    // The layout is three 32-bit numbers with the lowest byte first, one byte for the folder's
    // length, and the folder without a terminator. The length 12 given to std::string keeps the
    // zero bytes; without it the text would end after the first \1.
    EXPECT_EQ(ReadBytes(SettingsPath()), expected);
    // This flag is the second number in the file: the expected bytes change from 1, 1, 1 to 1, 0,
    // 1.
    app->GetDocument()->m_bReplace101 = 0;
    app->GetDocument()->m_strFolder = "C:\\Записи";
    app->GetDocument()->m_bUseGivenDate = 1;
    // The changed values have to be in the file by the time Stop returns, so it is read after this
    // call.
    Stop();
    // The length is 9: three characters for the drive and backslash, and six Cyrillic letters of
    // one byte each in code page 1251. "\x09" is a literal of its own, because C is a hex digit
    // and "\x09C" would be read as one escape.
    expected =
        std::string("\1\0\0\0\0\0\0\0\1\0\0\0", 12) + "\x09" + "C:\\\xC7\xE0\xEF\xE8\xF1\xE8";
    EXPECT_EQ(ReadBytes(SettingsPath()), expected);
    Start();
    EXPECT_EQ(app->GetDocument()->m_bReplace101, 0);
    EXPECT_EQ(app->GetDocument()->m_strFolder, "C:\\Записи");
    // The given date was switched on before the restart and is off after it: this choice is not
    // kept between runs.
    EXPECT_EQ(app->GetDocument()->m_bUseGivenDate, 0);
}

TEST_F(Shell, ResultsListHasItsColumnsAndRows)
{
    HWND list = List();
    EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & LVS_REPORT);
    EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & LVS_SINGLESEL);
    EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & LVS_SHOWSELALWAYS);
    EXPECT_TRUE(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT);
    const std::pair<const char*, int> columns[] = {
        {"#", 50}, {"Файл", 300}, {"$100", 150}, {"$101", 150}};
    for (int index = 0; index < 4; ++index) {
        wchar_t title[64] = {};
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.pszText = title;
        column.cchTextMax = static_cast<int>(std::size(title));
        // The message fails for a column that does not exist, which ends the test before an
        // untouched buffer is compared. The mask names the fields to fill in, and cchTextMax
        // limits the title to the buffer.
        ASSERT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(index),
                                 reinterpret_cast<LPARAM>(&column)));
        EXPECT_EQ(Narrow(title), columns[index].first);
        EXPECT_EQ(column.cx, columns[index].second);
        // The format can hold other bits as well, so only the justification is compared.
        EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
    }

    // Only the $100 pair is filled in. The first row therefore shows both texts: the two dates
    // under $100, and the unchanged text under $101, where the dates keep their defaults.
    FileDates dates;
    dates.dtOld100.SetDateTime(2003, 3, 7, 10, 0, 0);
    dates.dtNew100.SetDateTime(2003, 3, 8, 0, 0, 0);
    CStampelView& view = frame->GetActiveView();
    view.AddRow("C:\\Записи\\a.rla", dates);
    view.AddRow("C:\\Записи\\b.rla", FileDates{});
    EXPECT_TRUE(frame->IsCommandEnabled(ID_FILE_SAVE));
    ASSERT_EQ(view.RowCount(), 2);
    // The number shown counts from 1, while rows are addressed from 0.
    EXPECT_EQ(CellText(list, 0, 0), "1");
    EXPECT_EQ(CellText(list, 0, 1), "C:\\Записи\\a.rla");
    // Only the days are shown: the 10:00 of the old date does not appear.
    EXPECT_EQ(CellText(list, 0, 2), "07.03.2003 -> 08.03.2003");
    EXPECT_EQ(CellText(list, 0, 3), "Дата не изменена");
    EXPECT_EQ(CellText(list, 1, 0), "2");
    EXPECT_EQ(CellText(list, 1, 2), "Дата не изменена");
}

// A close request that arrives during a command must not destroy the window under it. It is only
// noted, and carried out when the command has ended.
TEST_F(Shell, CloseDuringABusyCommandWaitsForIt)
{
    {
        // Stands for the running command. The inner braces end it, so the checks inside see the
        // busy state and the loop after them the time when the close may go ahead.
        Application::BusyScope busy(*app);
        SendMessageW(Frame(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(IsWindow(Frame()));
        EXPECT_TRUE(app->CloseRequested());
    }
    // The handle is kept before the queue is run, because the frame goes away there and could not
    // be asked for it afterwards.
    HWND hwnd = Frame();
    MSG msg;
    // Dispatches whatever is waiting once the busy scope has ended. WM_QUIT belongs to no window,
    // so it ends the loop instead of being dispatched.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_QUIT)
        DispatchMessageW(&msg);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(Shell, ToolbarDocksAtEveryEdgeAndFloats)
{
    DockBar& dock = frame->ToolBarDock();
    HWND toolbar = frame->ToolBar();
    // Gives the list's rectangle in the frame's client coordinates, so a top or left of 0 means
    // that no bar takes room on that side. A RECT is laid out like two points, which lets one call
    // map both corners.
    const auto viewRect = [&] {
        RECT rect;
        GetWindowRect(List(), &rect);
        MapWindowPoints(nullptr, Frame(), reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    };
    // These are the toolbar's own client coordinates. Comparing two buttons tells a row from a
    // column: a row shares its top, a column its left edge.
    const auto buttonRect = [&](int index) {
        RECT rect = {};
        SendMessageW(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&rect));
        return rect;
    };
    EXPECT_GT(viewRect().top, 0);

    // Dragging the gripper to the left edge docks the bar there, upright.
    RECT client;
    GetClientRect(Frame(), &client);
    // Two pixels inside the left edge and halfway down, well away from the top and bottom edges
    // that could also take the bar.
    POINT drop = {client.left + 2, (client.top + client.bottom) / 2};
    ClientToScreen(Frame(), &drop);
    SendMessageW(dock.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    POINT local = drop;
    // Mouse messages carry coordinates relative to the window that receives them, so the drop
    // point is converted from the screen to the dock bar. No move is sent in between: the place of
    // the release alone decides the side.
    ScreenToClient(dock.Handle(), &local);
    SendMessageW(dock.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(local.x, local.y));
    EXPECT_EQ(dock.GetSide(), DockBar::Side::Left);
    EXPECT_GT(viewRect().left, 0);
    EXPECT_EQ(viewRect().top, 0);
    EXPECT_GT(buttonRect(1).top, buttonRect(0).top);
    EXPECT_EQ(buttonRect(1).left, buttonRect(0).left);

    dock.Dock(DockBar::Side::Bottom);
    EXPECT_EQ(viewRect().top, 0);
    EXPECT_EQ(buttonRect(1).top, buttonRect(0).top);

    // Floating: the bar has a window of its own, and the view the whole client.
    dock.Float(POINT{300, 300});
    // GA_ROOT climbs the chain of parents to the top-level window. For a docked bar that is the
    // frame, so any other answer means the bar has left it.
    EXPECT_NE(GetAncestor(toolbar, GA_ROOT), Frame());
    EXPECT_TRUE(IsWindowVisible(toolbar));
    EXPECT_EQ(viewRect().top, 0);
    EXPECT_EQ(viewRect().left, 0);
    // It can be resized: dragged narrow by its right edge, the buttons wrap
    // into rows and the window fits them; wide again, one row.
    HWND floating = GetAncestor(toolbar, GA_ROOT);
    EXPECT_TRUE(GetWindowLongW(floating, GWL_STYLE) & WS_THICKFRAME);
    RECT wide;
    GetWindowRect(floating, &wide);
    // WM_SIZING passes a rectangle that the window may rewrite. The copy goes in with a third of
    // the width and comes back as the size the window settles on, while wide keeps the original
    // for comparison.
    RECT narrow = wide;
    narrow.right = narrow.left + (wide.right - wide.left) / 3;
    SendMessageW(floating, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&narrow));
    EXPECT_GT(SendMessageW(toolbar, TB_GETROWS, 0, 0), 1);
    // The last button has index count - 1. It has to lie lower than the first, which shows real
    // wrapping and not just a reported number of rows.
    EXPECT_GT(buttonRect(static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0)) - 1).top,
              buttonRect(0).top);
    // The answer may be narrower than the third asked for but not wider, and it has to be taller
    // to hold the added rows. The left edge stays, as the drag was on the right one.
    EXPECT_LE(narrow.right - narrow.left, (wide.right - wide.left) / 3);
    EXPECT_GT(narrow.bottom - narrow.top, wide.bottom - wide.top);
    EXPECT_EQ(narrow.left, wide.left);
    // Starts again from the original rectangle, since the handler has changed the narrow one. The
    // height must come back exactly, with no space left over from the rows.
    RECT again = wide;
    SendMessageW(floating, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&again));
    EXPECT_EQ(SendMessageW(toolbar, TB_GETROWS, 0, 0), 1);
    EXPECT_EQ(again.bottom - again.top, wide.bottom - wide.top);
    // Its close box hides the bar, as the menu does.
    SendMessageW(GetAncestor(toolbar, GA_ROOT), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(toolbar));
    EXPECT_FALSE(GetMenuState(OpenedMenu(1), ID_VIEW_TOOLBAR, MF_BYCOMMAND) & MF_CHECKED);
    // The bar was hidden and not destroyed, so the old handle still serves. It is still floating
    // as well, which the double click below depends on, because that goes to the floating window's
    // caption.
    Command(ID_VIEW_TOOLBAR);
    EXPECT_TRUE(IsWindowVisible(toolbar));

    // A double click on the floating caption docks it at the top again.
    SendMessageW(GetAncestor(toolbar, GA_ROOT), WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    EXPECT_EQ(dock.GetSide(), DockBar::Side::Top);
    EXPECT_EQ(GetAncestor(toolbar, GA_ROOT), Frame());
    // Back at the top, the bar takes room above the view again.
    EXPECT_GT(viewRect().top, 0);
}

TEST_F(Shell, SavesAPictureOfTheMainWindow)
{
    CStampelView& view = frame->GetActiveView();
    // One set of dates with both pairs changed serves the first two rows; the third gets an empty
    // set, so the picture shows both kinds of text.
    FileDates changed;
    changed.dtOld100.SetDateTime(2003, 2, 1, 9, 0, 0);
    changed.dtNew100.SetDateTime(2003, 6, 15, 9, 0, 0);
    changed.dtOld101.SetDateTime(2003, 1, 28, 9, 0, 0);
    changed.dtNew101.SetDateTime(2003, 6, 15, 9, 0, 0);
    view.AddRow("C:\\Документы\\Приказы\\prikaz-0001.rla", changed);
    view.AddRow("C:\\Документы\\Письма\\pismo-0042.rla", changed);
    view.AddRow("C:\\Документы\\Справки\\spravka-0007.rla", FileDates{});
    SetForegroundWindow(Frame());
    if (!std::getenv("STAMPEL_ARTIFACTS"))
        GTEST_SKIP() << "pictures are taken under Wine only";
    const std::string path = SaveScreenshot(Frame(), "main-window");
    ASSERT_FALSE(path.empty());
    std::printf("picture of the main window: %s\n", path.c_str());
}

namespace {

} // namespace

// While a tip stands over a cut-off cell, the keys act as they do without
// it: Ctrl+O and Ctrl+G open their dialogs, and the tip is gone.
TEST_F(Shell, KeysActAsUsualWhileATipIsShown)
{
    // The path is far longer than its column of 300 pixels, which makes the cell one that gets a
    // tip.
    CStampelView& view = frame->GetActiveView();
    view.AddRow("C:\\Документы\\Архив 2003\\Приказы по основной деятельности\\prikaz-0001.rla",
                FileDates{});
    SetForegroundWindow(Frame());
    SetFocus(List());
    // The second round shows the tip again after the first dialog, so it also proves that tips
    // still work once a dialog has been up.
    for (const WPARAM key : {WPARAM{'O'}, WPARAM{'G'}}) {
        SCOPED_TRACE(static_cast<char>(key));
        // The left member is an input here: it tells the list which rectangle is wanted, and the
        // answer overwrites it. It has to be set anew for each request.
        RECT cell = {LVIR_BOUNDS, 0, 0, 0};
        SendMessageW(List(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&cell));
        // A point 20 pixels into the path column: the first column is 50 wide, so the offset is
        // 70.
        const int path = static_cast<int>(SendMessageW(List(), LVM_GETCOLUMNWIDTH, 0, 0)) + 20;
        SendMessageW(List(), WM_MOUSEMOVE, 0,
                     MAKELPARAM(cell.left + path, (cell.top + cell.bottom) / 2));
        ASSERT_TRUE(IsWindowVisible(view.TitleTip().Handle()));
        DialogAnswerer answerer(IDCANCEL);
        // 0x80 is the bit for a key held down. Accelerators look at this state when the letter
        // arrives, so Ctrl has to be down before the key is sent, and it is released afterwards so
        // that the next mouse move counts as one without Ctrl.
        SetKey(VK_CONTROL, 0x80);
        Key(List(), key);
        SetKey(VK_CONTROL, 0);
        EXPECT_EQ(answerer.Modal().size(), 1u);
        EXPECT_FALSE(IsWindowVisible(view.TitleTip().Handle()));
        // A hidden tip that kept the capture would go on receiving the mouse input meant for the
        // other windows.
        EXPECT_NE(GetCapture(), view.TitleTip().Handle());
    }
}

TEST_F(Shell, MessagePaneShowsPromptsOfMenuItemsAndButtons)
{
    HWND status = frame->StatusBar();
    EXPECT_EQ(StatusText(status, 0), "Для справки нажмите F1");

    // Stands for the mouse over a menu item: the command is in the low word and the item's flags
    // in the high word, with the popup's handle beside them.
    SendMessageW(Frame(), WM_MENUSELECT, MAKEWPARAM(ID_FILE_SAVE, MF_STRING),
                 reinterpret_cast<LPARAM>(GetSubMenu(GetMenu(Frame()), 0)));
    EXPECT_EQ(StatusText(status, 0),
              "Сохраняет отчёт об обновлении дат в реквизитах документов в файл");
    // Flags of 0xFFFF with no menu handle are how Windows reports that the menu has closed.
    SendMessageW(Frame(), WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(StatusText(status, 0), "Для справки нажмите F1");

    // The mouse resting on a button: the toolbar reports its hot item.
    NMTBHOTITEM hot = {};
    // Notification codes of common controls are negative numbers kept in an unsigned field, hence
    // the cast.
    hot.hdr = {frame->ToolBar(), AFX_IDW_TOOLBAR, static_cast<UINT>(TBN_HOTITEMCHANGE)};
    hot.idNew = ID_TOOLS_OPTIONS;
    hot.dwFlags = HICF_MOUSE;
    SendMessageW(Frame(), WM_NOTIFY, AFX_IDW_TOOLBAR, reinterpret_cast<LPARAM>(&hot));
    EXPECT_EQ(StatusText(status, 0), "Изменение параметров приложения");
    // The item id is left as it was. The leaving flag alone has to bring the idle text back.
    hot.dwFlags = HICF_LEAVING;
    SendMessageW(Frame(), WM_NOTIFY, AFX_IDW_TOOLBAR, reinterpret_cast<LPARAM>(&hot));
    EXPECT_EQ(StatusText(status, 0), "Для справки нажмите F1");

    // A click on the button: its prompt does not outlive the dialog it opens,
    // though the mouse left the button while the dialog was up.
    hot.dwFlags = HICF_MOUSE;
    SendMessageW(Frame(), WM_NOTIFY, AFX_IDW_TOOLBAR, reinterpret_cast<LPARAM>(&hot));
    {
        DialogAnswerer answerer(IDCANCEL);
        // The toolbar's handle in lParam marks the command as coming from a control, as a real
        // click would.
        SendMessageW(Frame(), WM_COMMAND, ID_TOOLS_OPTIONS,
                     reinterpret_cast<LPARAM>(frame->ToolBar()));
        EXPECT_EQ(answerer.Modal().size(), 1u);
    }
    // No leaving notification was sent, so the idle text can only have come back through the
    // handling of the command itself.
    EXPECT_EQ(StatusText(status, 0), "Для справки нажмите F1");

    // The tooltip is the second line of the command's string.
    NMTTDISPINFOW tip = {};
    // A tooltip asks for its text by the command's id in idFrom. The pointer starts out null, so
    // the assertion below shows that the frame filled it in.
    tip.hdr = {nullptr, ID_FILE_OPEN_FOLDER, TTN_GETDISPINFOW};
    SendMessageW(Frame(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
    ASSERT_TRUE(tip.lpszText);
    EXPECT_EQ(Narrow(tip.lpszText), "Открыть папку");
}

// The three locks are set on, off, on and then the other way round, so each pane is seen both with
// its text and empty.
TEST_F(Shell, IndicatorsFollowTheLockKeys)
{
    HWND status = frame->StatusBar();
    // For a lock key the low bit is the state that counts: 1 is on and 0 is off. This differs from
    // the 0x80 used elsewhere for a key held down.
    SetKey(VK_CAPITAL, 1);
    SetKey(VK_NUMLOCK, 0);
    SetKey(VK_SCROLL, 1);
    // The panes are read only after the queue has been run, here and after the second change.
    PumpMessages();
    EXPECT_EQ(StatusText(status, 1), "CAP");
    EXPECT_EQ(StatusText(status, 2), "");
    EXPECT_EQ(StatusText(status, 3), "SCRL");
    SetKey(VK_CAPITAL, 0);
    SetKey(VK_NUMLOCK, 1);
    SetKey(VK_SCROLL, 0);
    PumpMessages();
    EXPECT_EQ(StatusText(status, 1), "");
    EXPECT_EQ(StatusText(status, 2), "NUM");
    EXPECT_EQ(StatusText(status, 3), "");
    SetKey(VK_NUMLOCK, 0);
}

// One answerer watches the whole test, so its count runs on: none after entering the mode, none
// after Esc and one after the click.
TEST_F(Shell, ShiftF1EntersHelpModeAndAClickAsksForHelp)
{
    DialogAnswerer answerer;
    SetKey(VK_SHIFT, 0x80);
    Key(frame->ToolBar(), VK_F1);
    SetKey(VK_SHIFT, 0);
    EXPECT_TRUE(answerer.Dialogs().empty());
    EXPECT_EQ(StatusText(frame->StatusBar(), 0), "Select an object on which to get Help");
    // The frame takes the mouse for itself, so the next click comes to it whichever window lies
    // beneath.
    EXPECT_EQ(GetCapture(), Frame());

    // Esc leaves help mode without asking.
    Key(List(), VK_ESCAPE);
    EXPECT_NE(GetCapture(), Frame());
    EXPECT_EQ(StatusText(frame->StatusBar(), 0), "Для справки нажмите F1");
    EXPECT_TRUE(answerer.Dialogs().empty());

    // A click in help mode asks for the clicked item's help.
    Command(ID_CONTEXT_HELP);
    EXPECT_EQ(GetCapture(), Frame());
    SendMessageW(Frame(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    // The request is looked for after the queue has been run, and by then the capture must have
    // been given up as well.
    PumpMessages();
    EXPECT_NE(GetCapture(), Frame());
    ASSERT_EQ(answerer.Dialogs().size(), 1u);
    EXPECT_EQ(answerer.Dialogs()[0].text, "Failed to launch help.");

    // Shift+F1 in the list does nothing.
    SetKey(VK_SHIFT, 0x80);
    // The list takes the key without entering help mode, just as it takes plain F1, so the frame
    // must not have the mouse afterwards.
    EXPECT_TRUE(Key(List(), VK_F1));
    SetKey(VK_SHIFT, 0);
    EXPECT_NE(GetCapture(), Frame());
}

TEST_F(Shell, AFileOnTheCommandLineThatCannotBeOpenedEndsTheStart)
{
    // The program started by the fixture goes first, because this test makes its own with
    // arguments, once with a file that exists and once with one that does not.
    Stop();
    TempFolder folder;
    const std::string existing = folder.Path("given.rla");
    WriteBytes(existing, "x");
    {
        DialogAnswerer answerer;
        app = std::make_unique<CStampelApp>();
        // The arguments are set before InitInstance, because opening the file is part of the start
        // and decides its result.
        app->SetArguments({existing});
        ASSERT_TRUE(app->InitInstance());
        EXPECT_TRUE(answerer.Dialogs().empty());
        // A file that can be opened raises no dialog and adds no row to the results.
        EXPECT_EQ(app->GetMainFrame()->GetActiveView().RowCount(), 0);
        // Ends the first program while its answerer is still alive. The second one gets an
        // answerer of its own, so its count of 1 holds nothing from before.
        Stop();
    }
    DialogAnswerer answerer;
    app = std::make_unique<CStampelApp>();
    app->SetArguments({folder.Path("missing.rla")});
    EXPECT_FALSE(app->InitInstance());
    // A failed start leaves no main window behind, so the object is dropped at the end without
    // going through Stop.
    EXPECT_EQ(app->GetMainFrame(), nullptr);
    ASSERT_EQ(answerer.Dialogs().size(), 1u);
    EXPECT_EQ(answerer.Dialogs()[0].caption, "Штампель");
    EXPECT_NE(answerer.Dialogs()[0].text.find("missing.rla"), std::string::npos);
    app.reset();
}
