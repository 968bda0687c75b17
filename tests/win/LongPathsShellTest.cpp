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
