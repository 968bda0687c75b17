#pragma once
#include "win/Dialog.h"

// "О программе": the icon, the name and version, OK.
class CAboutDlg : public Dialog
{
  public:
    CAboutDlg();
};
