#pragma once
// The modeless dialog that accompanies a batch: time gone, an estimate of
// the time left, the percentage bar, and "Отменить", which only raises a
// flag that the batch reads before each file. Its clock and its button are
// served when the batch pumps messages, once per file.

#include "dialogs/PercentProgressCtrl.h"
#include "win/Dialog.h"

#include <cstdint>
#include <string>

// Where the next progress dialog appears: where the last one was when it
// went; (200, 200) at each start of the program.
extern POINT g_ptProgressPos;

class CProgressDlg : public Dialog
{
  public:
    // Creates the dialog, owned by the main window, and shows it.
    CProgressDlg(std::uint64_t nTotal, const std::string& strCaption, HWND pParent);
    ~CProgressDlg() override;

    // nDone items are done: moves the bar. nTotal must not be 0.
    void SetPosition(std::uint64_t nDone);
    // The batch has ended with nDone items done: the bar and the texts show
    // it, and the clock stops, as a message may now stand over the dialog.
    void Finish(std::uint64_t nDone);
    bool IsCancelled() const { return m_bCancelled; }

    CPercentProgressCtrl& Bar() { return m_wndProgress; }
    // The clock's tick: elapsed and remaining texts anew.
    void OnTimer();

  protected:
    INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnInitDialog() override;
    bool DoDataExchange(bool save) override;
    void OnCancel() override;
    // Enter must not end the dialog under the running batch.
    void OnOK() override {}

  private:
    void OnShowWindow();
    void OnDestroy();

    std::int64_t m_timeStart = 0;
    std::uint64_t m_nTotal;
    std::uint64_t m_nDone = 0;
    bool m_bCancelled = false;
    std::string m_strCaption;
    std::string m_strElapsed = "00:00";
    std::string m_strRemaining;
    CPercentProgressCtrl m_wndProgress;
};
