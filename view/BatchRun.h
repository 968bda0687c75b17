#pragma once
// How a command of the results list goes over many files, whatever it does
// to each: while it runs the application is busy (the batch commands are
// disabled and a close of the main window waits for it), a progress dialog
// shows how far it is and offers Cancel, and the list is shown anew a few
// times a second rather than at every row.

#include "dialogs/ProgressDlg.h"
#include "win/Application.h"

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

// A list that may redraw repaints itself and its scroll bar for every row it
// gets; under Wine that costs several times the update of the record. While
// rows arrive, the list is shown anew a few times a second instead (less
// often when showing it is slow), and whenever a message is to stand over it.
class BatchRedraw
{
  public:
    explicit BatchRedraw(HWND list);
    ~BatchRedraw();
    BatchRedraw(const BatchRedraw&) = delete;
    BatchRedraw& operator=(const BatchRedraw&) = delete;

    void RowAdded();
    void Resume();
    void Pause();

  private:
    static constexpr ULONGLONG kInterval = 200; // milliseconds, at least
    HWND m_list;
    ULONGLONG m_shown;
    ULONGLONG m_interval = kInterval;
};

class BatchRun
{
  public:
    // count files under a progress dialog with this caption, over list.
    BatchRun(HWND list, std::size_t count, const std::string& caption);

    // Calls step(i) for each file in turn, after moving the bar; stops
    // before a file when Cancel was pressed or a close of the main window
    // waits. True when every file had its step. Then the bar shows what was
    // done, and the clock stops.
    bool ForEach(const std::function<void(std::size_t)>& step);
    // The step changed the list: it is shown when that is due.
    void ListChanged() { m_redraw.RowAdded(); }
    // A message over the list, which paints itself while the message stands.
    void ShowMessage(const std::string& text, UINT type);

  private:
    Application* m_app;
    Application::BusyScope m_busy;
    std::size_t m_count;
    CProgressDlg m_progress;
    BatchRedraw m_redraw;
};
