#pragma once
// The small routines that long work and the dialogs share: the message
// boxes of the application (their captions are the application's: see
// Application::ErrorCaption and Application::Title), printf-style text,
// resource strings, and a message pump that lets the windows live while a
// batch runs on the one thread.

#include <string>
#include <windows.h>

// An error message box owned by the main window (when there is one),
// captioned with the application's error caption; none once the user's
// session ends.
void ShowMessage(const std::string& text, UINT type);

// Dispatches every waiting message, then runs idle processing; never waits.
void PumpMessages();

// Lets GCC and Clang check a printf-style call's arguments against its
// format; other compilers take the declaration as it is.
#if defined(__GNUC__) || defined(__clang__)
#define STAMPEL_PRINTF_FORMAT(formatAt, firstArgumentAt)                                           \
    __attribute__((format(printf, formatAt, firstArgumentAt)))
#else
#define STAMPEL_PRINTF_FORMAT(formatAt, firstArgumentAt)
#endif

// printf-style formatting into a string.
std::string FormatText(const char* format, ...) STAMPEL_PRINTF_FORMAT(1, 2);

// A string of the resource string table (empty when missing).
std::string LoadResourceString(UINT id);

// A message box of the application's own: captioned with its title, owned
// by the window the user works in (which the box disables and stands over);
// an OK box without an icon gets the exclamation mark, so that no notice
// comes without a sign that it asks for attention.
int AppMessageBox(const std::string& text, UINT type = MB_OK);
