#pragma once
// A report-style list view window. It will show the full text of a cut-off
// cell in a tip; for now it is the plain list.

#include "win/Window.h"

class CTipListView : public Window
{
public:
    // Creates the list control as a child of parent.
    bool Create(HWND parent, UINT id);
};
