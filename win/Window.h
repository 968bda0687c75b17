#pragma once
// A window of ours: owns or attaches an HWND and sends each of its messages
// to the virtual WindowProc, whose switch is the class's message map. It
// keeps `this` from WM_NCCREATE for windows it creates, or from subclassing
// for windows made elsewhere (controls, dialog items).

#include <windows.h>

// Windows of this layer are Unicode windows; see Text.h.

class Window
{
  public:
    Window() = default;
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND Handle() const { return m_hwnd; }
    // The object behind a window of ours, or nullptr.
    static Window* FromHandle(HWND hwnd);

    // Creates a window of the program's own class, or of className (a
    // control's class, or one of ours with another procedure), which is
    // then subclassed: its own procedure handles what WindowProc passes on.
    bool Create(DWORD exStyle, const wchar_t* title, DWORD style, const RECT& rect, HWND parent,
                UINT id, const wchar_t* className = nullptr);
    // Attaches to a window made elsewhere, through the common controls'
    // subclass chain; its own procedure handles what WindowProc passes on.
    // Letting go takes off our subclass alone, whatever came after it.
    bool Subclass(HWND hwnd);

    // Offered every message meant for this window or its children before it
    // is translated and dispatched; true consumes it.
    virtual bool PreTranslateMessage(MSG& msg);

    // The class of Window's own windows.
    static const wchar_t* DefaultClass();

  protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // What the window would do without us: its own procedure or DefWindowProc.
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
    // Called when the window is gone, after WM_NCDESTROY.
    virtual void OnFinalRelease() {}
    // Lets a creation hook change the style and the like.
    virtual void PreCreateWindow(CREATESTRUCTW& cs) { (void)cs; }

    HWND m_hwnd = nullptr;

    // The one place that ties a window to its object, and unties it.
    static void Attach(HWND hwnd, Window* window);
    static void Forget(HWND hwnd);

  private:
    static LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
    // WindowProc, and the untying after the window's last message.
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    void Detach();
    bool m_subclassed = false;
    bool m_owned = false; // made by Create: destroyed with the object
};

// Puts the visible windows that `owner` owns back above it. Windows keeps an
// owned window above its owner by itself; Wine, in its desktop window, lets
// a click or an activation raise the owner over them, and with it hides the
// only way to cancel a batch. The owner calls this when its place changes.
void KeepOwnedWindowsAbove(HWND owner);
