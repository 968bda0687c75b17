#include "app/StampelApp.h"

#include "app/AboutDlg.h"
#include "app/MainFrame.h"
#include "core/Platform.h"
#include "document/StampelDoc.h"
#include "res/resource.h"
#include "win/Messages.h"

#include <commctrl.h>

CStampelApp::CStampelApp() = default;

CStampelApp::~CStampelApp()
{
    ExitInstance();
}

bool CStampelApp::InitInstance()
{
    // The common controls first: every window after this may use them.
    INITCOMMONCONTROLSEX controls = {sizeof controls,
                                     ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    if (!OnFileNew())
        return false;

    // A file named on the command line has nothing to give the document, but
    // one that cannot be opened ends the start, as opening a document would.
    for (const std::string& argument : m_arguments) {
        if (argument.empty() || argument[0] == '/' || argument[0] == '-')
            continue;
        try {
            File file(argument, File::Mode::Read);
        } catch (const FileError& error) {
            AppMessageBox(FormatText("Не удаётся открыть файл %s.\n%s", argument.c_str(),
                                     GetSystemErrorText(error.Code()).c_str()));
            ExitInstance();
            return false;
        }
        break;
    }

    ShowWindow(m_frame->Handle(), SW_SHOW);
    UpdateWindow(m_frame->Handle());
    return true;
}

bool CStampelApp::OnFileNew()
{
    m_document = std::make_unique<CStampelDoc>();
    m_frame = std::make_unique<CMainFrame>(*m_document);
    SetMainWindow(m_frame.get());
    if (!m_frame->LoadFrame()) {
        ExitInstance();
        return false;
    }
    return true;
}

void CStampelApp::ExitInstance()
{
    SetMainWindow(nullptr);
    if (m_frame && m_frame->Handle())
        DestroyWindow(m_frame->Handle());
    m_frame.reset();
    m_document.reset();
}

const CommandEntry<CStampelApp> CStampelApp::kCommands[] = {
    {ID_APP_ABOUT, &CStampelApp::OnAppAbout, nullptr},
    {ID_APP_EXIT, &CStampelApp::OnAppExit, nullptr},
};

bool CStampelApp::OnCommand(UINT id)
{
    return RunCommand(*this, kCommands, id);
}

bool CStampelApp::OnUpdateCommand(CommandState& state)
{
    return UpdateCommand(*this, kCommands, state);
}

void CStampelApp::OnAppExit()
{
    // The close box's path, so that a running batch is waited for.
    if (m_frame && m_frame->Handle())
        PostMessageW(m_frame->Handle(), WM_CLOSE, 0, 0);
}

std::string CStampelApp::Title() const
{
    return LoadResourceString(AFX_IDS_APP_TITLE);
}

void CStampelApp::OnAppAbout()
{
    CAboutDlg about;
    about.DoModal();
}
