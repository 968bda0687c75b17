// The Open files batch with the real Open dialog answered from a hook, and
// the progress dialog that accompanies it.
#include "../core/Records.h"
#include "DialogAnswerer.h"
#include "Screenshot.h"
#include "ShellFixture.h"

#include "dialogs/ProgressDlg.h"
#include "win/Application.h"

#include <ctime>
#include <functional>
#include <thread>

namespace {

class Batch : public Shell
{
  protected:
    std::string Write(const std::string& name)
    {
        const std::string path = folder.Path(name);
        WriteBytes(path, kRecord);
        return path;
    }
    std::string Folder() const { return folder.Own(); }
    // Ten records f0.rla to f9.rla in the folder, which Open starts in; the
    // Open dialog's text that picks them all.
    std::string TenRecords()
    {
        std::string names;
        for (int i = 0; i < 10; ++i) {
            Write("f" + std::to_string(i) + ".rla");
            names += "\"f" + std::to_string(i) + ".rla\" ";
        }
        app->GetDocument()->m_strFolder = Folder();
        return names;
    }
    TempFolder folder;
};

// Whether the list paints itself when its rows change: asked to redraw its
// first row, it marks that row for painting only when it may redraw.
bool ListRepaints(HWND list)
{
    ValidateRect(list, nullptr);
    SendMessageW(list, LVM_REDRAWITEMS, 0, 0);
    RECT update;
    return GetUpdateRect(list, &update, FALSE) != FALSE;
}

} // namespace

TEST_F(Batch, OneFileGivesOneRowAndRemembersItsFolder)
{
    const std::string path = Write("one.rla");
    DialogAnswerer answerer(IDOK, path);
    Command(ID_FILE_OPEN);
    ASSERT_EQ(answerer.Modal().size(), 1u); // the Open dialog alone
    ASSERT_EQ(frame->GetActiveView().RowCount(), 1);
    EXPECT_EQ(CellText(List(), 0, 0), "1");
    EXPECT_EQ(CellText(List(), 0, 1), path);
    EXPECT_NE(ReadBytes(path), kRecord);
    EXPECT_EQ(ReadBytes(folder.Path("one.bak")), kRecord);
    EXPECT_EQ(app->GetDocument()->m_strFolder, Folder());
    EXPECT_TRUE(frame->IsCommandEnabled(ID_FILE_OPEN));
}

