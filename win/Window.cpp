/*
 * Ties an object to a window handle and routes that window's messages to the object's virtual
 * WindowProc. They enter by StaticProc for the class registered here, or by SubclassProc for
 * windows of other classes, and both lead to Dispatch. The tie is a window property plus m_hwnd,
 * set together by Attach and cleared by Detach, either at WM_NCDESTROY or in the destructor,
 * whichever comes first.
 */
#include "win/Window.h"

#include <commctrl.h>

namespace {
// The window property that leads from a window to its object, and the class
// of the windows this layer makes itself.
const wchar_t kThisProperty[] = L"Window.this";
const wchar_t kClassName[] = L"Window";
// Each object subclasses one window at most, so one id serves them all.
constexpr UINT_PTR kSubclassId = 1;
} // namespace

void Window::Attach(HWND hwnd, Window* window)
{
    window->m_hwnd = hwnd;
    SetPropW(hwnd, kThisProperty, window);
}

void Window::Forget(HWND hwnd)
{
    RemovePropW(hwnd, kThisProperty);
}

Window::~Window()
{
    // Untied before it is destroyed, so the messages DestroyWindow sends no longer reach an object
    // whose derived part is already gone. The handle is copied first because Detach clears m_hwnd.
    if (m_hwnd) {
        HWND hwnd = m_hwnd;
        Detach();
        if (m_owned)
            DestroyWindow(hwnd);
    }
}

Window* Window::FromHandle(HWND hwnd)
{
    return hwnd ? static_cast<Window*>(GetPropW(hwnd, kThisProperty)) : nullptr;
}

const wchar_t* Window::DefaultClass()
{
    // A static's initialiser runs once, so the class is registered on the first call only.
    static const wchar_t* name = [] {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = StaticProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kClassName;
        RegisterClassExW(&wc);
        return wc.lpszClassName;
    }();
    return name;
}

bool Window::Create(DWORD exStyle, const wchar_t* title, DWORD style, const RECT& rect, HWND parent,
                    UINT id, const wchar_t* className)
{
    CREATESTRUCTW cs = {};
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
    cs.hInstance = GetModuleHandleW(nullptr);
    PreCreateWindow(cs);
    // Only our own procedure reads `this` from the creation parameter. A window of another class
    // is subclassed after CreateWindowExW returns, so its WindowProc sees no WM_NCCREATE or
    // WM_CREATE.
    const bool ours = className == nullptr;
    HWND hwnd = CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName,
                                static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                                cs.hwndParent, cs.hMenu, cs.hInstance, ours ? this : nullptr);
    if (!hwnd)
        return false;
    m_owned = true;
    return ours ? true : Subclass(hwnd);
}

bool Window::Subclass(HWND hwnd)
{
    // Through the common controls' subclass chain, so that subclasses others
    // install before or after ours come off in any order.
    if (!SetWindowSubclass(hwnd, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
        return false;
    Attach(hwnd, this);
    m_subclassed = true;
    return true;
}

void Window::Detach()
{
    if (m_subclassed)
        RemoveWindowSubclass(m_hwnd, SubclassProc, kSubclassId);
    m_subclassed = false;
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
    return m_subclassed ? DefSubclassProc(m_hwnd, message, wParam, lParam)
                        : DefWindowProcW(m_hwnd, message, wParam, lParam);
}

LRESULT CALLBACK Window::StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* self = FromHandle(hwnd);
    // Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object and get the
    // default handling. Attaching here sets m_hwnd before WM_CREATE reaches WindowProc.
    if (!self && message == WM_NCCREATE) {
        self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (self)
            Attach(hwnd, self);
    }
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->Dispatch(message, wParam, lParam);
}

LRESULT CALLBACK Window::SubclassProc(HWND, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR self)
{
    return reinterpret_cast<Window*>(self)->Dispatch(message, wParam, lParam);
}

LRESULT Window::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = WindowProc(message, wParam, lParam);
    // Detach comes first, so a destructor run from OnFinalRelease finds m_hwnd null and does not
    // destroy the window again. An override may delete the object, so nothing after the call
    // touches a member.
    if (message == WM_NCDESTROY) {
        Detach();
        OnFinalRelease();
    }
    return result;
}

namespace {
BOOL CALLBACK RaiseIfOwnedBy(HWND hwnd, LPARAM owner)
{
    if (GetWindow(hwnd, GW_OWNER) == reinterpret_cast<HWND>(owner) && IsWindowVisible(hwnd)) {
        // The zeros are ignored because of the no-move and no-size flags; only the stacking order
        // changes, without activating the window or moving its owner.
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
    // Only top-level windows of the owner's own thread are looked at.
    EnumThreadWindows(GetWindowThreadProcessId(owner, nullptr), RaiseIfOwnedBy,
                      reinterpret_cast<LPARAM>(owner));
}
