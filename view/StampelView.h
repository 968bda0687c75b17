#pragma once
// The results list: the program's only view. One row per updated record
// file: its number, its path and the change of each attribute's date. The
// rows are the core's BatchResults; the list shows them.

#include "core/BatchCollector.h"
#include "core/BatchResults.h"
#include "core/ChangedFolders.h"
#include "view/TipListView.h"
#include "win/Command.h"

#include <functional>
#include <string>
#include <vector>

class CStampelDoc;

class CStampelView : public CTipListView, public CommandTarget
{
  public:
    explicit CStampelView(CStampelDoc& document) : m_document(document) {}

    CStampelDoc& GetDocument() const { return m_document; }

    // Inserts the four columns; called once, when the view is first shown.
    void OnInitialUpdate();
    // Appends the row of one updated file (with nothing for an undo).
    void AddRow(const std::string& path, const FileDates& dates);
    const BatchResults& Results() const { return m_results; }
    int RowCount() const;

    bool PreTranslateMessage(MSG& msg) override;
    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(CommandState& state) override;

    // Save: the rows as a fixed-width text report, in a file the user names.
    void OnFileSave();
    void OnUpdateFileSave(CommandState& state);

    // Open folder: the folder browser, then the batch over the folder's *.rla.
    void OnFileOpenFolder();

    // Open files: the multi-select Open dialog, then the batch.
    void OnFileOpen();
    // Open files and Open folder: not while a command serves the queue.
    void OnUpdateBatchCommand(CommandState& state);
    // Files and folders dropped on the main window: one batch of the *.rla
    // files and the *.rla files of the folders, in the order dropped; the
    // other files are named in one message afterwards. Nothing while busy.
    void OnDropFiles(const std::vector<std::string>& dropped);
    // Undo of the last batch: each row whose backup this batch made, and
    // whose record is still what the batch wrote, gets its backup back.
    void OnFileRestore();
    void OnUpdateFileRestore(CommandState& state);
    // Stores the folder part of a path (without its last backslash) in the
    // document's m_strFolder.
    void RememberFolder(std::string path);

    // Updates each record in a BatchRun, a row for each that succeeds and a
    // message for each that fails; the list is emptied first.
    void RunBatch(const std::vector<BatchRecord>& files);
    // Says how a command ended in the main window's message pane, until the
    // next prompt replaces it.
    static void ShowInMessagePane(const std::string& text);
    // How the window program collects a batch: a folder's records are its
    // path, a backslash and the name, as typed; folderFailed hears of a
    // folder that cannot be listed.
    static BatchCollector Collector(std::function<void(const FileError&)> folderFailed = {});

  protected:
    void PreCreateWindow(CREATESTRUCTW& cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The list's context menu: right click, Shift+F10, the menu key (screen
    // coordinates, or -1, -1 from the keyboard).
    void OnContextMenu(POINT point);

  private:
    static const CommandEntry<CStampelView> kCommands[];
    CStampelDoc& m_document;
    // The last batch: its records, its rows, what an undo of each needs.
    BatchResults m_results;
    // Shows a row of the results: appended, or its cells anew.
    void ShowRow(std::size_t row);
    // Gives a row the focus, with its rectangle shown, so that the keyboard
    // and a screen reader know where they are after a command: the first
    // row (fromTop), else the row that had it.
    void FocusRow(bool fromTop);
    // Gives one row's record its backup back, its folder noted in changed;
    // empty, or why it was left alone.
    std::string RestoreRow(std::size_t row, ChangedFolders& changed);
    // The Save dialog's answer: the path chosen, or empty when cancelled.
    std::string ChooseReportPath();
};
