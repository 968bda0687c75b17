#include "win/Window.h"

namespace {
// The window property that leads from a window to its object, and the class
// of the windows this layer makes itself.
const char kThisProperty[] = "Window.this";
const char kClassName[] = "Window";
} // namespace

void Window::Attach(HWND hwnd, Window* window)
{
    window->m_hwnd = hwnd;
    SetPropA(hwnd, kThisProperty, window);
}

void Window::Forget(HWND hwnd)
{
    RemovePropA(hwnd, kThisProperty);
}

Window::~Window()
{
    if (m_hwnd) {
        HWND hwnd = m_hwnd;
        Detach();
        if (m_owned)
            DestroyWindow(hwnd);
    }
}

Window* Window::FromHandle(HWND hwnd)
{
    return hwnd ? static_cast<Window*>(GetPropA(hwnd, kThisProperty)) : nullptr;
}

const char* Window::DefaultClass()
{
    static const char* name = [] {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = StaticProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kClassName;
        RegisterClassExA(&wc);
        return wc.lpszClassName;
    }();
    return name;
}

bool Window::Create(DWORD exStyle, const char* title, DWORD style, const RECT& rect, HWND parent,
                    UINT id, const char* className)
{
    CREATESTRUCTA cs = {};
    cs.dwExStyle = exStyle;
    cs.lpszName = title;
    cs.style = static_cast<LONG>(style);
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.hwndParent = parent;
    cs.hMenu = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id));
    cs.lpszClass = className ? className : DefaultClass();
    cs.hInstance = GetModuleHandleA(nullptr);
    PreCreateWindow(cs);
    const bool ours = className == nullptr;
    HWND hwnd = CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName,
                                static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                                cs.hwndParent, cs.hMenu, cs.hInstance, ours ? this : nullptr);
    if (!hwnd)
        return false;
    m_owned = true;
    return ours ? true : Subclass(hwnd);
}

bool Window::Subclass(HWND hwnd)
{
    Attach(hwnd, this);
    m_original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(StaticProc)));
    return m_original != nullptr;
}

void Window::Detach()
{
    if (m_original)
        SetWindowLongPtrA(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_original));
    Forget(m_hwnd);
    m_hwnd = nullptr;
}

bool Window::PreTranslateMessage(MSG&)
{
    return false;
}

LRESULT Window::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return Default(message, wParam, lParam);
}

LRESULT Window::Default(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_original ? CallWindowProcA(m_original, m_hwnd, message, wParam, lParam)
                      : DefWindowProcA(m_hwnd, message, wParam, lParam);
}

LRESULT CALLBACK Window::StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* self = FromHandle(hwnd);
    if (!self && message == WM_NCCREATE) {
        self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        if (self)
            Attach(hwnd, self);
    }
    if (!self)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    const LRESULT result = self->WindowProc(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        self->Detach();
        self->OnFinalRelease();
    }
    return result;
}

namespace {
BOOL CALLBACK RaiseIfOwnedBy(HWND hwnd, LPARAM owner)
{
    if (GetWindow(hwnd, GW_OWNER) == reinterpret_cast<HWND>(owner) && IsWindowVisible(hwnd)) {
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        RedrawWindow(hwnd, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    return TRUE;
}
} // namespace

void KeepOwnedWindowsAbove(HWND owner)
{
    EnumThreadWindows(GetWindowThreadProcessId(owner, nullptr), RaiseIfOwnedBy,
                      reinterpret_cast<LPARAM>(owner));
}
