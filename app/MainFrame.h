#pragma once
// The main window: caption "Штампель", the menu, the toolbar and the status
// bar, the accelerators, the results list in the rest, and help. Commands
// go to the view, the document, the frame and the application, in turn.

#include "win/Command.h"
#include "win/DockBar.h"
#include "win/StatusBarCtrl.h"
#include "win/Dpi.h"
#include "win/Window.h"

#include <shellapi.h>

#include <memory>
#include <string>

class CStampelDoc;
class CStampelView;
class HelpMode;

class CMainFrame : public Window, public CommandTarget
{
  public:
    explicit CMainFrame(CStampelDoc& document);
    ~CMainFrame() override;

    // Creates the window with its bars and the view; false when any part fails.
    bool LoadFrame();
    CStampelView& GetActiveView() const { return *m_view; }
    HWND ToolBar() const { return m_wndToolBar; }
    DockBar& ToolBarDock() { return m_dockBar; }
    HWND StatusBar() const { return m_statusBar.Handle(); }

    // Whether the command chain enables the command now (as its menu item
    // or button would show it): what the window tests ask.
    bool IsCommandEnabled(UINT id);

    // The reason the window gave Windows for holding up the end of the
    // session while it finishes, empty when it holds nothing up.
    const std::string& ShutdownBlockReason() const { return m_shutdownReason; }

    bool PreTranslateMessage(MSG& msg) override;
    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(CommandState& state) override;

  protected:
    void PreCreateWindow(CREATESTRUCTW& cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    static const CommandEntry<CMainFrame> kCommands[];
    int OnCreate();
    // The window's icons, at its scale.
    void SetIcons();
    // The toolbar's pictures and buttons at the window's scale.
    bool SetToolbarImages();
    // The window moved to a screen of another scale, or the scale changed:
    // everything is laid out again at dpi, in the rectangle Windows suggests.
    void OnDpiChanged(int dpi, const RECT& suggested);
    bool OnCommandMessage(WPARAM wParam, LPARAM lParam);
    // The modeless dialog this window shows (a batch's progress), if any.
    HWND OwnedDialog() const;
    bool RouteCommand(UINT id);
    bool RouteUpdate(CommandState& state);
    void OnInitMenuPopup(HMENU menu);
    void OnMenuSelect(UINT id, UINT flags, HMENU menu);
    LRESULT OnNotify(NMHDR* header);
    void OnIdleUpdateCmdUI();
    void OnClose();
    // The user logs off or the system shuts down (or the Restart Manager
    // closes the program for an installer): see MainFrame.cpp.
    BOOL OnQueryEndSession();
    void OnEndSession(bool ending, LPARAM flags);
    void BlockShutdown();
    void UnblockShutdown();
    void RecalcLayout();
    // Posted to itself after its place among the windows changed.
    static constexpr UINT kRaiseOwnedWindows = WM_APP + 1;
    bool m_ownedRaisePending = false;
    bool m_acceptsDrops = false; // as last told to the system
    void OnGetMinMaxInfo(MINMAXINFO& info) const;
    // Files and folders dropped from the shell go to the view's batch.
    void OnDropFiles(HDROP drop);
    void SetMessageText(const std::string& text);
    void ShowPrompt(UINT id);
    void ToggleStatusBar();
    void OnViewToolBar();
    void OnUpdateViewToolBar(CommandState& state);
    void OnUpdateViewStatusBar(CommandState& state);
    // F1 outside help mode: the main window's topic.
    void OnHelpKey();
    // Help Topics: the file at its contents.
    void OnHelpFinder();
    // Shift+F1: help mode.
    void OnContextHelp();

    CStampelDoc& m_document;
    int m_dpi = kBaseDpi;     // the scale it is laid out at, see win/Dpi.h
    SIZE m_toolbarImage = {}; // one button's picture at 96 DPI, from the resource
    int m_toolbarImageCount = 0;
    HIMAGELIST m_toolbarImages = nullptr;
    std::unique_ptr<CStampelView> m_view;
    StatusBarCtrl m_statusBar; // the prompt, then CAP, NUM and SCRL
    HWND m_wndToolBar = nullptr;
    DockBar m_dockBar; // holds the toolbar, docked or floating
    HACCEL m_accelerators = nullptr;
    std::unique_ptr<HelpMode> m_helpMode;
    std::string m_shutdownReason;
};
