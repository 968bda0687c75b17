#pragma once
// Answers the modal dialogs and message boxes that a test makes appear: a
// CBT hook sees each dialog as it is activated, notes its caption and text,
// types a file name into a file dialog when told to, and presses a button,
// so that no test can hang on a dialog. Modeless dialogs (the owner stays
// enabled) are only noted, and handed to onModeless when it is set.

#include "win/Text.h"

#include <functional>
#include <string>
#include <vector>
#include <windows.h>

class DialogAnswerer
{
  public:
    struct Seen
    {
        std::string caption;
        std::string text; // a message box's text
    };

    explicit DialogAnswerer(int button = IDOK, std::string fileName = {})
        : m_button(button), m_fileName(std::move(fileName))
    {
        s_current = this;
        m_hook = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
    }
    ~DialogAnswerer()
    {
        UnhookWindowsHookEx(m_hook);
        s_current = nullptr;
        s_later = nullptr;
        if (m_mailbox)
            DestroyWindow(m_mailbox);
    }
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    const std::vector<Seen>& Dialogs() const { return m_seen; }
    // Message boxes and other modal dialogs only.
    std::vector<Seen> Modal() const { return m_modal; }

    // Answers with another button from now on (onModal may call it for the
    // dialog at hand).
    void SetButton(int button) { m_button = button; }

    std::function<void(HWND)> onModeless;
    // Called with each modal dialog before its button is pressed.
    std::function<void(HWND)> onModal;

    // Runs work at the next pump of the message queue: Wine activates a
    // dialog before it is shown, so what a test does to it must wait.
    void Later(std::function<void()> work)
    {
        m_later.push_back(std::move(work));
        if (!m_mailbox)
            m_mailbox = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        nullptr, nullptr);
        SetTimer(m_mailbox, 1, USER_TIMER_MINIMUM, LaterProc);
        s_later = this;
    }

    // Runs work on a later pump once the dialog is shown: its loop shows it
    // when it first finds nothing to do, which may come after the next
    // pump. Waits turn after turn, five seconds at most.
    void WhenShown(HWND dialog, std::function<void()> work, int turnsLeft = 500)
    {
        Later([this, dialog, work = std::move(work), turnsLeft] {
            if (!IsWindowVisible(dialog) && turnsLeft > 1)
                WhenShown(dialog, work, turnsLeft - 1);
            else
                work();
        });
    }

  private:
    static constexpr int kFileNameBox = 1148; // the file dialogs' name field

    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        if (code == HCBT_ACTIVATE && s_current)
            s_current->Activated(reinterpret_cast<HWND>(wParam));
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    void Activated(HWND hwnd)
    {
        wchar_t className[64] = {};
        GetClassNameW(hwnd, className, static_cast<int>(std::size(className)));
        if (std::wstring_view(className) != L"#32770")
            return;
        // A dialog is activated again when a box it showed goes away.
        for (HWND seen : m_handles)
            if (seen == hwnd)
                return;
        m_handles.push_back(hwnd);
        // Read in UTF-16, as the windows hold them.
        const std::string caption = GetText(hwnd);
        const std::string text = GetText(GetDlgItem(hwnd, 0xFFFF));
        m_seen.push_back({caption, text});
        HWND owner = GetWindow(hwnd, GW_OWNER);
        if (owner && IsWindowEnabled(owner)) {
            if (onModeless)
                onModeless(hwnd);
            return;
        }
        m_modal.push_back({caption, text});
        if (!m_fileName.empty() && GetDlgItem(hwnd, kFileNameBox))
            SetText(GetDlgItem(hwnd, kFileNameBox), m_fileName);
        if (onModal)
            onModal(hwnd);
        if (m_button == 0)
            return; // the test answers itself
        // A question box has Yes instead of OK.
        int button = m_button;
        if (!GetDlgItem(hwnd, button) && button == IDOK && GetDlgItem(hwnd, IDYES))
            button = IDYES;
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(hwnd, button)));
    }

    static void CALLBACK LaterProc(HWND hwnd, UINT, UINT_PTR id, DWORD)
    {
        KillTimer(hwnd, id);
        if (!s_later)
            return;
        auto work = std::move(s_later->m_later);
        s_later->m_later.clear();
        for (auto& step : work)
            step();
    }

    static inline DialogAnswerer* s_current = nullptr;
    static inline DialogAnswerer* s_later = nullptr;
    HWND m_mailbox = nullptr;
    std::vector<std::function<void()>> m_later;
    HHOOK m_hook = nullptr;
    int m_button;
    std::string m_fileName;
    std::vector<Seen> m_seen;
    std::vector<Seen> m_modal;
    std::vector<HWND> m_handles;
};
