#include "view/StampelView.h"

#include "core/Failure.h"
#include "core/Report.h"
#include "dialogs/BrowseFolderDlg.h"
#include "document/StampelDoc.h"
#include "res/resource.h"
#include "view/BatchRun.h"
#include "win/Application.h"
#include "win/Messages.h"
#include "win/Text.h"

#include <commctrl.h>
#include <commdlg.h>

namespace {

constexpr std::size_t kSelectionChars = 56000;

// The paths of an explorer-style multiple selection: one full path, or a
// folder followed by names, each ended by a zero, the list by another.
std::vector<std::string> SelectedPaths(const std::vector<wchar_t>& buffer)
{
    std::vector<std::string> parts;
    for (const wchar_t* part = buffer.data(); *part; part += std::wcslen(part) + 1)
        parts.push_back(Narrow(part));
    if (parts.size() <= 1)
        return parts;
    std::string folder = parts.front();
    if (folder.back() != '\\')
        folder += '\\';
    std::vector<std::string> paths;
    for (std::size_t i = 1; i < parts.size(); ++i)
        paths.push_back(folder + parts[i]);
    return paths;
}

// The Open dialog's first folder: the remembered one, or the deepest folder
// above it that the dialog can take, or none. Windows' file dialogs build
// their paths in buffers of MAX_PATH characters, with room kept here for a
// separator and a name pattern (*.rla); Wine's dialog crashes on a longer
// folder. Open folder's browser takes the whole path.
std::wstring OpenDialogFolder(const std::string& remembered)
{
    constexpr std::size_t kLongest = MAX_PATH - 8;
    std::wstring folder = Wide(remembered);
    while (folder.size() > kLongest) {
        const std::size_t separator = folder.find_last_of(L"\\/", kLongest);
        if (separator == std::wstring::npos || separator < 3)
            return {};
        folder.resize(separator);
    }
    return folder;
}

// A message's text without the line ends after it, for a box or a list line.
std::string WithoutLineEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

void CStampelView::PreCreateWindow(CREATESTRUCTW& cs)
{
    cs.style |= LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
}

void CStampelView::OnInitialUpdate()
{
    // The columns' widths at 96 DPI.
    static const int kWidths[] = {50, 300, 150, 150};
    for (int index = 0; index < 4; ++index) {
        std::wstring title = Wide(ColumnTitles()[static_cast<std::size_t>(index)]);
        LVCOLUMNW lvc = {};
        lvc.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
        lvc.fmt = LVCFMT_LEFT;
        lvc.cx = Scaled(kWidths[index], Dpi());
        lvc.pszText = title.data();
        SendMessageW(m_hwnd, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&lvc));
    }
    const LRESULT extended = SendMessageW(m_hwnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    SendMessageW(m_hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, extended | LVS_EX_FULLROWSELECT);
    // The list shows no window text; a screen reader reads it as the
    // list's name.
    SetText(m_hwnd, "Результаты обработки");
}

void CStampelView::FocusRow(bool fromTop)
{
    if (RowCount() == 0)
        return;
    LRESULT row = SendMessageW(m_hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED);
    if (fromTop || row < 0)
        row = 0;
    LVITEMW item = {};
    item.stateMask = LVIS_FOCUSED;
    item.state = LVIS_FOCUSED;
    SendMessageW(m_hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
    SendMessageW(m_hwnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    // Windows hides focus rectangles until a key is pressed; the row must
    // show where the focus is for a mouse user too.
    SendMessageW(GetAncestor(m_hwnd, GA_ROOT), WM_CHANGEUISTATE,
                 MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    if (GetActiveWindow() == GetAncestor(m_hwnd, GA_ROOT))
        SetFocus(m_hwnd);
}

int CStampelView::RowCount() const
{
    return static_cast<int>(SendMessageW(m_hwnd, LVM_GETITEMCOUNT, 0, 0));
}

void CStampelView::AddRow(const std::string& path, const FileDates& dates)
{
    m_results.AddUpdated(path, path, dates);
    ShowRow(m_results.Size() - 1);
}

void CStampelView::ShowRow(std::size_t row)
{
    const std::vector<std::string> cells = m_results.Cells(row);
    int item = static_cast<int>(row);
    if (item >= RowCount()) {
        std::wstring number = Wide(cells[0]);
        LVITEMW inserted = {};
        inserted.mask = LVIF_TEXT;
        inserted.iItem = item;
        inserted.pszText = number.data();
        item = static_cast<int>(
            SendMessageW(m_hwnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&inserted)));
    }
    for (int column = 1; column <= 3; ++column)
        SetCellText(item, column, cells[static_cast<std::size_t>(column)]);
}

bool CStampelView::PreTranslateMessage(MSG& msg)
{
    // F1 in the list does nothing, whatever Shift, Ctrl and Alt say: the
    // key never reaches the frame's accelerators.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1)
        return true;
    return CTipListView::PreTranslateMessage(msg);
}

const CommandEntry<CStampelView> CStampelView::kCommands[] = {
    {ID_FILE_OPEN, &CStampelView::OnFileOpen, &CStampelView::OnUpdateBatchCommand},
    {ID_FILE_OPEN_FOLDER, &CStampelView::OnFileOpenFolder, &CStampelView::OnUpdateBatchCommand},
    {ID_FILE_SAVE, &CStampelView::OnFileSave, &CStampelView::OnUpdateFileSave},
    {ID_FILE_RESTORE, &CStampelView::OnFileRestore, &CStampelView::OnUpdateFileRestore},
};

bool CStampelView::OnCommand(UINT id)
{
    return RunCommand(*this, kCommands, id);
}

bool CStampelView::OnUpdateCommand(CommandState& state)
{
    return UpdateCommand(*this, kCommands, state);
}

void CStampelView::OnUpdateBatchCommand(CommandState& state)
{
    // No batch inside a batch: the pump would run it nested.
    state.Enable(!Application::Busy());
}

void CStampelView::OnUpdateFileSave(CommandState& state)
{
    state.Enable(RowCount() > 0 && !Application::Busy());
}

std::string CStampelView::ChooseReportPath()
{
    // Room for the longest path Windows has.
    std::vector<wchar_t> chosen(32768, L'\0');
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    ofn.hwndOwner = m_hwnd;
    ofn.lpstrFilter = L"Текстовые файлы (*.txt)\0*.txt\0";
    ofn.lpstrFile = chosen.data();
    ofn.nMaxFile = static_cast<DWORD>(chosen.size());
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER;
    ofn.lpstrDefExt = L"txt";
    for (;;) {
        if (!GetSaveFileNameW(&ofn))
            return {};
        std::string path = Narrow(chosen.data());
        if (!m_results.ReportWouldReplaceBatchFile(path))
            return path;
        // The dialog's own question cannot know that the file it would
        // replace is a record of the batch or the only copy of its old content.
        AppMessageBox(WithoutLineEnd(GetSystemErrorText(kErrorReportOnRecord)), MB_ICONWARNING);
    }
}

void CStampelView::OnFileSave()
{
    const std::string path = ChooseReportPath();
    if (path.empty())
        return;

    const Application::BusyScope busy(Application::Current());
    HCURSOR oldCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    try {
        ReportWriter report(path);
        // The queue is served now and then: Save shows no progress.
        m_results.WriteReport(report, PumpMessages);
        report.Commit();
    } catch (...) {
        const unsigned lastError = GetLastError();
        ShowMessage(SaveFailedLine(path) + FailureCause(std::current_exception(), lastError),
                    MB_ICONERROR);
    }
    SetCursor(oldCursor);
}

void CStampelView::OnFileOpen()
{
    // Room for the names of a few thousand records in one selection.
    std::vector<wchar_t> buffer(kSelectionChars, L'\0');
    const std::wstring initialFolder = OpenDialogFolder(m_document.m_strFolder);
    OPENFILENAMEW ofn = {};
    // The older, shorter layout of the structure: without the newer fields
    // the system shows the dialog without its places bar.
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    ofn.hwndOwner = m_hwnd;
    ofn.lpstrFilter = L"Файлы в исходном формате (*.rla)\0*.rla\0";
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER;
    ofn.lpstrDefExt = L"rla";
    if (!GetOpenFileNameW(&ofn))
        return;
    const std::vector<std::string> paths = SelectedPaths(buffer);
    if (!paths.empty())
        RememberFolder(paths.front());
    // A name picked twice (x.rla and X.RLA) is one record.
    BatchCollector collector = Collector();
    for (const std::string& path : paths)
        collector.AddFile(path);
    RunBatch(collector.Records());
}

void CStampelView::OnFileOpenFolder()
{
    CBrowseFolderDlg browser("Выбор папки", "Выберете папку с файлами в исходном формате",
                             m_document.m_strFolder.c_str(), nullptr);
    if (browser.DoModal() != IDOK)
        return;
    m_document.m_strFolder = browser.GetFolderPath();

    // A folder that cannot be listed is not one without records: the pane
    // gives the system's reason instead.
    std::string unreadable;
    BatchCollector collector = Collector([&unreadable](const FileError& error) {
        unreadable = WithoutLineEnd(GetSystemErrorText(error.Code()));
    });
    collector.AddFolder(browser.GetFolderPath());
    if (collector.Records().empty()) {
        // The old rows stay; the pane says why nothing happened.
        ShowInMessagePane(unreadable.empty() ? "В папке нет файлов в исходном формате (*.rla)."
                                             : "Папку не удалось прочитать: " + unreadable);
        return;
    }
    RunBatch(collector.Records());
}

BatchCollector CStampelView::Collector(std::function<void(const FileError&)> folderFailed)
{
    BatchCollector::Options options;
    options.folderFailed = std::move(folderFailed);
    // Joined as they are: a drive root gives two backslashes, as the
    // program has always shown them.
    options.joinAsTyped = true;
    return BatchCollector(std::move(options));
}

namespace {

// At most a screenful of lines, then how many more there are.
std::string ScreenfulOf(const std::vector<std::string>& lines)
{
    constexpr std::size_t kShown = 20;
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < kShown; ++i)
        text += lines[i] + "\n";
    if (lines.size() > kShown)
        text += FormatText("и ещё %u.\n", static_cast<unsigned>(lines.size() - kShown));
    return text;
}

// The folders whose changed names could not be put on the disk, each with
// its cause, for one box.
std::string NotSyncedText(const std::vector<ChangedFolders::Failure>& failures)
{
    std::vector<std::string> lines;
    lines.reserve(failures.size());
    for (const ChangedFolders::Failure& failure : failures)
        lines.push_back(FolderNotSyncedLine(failure.folder) +
                        WithoutLineEnd(GetSystemErrorText(failure.code)));
    return ScreenfulOf(lines);
}

} // namespace

void CStampelView::OnDropFiles(const std::vector<std::string>& dropped)
{
    if (Application::Busy() || dropped.empty())
        return;
    // Remembered as Open files and Open folder remember theirs.
    if (IsFolder(dropped.front()))
        m_document.m_strFolder = dropped.front();
    else
        RememberFolder(dropped.front());

    // A record dropped twice, or with its folder, is one record.
    BatchCollector collector = Collector();
    std::vector<std::string> others;
    for (const std::string& path : dropped) {
        if (IsFolder(path))
            collector.AddFolder(path);
        else if (IsRecordName(path))
            collector.AddFile(path);
        else
            others.push_back(path);
    }
    if (!collector.Records().empty())
        RunBatch(collector.Records());
    if (!others.empty())
        ShowMessage("Не обработаны файлы не в исходном формате (*.rla):\n\n" + ScreenfulOf(others),
                    MB_ICONWARNING);
}

void CStampelView::OnUpdateFileRestore(CommandState& state)
{
    state.Enable(m_results.CanUndo() && !Application::Busy());
}

void CStampelView::OnFileRestore()
{
    BatchRun run(m_hwnd, m_results.Size(), "Восстановление файлов");
    std::vector<std::string> leftAlone;
    std::size_t restored = 0;
    ChangedFolders changed;
    const bool finished = run.ForEach([&](std::size_t row) {
        if (m_results.Row(row).restored)
            return;
        std::string reason = RestoreRow(row, changed);
        if (reason.empty()) {
            ++restored;
            run.ListChanged();
        } else {
            leftAlone.push_back(m_results.Row(row).shownPath + " — " + reason);
        }
        PumpMessages();
    });
    // The names are on the disk before the pane calls the undo done.
    if (const std::string notSynced = NotSyncedText(changed.Sync()); !notSynced.empty())
        run.ShowMessage(notSynced, MB_ICONERROR);
    if (!leftAlone.empty())
        run.ShowMessage("Не восстановлены файлы:\n\n" + ScreenfulOf(leftAlone), MB_ICONWARNING);
    ShowInMessagePane(FormatText("%sВосстановлено файлов: %u из %u.",
                                 finished ? "" : "Остановлено. ", static_cast<unsigned>(restored),
                                 static_cast<unsigned>(m_results.Size())));
    FocusRow(false);
}

std::string CStampelView::RestoreRow(std::size_t row, ChangedFolders& changed)
{
    try {
        m_results.Undo(row, &changed);
        ShowRow(row);
        return {};
    } catch (const UndoRefused& refused) {
        switch (refused.GetReason()) {
        case UndoRefused::Reason::NoBackupMade:
            return "резервную копию сделала не эта обработка";
        case UndoRefused::Reason::RecordChanged:
            return "файл изменён после обработки";
        case UndoRefused::Reason::BackupChanged:
            break;
        }
        return "резервная копия изменена или удалена";
    } catch (...) {
        return WithoutLineEnd(FailureCause(std::current_exception(), GetLastError()));
    }
}

LRESULT CStampelView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CONTEXTMENU) {
        OnContextMenu(
            POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    }
    return CTipListView::WindowProc(message, wParam, lParam);
}

void CStampelView::OnContextMenu(POINT point)
{
    if (point.x == -1 && point.y == -1) {
        // From the keyboard: at the selected row, or the list's corner.
        RECT place = {LVIR_LABEL, 0, 0, 0};
        const int selected = static_cast<int>(
            SendMessageW(m_hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (selected < 0 || !SendMessageW(m_hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(selected),
                                          reinterpret_cast<LPARAM>(&place)))
            place = {0, 0, 0, 0};
        point = {place.left, place.bottom};
        ClientToScreen(m_hwnd, &point);
    }
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, ID_FILE_RESTORE, L"Восстановить все файлы из резервных копий");
    HWND main = Application::MainWindowHandle();
    // The same path as the menu bar's items: the frame asks the command routing.
    if (main)
        SendMessageW(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, 0, main ? main : m_hwnd, nullptr));
    DestroyMenu(menu);
    if (chosen && main)
        SendMessageW(main, WM_COMMAND, chosen, 0);
}

void CStampelView::RememberFolder(std::string path)
{
    path = FolderOf(path);
    if (!path.empty())
        path.pop_back();
    m_document.m_strFolder = path;
}

void CStampelView::ShowInMessagePane(const std::string& text)
{
    if (HWND main = Application::MainWindowHandle())
        SendMessageW(main, WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void CStampelView::RunBatch(const std::vector<BatchRecord>& files)
{
    BatchRun run(m_hwnd, files.size(), "Обработка файлов");
    SendMessageW(m_hwnd, LVM_DELETEALLITEMS, 0, 0);
    m_results.Start(files);
    CStampelDoc::Batch batch = m_document.StartBatch();
    batch.backups = BatchBackups(files);
    std::size_t done = 0, failed = 0;
    const bool finished = run.ForEach([&](std::size_t i) {
        try {
            UndoFacts undo;
            batch.backups.Updating(files[i].identity);
            const FileDates dates = m_document.UpdateRecordFile(files[i].path, batch, &undo);
            m_results.AddUpdated(files[i].path, files[i].path, dates, undo);
            ShowRow(m_results.Size() - 1);
            run.ListChanged();
            ++done;
        } catch (...) {
            const unsigned lastError = GetLastError();
            ++failed;
            run.ShowMessage(UpdateFailedLine(files[i].shownName) +
                                FailureCause(std::current_exception(), lastError),
                            MB_ICONERROR);
        }
    });
    // The names are on the disk before the pane calls the batch done.
    if (const std::string notSynced = NotSyncedText(batch.changed.Sync()); !notSynced.empty())
        run.ShowMessage(notSynced, MB_ICONERROR);
    ShowInMessagePane(FormatText("%sОбновлено файлов: %u из %u; с ошибками: %u.",
                                 finished ? "" : "Остановлено. ", static_cast<unsigned>(done),
                                 static_cast<unsigned>(files.size()),
                                 static_cast<unsigned>(failed)));
    FocusRow(true);
}
