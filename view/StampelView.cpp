#include "view/StampelView.h"

#include "app/Messages.h"
#include "core/Failure.h"
#include "core/Report.h"
#include "dialogs/BrowseFolderDlg.h"
#include "dialogs/ProgressDlg.h"
#include "doc/StampelDoc.h"
#include "res/resource.h"
#include "win/Application.h"

#include <algorithm>
#include <commctrl.h>
#include <commdlg.h>

namespace {

// The paths of an explorer-style multiple selection: one full path, or a
// folder followed by names, each ended by a zero, the list by another.
std::vector<std::string> SelectedPaths(const std::vector<char>& buffer)
{
    std::vector<std::string> parts;
    for (const char* part = buffer.data(); *part; part += parts.back().size() + 1)
        parts.emplace_back(part);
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

}  // namespace

void CStampelView::PreCreateWindow(CREATESTRUCTA& cs)
{
    cs.style |= LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
}

void CStampelView::OnInitialUpdate()
{
    struct Column { const char* title; int width; };
    static const Column kColumns[] = {{"#", 50}, {"Файл", 300}, {"$100", 150}, {"$101", 150}};
    int index = 0;
    for (const Column& column : kColumns) {
        LVCOLUMNA lvc = {};
        lvc.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
        lvc.fmt = LVCFMT_LEFT;
        lvc.cx = column.width;
        lvc.pszText = const_cast<char*>(column.title);
        SendMessageA(m_hwnd, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index++),
                     reinterpret_cast<LPARAM>(&lvc));
    }
    const LRESULT extended = SendMessageA(m_hwnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    SendMessageA(m_hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, extended | LVS_EX_FULLROWSELECT);
}

int CStampelView::RowCount() const
{
    return static_cast<int>(SendMessageA(m_hwnd, LVM_GETITEMCOUNT, 0, 0));
}

void CStampelView::AddRow(const std::string& path, const FileDates& dates)
{
    const int count = RowCount();
    std::string number = std::to_string(count + 1);
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = count;
    item.pszText = number.data();
    const int row = static_cast<int>(
        SendMessageA(m_hwnd, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    const std::string cells[] = {path, FormatDateChange(dates.dtOld100, dates.dtNew100),
                                 FormatDateChange(dates.dtOld101, dates.dtNew101)};
    for (int column = 1; column <= 3; ++column) {
        LVITEMA sub = {};
        sub.iSubItem = column;
        sub.pszText = const_cast<char*>(cells[column - 1].c_str());
        SendMessageA(m_hwnd, LVM_SETITEMTEXTA, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&sub));
    }
}

bool CStampelView::PreTranslateMessage(MSG& msg)
{
    // F1 in the list does nothing, whatever Shift, Ctrl and Alt say: the
    // key never reaches the frame's accelerators.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1)
        return true;
    return CTipListView::PreTranslateMessage(msg);
}

bool CStampelView::OnCommand(UINT id)
{
    switch (id) {
    case ID_FILE_OPEN:
        OnFileOpen();
        return true;
    case ID_FILE_SAVE:
        OnFileSave();
        return true;
    case ID_FILE_OPEN_FOLDER:
        OnFileOpenFolder();
        return true;
    }
    return false;
}

bool CStampelView::OnUpdateCommand(CommandState& state)
{
    switch (state.Id()) {
    case ID_FILE_OPEN:
    case ID_FILE_OPEN_FOLDER:
        // No batch inside a batch: the pump would run it nested.
        state.Enable(!Application::Busy());
        return true;
    case ID_FILE_SAVE:
        OnUpdateFileSave(state);
        return true;
    }
    return false;
}

void CStampelView::OnUpdateFileSave(CommandState& state)
{
    state.Enable(RowCount() > 0 && !Application::Busy());
}

void CStampelView::OnFileSave()
{
    char path[MAX_PATH] = {};
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.hwndOwner = m_hwnd;
    ofn.lpstrFilter = "Текстовые файлы (*.txt)\0*.txt\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER;
    ofn.lpstrDefExt = "txt";
    if (!GetSaveFileNameA(&ofn))
        return;

    const Application::BusyScope busy(Application::Current());
    HCURSOR oldCursor = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
    try {
        ReportWriter report(path);
        HWND header = reinterpret_cast<HWND>(SendMessageA(m_hwnd, LVM_GETHEADER, 0, 0));
        const int columns = static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
        std::vector<std::string> line(static_cast<std::size_t>(columns));
        for (int column = 0; column < columns; ++column) {
            char title[256] = {};
            HDITEMA item = {};
            item.mask = HDI_TEXT;
            item.pszText = title;
            item.cchTextMax = sizeof title;
            SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
            line[static_cast<std::size_t>(column)] = title;
        }
        report.WriteHeader(line);
        // The count is read again before each row: the pump may change it.
        for (int row = 0; row < RowCount(); ++row) {
            for (int column = 0; column < columns; ++column)
                line[static_cast<std::size_t>(column)] = CellText(row, column);
            report.WriteRow(line);
            if (row % 20 == 0)
                PumpMessages();
        }
        report.Commit();
    } catch (...) {
        const unsigned lastError = GetLastError();
        ShowMessage("Ошибка сохранения файла " + std::string(path) + ".\n" +
                        FailureCause(std::current_exception(), lastError),
                    MB_ICONERROR);
    }
    SetCursor(oldCursor);
}

void CStampelView::OnFileOpen()
{
    std::vector<char> buffer(56000, '\0');
    OPENFILENAMEA ofn = {};
    // The older layout of the structure, as the program always used.
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.hwndOwner = m_hwnd;
    ofn.lpstrFilter = "Файлы в исходном формате (*.rla)\0*.rla\0";
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = m_document.m_strFolder.c_str();
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER;
    ofn.lpstrDefExt = "rla";
    if (!GetOpenFileNameA(&ofn))
        return;
    const std::vector<std::string> paths = SelectedPaths(buffer);
    if (!paths.empty())
        RememberFolder(paths.front());
    std::vector<BatchFile> files;
    for (const std::string& path : paths)
        files.push_back({path, path});
    RunBatch(files);
}

void CStampelView::OnFileOpenFolder()
{
    CBrowseFolderDlg browser("Выбор папки", "Выберете папку с файлами в исходном формате",
                             m_document.m_strFolder.c_str(), nullptr);
    if (browser.DoModal() != IDOK)
        return;
    m_document.m_strFolder = browser.GetFolderPath();

    // Every match as the search returns it, a folder named *.rla too.
    std::vector<BatchFile> files;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((browser.GetFolderPath() + "\\*.rla").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // The old rows stay; the pane says why nothing happened.
        ShowInMessagePane("В папке нет файлов в исходном формате (*.rla).");
        return;
    }
    do {
        // Joined as they are: a drive root gives two backslashes.
        files.push_back({browser.GetFolderPath() + "\\" + found.cFileName, found.cFileName});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    RunBatch(files);
}

void CStampelView::RememberFolder(std::string path)
{
    while (!path.empty() && path.back() != '\\')
        path.pop_back();
    if (!path.empty())
        path.pop_back();
    m_document.m_strFolder = path;
}

CStampelView::BatchRedraw::BatchRedraw(HWND list) : m_list(list), m_shown(GetTickCount64())
{
    Pause();
}

CStampelView::BatchRedraw::~BatchRedraw()
{
    Resume();
}

void CStampelView::BatchRedraw::RowAdded()
{
    if (GetTickCount64() - m_shown >= m_interval) {
        Resume();
        Pause();
    }
}

void CStampelView::BatchRedraw::Resume()
{
    const ULONGLONG start = GetTickCount64();
    SendMessageA(m_list, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(m_list, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    m_shown = GetTickCount64();
    // Showing the list may take no more than a twentieth of the batch.
    m_interval = std::max(kInterval, 20 * (m_shown - start));
}

void CStampelView::BatchRedraw::Pause()
{
    SendMessageA(m_list, WM_SETREDRAW, FALSE, 0);
}

void CStampelView::ShowInMessagePane(const std::string& text)
{
    if (HWND main = Application::MainWindowHandle())
        SendMessageA(main, WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void CStampelView::RunBatch(const std::vector<BatchFile>& files)
{
    Application* app = Application::Current();
    const Application::BusyScope busy(app);
    CProgressDlg progress(files.size(), "Обработка файлов", m_hwnd);
    SendMessageA(m_hwnd, LVM_DELETEALLITEMS, 0, 0);
    BatchRedraw redraw(m_hwnd);
    CStampelDoc::Batch batch = m_document.StartBatch();
    std::size_t done = 0, failed = 0;
    bool stopped = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // A close of the main window waits for the batch, which stops here.
        if (progress.IsCancelled() || (app && app->CloseRequested())) {
            stopped = true;
            break;
        }
        progress.SetPosition(i);
        try {
            const FileDates dates = m_document.UpdateRecordFile(files[i].path, batch);
            AddRow(files[i].path, dates);
            redraw.RowAdded();
            ++done;
        } catch (...) {
            const unsigned lastError = GetLastError();
            ++failed;
            // The list must paint itself while the message stands over it.
            redraw.Resume();
            ShowMessage(FormatText("Ошибка обновления полей реквизитов в файле %s.\n%s",
                                   files[i].shownName.c_str(),
                                   FailureCause(std::current_exception(), lastError).c_str()),
                        MB_ICONERROR);
            redraw.Pause();
        }
    }
    ShowInMessagePane(FormatText("%sОбновлено файлов: %u из %u; с ошибками: %u.",
                                 stopped ? "Остановлено. " : "", static_cast<unsigned>(done),
                                 static_cast<unsigned>(files.size()), static_cast<unsigned>(failed)));
}
