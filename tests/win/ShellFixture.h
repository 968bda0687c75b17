#pragma once
// The window program started in the test process, with helpers to drive it
// as a user would and to read back what it shows.

#include "app/MainFrame.h"
#include "app/StampelApp.h"
#include "core/Cp1251.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "document/StampelDoc.h"
#include "res/resource.h"
#include "view/StampelView.h"
#include "win/Messages.h"
#include "win/Text.h"

#include "../core/TempFolder.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

// Texts are read as the windows hold them, UTF-16, and compared in UTF-8.
inline std::string WindowText(HWND hwnd)
{
    return GetText(hwnd);
}

inline std::string MenuText(HMENU menu, int position)
{
    wchar_t text[256] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), text, static_cast<int>(std::size(text)),
                   MF_BYPOSITION);
    return Narrow(text);
}

// Sets a key of the thread's keyboard state: down, or toggled on.
inline void SetKey(int key, BYTE state)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[key] = state;
    SetKeyboardState(keys);
}

// The text of one pane of a status bar.
inline std::string StatusText(HWND statusBar, int pane)
{
    wchar_t text[256] = {};
    if (LOWORD(SendMessageW(statusBar, SB_GETTEXTLENGTHW, static_cast<WPARAM>(pane), 0)) <
        std::size(text))
        SendMessageW(statusBar, SB_GETTEXTW, static_cast<WPARAM>(pane),
                     reinterpret_cast<LPARAM>(text));
    return Narrow(text);
}

// The whole text of a cell, however long (a path may be thousands of characters).
inline std::string CellText(HWND list, int row, int column)
{
    for (std::size_t size = 512;; size *= 2) {
        std::wstring text(size, L'\0');
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(size);
        const auto length = static_cast<std::size_t>(SendMessageW(
            list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
        if (length + 1 < size)
            return Narrow(std::wstring_view(text.data(), length));
    }
}

class Shell : public testing::Test
{
  protected:
    void SetUp() override
    {
        DeleteFileW(Wide(SettingsPath()).c_str());
        Start();
    }
    void TearDown() override { Stop(); }

    void Start()
    {
        app = std::make_unique<CStampelApp>();
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        PumpMessages();
    }
    void Stop()
    {
        if (app)
            app->ExitInstance();
        app.reset();
        frame = nullptr;
        // The closed frame asked its (absent) message loop to end.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    HWND Frame() const { return frame->Handle(); }
    HWND List() const { return frame->GetActiveView().Handle(); }
    void Command(UINT id, WORD code = 0)
    {
        SendMessageW(Frame(), WM_COMMAND, MAKEWPARAM(id, code), 0);
        PumpMessages();
    }
    // Drops paths on the main window as the shell does: a DROPFILES block
    // with the UTF-16 paths one after another, each ended by a zero, the
    // list by another.
    void Drop(const std::vector<std::string>& paths)
    {
        std::wstring list;
        for (const std::string& path : paths)
            list += Wide(path) + L'\0';
        list += L'\0';
        const std::size_t bytes = list.size() * sizeof(wchar_t);
        HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + bytes);
        auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), bytes);
        GlobalUnlock(memory);
        SendMessageW(Frame(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
        PumpMessages();
    }
    // Brings a pop-up menu's items up to date, as opening it would.
    HMENU OpenedMenu(int position)
    {
        HMENU popup = GetSubMenu(GetMenu(Frame()), position);
        SendMessageW(Frame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup),
                     MAKELPARAM(position, FALSE));
        return popup;
    }
    // Offers a key to the program as its message loop would.
    bool Key(HWND target, WPARAM key)
    {
        MSG msg = {target, WM_KEYDOWN, key, 1, 0, {}};
        const bool consumed = app->PreTranslateMessage(msg);
        if (!consumed) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        PumpMessages();
        return consumed;
    }

    std::unique_ptr<CStampelApp> app;
    CMainFrame* frame = nullptr;
};
