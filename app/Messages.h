#pragma once
// The three small routines that long work shares: an error box under the
// program's fixed name, printf-style text, and a message pump that lets the
// windows live while a batch runs on the one thread.

#include <string>
#include <windows.h>

// A message box owned by the main window (when there is one), captioned "Stampel".
void ShowMessage(const std::string& text, UINT type);

// Dispatches every waiting message, then runs idle processing; never waits.
void PumpMessages();

// printf-style formatting into a string.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A string of the resource string table (empty when missing).
std::string LoadResourceString(UINT id);

// A message box of the framework's kind: captioned with the application
// title "Штампель", owned by the window the user works in; an OK box
// without an icon gets the exclamation mark.
int AppMessageBox(const std::string& text, UINT type = MB_OK);
