#include "view/BatchRun.h"

#include "win/Messages.h"

#include <algorithm>

BatchRedraw::BatchRedraw(HWND list) : m_list(list), m_shown(GetTickCount64())
{
    Pause();
}

BatchRedraw::~BatchRedraw()
{
    Resume();
}

void BatchRedraw::RowAdded()
{
    if (GetTickCount64() - m_shown >= m_interval) {
        Resume();
        Pause();
    }
}

void BatchRedraw::Resume()
{
    const ULONGLONG start = GetTickCount64();
    SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(m_list, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    m_shown = GetTickCount64();
    // Showing the list may take no more than a twentieth of the batch.
    m_interval = std::max(kInterval, 20 * (m_shown - start));
}

void BatchRedraw::Pause()
{
    SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
}

namespace {
// How the last batch ended is no word about the one that starts: the pane
// shows its prompt again, before the progress dialog appears.
Application* Starting()
{
    if (HWND main = Application::MainWindowHandle())
        SendMessageW(main, WM_SETMESSAGESTRING, 0, 0);
    return Application::Current();
}
} // namespace

BatchRun::BatchRun(HWND list, std::size_t count, const std::string& caption)
    : m_app(Starting()), m_busy(m_app), m_count(count), m_progress(count, caption, list),
      m_redraw(list)
{
}

bool BatchRun::ForEach(const std::function<void(std::size_t)>& step)
{
    for (std::size_t i = 0; i < m_count; ++i) {
        if (m_progress.IsCancelled() || (m_app && m_app->CloseRequested())) {
            m_progress.Finish(i);
            return false;
        }
        m_progress.SetPosition(i);
        step(i);
    }
    m_progress.Finish(m_count);
    return true;
}

void BatchRun::ShowMessage(const std::string& text, UINT type)
{
    m_redraw.Resume();
    ::ShowMessage(text, type);
    m_redraw.Pause();
}
