// Beyond the description: files and folders dropped on the main window make
// one batch, and the last batch can be undone from the backups it made.
#include "../core/Records.h"
#include "DialogAnswerer.h"
#include "Screenshot.h"
#include "ShellFixture.h"

#include <shellapi.h>
#include <shlobj.h>

namespace {

class UndoDrop : public Shell
{
  protected:
    std::string Write(const std::string& name, const std::string& bytes = kRecord)
    {
        return folder.Write(name, bytes);
    }
    TempFolder folder;
};

} // namespace

TEST_F(UndoDrop, DroppedFilesAndFoldersMakeOneBatch)
{
    CreateDirectoryW(Wide(folder.Path("inner")).c_str(), nullptr);
    const std::string first = Write("first.RLA");
    const std::string inner1 = Write("inner\\a.rla"), inner2 = Write("inner\\b.rla");
    const std::string note = Write("note.txt", "not a record");
    DialogAnswerer answerer;
    Drop({first, folder.Path("inner"), note});

    ASSERT_EQ(frame->GetActiveView().RowCount(), 3);
    EXPECT_EQ(CellText(List(), 0, 1), first);
    std::vector<std::string> rows = {CellText(List(), 1, 1), CellText(List(), 2, 1)};
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{inner1, inner2}));
    for (const std::string& record : {first, inner1, inner2})
        EXPECT_NE(ReadBytes(record), kRecord) << record;
    EXPECT_EQ(ReadBytes(note), "not a record");
    EXPECT_EQ(ReadBytes(folder.Path("first.bak")), kRecord);
    // The folder of the first dropped file is remembered.
    EXPECT_EQ(app->GetDocument()->m_strFolder, folder.Own());
    // One message after the batch names what was not stamped.
    const auto modal = answerer.Modal();
    ASSERT_EQ(modal.size(), 1u);
    EXPECT_EQ(modal[0].text,
              "Не обработаны файлы не в исходном формате (*.rla):\n\n" + note + "\n");

    // A folder dropped first is remembered itself.
    Drop({folder.Path("inner")});
    EXPECT_EQ(app->GetDocument()->m_strFolder, folder.Path("inner"));
}

// A record is stamped once per batch, however often the batch names it:
// with its folder, its folder twice, through "..", in other capitals.
TEST_F(UndoDrop, ARecordNamedTwiceIsStampedOnce)
{
    const std::string d = folder.Path("d");
    CreateDirectoryW(Wide(d).c_str(), nullptr);
    const std::string x = d + "\\x.rla";
    const std::string today = DateValue::Now().Format(kDateFormat);
    const std::string stampedToday = "$100\r\n" + today + "\r\n$101\r\n" + today + "\r\n";
    const struct
    {
        const char* what;
        std::vector<std::string> dropped;
    } cases[] = {
        {"the folder and its record", {d, x}},
        {"the record and its folder", {x, d}},
        {"the folder twice", {d, d}},
        {"the record through ..", {x, d + "\\..\\d\\x.rla"}},
        {"the record in capitals", {x, d + "\\X.RLA"}},
    };
    for (const bool backup : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (backup ? ", backups on" : ", backups off"));
            WriteBytes(x, kRecord);
            DeleteFileW(Wide(d + "\\x.bak").c_str());
            app->GetDocument()->m_bMakeBackup = backup;
            DialogAnswerer answerer;
            Drop(c.dropped);
            EXPECT_TRUE(answerer.Modal().empty());
            ASSERT_EQ(frame->GetActiveView().RowCount(), 1);
            EXPECT_EQ(CellText(List(), 0, 1), c.dropped[0] == d ? x : c.dropped[0]);
            EXPECT_EQ(ReadBytes(x), stampedToday);
            if (backup)
                EXPECT_EQ(ReadBytes(d + "\\x.bak"), kRecord);
            else
                EXPECT_FALSE(PathExists(d + "\\x.bak"));
            EXPECT_EQ(StatusText(frame->StatusBar(), 0),
                      "Обновлено файлов: 1 из 1; с ошибками: 0.");
        }
    }
}

