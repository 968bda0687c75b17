// The folder browser and the Open folder batch.
#include "../core/Records.h"
#include "DialogAnswerer.h"
#include "Screenshot.h"
#include "ShellFixture.h"

#include "dialogs/BrowseFolderDlg.h"
#include "res/resource.h"

#include <aclapi.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

constexpr int kTree = 14145; // the browser's folder tree

class OpenFolder : public Shell
{
  protected:
    std::string Folder() const { return folder.Own(); }
    // Types a path into the browser's path box before OK is pressed.
    void TypeFolder(DialogAnswerer& answerer, const std::string& path)
    {
        answerer.onModal = [path](HWND dialog) {
            if (GetDlgItem(dialog, IDC_FOLDER_EDIT))
                SetDlgItemTextW(dialog, IDC_FOLDER_EDIT, Wide(path).c_str());
        };
    }
    // The progress dialog is the one modeless dialog (Wine activates it
    // before it has its caption, so it is told by being modeless).
    bool ProgressShown(const DialogAnswerer& answerer) const
    {
        return answerer.Dialogs().size() > answerer.Modal().size();
    }
    TempFolder folder;
};

// What one press of OK in the folder browser came to.
struct Press
{
    std::vector<std::string> messages; // the boxes it brought up, in order
    bool ownedByTheBrowser = true;     // each of them
    bool stayedOpen = false;           // and the focus went back to the path box
};

// Drives a real folder browser as a user would: the script gets the dialog
// and may type and press OK any number of times; each message box is
// answered with the next reply (OK when none is left). The dialog is
// cancelled when the script ends, unless an OK closed it.
class Browser
{
  public:
    Browser(const std::string& initialFolder)
        : m_browser("Выбор папки", kPrompt, initialFolder.c_str(), nullptr)
    {
    }

    INT_PTR Run(std::function<void(Browser&)> script)
    {
        DialogAnswerer answerer(0);
        answerer.onModal = [this, &answerer, script](HWND dialog) {
            if (GetDlgItem(dialog, IDC_FOLDER_EDIT)) {
                m_dialog = dialog;
                // A press before the browser is shown would be made on a
                // window nobody sees.
                answerer.WhenShown(dialog, [this, script] {
                    script(*this);
                    PostMessageW(m_dialog, WM_COMMAND, IDCANCEL, 0);
                });
                return;
            }
            m_pressMessages.push_back(WindowText(GetDlgItem(dialog, 0xFFFF)));
            m_ownedByTheBrowser = m_ownedByTheBrowser && GetWindow(dialog, GW_OWNER) == m_dialog;
            int reply = IDOK;
            if (!m_replies.empty()) {
                reply = m_replies.front();
                m_replies.erase(m_replies.begin());
            }
            PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(reply), 0);
        };
        return m_browser.DoModal();
    }

    // Types a path over the box's text and presses OK.
    Press TypeAndPressOK(const std::string& path, std::vector<int> replies = {})
    {
        Type(path);
        m_replies = std::move(replies);
        m_pressMessages.clear();
        m_ownedByTheBrowser = true;
        SendMessageW(m_dialog, WM_COMMAND, IDOK, 0);
        Press press;
        press.messages = m_pressMessages;
        press.ownedByTheBrowser = m_ownedByTheBrowser;
        press.stayedOpen = IsWindowVisible(m_dialog) && GetFocus() == Edit();
        return press;
    }
    void Type(const std::string& path)
    {
        SetFocus(GetDlgItem(m_dialog, IDOK));
        SetWindowTextW(Edit(), Wide(path).c_str());
    }
    // Asks the tree to select a place by its item list and waits for the
    // box to show the expected text.
    bool SelectInTree(LPCITEMIDLIST item, const std::string& expected)
    {
        SendMessageW(m_dialog, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(item));
        return WaitForBox(expected);
    }
    bool WaitForBox(const std::string& expected, DWORD milliseconds = 1000)
    {
        const ULONGLONG end = GetTickCount64() + milliseconds;
        while (EditText() != expected && GetTickCount64() < end)
            ServeWindows(10);
        return EditText() == expected;
    }
    HWND Edit() const { return GetDlgItem(m_dialog, IDC_FOLDER_EDIT); }
    std::string EditText() const { return WindowText(Edit()); }
    bool OKEnabled() const { return IsWindowEnabled(GetDlgItem(m_dialog, IDOK)); }
    HWND Dialog() const { return m_dialog; }
    std::string Result() const { return m_browser.GetFolderPath(); }

    static constexpr const char* kPrompt = "Выберете папку с файлами в исходном формате";

  private:
    CBrowseFolderDlg m_browser;
    HWND m_dialog = nullptr;
    std::vector<int> m_replies;
    std::vector<std::string> m_pressMessages;
    bool m_ownedByTheBrowser = true;
};

