#pragma once
// What a screen reader hears of a window beyond its text and class: a name
// or a value of its own, given to Windows' accessibility proxy of the
// window through dynamic annotation (IAccPropServices). Wine's annotation
// service does nothing; Windows' gives the texts to every screen reader.

#include <string>
#include <windows.h>

enum class AccessibleProperty { Name, Value };

// Annotates the window's client object; false where the system has no
// annotation service.
bool Annotate(HWND window, AccessibleProperty property, const std::string& text);
// Takes back what Annotate gave the window: an annotation outlives its
// window unless it is taken back (call it at WM_NCDESTROY).
void ClearAnnotations(HWND window);
