#pragma once
// The program's text is UTF-8; Windows' is UTF-16. Windows are Unicode
// windows, and text crosses between the two here, at the call. A file name
// holding a surrogate without its pair travels as its three bytes (see
// core/Utf16.h), so it comes back exactly.

#include <string>
#include <string_view>
#include <windows.h>

// UTF-16 of the program's text, for a window to show; a byte that is no
// text (which our own text never holds) becomes '?' (core/Utf16.h's
// ShownUtf8). The core converts file names exactly, refusing such bytes.
std::wstring Wide(std::string_view text);
// The program's text of a UTF-16 one, exactly.
std::string Narrow(std::wstring_view text);

// A window's text (a control's, a dialog item's), and setting it.
std::string GetText(HWND hwnd);
bool SetText(HWND hwnd, std::string_view text);