std::string BadPathMessage(const std::string& path)
{
    return "Ошибочное название папки:\n\n" + path + "\n\n. Переименуйте папку.";
}
std::string QuestionMessage(const std::string& path)
{
    return "Папка:\n\n" + path + "\n\nне существует. Создать папку?";
}

} // namespace

TEST_F(OpenFolder, EveryRecordOfTheFolderGetsARow)
{
    for (const char* name : {"a.rla", "b.rla", "c.rla"})
        WriteBytes(folder.Path(name), kRecord);
    WriteBytes(folder.Path("notes.txt"), "x");
    DialogAnswerer answerer(IDOK);
    TypeFolder(answerer, Folder());
    Command(ID_FILE_OPEN_FOLDER);
    EXPECT_EQ(answerer.Modal().front().caption, "Выбор папки");
    EXPECT_EQ(app->GetDocument()->m_strFolder, Folder());
    std::vector<std::string> order;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide(Folder() + "\\*.rla").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do
        order.push_back(Folder() + "\\" + Narrow(found.cFileName));
    while (FindNextFileW(search, &found));
    FindClose(search);
    ASSERT_EQ(frame->GetActiveView().RowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(CellText(List(), row, 0), std::to_string(row + 1));
        EXPECT_EQ(CellText(List(), row, 1), order[static_cast<std::size_t>(row)]);
    }
    EXPECT_TRUE(ProgressShown(answerer));
}

TEST_F(OpenFolder, AFolderWithoutRecordsKeepsTheRows)
{
    frame->GetActiveView().AddRow("C:\\old.rla", FileDates{});
    DialogAnswerer answerer(IDOK);
    TypeFolder(answerer, Folder());
    Command(ID_FILE_OPEN_FOLDER);
    EXPECT_EQ(frame->GetActiveView().RowCount(), 1);
    EXPECT_FALSE(ProgressShown(answerer));
    EXPECT_EQ(app->GetDocument()->m_strFolder, Folder());
}

// A folder that cannot be listed is not said to hold no records: the pane
// gives the system's reason. Under Wine, wine-run gives a folder without
// permissions (Wine keeps no access list a test could set); on Windows, a
// folder whose access list lets nobody in.
TEST_F(OpenFolder, AFolderThatCannotBeReadSaysWhy)
{
    std::string closed = folder.Path("closed");
    std::wstring path = Wide(closed);
    if (const char* given = std::getenv("STAMPEL_CLOSED_FOLDER")) {
        closed = given;
        path = Wide(closed);
    } else {
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
        ACL empty = {};
        ASSERT_TRUE(InitializeAcl(&empty, sizeof empty, ACL_REVISION));
        ASSERT_EQ(
            SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, &empty, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
    }
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    const DWORD error = GetLastError();
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        GTEST_SKIP() << "this account lists every folder";
    }
    ASSERT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));

    frame->GetActiveView().AddRow("C:\\old.rla", FileDates{});
    DialogAnswerer answerer(IDOK);
    TypeFolder(answerer, closed);
    Command(ID_FILE_OPEN_FOLDER);
    std::string reason = GetSystemErrorText(ERROR_ACCESS_DENIED);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
        reason.pop_back();
    EXPECT_EQ(StatusText(frame->StatusBar(), 0), "Папку не удалось прочитать: " + reason);
    EXPECT_EQ(frame->GetActiveView().RowCount(), 1);
    EXPECT_FALSE(ProgressShown(answerer));
    // On Windows everyone may do anything again, so that the folder can go.
    SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                          nullptr, nullptr);
}

