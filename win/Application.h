#pragma once
// The application object: start-up, the message loop with its
// pre-translation chain, and idle processing.

#include "win/Command.h"
#include "win/Window.h"

#include <string>

// Sent to the main window at idle time, for it to bring its toolbar and
// status bar up to date.
constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;
// Sent to the main window to show a text in its message pane: lParam the
// text (UTF-8), or null for the idle prompt.
constexpr UINT WM_SETMESSAGESTRING = 0x0362;

class Application : public CommandTarget
{
  public:
    Application();
    ~Application() override;

    static Application* Current();
    // The current application's main window, or null when there is none.
    static HWND MainWindowHandle();
    // Whether the current application runs a command that serves the queue.
    static bool Busy();

    void SetMainWindow(Window* window) { m_mainWindow = window; }

    // Start-up; false ends the application at once.
    virtual bool InitInstance() = 0;
    // The message loop, until WM_QUIT; returns its exit code.
    int Run();
    // Takes one message from the queue (waiting for it), offers it to the
    // pre-translation chain and dispatches it; false on WM_QUIT.
    bool PumpMessage();
    // Offers a message to the windows it is for and their parents; true
    // when one of them consumed it.
    bool PreTranslateMessage(MSG& msg);
    // The caption of the application's error messages (ShowMessage), and its
    // title, the caption of its questions and notices (AppMessageBox).
    virtual std::string ErrorCaption() const { return Title(); }
    virtual std::string Title() const { return {}; }

    // Idle work: count 0 updates the main window's bars; true asks for
    // another call with the next count.
    virtual bool OnIdle(long count);
    // The exit code of the WM_QUIT that ended the loop.
    int ExitCode() const { return m_exitCode; }

    // A command that serves the message queue while it works (a batch, a
    // save) holds one of these; a close of the main window asked for
    // meanwhile waits until the last one goes.
    class BusyScope
    {
      public:
        explicit BusyScope(Application& app) : BusyScope(&app) {}
        // Without an application (null) it holds nothing.
        explicit BusyScope(Application* app);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

      private:
        Application* m_app;
    };
    bool IsBusy() const { return m_busy > 0; }
    // The main window calls this for a close while busy; true when the
    // close must wait.
    bool DeferClose();
    // True once a close waits for the running command, or the session ends.
    bool CloseRequested() const { return m_closePending || m_sessionEnding; }
    // The user's session ends: the running command stops before its next
    // step, and none starts any more.
    void EndSession() { m_sessionEnding = true; }
    bool SessionEnding() const { return m_sessionEnding; }

  private:
    Window* m_mainWindow = nullptr;
    int m_exitCode = 0;
    MSG m_lastMessage = {};
    int m_busy = 0;
    bool m_closePending = false;
    bool m_sessionEnding = false;
};

// Whether Shift, Ctrl and Alt are all up: F1 alone asks for help.
bool NoModifierKeyDown();

// The window the user works in now: the main window, or the dialog or box
// it runs (its last active popup); none without a main window. A dialog or
// message box without an owner of its own belongs to it.
HWND UserWindow();