// Save never puts the report over a record of the batch or its backup,
// even when the user says yes to the Save dialog's question: a box says
// why, and the dialog comes back for another name.
TEST_F(UndoDrop, SaveRefusesTheBatchsRecordsAndBackups)
{
    const std::string a = Write("a.rla");
    Drop({a});
    ASSERT_EQ(frame->GetActiveView().RowCount(), 1);
    const std::string stamped = ReadBytes(a);
    const std::string refusal = "Отчёт заменил бы файл записи или резервную копию этой обработки.";
    for (const std::string& target : {folder.Path("a.bak"), a, folder.Path("A.BAK")}) {
        SCOPED_TRACE(target);
        DialogAnswerer answerer(IDOK, target);
        // The dialog that comes back is cancelled.
        answerer.onModal = [&](HWND dialog) {
            if (GetText(GetDlgItem(dialog, 0xFFFF)) == refusal)
                answerer.SetButton(IDCANCEL);
        };
        Command(ID_FILE_SAVE);
        const auto modal = answerer.Modal();
        // The Save dialog, its question, the refusal, the Save dialog again.
        ASSERT_EQ(modal.size(), 4u);
        EXPECT_EQ(modal[2].text, refusal);
        EXPECT_EQ(modal[2].caption, "Штампель");
        EXPECT_EQ(modal[3].caption, modal[0].caption);
        EXPECT_EQ(ReadBytes(a), stamped);
        EXPECT_EQ(ReadBytes(folder.Path("a.bak")), kRecord);
    }
    // Any other name takes the report.
    DialogAnswerer answerer(IDOK, folder.Path("report.txt"));
    Command(ID_FILE_SAVE);
    EXPECT_EQ(answerer.Modal().size(), 1u);
    EXPECT_NE(ReadBytes(folder.Path("report.txt")).find("a.rla"), std::string::npos);
}

// A picture of the refusal, for a person to look at.
TEST_F(UndoDrop, PictureOfTheSaveRefusal)
{
    if (!std::getenv("STAMPEL_ARTIFACTS"))
        GTEST_SKIP() << "pictures are taken under Wine only";
    Drop({Write("a.rla")});
    DialogAnswerer answerer(0, folder.Path("a.bak"));
    int saveDialogs = 0;
    std::string picture;
    answerer.onModal = [&](HWND dialog) {
        int button = IDOK;
        if (GetDlgItem(dialog, 1148) && ++saveDialogs > 1)
            button = IDCANCEL; // the Save dialog come back
        else if (GetDlgItem(dialog, IDYES))
            button = IDYES; // its question whether to replace the file
        else if (!GetDlgItem(dialog, 1148)) {
            answerer.WhenShown(dialog, [&picture, dialog] {
                picture = SaveScreenshot(dialog, "save-refused");
                PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            });
            return;
        }
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    };
    Command(ID_FILE_SAVE);
    EXPECT_FALSE(picture.empty());
    std::printf("picture of the Save refusal: %s\n", picture.c_str());
}

// For the keyboard and a screen reader: the list is named, and after a
// batch the first row has the focus; after an undo and a dialog the row
// that had it keeps it.
TEST_F(UndoDrop, ARowHasTheFocusAfterEachCommand)
{
    EXPECT_EQ(WindowText(List()), "Результаты обработки");
    for (int i = 0; i < 3; ++i)
        Write("r" + std::to_string(i) + ".rla");
    const auto focused = [&] {
        return SendMessageW(List(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED);
    };
    {
        DialogAnswerer answerer;
        Drop({folder.Own()});
    }
    ASSERT_EQ(frame->GetActiveView().RowCount(), 3);
    EXPECT_EQ(focused(), 0);
    LVITEMW item = {};
    item.stateMask = LVIS_FOCUSED;
    item.state = LVIS_FOCUSED;
    SendMessageW(List(), LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&item));
    {
        DialogAnswerer answerer;
        Command(ID_FILE_RESTORE);
    }
    EXPECT_EQ(focused(), 2);
    {
        DialogAnswerer answerer(IDCANCEL);
        Command(ID_TOOLS_OPTIONS);
    }
    EXPECT_EQ(focused(), 2);
    {
        DialogAnswerer answerer;
        Drop({folder.Own()});
    }
    EXPECT_EQ(focused(), 0);
}

