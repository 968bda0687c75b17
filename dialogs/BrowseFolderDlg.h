#pragma once
// The shell's browse-for-folder dialog with a path box above the tree: the
// box's text, not the tree's selection, is the result; on OK the path is
// checked and, on request, created level by level.

#include "win/Window.h"

#include <shlobj.h>
#include <string>

// Checks a typed folder path and creates it when the user agrees: 0 the
// folder is there now, -1 declined, 1 bad path, 2 creation failed. Asks and
// reports itself, under the application's title.
int CheckAndCreateFolder(const std::string& path);

class CBrowseFolderDlg
{
  public:
    CBrowseFolderDlg(const char* pszCaption, const char* pszTitle, const char* pszInitialFolder,
                     HWND pParent);
    virtual ~CBrowseFolderDlg() = default;

    // IDOK when a path was accepted, else -1.
    virtual INT_PTR DoModal();
    std::string GetFolderPath() const { return m_szPath; }

  private:
    // Sits on the shell's dialog: OK and the path box's changes come here.
    class CBrowseDlgHook : public Window
    {
      public:
        explicit CBrowseDlgHook(CBrowseFolderDlg& browser) : m_pBrowser(browser) {}

      protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

      private:
        CBrowseFolderDlg& m_pBrowser;
    };

    static int CALLBACK BrowseCallbackProc(HWND hwnd, UINT message, LPARAM lParam, LPARAM data);
    void OnInitialized(HWND dialog);
    // Puts the path box where the status line was, at the dialog's scale.
    void PlacePathBox(int dpi);
    void OnSelectionChanged(LPCITEMIDLIST item);
    // Moves the keyboard into the tree without touching the box.
    void FocusTheTree();
    void OnOK();
    void OnChangeFolderEdit();
    void ReadPath();

    std::string m_pszCaption;
    std::string m_pszInitialFolder;
    bool m_hasInitialFolder;
    std::string m_szPath;
    std::wstring m_title;
    BROWSEINFOW m_bi = {};
    wchar_t m_displayName[MAX_PATH] = {}; // the shell writes here; not used
    HWND m_hDlg = nullptr;
    bool m_bAccepted = false;
    bool m_focusingTheTree = false;
    CBrowseDlgHook m_wndHook{*this};
};
