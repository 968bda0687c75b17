// Help with the real help file beside the program: every way of asking for
// it opens the help viewer, and none ends in "Failed to launch help.".
#include "DialogAnswerer.h"
#include "Screenshot.h"
#include "ShellFixture.h"

#include "app/HelpMode.h"

#include <functional>

namespace {

constexpr UINT kCloseAllHelp = 0x12; // HH_CLOSE_ALL

// Collects a visible help viewer of this process (a window callback: 32-bit
// Windows calls it as stdcall, which no lambda converts to).
// The help viewer's caption is the help file's title, code page 1251 as
// its Russian language says. Windows reads it so; Wine's viewer reads it in
// the system's ANSI code page, so under another language it shows what
// those bytes are there.
std::string HelpCaption()
{
    const std::string title = Cp1251FromUtf8("Штампель: справка");
    if (GetACP() == 1251)
        return "Штампель: справка";
    std::wstring shown(title.size(), L'\0');
    shown.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_ACP, 0, title.data(), static_cast<int>(title.size()), shown.data(),
                            static_cast<int>(shown.size()))));
    return Narrow(shown);
}

BOOL CALLBACK CollectHelpViewer(HWND hwnd, LPARAM found)
{
    wchar_t name[64] = {};
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
    if (process == GetCurrentProcessId() && std::wstring_view(name) == L"HH Parent" &&
        IsWindowVisible(hwnd))
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(hwnd);
    return TRUE;
}

// The viewer windows of this process.
std::vector<HWND> HelpViewers()
{
    std::vector<HWND> viewers;
    EnumWindows(CollectHelpViewer, reinterpret_cast<LPARAM>(&viewers));
    return viewers;
}

// The viewers, once one has opened (or after five seconds).
std::vector<HWND> WaitForHelpViewers()
{
    std::vector<HWND> viewers;
    for (int wait = 0; wait < 100 && viewers.empty(); ++wait) {
        PumpMessages();
        viewers = HelpViewers();
        if (viewers.empty())
            Sleep(50);
    }
    return viewers;
}

void CloseHelpViewers()
{
    using HtmlHelpFunction = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);
    const auto htmlHelp = reinterpret_cast<HtmlHelpFunction>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"hhctrl.ocx"), "HtmlHelpW")));
    if (htmlHelp)
        htmlHelp(nullptr, nullptr, kCloseAllHelp, 0);
    PumpMessages();
}

// The build puts Stampel.chm beside the test; the program looks for a file
// named like its own .exe, so the fixture copies it there for each case.
class Help : public Shell
{
  protected:
    void SetUp() override
    {
        const std::string helpFile = HelpFilePath();
        ASSERT_TRUE(CopyFileW(Wide(FolderOf(helpFile) + "\\Stampel.chm").c_str(),
                              Wide(helpFile).c_str(), FALSE))
            << "Stampel.chm is not beside the test: " << GetLastError();
        Shell::SetUp();
    }
    void TearDown() override
    {
        CloseHelpViewers();
        Shell::TearDown();
        DeleteFileW(Wide(HelpFilePath()).c_str());
    }
};

TEST_F(Help, EveryWayOfAskingOpensTheViewer)
{
    struct Case
    {
        const char* way;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {"F1 outside the list (context of the main window)",
         [this] { Key(frame->ToolBar(), VK_F1); }},
        {"help request with code 0 (default topic)", [this] { Command(ID_HELP); }},
        {"menu command Вызов справки", [this] { Command(ID_HELP_FINDER); }},
        {"default help command", [this] { Command(ID_DEFAULT_HELP); }},
        {"Shift+F1, then a click on the Open button",
         [this] {
             Command(ID_CONTEXT_HELP);
             RECT button = {};
             SendMessageW(frame->ToolBar(), TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&button));
             POINT point = {(button.left + button.right) / 2, (button.top + button.bottom) / 2};
             ClientToScreen(frame->ToolBar(), &point);
             ScreenToClient(Frame(), &point);
             SendMessageW(Frame(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        DialogAnswerer answerer;
        c.ask();
        std::vector<std::string> captions;
        for (HWND viewer : WaitForHelpViewers())
            captions.push_back(WindowText(viewer));
        for (const auto& dialog : answerer.Dialogs())
            ADD_FAILURE() << "unexpected message: " << dialog.text;
        EXPECT_EQ(captions, std::vector<std::string>{HelpCaption()});
        CloseHelpViewers();
        EXPECT_TRUE(HelpViewers().empty());
    }
}

// F1 in a dialog the program runs asks for help as F1 in the main window
// does: the dialog hands WM_HELP to its owner.
TEST_F(Help, F1InADialogOpensTheViewer)
{
    for (const UINT command :
         {UINT{ID_APP_ABOUT}, UINT{ID_TOOLS_OPTIONS}, UINT{ID_FILE_OPEN_FOLDER}}) {
        SCOPED_TRACE(command);
        DialogAnswerer answerer(0);
        answerer.onModal = [&](HWND dialog) {
            // As the keyboard gives it to the control with the focus, once
            // the dialog is up.
            answerer.Later([&answerer, dialog] {
                HWND focus = GetFocus();
                HWND target = focus && (focus == dialog || IsChild(dialog, focus)) ? focus : dialog;
                PostMessageW(target, WM_KEYDOWN, VK_F1, 1);
                PostMessageW(target, WM_KEYUP, VK_F1, static_cast<LPARAM>(0xC0000001u));
                answerer.Later([dialog] { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
            });
        };
        Command(command);
        std::vector<std::string> captions;
        for (HWND viewer : WaitForHelpViewers())
            captions.push_back(WindowText(viewer));
        EXPECT_EQ(captions, std::vector<std::string>{HelpCaption()});
        EXPECT_EQ(answerer.Modal().size(), 1u);
        CloseHelpViewers();
    }
}

TEST_F(Help, PictureOfTheViewer)
{
    Command(ID_HELP_FINDER);
    const std::vector<HWND> viewers = WaitForHelpViewers();
    ASSERT_EQ(viewers.size(), 1u);
    if (!PicturesAreTaken())
        GTEST_SKIP() << "pictures are taken under wine-run only";
    const std::string picture = SaveScreenshot(viewers[0], "help-viewer");
    EXPECT_FALSE(picture.empty());
    std::printf("picture of the help viewer: %s\n", picture.c_str());
}

} // namespace
