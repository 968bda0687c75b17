#pragma once
// The application: starts the document, the frame and the view, answers
// About and Exit, and ends the document (which writes the settings) when
// the main window has gone.

#include "win/Application.h"

#include <memory>
#include <string>
#include <vector>

class CStampelDoc;
class CMainFrame;

class CStampelApp : public Application
{
  public:
    CStampelApp();
    ~CStampelApp() override;

    // arguments: the command line's arguments after the program's name.
    void SetArguments(std::vector<std::string> arguments) { m_arguments = std::move(arguments); }
    bool InitInstance() override;
    // Ends the frame and the document, after the message loop.
    void ExitInstance();

    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(CommandState& state) override;
    // Errors of file work (ShowMessage) say "Stampel"; questions and notices
    // (AppMessageBox) the title.
    std::string ErrorCaption() const override { return "Stampel"; }
    std::string Title() const override;
    void OnAppAbout();
    void OnAppExit();
    // Makes the document, then the frame with its bars, then the view.
    bool OnFileNew();

    CStampelDoc* GetDocument() const { return m_document.get(); }
    CMainFrame* GetMainFrame() const { return m_frame.get(); }

  private:
    static const CommandEntry<CStampelApp> kCommands[];
    std::vector<std::string> m_arguments;
    std::unique_ptr<CStampelDoc> m_document;
    std::unique_ptr<CMainFrame> m_frame;
};
