#include "dialogs/BrowseFolderDlg.h"

#include "core/FolderPath.h"
#include "core/Platform.h"
#include "res/resource.h"
#include "win/Application.h"
#include "win/Dpi.h"
#include "win/Messages.h"
#include "win/Text.h"

#include <vector>

namespace {

// The ids the shell's folder browser gives its tree and its status line.
constexpr int kTree = 14145;
constexpr int kStatusLine = 14147;
// Posted to the dialog to move the focus into the tree once it is shown.
constexpr UINT kFocusTheTree = WM_APP + 10;
// The longest path Windows has (its file functions take up to 32,767
// characters, less the terminating zero).
constexpr int kMaxPath = 32767;
// The path box stands where the status line was: its height, and the gap
// between it and the tree below (pixels at 96 DPI).
constexpr int kPathBoxHeight = 23;
constexpr int kPathBoxGap = 4;

int Report(const std::string& path, int result)
{
    AppMessageBox(
        result == kFolderBadPath
            ? FormatText("Ошибочное название папки:\n\n%s\n\n. Переименуйте папку.", path.c_str())
            : FormatText("Папка:\n\n%s\n\nне может быть создана.", path.c_str()),
        MB_ICONEXCLAMATION);
    return result;
}

} // namespace

int CheckAndCreateFolder(const std::string& path)
{
    const FolderSystem system = {PathExists, [](const std::string& level) { CreateFolder(level); }};
    int result = CreateFolderPath(path, true, system);
    if (result != kFolderGood)
        return Report(path, result);
    // A file of that name is accepted too, as the check never told them apart.
    if (PathExists(path))
        return kFolderGood;
    if (AppMessageBox(FormatText("Папка:\n\n%s\n\nне существует. Создать папку?", path.c_str()),
                      MB_ICONQUESTION | MB_YESNO) != IDYES)
        return -1;
    result = CreateFolderPath(path, false, system);
    return result == kFolderGood ? kFolderGood : Report(path, result);
}

CBrowseFolderDlg::CBrowseFolderDlg(const char* pszCaption, const char* pszTitle,
                                   const char* pszInitialFolder, HWND pParent)
    : m_pszCaption(pszCaption ? pszCaption : ""),
      m_pszInitialFolder(pszInitialFolder ? pszInitialFolder : ""),
      m_hasInitialFolder(pszInitialFolder != nullptr), m_title(Wide(pszTitle ? pszTitle : ""))
{
    m_bi.hwndOwner = pParent ? pParent : Application::MainWindowHandle();
    m_bi.lpszTitle = m_title.c_str();
    m_bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
}

INT_PTR CBrowseFolderDlg::DoModal()
{
    m_bi.lpfn = BrowseCallbackProc;
    m_bi.lParam = reinterpret_cast<LPARAM>(this);
    m_bi.pszDisplayName = m_displayName;
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator)))
        return -1;
    const HRESULT com = CoInitialize(nullptr);
    m_bAccepted = false;
    if (LPITEMIDLIST chosen = SHBrowseForFolderW(&m_bi))
        allocator->Free(chosen);
    if (SUCCEEDED(com))
        CoUninitialize();
    allocator->Release();
    m_hDlg = nullptr;
    m_bi.pszDisplayName = nullptr;
    return m_bAccepted ? IDOK : -1;
}

int CALLBACK CBrowseFolderDlg::BrowseCallbackProc(HWND hwnd, UINT message, LPARAM lParam,
                                                  LPARAM data)
{
    auto* self = reinterpret_cast<CBrowseFolderDlg*>(data);
    if (message == BFFM_INITIALIZED)
        self->OnInitialized(hwnd);
    else if (message == BFFM_SELCHANGED)
        self->OnSelectionChanged(reinterpret_cast<LPCITEMIDLIST>(lParam));
    return 0;
}