TEST_F(OpenFolder, ASubfolderNamedLikeARecordFailsByItsBareName)
{
    WriteBytes(folder.Path("a.rla"), kRecord);
    std::filesystem::create_directory(folder.Path("x.rla"));
    DialogAnswerer answerer(IDOK);
    TypeFolder(answerer, Folder());
    Command(ID_FILE_OPEN_FOLDER);
    std::vector<std::string> messages;
    for (const auto& seen : answerer.Modal())
        if (seen.caption == "Stampel")
            messages.push_back(seen.text);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Ошибка обновления полей реквизитов в файле x.rla.\n", 0), 0u);
    EXPECT_EQ(frame->GetActiveView().RowCount(), 1);
}

TEST_F(OpenFolder, CancelLeavesTheFolderAsItWas)
{
    app->GetDocument()->m_strFolder = "C:\\Прежняя";
    DialogAnswerer answerer(IDCANCEL);
    Command(ID_FILE_OPEN_FOLDER);
    EXPECT_EQ(app->GetDocument()->m_strFolder, "C:\\Прежняя");
}

TEST_F(OpenFolder, PictureOfTheBrowser)
{
    if (!std::getenv("STAMPEL_ARTIFACTS"))
        GTEST_SKIP() << "pictures are taken under Wine only";
    app->GetDocument()->m_strFolder = Folder();
    const std::string picture =
        PictureOfDialog("folder-browser", [this] { Command(ID_FILE_OPEN_FOLDER); });
    EXPECT_FALSE(picture.empty());
    std::printf("picture of the folder browser: %s\n", picture.c_str());
}

TEST_F(OpenFolder, TypedPathsAreCheckedWhenOKIsPressed)
{
    const std::string f = Folder();
    std::string forward = f;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    struct Case
    {
        std::string typed;
        bool accepted;
    };
    const Case cases[] = {
        {f, true},
        {"C:\\", true},
        {f + "\\", false}, // a trailing backslash
        {"data\\2003", false},
        {forward, false},
        {"C:" + f.substr(3), false},
        {"\\\\server\\share", false},
        {f + "\\.cache", false},
        {f + "\\x.", false},
        {f + "\\x ", false},
        {f + ":x", false},
        {f + "\\\\x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Browser browser(f);
        Press press;
        const INT_PTR result = browser.Run([&](Browser& b) { press = b.TypeAndPressOK(c.typed); });
        if (c.accepted) {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(browser.Result(), c.typed);
            EXPECT_TRUE(press.messages.empty());
            EXPECT_FALSE(press.stayedOpen);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(press.messages, std::vector<std::string>{BadPathMessage(c.typed)});
            EXPECT_TRUE(press.ownedByTheBrowser);
            EXPECT_TRUE(press.stayedOpen);
        }
    }
}

// The same paths checked alone and typed into the browser: the questions
// and messages, what is made, and what the browser does after them.
TEST_F(OpenFolder, MissingLevelsAreCreatedOnRequest)
{
    struct Case
    {
        std::string what;
        std::string path; // below the folder of each way, unless absolute
        int reply;        // to the question
        int code;         // of the check alone
        bool made;
    };
    const Case cases[] = {
        {"declined", "Новая\\2003", IDNO, -1, false},
        {"agreed", "Новая\\2003", IDYES, 0, true},
        {"a bad name", "bad.", IDOK, 1, false},
        {"a drive that is not there", "Q:\\", IDYES, 2, false},
        {"an existing file", "file.txt", IDOK, 0, false},
    };
    for (const bool typed : {false, true}) {
        const std::string base = Folder() + (typed ? "\\typed" : "\\alone");
        std::filesystem::create_directory(Wide(base));
        WriteBytes(base + "\\file.txt", "x");
        for (const Case& c : cases) {
            const std::string path = c.path[1] == ':' ? c.path : base + "\\" + c.path;
            SCOPED_TRACE(c.what + (typed ? ", typed into the browser" : ", checked alone"));
            std::vector<std::string> expected;
            if (c.code == 1)
                expected.push_back(BadPathMessage(path));
            else if (c.path != "file.txt")
                expected.push_back(QuestionMessage(path));
            if (c.code == 2)
                expected.push_back("Папка:\n\n" + path + "\n\nне может быть создана.");

            std::vector<std::string> messages;
            if (typed) {
                Browser browser(Folder());
                Press press;
                const INT_PTR result =
                    browser.Run([&](Browser& b) { press = b.TypeAndPressOK(path, {c.reply}); });
                messages = press.messages;
                EXPECT_EQ(result, c.code == 0 ? IDOK : -1);
                if (c.code == 0) {
                    EXPECT_EQ(browser.Result(), path);
                }
                // A message stands over the browser, which is active again after it.
                EXPECT_TRUE(press.ownedByTheBrowser);
                EXPECT_EQ(press.stayedOpen, c.code != 0);
            } else {
                DialogAnswerer answerer(c.reply);
                EXPECT_EQ(CheckAndCreateFolder(path), c.code);
                for (const auto& seen : answerer.Modal()) {
                    EXPECT_EQ(seen.caption, "Штампель");
                    messages.push_back(seen.text);
                }
            }
            EXPECT_EQ(messages, expected);
            const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
            if (c.made) {
                EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES &&
                            (attributes & FILE_ATTRIBUTE_DIRECTORY));
            } else if (c.path.rfind("Новая", 0) == 0) {
                EXPECT_EQ(GetFileAttributesW(Wide(base + "\\Новая").c_str()),
                          INVALID_FILE_ATTRIBUTES);
            }
        }
    }
}

