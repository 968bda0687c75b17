/*
 * Shows a batch's progress in a modeless dialog. The constructor creates and shows it, SetPosition
 * moves the bar, a one-second timer rewrites the texts, and Finish brings both up to date and
 * stops the timer. Cancelling only sets a flag for the batch to read. The window's place outlives
 * it in g_ptProgressPos, stored on WM_DESTROY and applied when a dialog is shown.
 */
#include "dialogs/ProgressDlg.h"

#include "core/Platform.h"
#include "core/Progress.h"
#include "res/resource.h"
#include "win/Application.h"
#include "win/Text.h"

POINT g_ptProgressPos = {200, 200};

namespace {
constexpr UINT_PTR kClockTimer = 1;
constexpr UINT kClockTickMs = 1000; // the clock shows whole seconds
} // namespace

CProgressDlg::CProgressDlg(std::uint64_t nTotal, const std::string& strCaption, HWND)
    : Dialog(IDD_PROGRESS, Application::MainWindowHandle()), m_nTotal(nTotal),
      m_strCaption(strCaption)
{
    // Owned by the main window: above it, hidden and shown with it, and the
    // main window stays enabled.
    if (CreateModeless())
        ShowWindow(m_hwnd, SW_SHOW);
}

CProgressDlg::~CProgressDlg()
{
    // Destroyed here and not left to the base class: only while this destructor's body runs do
    // virtual calls still reach this class's DialogProc, and with it OnDestroy, which saves the
    // position.
    if (m_hwnd)
        DestroyWindow(m_hwnd);
}

bool CProgressDlg::OnInitDialog()
{
    m_timeStart = CurrentTime();
    SetTimer(m_hwnd, kClockTimer, kClockTickMs, nullptr);
    return Dialog::OnInitDialog();
}

bool CProgressDlg::DoDataExchange(bool save)
{
    if (save)
        return true;
    SetItemText(IDC_ELAPSED, m_strElapsed);
    SetItemText(IDC_REMAINING, m_strRemaining);
    // Each clock tick comes through here as well; the handle test makes sure the bar is subclassed
    // and named only once.
    if (!m_wndProgress.Handle() && m_wndProgress.Subclass(Item(IDC_PROGRESS))) {
        m_wndProgress.SetDpi(WindowDpi(m_hwnd));
        m_wndProgress.SetAccessibleName("Выполнено");
    }
    return true;
}

void CProgressDlg::SetPosition(std::uint64_t nDone)
{
    m_nDone = nDone;
    // The bar runs from 0 to 100, so it gets a percentage and not the count.
    m_wndProgress.SetPos(PercentDone(nDone, m_nTotal));
}

void CProgressDlg::Finish(std::uint64_t nDone)
{
    SetPosition(nDone);
    // Called directly so that the texts show the final count and not that of the last tick. It has
    // to follow SetPosition, which stores the count it reads.
    OnTimer();
    KillTimer(m_hwnd, kClockTimer);
}

void CProgressDlg::OnTimer()
{
    const std::int64_t elapsed = CurrentTime() - m_timeStart;
    m_strElapsed = ElapsedText(elapsed);
    m_strRemaining = RemainingText(m_nTotal, m_nDone, elapsed);
    DoDataExchange(false);
}

void CProgressDlg::OnCancel()
{
    // Only a request: the batch ends the dialog before its next file.
    m_bCancelled = true;
}

void CProgressDlg::OnShowWindow()
{
    SetText(m_hwnd, m_strCaption);
    SetWindowPos(m_hwnd, nullptr, g_ptProgressPos.x, g_ptProgressPos.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
}

void CProgressDlg::OnDestroy()
{
    RECT rect;
    GetWindowRect(m_hwnd, &rect);
    // Screen coordinates, as SetWindowPos expects for a top-level window.
    g_ptProgressPos = {rect.left, rect.top};
    KillTimer(m_hwnd, kClockTimer);
}

INT_PTR CProgressDlg::DialogProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SHOWWINDOW:
        OnShowWindow();
        return FALSE;
    case WM_TIMER:
        if (wParam == kClockTimer)
            OnTimer();
        return FALSE;
    case WM_DESTROY:
        OnDestroy();
        return FALSE;
    case WM_DPICHANGED:
        // The dialog manager scales what the template placed (Windows 10
        // 1703 and later); the bar's own text follows here.
        m_wndProgress.SetDpi(HIWORD(wParam));
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_BUTTON_CANCEL && HIWORD(wParam) == BN_CLICKED) {
            OnCancel();
            return TRUE;
        }
        break;
    }
    return Dialog::DialogProc(message, wParam, lParam);
}
