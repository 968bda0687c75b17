#pragma once
// Pictures of the program's windows for a person to look at after the
// tests ran. Under Wine a window cannot read the screen back, so the
// picture is taken by ImageMagick's import on the X display, started as a
// Unix program (Wine runs those too); wine-run names the folder for them in
// STAMPEL_ARTIFACTS. Elsewhere there is no picture.

#include "DialogAnswerer.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <windows.h>

// The size of a file, or -1 when there is none.
inline long long FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data))
        return -1;
    return static_cast<long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// The width and height a PNG file's header gives, or {0, 0}.
inline SIZE PngSize(const std::string& path)
{
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {0, 0};
    unsigned char header[24] = {};
    DWORD got = 0;
    ReadFile(file, header, sizeof header, &got, nullptr);
    CloseHandle(file);
    if (got < sizeof header || header[1] != 'P' || header[2] != 'N' || header[3] != 'G')
        return {0, 0};
    const auto big = [&](int at) {
        return static_cast<LONG>(header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 |
                                 header[at + 3]);
    };
    return {big(16), big(20)};
}

// Whether pictures are taken here: under wine-run, which names their folder.
inline bool PicturesAreTaken()
{
    return std::getenv("STAMPEL_ARTIFACTS") != nullptr;
}

// Serves the thread's windows for a while, or until a file has stopped
// growing: Wine puts what they drew on the display (and draws them again
// when the display asks) only while the thread waits for messages. (The
// handle of a Unix process never tells that it ended, so the picture's file
// does.)
inline void ServeWindows(DWORD milliseconds, const std::string& untilFile = {})
{
    const DWORD end = GetTickCount() + milliseconds;
    long long lastSize = -1;
    for (;;) {
        const DWORD now = GetTickCount();
        if (static_cast<int>(end - now) <= 0)
            return;
        if (!untilFile.empty()) {
            const long long size = FileSize(untilFile);
            if (size > 0 && size == lastSize)
                return;
            lastSize = size;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// The Unix path of the picture, or empty when none could be taken.
inline std::string SaveScreenshot(HWND hwnd, const std::string& name)
{
    const char* folder = std::getenv("STAMPEL_ARTIFACTS");
    if (!folder)
        return {};
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ServeWindows(300);
    RECT rect;
    GetWindowRect(hwnd, &rect);
    const std::string path = std::string(folder) + "/" + name + ".png";
    std::string windowsPath = "Z:" + path;
    for (char& c : windowsPath)
        if (c == '/')
            c = '\\';
    DeleteFileW(Wide(windowsPath).c_str());
    char command[1024];
    std::snprintf(command, sizeof command, "/usr/bin/import -window root -crop %ldx%ld+%ld+%ld %s",
                  rect.right - rect.left, rect.bottom - rect.top, rect.left, rect.top,
                  path.c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::wstring wideCommand = Wide(command);
    if (!CreateProcessW(nullptr, wideCommand.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return {};
    ServeWindows(20000, windowsPath);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    // A picture only counts when it is one of the whole window.
    const SIZE size = PngSize(windowsPath);
    return size.cx == rect.right - rect.left && size.cy == rect.bottom - rect.top ? path
                                                                                  : std::string();
}

// Opens a modal dialog with open(), takes its picture once it is shown (only
// after its activation is it drawn) and cancels it; the picture's path, or
// empty. With `around`, the picture is of that window's place, the dialog
// over it.
inline std::string PictureOfDialog(const std::string& name, const std::function<void()>& open,
                                   HWND around = nullptr)
{
    DialogAnswerer answerer(0);
    std::string picture;
    answerer.onModal = [&](HWND dialog) {
        answerer.WhenShown(dialog, [&picture, &name, dialog, around] {
            picture = SaveScreenshot(around ? around : dialog, name);
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
    };
    open();
    return picture;
}