TEST_F(OpenFolder, TheBoxNotTheTreeGivesTheResult)
{
    std::filesystem::create_directory(folder.Path("other"));
    WriteBytes(folder.Path("file.txt"), "x");
    struct Case
    {
        std::string typed;
        std::string result;
    };
    const Case cases[] = {
        {Folder() + "\\other", Folder() + "\\other"},
        // An existing file is accepted, without a question.
        {Folder() + "\\file.txt", Folder() + "\\file.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Browser browser(Folder());
        Press press;
        EXPECT_EQ(browser.Run([&](Browser& b) { press = b.TypeAndPressOK(c.typed); }), IDOK);
        EXPECT_TRUE(press.messages.empty());
        EXPECT_EQ(browser.Result(), c.result);
    }

    // A path longer than 259 characters is read whole: paths have no such
    // limit any more.
    const std::string longPath = "C:\\" + std::string(297, 'a');
    Browser browser(Folder());
    Press press;
    EXPECT_EQ(browser.Run([&](Browser& b) { press = b.TypeAndPressOK(longPath, {IDNO}); }), -1);
    EXPECT_EQ(press.messages, std::vector<std::string>{QuestionMessage(longPath)});
}

TEST_F(OpenFolder, TheInitialFolderStandsInTheBox)
{
    // The browser is asked for the initial folder once, when it opens. Wine
    // now and then drops that request (about one dialog in ten here), so a
    // dialog that shows nothing is opened again, up to three times.
    std::string shownAtStart;
    for (int attempt = 0; attempt < 3 && shownAtStart != Folder(); ++attempt) {
        Browser browser(Folder());
        browser.Run([&](Browser& b) {
            b.WaitForBox(Folder());
            shownAtStart = b.EditText();
        });
    }
    EXPECT_EQ(shownAtStart, Folder());
}

// A new user's remembered folder is the program's folder with its trailing
// backslash; the browser starts there all the same.
TEST_F(OpenFolder, AFolderWithItsTrailingBackslashIsWhereTheBrowserStarts)
{
    std::string shownAtStart;
    for (int attempt = 0; attempt < 3 && shownAtStart != Folder(); ++attempt) {
        Browser browser(Folder() + "\\");
        browser.Run([&](Browser& b) {
            b.WaitForBox(Folder());
            shownAtStart = b.EditText();
        });
    }
    EXPECT_EQ(shownAtStart, Folder());
}

// The program's folder of an installed copy lies under a hidden folder
// (AppData), which the shell's tree does not show, so it cannot select it:
// the box shows the remembered folder all the same, and OK takes it.
TEST_F(OpenFolder, AFolderTheTreeCannotShowStandsInTheBox)
{
    const std::string hidden = Folder() + "\\Hidden\\inner";
    ASSERT_TRUE(CreateDirectoryW(Wide(Folder() + "\\Hidden").c_str(), nullptr));
    ASSERT_TRUE(SetFileAttributesW(Wide(Folder() + "\\Hidden").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(CreateDirectoryW(Wide(hidden).c_str(), nullptr));
    Browser browser(hidden + "\\");
    const INT_PTR result = browser.Run([&](Browser& b) {
        b.WaitForBox(hidden);
        EXPECT_EQ(b.EditText(), hidden);
        EXPECT_TRUE(b.OKEnabled());
        EXPECT_FALSE(b.TypeAndPressOK(b.EditText()).stayedOpen);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(browser.Result(), hidden);
}

// A browser that starts with no folder has an empty box, and so OK is
// disabled from the start.
TEST_F(OpenFolder, OKIsDisabledWhenTheBrowserStartsWithAnEmptyBox)
{
    Browser browser("");
    browser.Run([&](Browser& b) {
        if (!b.EditText().empty())
            GTEST_SKIP() << "the shell selected a folder after all: " << b.EditText();
        EXPECT_FALSE(b.OKEnabled());
        b.Type("C:\\");
        EXPECT_TRUE(b.OKEnabled());
    });
}

// With the keyboard alone: the browser opens with the focus in the tree at
// the selected folder, and the path box is one Tab from the tree.
TEST_F(OpenFolder, TheKeyboardStartsInTheTreeAndReachesTheBoxInOneTab)
{
    Browser browser(Folder());
    HWND focused = nullptr, tree = nullptr, afterTree = nullptr, edit = nullptr;
    browser.Run([&](Browser& b) {
        tree = GetDlgItem(b.Dialog(), kTree);
        edit = b.Edit();
        focused = GetFocus();
        afterTree = GetNextDlgTabItem(b.Dialog(), tree, FALSE);
    });
    EXPECT_EQ(focused, tree);
    EXPECT_EQ(afterTree, edit);
}

TEST_F(OpenFolder, OKIsEnabledExactlyWhenTheBoxHoldsText)
{
    Browser browser(Folder());
    browser.Run([&](Browser& b) {
        EXPECT_TRUE(b.OKEnabled());
        b.Type("");
        EXPECT_FALSE(b.OKEnabled());
        b.Type("x");
        EXPECT_TRUE(b.OKEnabled());

        // A place without a drive-letter path empties the box and disables OK.
        LPITEMIDLIST computer = nullptr;
        ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer), S_OK);
        EXPECT_TRUE(b.SelectInTree(computer, ""));
        CoTaskMemFree(computer);
        EXPECT_FALSE(b.OKEnabled());
        b.Type("C");
        EXPECT_TRUE(b.OKEnabled());

        // A folder clicked in the tree stands in the box: drive C, under
        // the computer that is selected now.
        HWND tree = GetDlgItem(b.Dialog(), kTree);
        const HTREEITEM computerItem = TreeView_GetSelection(tree);
        TreeView_Expand(tree, computerItem, TVE_EXPAND);
        HTREEITEM driveC = nullptr;
        for (HTREEITEM child = TreeView_GetChild(tree, computerItem); child && !driveC;
             child = TreeView_GetNextSibling(tree, child)) {
            wchar_t text[MAX_PATH] = {};
            TVITEMW item = {};
            item.mask = TVIF_TEXT;
            item.hItem = child;
            item.pszText = text;
            item.cchTextMax = static_cast<int>(std::size(text));
            TreeView_GetItem(tree, &item);
            if (std::wstring_view(text).find(L"(C:)") != std::wstring_view::npos)
                driveC = child;
        }
        ASSERT_TRUE(driveC);
        TreeView_SelectItem(tree, driveC);
        EXPECT_EQ(b.EditText(), "C:\\");
        EXPECT_TRUE(b.OKEnabled());
    });
}