void CBrowseFolderDlg::OnInitialized(HWND dialog)
{
    m_hDlg = dialog;
    if (!m_pszCaption.empty())
        SetText(dialog, m_pszCaption);
    m_wndHook.Subclass(dialog);
    ShowWindow(GetDlgItem(dialog, kStatusLine), SW_HIDE);

    HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0, 0,
                                dialog, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongW(edit, GWL_ID, IDC_FOLDER_EDIT);
    SendMessageW(edit, EM_SETLIMITTEXT, kMaxPath, 0);
    PlacePathBox(WindowDpi(dialog));
    // Right after the tree in the dialog's order: one Tab from the tree.
    SetWindowPos(edit, GetDlgItem(dialog, kTree), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(edit, SW_SHOW);
    // The focus in the tree at the selected folder, as Windows' own
    // browser opens; set once the dialog has set its own.
    PostMessageW(dialog, kFocusTheTree, 0, 0);

    std::wstring initial = Wide(m_pszInitialFolder);
    if (!m_hasInitialFolder) {
        initial.assign(GetCurrentDirectoryW(0, nullptr), L'\0');
        initial.resize(GetCurrentDirectoryW(static_cast<DWORD>(initial.size()), initial.data()));
    }
    SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(initial.c_str()));

    // The tree cannot show a folder under a hidden one (an installed copy's
    // own folder lies under AppData): the box shows the folder all the same,
    // so that OK takes it.
    ReadPath();
    std::string folder = Narrow(initial);
    if (folder.size() > 3 && folder.back() == '\\')
        folder.pop_back();
    if (m_szPath.empty() && !folder.empty())
        SetDlgItemTextW(dialog, IDC_FOLDER_EDIT, Wide(folder).c_str());
    // OK is enabled exactly when the box holds text, from the start on.
    ReadPath();
    SendMessageW(dialog, BFFM_ENABLEOK, 0, !m_szPath.empty());
}

void CBrowseFolderDlg::PlacePathBox(int dpi)
{
    // As wide as the tree, just above it, in the dialog's font.
    RECT tree;
    GetWindowRect(GetDlgItem(m_hDlg, kTree), &tree);
    POINT topLeft = {tree.left, tree.top - Scaled(kPathBoxGap + kPathBoxHeight, dpi)};
    POINT bottomRight = {tree.right, tree.top - Scaled(kPathBoxGap, dpi)};
    ScreenToClient(m_hDlg, &topLeft);
    ScreenToClient(m_hDlg, &bottomRight);
    HWND edit = GetDlgItem(m_hDlg, IDC_FOLDER_EDIT);
    SendMessageW(edit, WM_SETFONT, static_cast<WPARAM>(SendMessageW(m_hDlg, WM_GETFONT, 0, 0)),
                 FALSE);
    SetWindowPos(edit, nullptr, topLeft.x, topLeft.y, bottomRight.x - topLeft.x,
                 bottomRight.y - topLeft.y, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(edit, nullptr, TRUE);
}

void CBrowseFolderDlg::FocusTheTree()
{
    // A tree without a selected item (the folder asked for lies where it
    // cannot show it) selects one as it gets the focus: the box keeps the
    // folder it shows.
    m_focusingTheTree = true;
    SetFocus(GetDlgItem(m_hDlg, kTree));
    m_focusingTheTree = false;
}

void CBrowseFolderDlg::OnSelectionChanged(LPCITEMIDLIST item)
{
    if (m_focusingTheTree)
        return;
    // A folder deep in a server's tree may be longer than MAX_PATH.
    std::vector<wchar_t> path(kMaxPath + 1, L'\0');
    // Only a drive-letter path can be checked and used.
    const bool usable =
        SHGetPathFromIDListEx(item, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT) &&
        path[0] && path[1] == L':';
    if (!usable)
        path[0] = L'\0';
    SendMessageW(m_hDlg, BFFM_ENABLEOK, 0, usable);
    SetDlgItemTextW(m_hDlg, IDC_FOLDER_EDIT, path.data());
}

void CBrowseFolderDlg::ReadPath()
{
    m_szPath = GetText(GetDlgItem(m_hDlg, IDC_FOLDER_EDIT));
}

void CBrowseFolderDlg::OnChangeFolderEdit()
{
    ReadPath();
    SendMessageW(m_hDlg, BFFM_ENABLEOK, 0, !m_szPath.empty());
}

void CBrowseFolderDlg::OnOK()
{
    ReadPath();
    if (CheckAndCreateFolder(m_szPath) == kFolderGood) {
        m_bAccepted = true;
        EndDialog(m_hDlg, IDOK);
        return;
    }
    SetFocus(GetDlgItem(m_hDlg, IDC_FOLDER_EDIT));
}

LRESULT CBrowseFolderDlg::CBrowseDlgHook::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DPICHANGED) {
        // The shell lays its own parts out anew; the box follows the tree.
        const LRESULT result = Window::WindowProc(message, wParam, lParam);
        m_pBrowser.PlacePathBox(HIWORD(wParam));
        return result;
    }
    if (message == kFocusTheTree) {
        m_pBrowser.FocusTheTree();
        return 0;
    }
    if (message == WM_COMMAND) {
        if (LOWORD(wParam) == IDOK) {
            m_pBrowser.OnOK();
            return 0;
        }
        if (LOWORD(wParam) == IDC_FOLDER_EDIT && HIWORD(wParam) == EN_CHANGE) {
            m_pBrowser.OnChangeFolderEdit();
            return 0;
        }
    }
    return Window::WindowProc(message, wParam, lParam);
}
