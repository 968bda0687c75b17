// The window program with records deep in a file server's folders: the
// folder box takes and checks a long path and makes its missing levels, and
// Open folder, a drop and the undo reach records at any depth. Rows and
// messages show the paths as the user knows them.
#include "../core/Records.h"
#include "DialogAnswerer.h"
#include "LongPaths.h"
#include "ShellFixture.h"

#include <shellapi.h>
#include <shlobj.h>

namespace {

class LongPathShell : public Shell
{
  protected:
    // Types a path into the folder browser's box before its OK.
    void TypeFolder(DialogAnswerer& answerer, const std::string& path)
    {
        answerer.onModal = [path](HWND dialog) {
            if (GetDlgItem(dialog, IDC_FOLDER_EDIT))
                SetText(GetDlgItem(dialog, IDC_FOLDER_EDIT), path);
        };
    }
    TempFolder folder;
};

} // namespace

TEST_F(LongPathShell, OpenFolderTheUndoAndADropReachAnyDepth)
{
    const std::string deep = DeepFolder(folder.Path("server"), 300);
    const std::string record = deep + "\\a.rla";
    Put(record, kRecord);
    {
        DialogAnswerer answerer(IDOK);
        TypeFolder(answerer, deep);
        Command(ID_FILE_OPEN_FOLDER);
        EXPECT_EQ(answerer.Modal().size(), 1u); // the browser, no message
    }
    ASSERT_EQ(frame->GetActiveView().RowCount(), 1);
    EXPECT_EQ(CellText(List(), 0, 1), record);
    EXPECT_NE(ReadWholeFile(record), kRecord);
    EXPECT_EQ(app->GetDocument()->m_strFolder, deep);
    {
        DialogAnswerer answerer;
        Command(ID_FILE_RESTORE);
        EXPECT_TRUE(answerer.Modal().empty());
    }
    EXPECT_EQ(ReadWholeFile(record), kRecord);

    const std::string deeper = DeepFolder(deep, 1000);
    const std::string farRecord = deeper + "\\b.rla";
    Put(farRecord, kRecord);
    DialogAnswerer answerer;
    Drop({farRecord});
    EXPECT_TRUE(answerer.Modal().empty());
    ASSERT_EQ(frame->GetActiveView().RowCount(), 1);
    EXPECT_EQ(CellText(List(), 0, 1), farRecord);
    EXPECT_NE(ReadWholeFile(farRecord), kRecord);
}

// A batch in a deep folder makes it the remembered one; Open files then
// opens in the deepest folder above it that the dialog can take (Wine's
// dialog crashed on a folder of 259 characters or more, at every start
// after), and a name typed there is found there.
TEST_F(LongPathShell, OpenFilesAfterABatchInADeepFolder)
{
    const std::string deep = DeepFolder(folder.Path("server"), 300);
    // A record on every level of the way down, so that the row says which
    // folder the dialog was in.
    for (std::string level = deep; level.size() > folder.Own().size();
         level = level.substr(0, level.rfind('\\')))
        Put(level + "\\a.rla", kRecord);
    app->GetDocument()->m_strFolder = deep;
    DialogAnswerer answerer(IDOK, "a.rla");
    Command(ID_FILE_OPEN);
    ASSERT_EQ(answerer.Modal().size(), 1u);
    ASSERT_EQ(frame->GetActiveView().RowCount(), 1);
    const std::string shown = CellText(List(), 0, 1);
    const std::string where = shown.substr(0, shown.rfind('\\'));
    EXPECT_EQ(deep.rfind(where, 0), 0u) << shown;
    EXPECT_LT(Wide(where).size(), static_cast<std::size_t>(MAX_PATH)) << shown;
    // The nearest the dialog could come: the next level down is too long.
    const std::size_t next = deep.find('\\', where.size() + 1);
    EXPECT_GE(Wide(deep.substr(0, next)).size() + 8, static_cast<std::size_t>(MAX_PATH)) << shown;
}

TEST_F(LongPathShell, TheFolderBoxTakesALongPathAndMakesItsLevels)
{
    const std::string deep = DeepFolder(folder.Path("server"), 300);
    const std::string wanted = deep + "\\Новая папка\\" + std::string(60, 'n');
    ASSERT_GT(Wide(wanted).size(), 300u);
    // OK in the browser, Yes to its question.
    DialogAnswerer answerer(0);
    answerer.onModal = [&](HWND dialog) {
        HWND box = GetDlgItem(dialog, IDC_FOLDER_EDIT);
        if (box)
            SetText(box, wanted);
        const int button = box ? IDOK : IDYES;
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    };
    Command(ID_FILE_OPEN_FOLDER);
    const auto modal = answerer.Modal();
    ASSERT_EQ(modal.size(), 2u); // the browser, then its question
    EXPECT_EQ(modal[1].text, "Папка:\n\n" + wanted + "\n\nне существует. Создать папку?");
    EXPECT_TRUE(IsFolder(wanted));
    EXPECT_EQ(app->GetDocument()->m_strFolder, wanted);
}
