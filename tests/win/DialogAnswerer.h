#pragma once
// Answers the modal dialogs and message boxes that a test makes appear: a
// CBT hook sees each dialog as it is activated, notes its caption and text,
// and presses a button, so that no test can hang on a dialog.

#include <string>
#include <vector>
#include <windows.h>

class DialogAnswerer
{
public:
    struct Seen
    {
        std::string caption;
        std::string text;  // a message box's text
    };

    explicit DialogAnswerer(int button = IDOK) : m_button(button)
    {
        s_current = this;
        m_hook = SetWindowsHookExA(WH_CBT, Hook, nullptr, GetCurrentThreadId());
    }
    ~DialogAnswerer()
    {
        UnhookWindowsHookEx(m_hook);
        s_current = nullptr;
    }
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    const std::vector<Seen>& Dialogs() const { return m_seen; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        if (code == HCBT_ACTIVATE && s_current) {
            HWND hwnd = reinterpret_cast<HWND>(wParam);
            char className[64] = {};
            GetClassNameA(hwnd, className, sizeof className);
            if (std::string(className) == "#32770") {
                char caption[256] = {}, text[1024] = {};
                GetWindowTextA(hwnd, caption, sizeof caption);
                GetDlgItemTextA(hwnd, 0xFFFF, text, sizeof text);
                s_current->m_seen.push_back({caption, text});
                PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(s_current->m_button, BN_CLICKED), 0);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline DialogAnswerer* s_current = nullptr;
    HHOOK m_hook = nullptr;
    int m_button;
    std::vector<Seen> m_seen;
};
