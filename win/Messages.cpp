#include "win/Messages.h"

#include "win/Application.h"
#include "win/Text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

void ShowMessage(const std::string& text, UINT type)
{
    Application* app = Application::Current();
    // Nobody is there to read it, and a box would hold up the end.
    if (app && app->SessionEnding())
        return;
    MessageBoxW(Application::MainWindowHandle(), Wide(text).c_str(),
                Wide(app ? app->ErrorCaption() : std::string()).c_str(), type);
}

void PumpMessages()
{
    Application* app = Application::Current();
    if (!app)
        return;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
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
    // With no buffer, LoadString gives the string where it lies in the
    // resources, and its length.
    const wchar_t* text = nullptr;
    const int length =
        LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 ? Narrow(std::wstring_view(text, static_cast<std::size_t>(length)))
                      : std::string();
}

int AppMessageBox(const std::string& text, UINT type)
{
    if ((type & MB_ICONMASK) == 0 &&
        ((type & MB_TYPEMASK) == MB_OK || (type & MB_TYPEMASK) == MB_OKCANCEL))
        type |= MB_ICONEXCLAMATION;
    // Owned by the window the user works in now: the main window or the dialog it runs (the folder
    // browser), so that this window, not the one beneath it, is active again afterwards.
    Application* app = Application::Current();
    return MessageBoxW(UserWindow(), Wide(text).c_str(),
                       Wide(app ? app->Title() : std::string()).c_str(), type);
}
