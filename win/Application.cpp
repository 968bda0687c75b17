#include "win/Application.h"

namespace {
Application* g_current = nullptr;
HHOOK g_messageFilter = nullptr;

// The system's own modal loops (a dialog box, a message box, the folder
// browser) never pass our message loop. F1 there asks for help as it does
// in the main window: the main window gets the WM_HELP.
LRESULT CALLBACK MessageFilter(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    HWND main = Application::MainWindowHandle();
    if (code == MSGF_DIALOGBOX && main && msg->message == WM_KEYDOWN && msg->wParam == VK_F1 &&
        NoModifierKeyDown()) {
        HELPINFO info = {};
        info.cbSize = sizeof info;
        info.iContextType = HELPINFO_WINDOW;
        info.iCtrlId = GetDlgCtrlID(msg->hwnd);
        info.hItemHandle = msg->hwnd;
        GetCursorPos(&info.MousePos);
        SendMessageW(main, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        return TRUE;
    }
    return CallNextHookEx(g_messageFilter, code, wParam, lParam);
}

// Messages that come and go without anything changing for the user, after
// which idle processing need not run again.
bool IsIdleMessage(const MSG& msg)
{
    return msg.message != WM_PAINT && msg.message != 0x0118 /* WM_SYSTIMER */;
}
} // namespace

Application::Application()
{
    g_current = this;
    if (!g_messageFilter)
        g_messageFilter =
            SetWindowsHookExW(WH_MSGFILTER, MessageFilter, nullptr, GetCurrentThreadId());
}

Application::~Application()
{
    if (g_current != this)
        return;
    g_current = nullptr;
    if (g_messageFilter)
        UnhookWindowsHookEx(g_messageFilter);
    g_messageFilter = nullptr;
}

Application* Application::Current()
{
    return g_current;
}

HWND Application::MainWindowHandle()
{
    Window* main = g_current ? g_current->m_mainWindow : nullptr;
    return main && IsWindow(main->Handle()) ? main->Handle() : nullptr;
}

bool Application::Busy()
{
    return g_current && g_current->IsBusy();
}

int Application::Run()
{
    MSG msg;
    bool idle = true;
    long count = 0;
    for (;;) {
        while (idle && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
            idle = OnIdle(count++);
        do {
            if (!PumpMessage())
                return m_exitCode;
            if (IsIdleMessage(m_lastMessage)) {
                idle = true;
                count = 0;
            }
        } while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
}

bool Application::PumpMessage()
{
    MSG& msg = m_lastMessage;
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
        m_exitCode = static_cast<int>(msg.wParam);
        return false;
    }
    if (!PreTranslateMessage(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

bool Application::PreTranslateMessage(MSG& msg)
{
    for (HWND hwnd = msg.hwnd; hwnd; hwnd = GetParent(hwnd)) {
        if (Window* window = Window::FromHandle(hwnd))
            if (window->PreTranslateMessage(msg))
                return true;
    }
    return false;
}

bool Application::OnIdle(long count)
{
    if (count == 0 && m_mainWindow && m_mainWindow->Handle())
        SendMessageW(m_mainWindow->Handle(), WM_IDLEUPDATECMDUI, TRUE, 0);
    return count < 1;
}

Application::BusyScope::BusyScope(Application* app) : m_app(app)
{
    if (m_app)
        ++m_app->m_busy;
}

Application::BusyScope::~BusyScope()
{
    if (!m_app || --m_app->m_busy > 0)
        return;
    HWND main = m_app->m_mainWindow ? m_app->m_mainWindow->Handle() : nullptr;
    if (!main)
        return;
    if (m_app->m_closePending) {
        m_app->m_closePending = false;
        PostMessageW(main, WM_CLOSE, 0, 0);
        return;
    }
    // The command's own pumps left the bars as they were while it ran (its
    // commands greyed); bring them up to date now, not at the next idle
    // message, which may be a mouse move away.
    SendMessageW(main, WM_IDLEUPDATECMDUI, TRUE, 0);
}

bool Application::DeferClose()
{
    if (m_busy == 0)
        return false;
    m_closePending = true;
    return true;
}

bool NoModifierKeyDown()
{
    return GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0;
}

HWND UserWindow()
{
    HWND main = Application::MainWindowHandle();
    return main ? GetLastActivePopup(main) : nullptr;
}