TEST_F(Batch, AFileThatCannotBeOpenedIsReportedAndTheOthersAreDone)
{
    const std::string a = Write("a.rla"), b = Write("b.rla"), c = Write("c.rla");
    HANDLE held = CreateFileW(Wide(b).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    app->GetDocument()->m_strFolder = Folder();
    DialogAnswerer answerer(IDOK, "\"a.rla\" \"b.rla\" \"c.rla\"");
    bool repaintsUnderTheMessage = false;
    answerer.onModal = [&](HWND dialog) {
        if (!GetDlgItem(dialog, 1148)) // not the Open dialog
            repaintsUnderTheMessage = ListRepaints(List());
    };
    Command(ID_FILE_OPEN);
    CloseHandle(held);
    // The batch keeps the list from painting each row, but not while a
    // message stands over it, and not after the batch.
    EXPECT_TRUE(repaintsUnderTheMessage);
    EXPECT_TRUE(ListRepaints(List()));

    const auto modal = answerer.Modal();
    ASSERT_EQ(modal.size(), 2u); // the Open dialog, one message
    EXPECT_EQ(modal[1].caption, "Stampel");
    EXPECT_EQ(modal[1].text, "Ошибка обновления полей реквизитов в файле " + b + ".\n" +
                                 GetSystemErrorText(ERROR_SHARING_VIOLATION));
    ASSERT_EQ(frame->GetActiveView().RowCount(), 2);
    EXPECT_EQ(CellText(List(), 0, 0), "1");
    EXPECT_EQ(CellText(List(), 0, 1), a);
    EXPECT_EQ(CellText(List(), 1, 0), "2");
    EXPECT_EQ(CellText(List(), 1, 1), c);
    EXPECT_EQ(ReadBytes(b), kRecord);
}

// Records whose backups would collide, and a read-only record: the window
// program says why, keeps the first backup, and leaves the read-only record
// as it is.
TEST_F(Batch, ABackupOfThisBatchIsKeptAndAReadOnlyRecordRefused)
{
    const std::string first = Write("x.rla"), second = Write("x.old"), locked = Write("ro.rla");
    SetFileAttributesW(Wide(locked).c_str(), FILE_ATTRIBUTE_READONLY);
    WriteBytes(second, "$100\r\n05.05.2003\r\n");
    app->GetDocument()->m_strFolder = Folder();
    DialogAnswerer answerer(IDOK, "\"x.rla\" \"x.old\" \"ro.rla\"");
    Command(ID_FILE_OPEN);
    SetFileAttributesW(Wide(locked).c_str(), FILE_ATTRIBUTE_NORMAL);

    const auto modal = answerer.Modal();
    ASSERT_EQ(modal.size(), 3u); // the Open dialog, two messages
    EXPECT_EQ(modal[1].text,
              "Ошибка создания резервной копии файла " + folder.Path("x.bak") +
                  ".\nЭта резервная копия уже сделана для другого файла в этой обработке.\n");
    EXPECT_EQ(modal[2].text, "Ошибка обновления полей реквизитов в файле " + locked +
                                 ".\nФайл доступен только для чтения.\n");
    ASSERT_EQ(frame->GetActiveView().RowCount(), 2);
    EXPECT_EQ(CellText(List(), 1, 1), second);
    EXPECT_EQ(ReadBytes(folder.Path("x.bak")), kRecord);
    EXPECT_NE(ReadBytes(second), "$100\r\n05.05.2003\r\n");
    EXPECT_EQ(ReadBytes(locked), kRecord);
}

// A change of the settings during a batch counts from the next batch: the
// given-date toggle pressed after the first file changes no row of this one.
// Options stays enabled meanwhile.
TEST_F(Batch, ABatchKeepsTheSettingsItStartedWith)
{
    std::string names;
    for (int i = 0; i < 5; ++i) {
        Write("f" + std::to_string(i) + ".rla");
        names += "\"f" + std::to_string(i) + ".rla\" ";
    }
    CStampelDoc& document = *app->GetDocument();
    document.m_strFolder = Folder();
    document.m_dtGiven.SetDateTime(2004, 1, 1, 0, 0, 0);
    DialogAnswerer answerer(IDOK, names);
    bool optionsEnabled = false;
    answerer.onModeless = [&](HWND) {
        optionsEnabled = frame->IsCommandEnabled(ID_TOOLS_OPTIONS);
        // Served at the first pump, when the first file has been written.
        PostMessageW(Frame(), WM_COMMAND, ID_USE_GIVEN_DATE, 0);
    };
    Command(ID_FILE_OPEN);
    EXPECT_TRUE(optionsEnabled);
    EXPECT_NE(document.m_bUseGivenDate, 0); // the toggle did take effect
    ASSERT_EQ(frame->GetActiveView().RowCount(), 5);
    const std::string today = DateValue::Now().Format(kDateFormat);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(CellText(List(), row, 2), "01.02.2003 -> " + today) << row;
}

// When a batch ends, the toolbar shows its commands enabled at once (not at
// the next mouse move), and the message pane says how the batch went; a
// button's prompt does not outlive the command it started.
TEST_F(Batch, TheBarsSayAtOnceThatTheBatchHasEnded)
{
    Write("a.rla");
    Write("b.rla");
    WriteBytes(folder.Path("c.rla"), "$100\r\nno date\r\n");
    app->GetDocument()->m_strFolder = Folder();
    HWND toolbar = frame->ToolBar();
    NMTBHOTITEM hot = {};
    hot.hdr = {toolbar, AFX_IDW_TOOLBAR, static_cast<UINT>(TBN_HOTITEMCHANGE)};
    hot.idNew = ID_FILE_OPEN;
    hot.dwFlags = HICF_MOUSE;
    SendMessageW(Frame(), WM_NOTIFY, AFX_IDW_TOOLBAR, reinterpret_cast<LPARAM>(&hot));
    DialogAnswerer answerer(IDOK, "\"a.rla\" \"b.rla\" \"c.rla\"");
    // As a click on the button sends it; no pump afterwards.
    SendMessageW(Frame(), WM_COMMAND, ID_FILE_OPEN, reinterpret_cast<LPARAM>(toolbar));
    EXPECT_TRUE(SendMessageW(toolbar, TB_ISBUTTONENABLED, ID_FILE_OPEN, 0));
    EXPECT_TRUE(SendMessageW(toolbar, TB_ISBUTTONENABLED, ID_FILE_SAVE, 0));
    EXPECT_EQ(StatusText(frame->StatusBar(), 0), "Обновлено файлов: 2 из 3; с ошибками: 1.");
}

namespace {
// Whether `upper` stands above `lower` in the order of top-level windows.
bool IsAbove(HWND upper, HWND lower)
{
    for (HWND below = GetWindow(upper, GW_HWNDNEXT); below; below = GetWindow(below, GW_HWNDNEXT))
        if (below == lower)
            return true;
    return false;
}
} // namespace

// The progress dialog, the only way to cancel, stays above the main window
// whatever raises the main window: a click into it, its activation after a
// message box. (Windows keeps an owned window above its owner by itself;
// Wine raises the owner over it, so the main window puts it back.)
TEST_F(Batch, TheProgressDialogStaysAboveTheMainWindow)
{
    const std::vector<std::pair<const char*, std::function<void()>>> raises = {
        {"raised",
         [this] { SetWindowPos(Frame(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
        {"activated", [this] { SetActiveWindow(Frame()); }},
        {"brought to the foreground", [this] { SetForegroundWindow(Frame()); }},
        {"clicked",
         [this] {
             SendMessageW(List(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(Frame()),
                          MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
             SetForegroundWindow(Frame());
         }},
    };
    for (const bool settled : {true, false}) {
        for (const auto& [how, raise] : raises) {
            SCOPED_TRACE(std::string(how) + (settled ? "" : ", at once"));
            CProgressDlg progress(10, "Обработка файлов", List());
            if (settled)
                PumpMessages();
            raise();
            // Wine activates a window a moment later.
            for (int wait = 0; wait < 10; ++wait) {
                PumpMessages();
                Sleep(20);
            }
            PumpMessages();
            EXPECT_TRUE(IsAbove(progress.Handle(), Frame()));
            RECT rect;
            GetWindowRect(progress.Handle(), &rect);
            const POINT center = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
            EXPECT_EQ(GetAncestor(WindowFromPoint(center), GA_ROOT), progress.Handle());
        }
    }
}

TEST_F(Batch, CancelStopsAfterTheCurrentFile)
{
    DialogAnswerer answerer(IDOK, TenRecords());
    std::string elapsed, remaining, caption;
    answerer.onModeless = [&](HWND progress) {
        elapsed = WindowText(GetDlgItem(progress, IDC_ELAPSED));
        remaining = WindowText(GetDlgItem(progress, IDC_REMAINING));
        answerer.Later([&caption, progress] { caption = WindowText(progress); });
        // Served at the first pump, when the first file has been written.
        PostMessageW(progress, WM_COMMAND, MAKEWPARAM(IDC_BUTTON_CANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(progress, IDC_BUTTON_CANCEL)));
    };
    Command(ID_FILE_OPEN);
    EXPECT_EQ(caption, "Обработка файлов");
    EXPECT_EQ(elapsed, "00:00");
    EXPECT_EQ(remaining, "");
    ASSERT_EQ(frame->GetActiveView().RowCount(), 1);
    EXPECT_EQ(CellText(List(), 0, 1), folder.Path("f0.rla"));
    for (int i = 1; i < 10; ++i) {
        EXPECT_EQ(ReadBytes(folder.Path("f" + std::to_string(i) + ".rla")), kRecord) << i;
        EXPECT_FALSE(PathExists(folder.Path("f" + std::to_string(i) + ".bak"))) << i;
    }
    // The dialog is gone with the batch.
    EXPECT_FALSE(FindWindowW(nullptr, L"Обработка файлов"));
}

// During a batch the bar tells a screen reader what it draws: its position
// is the percentage done, and its name is "Выполнено".
TEST_F(Batch, TheBarsPositionAndNameAreThere)
{
    DialogAnswerer answerer(IDOK, TenRecords());
    LRESULT position = -1;
    int drawn = -2;
    std::string name;
    answerer.onModeless = [&](HWND progress) {
        // Served at a pump, once a file has been written.
        answerer.Later([&, progress] {
            HWND bar = GetDlgItem(progress, IDC_PROGRESS);
            position = SendMessageW(bar, PBM_GETPOS, 0, 0);
            if (auto* percent = dynamic_cast<CPercentProgressCtrl*>(Window::FromHandle(bar))) {
                name = percent->AccessibleName();
                drawn = percent->GetPos();
            }
        });
    };
    Command(ID_FILE_OPEN);
    EXPECT_GE(position, 0);
    EXPECT_EQ(position, drawn);
    EXPECT_EQ(name, "Выполнено");
}

// Esc in the main window during a batch (the focus in the list after a
// click there, not in the progress dialog) asks the dialog to cancel, as
// its button does; without a batch, Esc in the list cancels nothing.
TEST_F(Batch, EscInTheMainWindowCancelsTheBatch)
{
    DialogAnswerer answerer(IDOK, TenRecords());
    answerer.onModeless = [&](HWND) {
        // Served at the first pump, when the first file has been written.
        PostMessageW(List(), WM_KEYDOWN, VK_ESCAPE, 1);
    };
    Command(ID_FILE_OPEN);
    ASSERT_EQ(frame->GetActiveView().RowCount(), 1);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(ReadBytes(folder.Path("f" + std::to_string(i) + ".rla")), kRecord) << i;

    // After the batch the key is the list's own again.
    Key(List(), VK_ESCAPE);
    EXPECT_EQ(frame->GetActiveView().RowCount(), 1);
}

TEST_F(Batch, ACancelledOpenDialogKeepsTheRowsAndTheFolder)
{
    frame->GetActiveView().AddRow("C:\\old.rla", FileDates{});
    app->GetDocument()->m_strFolder = "C:\\Прежняя";
    DialogAnswerer answerer(IDCANCEL);
    Command(ID_FILE_OPEN);
    ASSERT_EQ(answerer.Modal().size(), 1u);
    EXPECT_EQ(frame->GetActiveView().RowCount(), 1);
    EXPECT_EQ(app->GetDocument()->m_strFolder, "C:\\Прежняя");
}

TEST_F(Batch, TheProgressDialogComesBackWhereTheLastOneWas)
{
    g_ptProgressPos = {200, 200};
    const std::string path = Write("p.rla");
    RECT first = {}, second = {};
    {
        DialogAnswerer answerer(IDOK, path);
        answerer.onModeless = [&](HWND progress) {
            answerer.Later([&first, progress] {
                GetWindowRect(progress, &first);
                SetWindowPos(progress, nullptr, 320, 240, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            });
        };
        Command(ID_FILE_OPEN);
    }
    EXPECT_EQ(first.left, 200);
    EXPECT_EQ(first.top, 200);
    EXPECT_EQ(g_ptProgressPos.x, 320);
    EXPECT_EQ(g_ptProgressPos.y, 240);
    {
        DialogAnswerer answerer(IDOK, path);
        answerer.onModeless = [&](HWND progress) {
            answerer.Later([&second, progress] { GetWindowRect(progress, &second); });
        };
        Command(ID_FILE_OPEN);
    }
    EXPECT_EQ(second.left, 320);
    EXPECT_EQ(second.top, 240);
}

TEST_F(Batch, MinimiseAndRestoreBringTheDialogBackToItsPlace)
{
    g_ptProgressPos = {210, 190};
    CProgressDlg progress(4, "Обработка файлов", List());
    ASSERT_TRUE(progress.Handle());
    EXPECT_TRUE(IsWindowEnabled(Frame()));
    EXPECT_EQ(GetWindow(progress.Handle(), GW_OWNER), Frame());
    SetWindowPos(progress.Handle(), nullptr, 400, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // What Windows tells owned windows when their owner is minimised and
    // restored (Wine tells them nothing).
    SendMessageW(progress.Handle(), WM_SHOWWINDOW, FALSE, SW_PARENTCLOSING);
    SendMessageW(progress.Handle(), WM_SHOWWINDOW, TRUE, SW_PARENTOPENING);
    RECT rect;
    GetWindowRect(progress.Handle(), &rect);
    EXPECT_EQ(rect.left, 210);
    EXPECT_EQ(rect.top, 190);
}

TEST_F(Batch, TheClockShowsNothingLeftBeforeTheFirstFileIsDone)
{
    // The clock counts whole seconds: start just after one begins, so that
    // the next does not begin between the start and the first tick.
    for (const std::time_t start = std::time(nullptr); std::time(nullptr) == start;)
        Sleep(5);
    CProgressDlg progress(4, "Обработка файлов", List());
    const auto text = [&](int id) { return WindowText(GetDlgItem(progress.Handle(), id)); };
    EXPECT_EQ(text(IDC_REMAINING), "");
    progress.OnTimer();
    EXPECT_EQ(text(IDC_ELAPSED), "00:00");
    EXPECT_EQ(text(IDC_REMAINING), "00:00");
    progress.SetPosition(1);
    EXPECT_EQ(progress.Bar().GetPos(), 25);
    // Esc and the close box only ask; the dialog stays.
    SendMessageW(progress.Handle(), WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(progress.IsCancelled());
    EXPECT_TRUE(IsWindow(progress.Handle()));
    SendMessageW(progress.Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(progress.Handle()));
    SendMessageW(progress.Handle(), WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(IsWindow(progress.Handle()));
}

TEST_F(Batch, OtherBatchCommandsWaitWhileOneRuns)
{
    EXPECT_TRUE(frame->IsCommandEnabled(ID_FILE_OPEN));
    Application::BusyScope busy(*app);
    EXPECT_FALSE(frame->IsCommandEnabled(ID_FILE_OPEN));
    EXPECT_FALSE(frame->IsCommandEnabled(ID_FILE_OPEN_FOLDER));
    EXPECT_TRUE(frame->IsCommandEnabled(ID_TOOLS_OPTIONS));
}

TEST_F(Batch, PicturesOfTheProgressDialogAndTheListAfter)
{
    if (!std::getenv("STAMPEL_ARTIFACTS"))
        GTEST_SKIP() << "pictures are taken under Wine only";
    std::string names;
    for (int i = 0; i < 6; ++i) {
        Write("d" + std::to_string(i) + ".rla");
        names += "\"d" + std::to_string(i) + ".rla\" ";
    }
    app->GetDocument()->m_strFolder = Folder();
    DialogAnswerer answerer(IDOK, names);
    Command(ID_FILE_OPEN);
    ASSERT_EQ(frame->GetActiveView().RowCount(), 6);
    const std::string after = SaveScreenshot(Frame(), "list-after-batch");
    EXPECT_FALSE(after.empty());
    std::printf("picture of the list after a batch: %s\n", after.c_str());

    // The dialog in the middle of a batch, shown on its own.
    CProgressDlg progress(6, "Обработка файлов", List());
    progress.SetPosition(3);
    const std::string during = SaveScreenshot(progress.Handle(), "progress-dialog");
    EXPECT_FALSE(during.empty());
    std::printf("picture of the progress dialog: %s\n", during.c_str());
}

namespace {

// The names in a folder that are the program's temporary files.
std::vector<std::string> TemporaryNames(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide(folder + "\\~stampel-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(Narrow(found.cFileName));
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// What stands when Windows would end the process: the moment WM_ENDSESSION
// returns, the program's thread held still while it is looked at.
struct AtTheEnd
{
    LRESULT query = FALSE;
    std::string reason; // the reason given to Windows between the two messages
    std::vector<std::string> temporaries;
    std::string settings; // the settings file's bytes
};

// From another thread: waits (two seconds at most) until the batch has
// listed a file, so that the end of the session comes in its middle.
void WaitForARow(HWND list)
{
    for (int turn = 0; turn < 2000 && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 0; ++turn)
        Sleep(1);
}

AtTheEnd EndTheSession(HWND frame, const CMainFrame& window, const std::string& folder,
                       HANDLE programThread)
{
    AtTheEnd seen;
    // The flag's top bit is the sign of a 32-bit LPARAM.
    const auto logOff = static_cast<LPARAM>(ENDSESSION_LOGOFF);
    seen.query = SendMessageW(frame, WM_QUERYENDSESSION, 0, logOff);
    seen.reason = window.ShutdownBlockReason();
    SendMessageW(frame, WM_ENDSESSION, TRUE, logOff);
    if (programThread)
        SuspendThread(programThread);
    seen.temporaries = TemporaryNames(folder);
    if (PathExists(SettingsPath()))
        seen.settings = ReadBytes(SettingsPath());
    if (programThread)
        ResumeThread(programThread);
    return seen;
}

} // namespace

// A log-off in the middle of a batch: Windows sends WM_QUERYENDSESSION and
// WM_ENDSESSION from its own thread, and ends the process once the second
// returns. By then the batch has stopped after the file at hand, nothing of
// ours is left, and the settings (the folder) are saved; the records stand
// whole, each stamped with its backup or untouched.
TEST_F(Batch, ALogOffStopsTheBatchAndLeavesNothingBehind)
{
    std::string names;
    for (int i = 0; i < 200; ++i) {
        Write("r" + std::to_string(i) + ".rla");
        if (i < 100)
            names += "\"r" + std::to_string(i) + ".rla\" ";
    }
    app->GetDocument()->m_strFolder = Folder();
    // Windows' own thread, as it were: it waits for the batch to have
    // stamped a file, then ends the session.
    HANDLE programThread = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &programThread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    AtTheEnd seen;
    std::thread windows([&] {
        WaitForARow(List());
        seen = EndTheSession(Frame(), *frame, Folder(), programThread);
    });
    {
        DialogAnswerer answerer(IDOK, names);
        Command(ID_FILE_OPEN);
    }
    windows.join();
    CloseHandle(programThread);

    EXPECT_EQ(seen.query, TRUE);
    EXPECT_EQ(seen.reason, "Штампель заканчивает обработку файла.");
    EXPECT_EQ(frame->ShutdownBlockReason(), "");
    EXPECT_TRUE(seen.temporaries.empty()) << seen.temporaries.front();
    // The folder of the batch, remembered since it started, is saved.
    EXPECT_NE(seen.settings.find(Folder()), std::string::npos) << seen.settings;
    const int rows = frame->GetActiveView().RowCount();
    EXPECT_GE(rows, 1);
    EXPECT_LT(rows, 100);
    for (int i = 0; i < 100; ++i) {
        const std::string record = folder.Path("r" + std::to_string(i) + ".rla");
        const std::string backup = folder.Path("r" + std::to_string(i) + ".bak");
        SCOPED_TRACE(record);
        if (i < rows) {
            EXPECT_NE(ReadBytes(record), kRecord);
            EXPECT_EQ(ReadBytes(backup), kRecord);
        } else {
            EXPECT_EQ(ReadBytes(record), kRecord);
            EXPECT_FALSE(PathExists(backup));
        }
    }
    EXPECT_TRUE(TemporaryNames(Folder()).empty());
}

// The same log-off as Wine's own end of a session makes it: wineboot sends
// both messages to every window, then ends the process. So the batch runs
// in a child process (this program again, running the test below), and
// this test, which has no window, looks at what the child left. It ends
// every program of the session, so it runs in a session of its own.
TEST(EndOfTheSession, WinesOwnLeavesNothingBehind)
{
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        GTEST_SKIP() << "wineboot is Wine's";
    TempFolder folder;
    for (int i = 0; i < 200; ++i)
        WriteBytes(folder.Path("r" + std::to_string(i) + ".rla"), kRecord);
    DeleteFileW(Wide(SettingsPath()).c_str());
    SetEnvironmentVariableW(L"STAMPEL_ENDED_BATCH", Wide(folder.Own()).c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::wstring command =
        Wide("\"" + GetExePath() + "\" --gtest_filter=Batch.EndedByWinebootInAChild");
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    SetEnvironmentVariableW(L"STAMPEL_ENDED_BATCH", nullptr);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    // A child that ran to its end would have said so with 0 or 1.
    std::printf("the child ended with %lu\n", static_cast<unsigned long>(code));

    EXPECT_TRUE(TemporaryNames(folder.Own()).empty());
    int stamped = 0;
    for (int i = 0; i < 200; ++i) {
        const std::string record = folder.Path("r" + std::to_string(i) + ".rla");
        const std::string backup = folder.Path("r" + std::to_string(i) + ".bak");
        if (ReadBytes(record) == kRecord) {
            EXPECT_FALSE(PathExists(backup)) << backup;
        } else {
            ++stamped;
            EXPECT_EQ(ReadBytes(backup), kRecord) << backup;
        }
    }
    EXPECT_GE(stamped, 1);
    EXPECT_LT(stamped, 200);
    EXPECT_NE(ReadBytes(SettingsPath()).find(folder.Own()), std::string::npos);
}

// The child of the test above: a batch over the folder it names, which
// wineboot ends. Skipped when run on its own.
TEST_F(Batch, EndedByWinebootInAChild)
{
    wchar_t named[MAX_PATH * 4] = {};
    if (!GetEnvironmentVariableW(L"STAMPEL_ENDED_BATCH", named, std::size(named)))
        GTEST_SKIP() << "run by EndOfTheSession.WinesOwnLeavesNothingBehind";
    const std::string records = Narrow(named);
    app->GetDocument()->m_strFolder = records;
    std::string names;
    for (int i = 0; i < 200; ++i)
        names += "\"r" + std::to_string(i) + ".rla\" ";
    std::thread wine([&] {
        WaitForARow(List());
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        std::wstring command = L"wineboot.exe --end-session";
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &process)) {
            WaitForSingleObject(process.hProcess, 30000);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    });
    {
        DialogAnswerer answerer(IDOK, names);
        Command(ID_FILE_OPEN);
    }
    wine.join();
    ADD_FAILURE() << "wineboot --end-session did not end the process";
}

// The end of the session can also come while a message stands in the middle
// of a record: its backup could not be made, and its new content waits in a
// temporary file for the answer. That file goes before WM_ENDSESSION
// returns, the record stays as it was, and no further message appears.
TEST_F(Batch, ALogOffDuringAMessageLeavesTheRecordAsItWas)
{
    const std::string names = TenRecords();
    // A folder under f0's backup name: its backup cannot be made.
    CreateDirectoryW(Wide(folder.Path("f0.bak")).c_str(), nullptr);
    DialogAnswerer answerer(IDOK, names);
    AtTheEnd seen;
    std::vector<std::string> waiting;
    int modal = 0;
    answerer.onModal = [&](HWND) {
        if (++modal != 2) // the Open dialog first, then the message
            return;
        waiting = TemporaryNames(Folder());
        seen = EndTheSession(Frame(), *frame, Folder(), nullptr);
    };
    Command(ID_FILE_OPEN);

    ASSERT_EQ(answerer.Modal().size(), 2u);
    EXPECT_EQ(answerer.Modal()[1].text.rfind("Ошибка создания резервной копии файла", 0), 0u)
        << answerer.Modal()[1].text;
    // The new content waits; so may the backup's second name, given up but
    // listed until the record is closed (Windows' delete semantics, and
    // Wine's), which the end of the session closes too.
    EXPECT_GE(waiting.size(), 1u);
    EXPECT_TRUE(seen.temporaries.empty());
    EXPECT_NE(seen.settings.find(Folder()), std::string::npos) << seen.settings;
    EXPECT_EQ(frame->GetActiveView().RowCount(), 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ReadBytes(folder.Path("f" + std::to_string(i) + ".rla")), kRecord) << i;
    EXPECT_TRUE(TemporaryNames(Folder()).empty());
}
