#include "app/MainFrame.h"

#include "app/HelpMode.h"
#include "core/TemporaryFile.h"
#include "document/StampelDoc.h"
#include "res/resource.h"
#include "view/StampelView.h"
#include "win/Application.h"
#include "win/Dpi.h"
#include "win/Messages.h"
#include "win/Text.h"

#include <commctrl.h>
#include <shellapi.h>
#include <vector>

namespace {

// The status bar's panes after the message pane: each key's text, from
// the string table, shows while the key is on.
const struct
{
    UINT text;
    int key;
} kIndicators[] = {{ID_INDICATOR_CAPS, VK_CAPITAL},
                   {ID_INDICATOR_NUM, VK_NUMLOCK},
                   {ID_INDICATOR_SCRL, VK_SCROLL}};

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

std::string AfterFirstLine(const std::string& text)
{
    const auto newline = text.find('\n');
    return newline == std::string::npos ? std::string() : text.substr(newline + 1);
}

// The toolbar as its resource gives it: the size of one button's picture,
// and the command ids, 0 standing for a separator. The resource is version
// 1, the picture's width and height, the count, then the ids.
struct ToolbarResource
{
    int width = 0;
    int height = 0;
    std::vector<UINT> ids;
};

ToolbarResource LoadToolbarResource()
{
    ToolbarResource toolbar;
    std::vector<UINT>& ids = toolbar.ids;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HRSRC found =
        FindResourceW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), MAKEINTRESOURCEW(RT_TOOLBAR_LIST));
    if (!found)
        return toolbar;
    const auto* words = static_cast<const WORD*>(LockResource(LoadResource(instance, found)));
    if (!words || SizeofResource(instance, found) < 8 || words[0] != 1)
        return toolbar;
    const WORD count = words[3];
    if (SizeofResource(instance, found) < 8u + 2u * count)
        return toolbar;
    toolbar.width = words[1];
    toolbar.height = words[2];
    ids.assign(words + 4, words + 4 + count);
    return toolbar;
}

} // namespace

CMainFrame::CMainFrame(CStampelDoc& document) : m_document(document) {}

CMainFrame::~CMainFrame()
{
    if (m_accelerators)
        DestroyAcceleratorTable(m_accelerators);
    if (m_toolbarImages)
        ImageList_Destroy(m_toolbarImages);
}

void CMainFrame::PreCreateWindow(CREATESTRUCTW& cs)
{
    static const std::wstring title = Wide(LoadResourceString(AFX_IDS_APP_TITLE));
    // The caption is the application title and nothing is ever added to it.
    cs.lpszName = title.c_str();
    cs.style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    cs.hMenu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

bool CMainFrame::LoadFrame()
{
    // Where the system places new windows; the size of the first start, at
    // the scale of the screen it most likely opens on, then of the one it did.
    constexpr int kWidth = 760, kHeight = 480;
    const RECT place = {CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT + Scaled(kWidth, SystemDpi()),
                        CW_USEDEFAULT + Scaled(kHeight, SystemDpi())};
    if (!Create(0, L"", 0, place, nullptr, 0))
        return false;
    if (m_dpi != SystemDpi())
        SetWindowPos(m_hwnd, nullptr, 0, 0, Scaled(kWidth, m_dpi), Scaled(kHeight, m_dpi),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetIcons();
    m_view = std::make_unique<CStampelView>(m_document);
    if (!m_view->Create(m_hwnd, AFX_IDW_PANE_FIRST))
        return false;
    m_view->SetDpi(m_dpi);
    m_view->OnInitialUpdate();
    RecalcLayout();
    SetFocus(m_view->Handle());
    return true;
}

void CMainFrame::SetIcons()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const auto icon = [&](int width, int height) {
        return reinterpret_cast<LPARAM>(LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                   IMAGE_ICON, MetricForDpi(width, m_dpi),
                                                   MetricForDpi(height, m_dpi), LR_SHARED));
    };
    SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, icon(SM_CXICON, SM_CYICON));
    SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, icon(SM_CXSMICON, SM_CYSMICON));
}

