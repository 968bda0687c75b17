/*
 * Builds the About box from its dialog template and nothing more.
 */
#include "app/AboutDlg.h"

#include "res/resource.h"

CAboutDlg::CAboutDlg() : Dialog(IDD_ABOUTBOX, nullptr) {}
