#include "win/Messages.h"

#include "win/Application.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

void ShowMessage(const std::string& text, UINT type)
{
    Application* app = Application::Current();
    MessageBoxA(Application::MainWindowHandle(), text.c_str(),
                app ? app->ErrorCaption().c_str() : "", type);
}

void PumpMessages()
{
    Application* app = Application::Current();
    if (!app)
        return;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!app->PumpMessage()) {
            // The quit belongs to the main loop; it must see it too.
            PostQuitMessage(app->ExitCode());
            return;
        }
    }
    for (long count = 0; app->OnIdle(count); ++count) {
    }
}

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

std::string LoadResourceString(UINT id)
{
    std::vector<char> buffer(1024);
    for (;;) {
        const int size = static_cast<int>(buffer.size());
        const int length = LoadStringA(GetModuleHandleA(nullptr), id, buffer.data(), size);
        if (length < size - 1)
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

int AppMessageBox(const std::string& text, UINT type)
{
    if ((type & MB_ICONMASK) == 0 &&
        ((type & MB_TYPEMASK) == MB_OK || (type & MB_TYPEMASK) == MB_OKCANCEL))
        type |= MB_ICONEXCLAMATION;
    // Owned by the window the user works in now: the main window or the dialog it runs (the folder
    // browser), so that this window, not the one beneath it, is active again afterwards.
    HWND main = Application::MainWindowHandle();
    Application* app = Application::Current();
    return MessageBoxA(main ? GetLastActivePopup(main) : nullptr, text.c_str(),
                       app ? app->Title().c_str() : "", type);
}