bool CMainFrame::SetToolbarImages()
{
    // The room the toolbar leaves around a picture stays the control's own;
    // the button grows with the scale, the pictures' cell takes the rest.
    const LRESULT padding = SendMessageW(m_wndToolBar, TB_GETPADDING, 0, 0);
    const SIZE pad = {LOWORD(padding), HIWORD(padding)};
    const SIZE button = {Scaled(m_toolbarImage.cx + pad.cx, m_dpi),
                         Scaled(m_toolbarImage.cy + pad.cy, m_dpi)};
    const SIZE cell = {button.cx - pad.cx, button.cy - pad.cy};
    // The pictures drawn for 96 DPI, and again for 150 % and 200 %.
    const ButtonArt art[] = {
        {IDR_MAINFRAME, m_toolbarImage}, {IDB_TOOLBAR_24, {24, 23}}, {IDB_TOOLBAR_32, {32, 30}}};
    HIMAGELIST images =
        ButtonImages(GetModuleHandleW(nullptr), art, std::size(art), m_toolbarImageCount, cell);
    if (!images)
        return false;
    SendMessageW(m_wndToolBar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    if (m_toolbarImages)
        ImageList_Destroy(m_toolbarImages);
    m_toolbarImages = images;
    SendMessageW(m_wndToolBar, TB_SETBUTTONSIZE, 0, MAKELPARAM(button.cx, button.cy));
    return true;
}

void CMainFrame::OnDpiChanged(int dpi, const RECT& suggested)
{
    m_dpi = dpi;
    SetIcons();
    SetToolbarImages();
    m_statusBar.SetDpi(m_dpi);
    if (m_view)
        m_view->SetDpi(m_dpi);
    m_dockBar.SetDpi(m_dpi);
    SetWindowPos(m_hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    RecalcLayout();
    RedrawWindow(m_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

int CMainFrame::OnCreate()
{
    m_dpi = WindowDpi(m_hwnd);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    m_wndToolBar = CreateWindowExW(
        0, TOOLBARCLASSNAMEW, nullptr,
        WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0, 0, 0, m_hwnd,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_TOOLBAR)), instance, nullptr);
    if (!m_wndToolBar)
        return -1;
    SendMessageW(m_wndToolBar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    const ToolbarResource toolbar = LoadToolbarResource();
    const std::vector<UINT>& commands = toolbar.ids;
    if (commands.empty())
        return -1;
    std::vector<TBBUTTON> buttons;
    int image = 0;
    for (UINT id : commands) {
        TBBUTTON button = {};
        button.idCommand = static_cast<int>(id);
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = id ? BTNS_BUTTON : BTNS_SEP;
        button.iBitmap = id ? image++ : 0;
        buttons.push_back(button);
    }
    m_toolbarImage = {toolbar.width, toolbar.height};
    m_toolbarImageCount = image;
    if (!SetToolbarImages() || !SendMessageW(m_wndToolBar, TB_ADDBUTTONSW, buttons.size(),
                                             reinterpret_cast<LPARAM>(buttons.data())))
        return -1;
    if (!m_dockBar.Create(m_hwnd, m_wndToolBar, m_dpi, [this] { RecalcLayout(); }))
        return -1;

    std::vector<StatusBarCtrl::Indicator> indicators;
    for (const auto& indicator : kIndicators)
        indicators.push_back({indicator.key, LoadResourceString(indicator.text)});
    if (!m_statusBar.Create(m_hwnd, AFX_IDW_STATUS_BAR, m_dpi, std::move(indicators)))
        return -1;
    SetMessageText(LoadResourceString(AFX_IDS_IDLEMESSAGE));

    m_helpMode = std::make_unique<HelpMode>(
        m_hwnd, m_wndToolBar, [this](const std::string& text) { SetMessageText(text); });
    m_accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    return 0;
}

void CMainFrame::RecalcLayout()
{
    if (!m_hwnd)
        return;
    RECT client;
    GetClientRect(m_hwnd, &client);
    client.bottom -= m_statusBar.Place(client.right);
    if (m_dockBar.Handle())
        m_dockBar.Place(client);
    if (m_view && m_view->Handle())
        MoveWindow(m_view->Handle(), client.left, client.top, client.right - client.left,
                   client.bottom - client.top, TRUE);
}

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO& info) const
{
    // Small enough for a corner of the screen, large enough that the
    // message pane keeps room beside the indicators and the list shows a
    // few rows under the toolbar.
    const int kMessagePaneWidth = Scaled(200, m_dpi);
    const int kClientHeight = Scaled(200, m_dpi);
    const int width =
        kMessagePaneWidth + MetricForDpi(SM_CXVSCROLL, m_dpi) + m_statusBar.IndicatorsWidth();
    RECT frame = {0, 0, width, kClientHeight};
    AdjustFrameForDpi(frame, static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_STYLE)), true,
                      static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE)), m_dpi);
    info.ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (m_helpMode && m_helpMode->OnMessage(message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_CREATE:
        return OnCreate();
    case WM_SIZE:
        RecalcLayout();
        return 0;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case WM_DPICHANGED:
        OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_WINDOWPOSCHANGED:
    case WM_ACTIVATE:
        // Raised or activated: the progress dialog and any other owned
        // window stay above; once the system has finished placing this
        // window (Wine may raise it without telling it so, when it
        // activates it).
        if ((message == WM_ACTIVATE
                 ? LOWORD(wParam) != WA_INACTIVE
                 : !(reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_NOZORDER)) &&
            !m_ownedRaisePending) {
            m_ownedRaisePending = true;
            PostMessageW(m_hwnd, kRaiseOwnedWindows, 0, 0);
        }
        break;
    case kRaiseOwnedWindows:
        m_ownedRaisePending = false;
        KeepOwnedWindowsAbove(m_hwnd);
        return 0;
    case WM_SETFOCUS:
        if (m_view && m_view->Handle())
            SetFocus(m_view->Handle());
        return 0;
    case WM_COMMAND:
        if (OnCommandMessage(wParam, lParam))
            return 0;
        break;
    case WM_INITMENUPOPUP:
        if (!HIWORD(lParam))
            OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
        return 0;
    case WM_MENUSELECT:
        OnMenuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
        return 0;
    case WM_NOTIFY:
        return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_IDLEUPDATECMDUI:
        OnIdleUpdateCmdUI();
        return 0;
    case WM_SETMESSAGESTRING:
        SetMessageText(lParam ? reinterpret_cast<const char*>(lParam)
                              : LoadResourceString(AFX_IDS_IDLEMESSAGE));
        return 0;
    case WM_HELP:
        if (NoModifierKeyDown())
            SendMessageW(m_hwnd, WM_COMMAND, ID_HELP, 0);
        return TRUE;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_QUERYENDSESSION:
        return OnQueryEndSession();
    case WM_ENDSESSION:
        OnEndSession(wParam != FALSE, lParam);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return Window::WindowProc(message, wParam, lParam);
}

bool CMainFrame::PreTranslateMessage(MSG& msg)
{
    if (m_helpMode && m_helpMode->PreTranslateMessage(msg))
        return true;
    // During a batch Esc is its dialog's Cancel wherever the focus is in
    // the main window: a click into the list must not take away the way
    // to stop it.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE && Application::Busy())
        if (HWND dialog = OwnedDialog()) {
            SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return true;
        }
    return m_accelerators && TranslateAcceleratorW(m_hwnd, m_accelerators, &msg);
}

namespace {
struct DialogSearch
{
    HWND owner;
    HWND found;
};

// A lambda would not do: on 32-bit Windows the callback is stdcall.
BOOL CALLBACK FindOwnedDialog(HWND hwnd, LPARAM lParam)
{
    auto& search = *reinterpret_cast<DialogSearch*>(lParam);
    wchar_t className[8] = {};
    GetClassNameW(hwnd, className, static_cast<int>(std::size(className)));
    if (GetWindow(hwnd, GW_OWNER) != search.owner || !IsWindowVisible(hwnd) ||
        std::wstring_view(className) != L"#32770")
        return TRUE;
    search.found = hwnd;
    return FALSE;
}
} // namespace

HWND CMainFrame::OwnedDialog() const
{
    DialogSearch search = {m_hwnd, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindOwnedDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool CMainFrame::OnCommandMessage(WPARAM wParam, LPARAM lParam)
{
    // F1 as a help request (notification code 0) opens the help file at its
    // default topic; the F1 key itself arrives with code 1 and asks for context.
    if (wParam == ID_HELP) {
        ShowHelp(m_hwnd, 0, kHelpDisplayTopic);
        return true;
    }
    const UINT id = LOWORD(wParam);
    const bool fromToolBar = lParam != 0 && reinterpret_cast<HWND>(lParam) == m_wndToolBar;
    if (lParam != 0 && !fromToolBar)
        return false;
    // A disabled command does nothing, whatever sent it: a menu item, a key,
    // a toolbar button, a message posted from elsewhere. It is asked now,
    // not at the last idle time: a click queued while a batch starts is
    // taken by the batch's own pump.
    if (!IsCommandEnabled(id))
        return true;
    // The pane shows the button's prompt while the mouse rests on it; a
    // dialog or batch the button starts would leave it standing there.
    if (fromToolBar)
        SetMessageText(LoadResourceString(AFX_IDS_IDLEMESSAGE));
    return RouteCommand(id);
}

bool CMainFrame::IsCommandEnabled(UINT id)
{
    CommandState state(id);
    RouteUpdate(state);
    return state.Enabled();
}

bool CMainFrame::RouteCommand(UINT id)
{
    Application* app = Application::Current();
    return (m_view && m_view->OnCommand(id)) || m_document.OnCommand(id) || OnCommand(id) ||
           (app && app->OnCommand(id));
}

bool CMainFrame::RouteUpdate(CommandState& state)
{
    Application* app = Application::Current();
    const bool answered = (m_view && m_view->OnUpdateCommand(state)) ||
                          m_document.OnUpdateCommand(state) || OnUpdateCommand(state) ||
                          (app && app->OnUpdateCommand(state));
    if (!answered)
        state.Enable(false);
    return answered;
}

const CommandEntry<CMainFrame> CMainFrame::kCommands[] = {
    {ID_VIEW_TOOLBAR, &CMainFrame::OnViewToolBar, &CMainFrame::OnUpdateViewToolBar},
    {ID_VIEW_STATUS_BAR, &CMainFrame::ToggleStatusBar, &CMainFrame::OnUpdateViewStatusBar},
    {ID_HELP, &CMainFrame::OnHelpKey, nullptr},
    {ID_HELP_FINDER, &CMainFrame::OnHelpFinder, nullptr},
    {ID_DEFAULT_HELP, &CMainFrame::OnHelpFinder, nullptr},
    {ID_CONTEXT_HELP, &CMainFrame::OnContextHelp, nullptr},
};

bool CMainFrame::OnCommand(UINT id)
{
    return RunCommand(*this, kCommands, id);
}

bool CMainFrame::OnUpdateCommand(CommandState& state)
{
    return UpdateCommand(*this, kCommands, state);
}

void CMainFrame::OnViewToolBar()
{
    m_dockBar.Show(!m_dockBar.IsShown());
}

void CMainFrame::OnUpdateViewToolBar(CommandState& state)
{
    state.SetCheck(m_dockBar.IsShown());
}

void CMainFrame::OnUpdateViewStatusBar(CommandState& state)
{
    state.SetCheck(m_statusBar.IsVisible());
}

void CMainFrame::OnHelpKey()
{
    ShowHelp(m_hwnd, HID_BASE_RESOURCE + IDR_MAINFRAME, kHelpContext);
}

void CMainFrame::OnHelpFinder()
{
    ShowHelp(m_hwnd, 0, kHelpDisplayTopic);
}

void CMainFrame::OnContextHelp()
{
    if (m_helpMode)
        m_helpMode->Enter();
}

void CMainFrame::OnInitMenuPopup(HMENU menu)
{
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        const UINT id = GetMenuItemID(menu, position);
        if (id == 0 || id == static_cast<UINT>(-1))
            continue; // a separator or a pop-up
        CommandState state(id);
        RouteUpdate(state);
        EnableMenuItem(menu, static_cast<UINT>(position),
                       MF_BYPOSITION | (state.Enabled() ? MF_ENABLED : MF_GRAYED));
        CheckMenuItem(menu, static_cast<UINT>(position),
                      MF_BYPOSITION | (state.Checked() ? MF_CHECKED : MF_UNCHECKED));
    }
}

void CMainFrame::OnMenuSelect(UINT id, UINT flags, HMENU menu)
{
    if (flags == 0xFFFF && !menu)
        SetMessageText(LoadResourceString(AFX_IDS_IDLEMESSAGE));
    else if (flags & (MF_POPUP | MF_SEPARATOR))
        SetMessageText("");
    else
        ShowPrompt(id);
}

LRESULT CMainFrame::OnNotify(NMHDR* header)
{
    switch (header->code) {
    case TTN_GETDISPINFOW: {
        // The toolbar's tips ask a Unicode window in the Unicode form only.
        static std::wstring tip;
        tip = Wide(AfterFirstLine(LoadResourceString(static_cast<UINT>(header->idFrom))));
        reinterpret_cast<NMTTDISPINFOW*>(header)->lpszText = tip.data();
        return 0;
    }
    case TBN_HOTITEMCHANGE: {
        const auto* change = reinterpret_cast<NMTBHOTITEM*>(header);
        if (change->dwFlags & HICF_LEAVING)
            SetMessageText(LoadResourceString(AFX_IDS_IDLEMESSAGE));
        else
            ShowPrompt(static_cast<UINT>(change->idNew));
        return 0;
    }
    }
    return 0;
}

void CMainFrame::OnDropFiles(HDROP drop)
{
    std::vector<std::string> dropped;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT index = 0; index < count; ++index) {
        std::wstring path(DragQueryFileW(drop, index, nullptr, 0) + 1, L'\0');
        path.resize(DragQueryFileW(drop, index, path.data(), static_cast<UINT>(path.size())));
        dropped.push_back(Narrow(path));
    }
    DragFinish(drop);
    if (m_view && !Application::Busy())
        m_view->OnDropFiles(dropped);
}

void CMainFrame::OnIdleUpdateCmdUI()
{
    // While a batch, a save or a restore runs, the window takes no drop,
    // and the cursor over it says so. Set only when it changes: idle time
    // comes after every file of a batch.
    const bool accept = !Application::Busy();
    if (accept != m_acceptsDrops) {
        DragAcceptFiles(m_hwnd, accept);
        m_acceptsDrops = accept;
    }
    if (m_wndToolBar) {
        const int count = static_cast<int>(SendMessageW(m_wndToolBar, TB_BUTTONCOUNT, 0, 0));
        for (int index = 0; index < count; ++index) {
            TBBUTTON button = {};
            SendMessageW(m_wndToolBar, TB_GETBUTTON, static_cast<WPARAM>(index),
                         reinterpret_cast<LPARAM>(&button));
            if (button.fsStyle & BTNS_SEP)
                continue;
            CommandState state(static_cast<UINT>(button.idCommand));
            RouteUpdate(state);
            const BYTE wanted = static_cast<BYTE>(
                (button.fsState & ~(TBSTATE_ENABLED | TBSTATE_CHECKED)) |
                (state.Enabled() ? TBSTATE_ENABLED : 0) | (state.Checked() ? TBSTATE_CHECKED : 0));
            if (state.Checked() && !(button.fsStyle & BTNS_CHECK)) {
                // Only a check button shows as pressed.
                TBBUTTONINFOW info = {};
                info.cbSize = sizeof info;
                info.dwMask = TBIF_STYLE;
                info.fsStyle = static_cast<BYTE>(button.fsStyle | BTNS_CHECK);
                SendMessageW(m_wndToolBar, TB_SETBUTTONINFOW, static_cast<WPARAM>(button.idCommand),
                             reinterpret_cast<LPARAM>(&info));
            }
            if (wanted != button.fsState)
                SendMessageW(m_wndToolBar, TB_SETSTATE, static_cast<WPARAM>(button.idCommand),
                             MAKELPARAM(wanted, 0));
        }
    }
    m_statusBar.UpdateIndicators();
}

void CMainFrame::OnClose()
{
    // A running command serves the queue; the window must outlive it.
    Application* app = Application::Current();
    if (app && app->DeferClose())
        return;
    DestroyWindow(m_hwnd);
}

// Windows asks whether the session may end: yes, at once, as Microsoft
// asks of every program; the work is finished at WM_ENDSESSION. A batch
// that runs tells Windows why the program holds the end up meanwhile.
BOOL CMainFrame::OnQueryEndSession()
{
    if (Application::Busy())
        BlockShutdown();
    return TRUE;
}

// The session ends: Windows ends the process at any moment after this
// returns. It arrives in a pump of the running command: between two
// records, or while a message stands in the middle of one (the new content
// then waits in its temporary file), or while a report is being saved. So
// the command stops before its next step, every temporary file of ours goes
// now, and the settings (the remembered folder) are saved, as the document
// was always saved when the session ended.
void CMainFrame::OnEndSession(bool ending, LPARAM flags)
{
    if (!ending) {
        UnblockShutdown();
        return;
    }
    Application* app = Application::Current();
    if (app && app->IsBusy())
        BlockShutdown();
    if (app)
        app->EndSession();
    TemporaryFile::GiveUpAll();
    File::LetGoAllHeld();
    try {
        m_document.SaveSettings();
    } catch (...) {
        // A folder without write access keeps the old file, or none.
    }
    UnblockShutdown();
    // The Restart Manager (an installer about to replace the program) waits
    // for the program to close; a log-off ends it anyway.
    if (flags & ENDSESSION_CLOSEAPP)
        PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
}

void CMainFrame::BlockShutdown()
{
    if (!m_shutdownReason.empty())
        return;
    m_shutdownReason = "Штампель заканчивает обработку файла.";
    // Wine's is a stub that fails; Windows shows the text while it waits.
    ShutdownBlockReasonCreate(m_hwnd, Wide(m_shutdownReason).c_str());
}

void CMainFrame::UnblockShutdown()
{
    if (m_shutdownReason.empty())
        return;
    ShutdownBlockReasonDestroy(m_hwnd);
    m_shutdownReason.clear();
}

void CMainFrame::SetMessageText(const std::string& text)
{
    m_statusBar.SetMessageText(text);
}

void CMainFrame::ShowPrompt(UINT id)
{
    SetMessageText(FirstLine(LoadResourceString(id)));
}

void CMainFrame::ToggleStatusBar()
{
    m_statusBar.Toggle();
    RecalcLayout();
}
