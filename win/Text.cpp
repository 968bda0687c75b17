#include "win/Text.h"

#include "core/Utf16.h"

std::wstring Wide(std::string_view text)
{
    std::u16string units;
    // A window shows what it can: a byte that is no text is marked, never
    // refused (a file name is converted exactly, in the core, or not at all).
    if (!Utf16FromUtf8(text, units))
        Utf16FromUtf8(ShownUtf8(text), units);
    return std::wstring(units.begin(), units.end());
}

std::string Narrow(std::wstring_view text)
{
    return Utf8FromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::string GetText(HWND hwnd)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
}

bool SetText(HWND hwnd, std::string_view text)
{
    return SetWindowTextW(hwnd, Wide(text).c_str());
}
