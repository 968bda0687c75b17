#pragma once
// The main window's help: the help file opened at its start or at a topic,
// and Shift+F1's help mode (the help cursor, the mouse held until a click or
// Esc, then the topic of what was clicked: a toolbar button's command, else
// the main window's).

#include <windows.h>

#include <functional>
#include <string>

// What HTML Help is asked: its default view, or a topic by its context.
constexpr UINT kHelpDisplayTopic = 0x0000; // HH_DISPLAY_TOPIC, HH_HELP_FINDER
constexpr UINT kHelpContext = 0x000F;      // HH_HELP_CONTEXT

// The help file: the program's path with the extension ".CHM".
std::string HelpFilePath();
// Opens the help file for owner; says so in a message box when it cannot.
void ShowHelp(HWND owner, DWORD_PTR context, UINT command);

class HelpMode
{
  public:
    // frame: the window that holds the mouse; toolbar: whose buttons have
    // topics of their own; showMessage: the status bar's message pane.
    HelpMode(HWND frame, HWND toolbar, std::function<void(const std::string&)> showMessage);

    void Enter();
    // Ends it; with ask, opens the topic of what stands at screenPoint.
    void End(POINT screenPoint, bool ask);

    // Takes the frame's messages that help mode answers while it is on
    // (the cursor, the click that ends it, the mouse taken away); true when
    // it took the message, its result in result.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Esc ends it; true when the key was taken.
    bool PreTranslateMessage(const MSG& msg);

  private:
    HWND m_frame;
    HWND m_toolbar;
    std::function<void(const std::string&)> m_showMessage;
    bool m_active = false;
};