TEST_F(UndoDrop, NoDropWhileBusy)
{
    const std::string record = Write("a.rla");
    {
        Application::BusyScope busy(*app);
        PumpMessages();
        EXPECT_FALSE(GetWindowLongW(Frame(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
        Drop({record});
    }
    EXPECT_EQ(ReadBytes(record), kRecord);
    EXPECT_EQ(frame->GetActiveView().RowCount(), 0);
    EXPECT_TRUE(GetWindowLongW(Frame(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

// Only names that end in ".rla" are records: copy.rla_old, whose short
// name COPY~1.RLA a search for "*.rla" also matches, is left alone.
TEST_F(UndoDrop, AFolderGivesOnlyTheNamesThatEndInRla)
{
    const std::string record = Write("a.rla"), upper = Write("B.RLA");
    const std::string copy = Write("copy.rla_old");
    wchar_t shortName[MAX_PATH] = {};
    GetShortPathNameW(Wide(copy).c_str(), shortName, static_cast<DWORD>(std::size(shortName)));
    // Where the system makes short names, this one ends in .RLA.
    std::printf("short name of copy.rla_old: %s\n", Narrow(shortName).c_str());
    DialogAnswerer answerer;
    Drop({folder.Own()});

    ASSERT_EQ(frame->GetActiveView().RowCount(), 2);
    std::vector<std::string> rows = {CellText(List(), 0, 1), CellText(List(), 1, 1)};
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{upper, record}));
    EXPECT_EQ(ReadBytes(copy), kRecord);
    EXPECT_NE(ReadBytes(record), kRecord);
    EXPECT_TRUE(answerer.Modal().empty());
}

// The undo's closing message stands over a finished progress dialog: its
// bar full, its clock stopped, however long the message waits.
TEST_F(UndoDrop, TheUndosMessageWaitsOverAFullBarAndAStoppedClock)
{
    std::vector<std::string> records;
    for (int i = 0; i < 5; ++i)
        records.push_back(Write("r" + std::to_string(i) + ".rla"));
    {
        DialogAnswerer stamping;
        Drop({folder.Own()});
    }
    ASSERT_EQ(frame->GetActiveView().RowCount(), 5);
    // Changed since: the undo leaves it alone, and its message says so.
    WriteBytes(records[4], kRecord + "changed\r\n");

    DialogAnswerer answerer(0);
    HWND progress = nullptr;
    answerer.onModeless = [&](HWND dialog) { progress = dialog; };
    std::string elapsedAtMessage, elapsedLater;
    COLORREF left = 0, right = 1;
    ULONGLONG shown = 0;
    std::function<void(HWND)> waitThenAnswer = [&](HWND box) {
        answerer.Later([&, box] {
            if (GetTickCount64() - shown < 2200) {
                waitThenAnswer(box);
                return;
            }
            elapsedLater = WindowText(GetDlgItem(progress, IDC_ELAPSED));
            SaveScreenshot(Frame(), "undo-message-over-progress");
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        });
    };
    answerer.onModal = [&](HWND box) {
        ASSERT_NE(progress, nullptr);
        elapsedAtMessage = WindowText(GetDlgItem(progress, IDC_ELAPSED));
        // The bar's own colour reaches its right end only when it is full.
        HWND bar = GetDlgItem(progress, IDC_PROGRESS);
        RECT client;
        GetClientRect(bar, &client);
        HDC dc = GetDC(bar);
        left = GetPixel(dc, 1, 1);
        right = GetPixel(dc, client.right - 2, 1);
        ReleaseDC(bar, dc);
        shown = GetTickCount64();
        waitThenAnswer(box);
    };
    Command(ID_FILE_RESTORE);

    ASSERT_EQ(answerer.Modal().size(), 1u);
    EXPECT_EQ(left, right);
    EXPECT_FALSE(elapsedAtMessage.empty());
    EXPECT_EQ(elapsedLater, elapsedAtMessage);
}

// The pane's word on the last batch ("Восстановлено файлов: ...") does not
// stand during the next one: the pane shows its prompt while it runs.
TEST_F(UndoDrop, TheLastBatchsSummaryGoesWhenTheNextStarts)
{
    Write("a.rla");
    {
        DialogAnswerer stamping;
        Drop({folder.Own()});
    }
    Command(ID_FILE_RESTORE);
    const std::string summary = StatusText(frame->StatusBar(), 0);
    ASSERT_EQ(summary.rfind("Восстановлено файлов:", 0), 0u) << summary;

    DialogAnswerer answerer;
    std::string during;
    answerer.onModeless = [&](HWND) { during = StatusText(frame->StatusBar(), 0); };
    Drop({folder.Own()});
    EXPECT_EQ(during, LoadResourceString(AFX_IDS_IDLEMESSAGE));
}

// An undo stopped by its Cancel button says so in the pane, as a stopped
// batch does, with the count of what it did restore.
TEST_F(UndoDrop, AStoppedUndoSaysSo)
{
    for (int i = 0; i < 10; ++i)
        Write("r" + std::to_string(i) + ".rla");
    {
        DialogAnswerer stamping;
        Drop({folder.Own()});
    }
    ASSERT_EQ(frame->GetActiveView().RowCount(), 10);
    DialogAnswerer answerer;
    answerer.onModeless = [](HWND progress) {
        // Served at the first pump, when the first file has been restored.
        PostMessageW(progress, WM_COMMAND, MAKEWPARAM(IDC_BUTTON_CANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(progress, IDC_BUTTON_CANCEL)));
    };
    Command(ID_FILE_RESTORE);
    EXPECT_EQ(StatusText(frame->StatusBar(), 0), "Остановлено. Восстановлено файлов: 1 из 10.");

    // Run to its end, it says only the count: the nine it restored now.
    DialogAnswerer again;
    Command(ID_FILE_RESTORE);
    EXPECT_EQ(StatusText(frame->StatusBar(), 0), "Восстановлено файлов: 9 из 10.");
}

// Toolbar clicks that wait in the queue while a batch starts are taken by
// the batch's own pump: they run nothing then, as a disabled command never
// runs, whatever sends it. No second batch, no dialog inside the batch.
TEST_F(UndoDrop, ACommandQueuedBehindABatchDoesNotRunInsideIt)
{
    std::vector<std::string> records;
    for (int i = 0; i < 20; ++i)
        records.push_back(Write("r" + std::to_string(i) + ".rla"));
    DialogAnswerer answerer(IDCANCEL);
    for (const int id : {ID_FILE_OPEN, ID_FILE_OPEN_FOLDER, ID_FILE_SAVE, ID_FILE_RESTORE})
        PostMessageW(Frame(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                     reinterpret_cast<LPARAM>(frame->ToolBar()));
    Drop({folder.Own()});

    EXPECT_TRUE(answerer.Modal().empty()) << answerer.Modal().front().caption;
    EXPECT_EQ(frame->GetActiveView().RowCount(), 20);
    for (const std::string& record : records) {
        EXPECT_NE(ReadBytes(record), kRecord) << record;
        EXPECT_EQ(ReadBytes(record.substr(0, record.size() - 3) + "bak"), kRecord) << record;
    }
}

// The undo restores what the batch itself did and nothing else: a record
// changed since, and a record whose backup this batch did not make (an old
// backup from before stays), are left alone and named in one message.
TEST_F(UndoDrop, RestorePutsBackWhatTheBatchChanged)
{
    const std::string a = Write("a.rla"), b = Write("b.rla", "$100\r\n03.03.2003\r\n");
    const std::string changed = Write("c.rla"), stale = Write("s.rla");
    WriteBytes(folder.Path("s.bak"), "an earlier batch's backup");
    // Held open, the old backup cannot be replaced: s.rla gets no backup.
    HANDLE held = CreateFileW(Wide(folder.Path("s.bak")).c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
        DialogAnswerer answerer;
        Drop({a, b, changed, stale});
        // The failed backup's message; then, as the batch went on, the name
        // the held backup was given meanwhile, which could not go.
        const auto modal = answerer.Modal();
        ASSERT_EQ(modal.size(), 2u);
        EXPECT_EQ(modal[0].text.rfind("Ошибка создания резервной копии файла ", 0), 0u);
        EXPECT_NE(modal[1].text.find(", сделанный при обработке, удалить не удалось."),
                  std::string::npos)
            << modal[1].text;
    }
    CloseHandle(held);
    ASSERT_EQ(frame->GetActiveView().RowCount(), 4);
    EXPECT_TRUE(frame->IsCommandEnabled(ID_FILE_RESTORE));
    Sleep(20);
    WriteBytes(changed, "changed by hand since");

    DialogAnswerer answerer;
    Command(ID_FILE_RESTORE);
    EXPECT_EQ(ReadBytes(a), kRecord);
    EXPECT_EQ(ReadBytes(b), "$100\r\n03.03.2003\r\n");
    EXPECT_FALSE(PathExists(folder.Path("a.bak")));
    EXPECT_FALSE(PathExists(folder.Path("b.bak")));
    EXPECT_EQ(ReadBytes(changed), "changed by hand since");
    EXPECT_EQ(ReadBytes(folder.Path("c.bak")), kRecord);
    EXPECT_NE(ReadBytes(stale), kRecord);
    EXPECT_EQ(ReadBytes(folder.Path("s.bak")), "an earlier batch's backup");

    EXPECT_EQ(CellText(List(), 0, 2), "Восстановлено 01.02.2003");
    EXPECT_EQ(CellText(List(), 1, 2), "Восстановлено 03.03.2003");
    EXPECT_EQ(CellText(List(), 1, 3), "Дата не изменена");
    EXPECT_NE(CellText(List(), 2, 2).rfind("01.02.2003 -> ", 0), std::string::npos);
    const auto modal = answerer.Modal();
    ASSERT_EQ(modal.size(), 1u);
    EXPECT_EQ(modal[0].text, "Не восстановлены файлы:\n\n" + changed +
                                 " — файл изменён после обработки\n" + stale +
                                 " — резервную копию сделала не эта обработка\n");
    // What was restored is not restored again: a second undo names the
    // same two files and touches nothing.
    WriteBytes(a, "after the undo");
    DialogAnswerer again;
    Command(ID_FILE_RESTORE);
    EXPECT_EQ(ReadBytes(a), "after the undo");
    ASSERT_EQ(again.Modal().size(), 1u);
    EXPECT_EQ(again.Modal()[0].text, modal[0].text);
}

// a.rla and a.txt share the backup a.bak: when another run stamps a.txt
// after the batch, a.bak holds a.txt's old content, and the undo must not
// give it to a.rla.
TEST_F(UndoDrop, RestoreNeverTakesAnotherFilesBackup)
{
    const std::string a = Write("a.rla");
    Drop({a});
    ASSERT_EQ(frame->GetActiveView().RowCount(), 1);
    const std::string stamped = ReadBytes(a);
    ASSERT_NE(stamped, kRecord);
    // What stampel-cli does to a.txt: its old content becomes a.bak.
    WriteBytes(folder.Path("a.txt.new"), "a.txt as it was");
    ASSERT_TRUE(MoveFileExW(Wide(folder.Path("a.txt.new")).c_str(),
                            Wide(folder.Path("a.bak")).c_str(), MOVEFILE_REPLACE_EXISTING));

    DialogAnswerer answerer;
    Command(ID_FILE_RESTORE);
    EXPECT_EQ(ReadBytes(a), stamped);
    EXPECT_EQ(ReadBytes(folder.Path("a.bak")), "a.txt as it was");
    const auto modal = answerer.Modal();
    ASSERT_EQ(modal.size(), 1u);
    EXPECT_EQ(modal[0].text,
              "Не восстановлены файлы:\n\n" + a + " — резервная копия изменена или удалена\n");
}

namespace {
std::function<void()> g_atMenu;

// A timer callback (stdcall on 32-bit Windows: no lambda converts to it).
void CALLBACK AtMenuTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    if (g_atMenu)
        g_atMenu();
    g_atMenu = nullptr;
}
} // namespace

// Right click, Shift+F10 or the menu key: the list's one-item menu, greyed
// when the last batch made no backup.
TEST_F(UndoDrop, TheListsContextMenu)
{
    Write("a.rla");
    Drop({folder.Path("a.rla")});
    std::string item;
    bool enabled = false;
    std::string picture;
    // The menu runs its own loop: it is looked at, and closed, from a timer.
    g_atMenu = [&] {
        HWND menuWindow = FindWindowW(L"#32768", nullptr);
        HMENU menu =
            menuWindow
                ? reinterpret_cast<HMENU>(SendMessageW(menuWindow, 0x01E1 /* MN_GETHMENU */, 0, 0))
                : nullptr;
        if (menu) {
            item = MenuText(menu, 0);
            enabled = !(GetMenuState(menu, 0, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED));
            if (std::getenv("STAMPEL_ARTIFACTS"))
                picture = SaveScreenshot(Frame(), "list-context-menu");
        }
        EndMenu();
    };
    SetTimer(nullptr, 0, 200, AtMenuTimer);
    RECT row = {LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(List(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    POINT point = {row.left + 20, row.top + 2};
    ClientToScreen(List(), &point);
    SendMessageW(List(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List()),
                 MAKELPARAM(point.x, point.y));
    EXPECT_EQ(item, "Восстановить все файлы из резервных копий");
    EXPECT_TRUE(enabled);
    if (!picture.empty())
        std::printf("picture of the list's context menu: %s\n", picture.c_str());
}
