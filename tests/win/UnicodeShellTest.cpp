// Records whose names no code page holds, in a folder named so too, go
// through every way into a batch and out of it again as themselves: Open
// files, Open folder, a drop and the undo; the folder is remembered across
// a restart. Run under Russian, English and Japanese Windows.
#include "../core/Records.h"
#include "DialogAnswerer.h"
#include "Screenshot.h"
#include "ShellFixture.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <set>

namespace {

class UnicodeShell : public Shell
{
  protected:
    void SetUp() override
    {
        Shell::SetUp();
        CreateDirectoryW(Wide(Folder()).c_str(), nullptr);
        for (const char* name : kNames)
            WriteBytes(Path(name), kRecord);
    }
    std::string Folder() const { return folder.Path("Ελλάδα 日本"); }
    std::string Path(const std::string& name) const { return Folder() + "\\" + name; }
    // The names of the list's rows.
    std::set<std::string> Rows()
    {
        std::set<std::string> rows;
        for (int row = 0; row < frame->GetActiveView().RowCount(); ++row)
            rows.insert(CellText(List(), row, 1));
        return rows;
    }

    static constexpr const char* kNames[] = {"Résumé.rla", "Resume.rla", "Ελλάδα №2.rla",
                                             "日本.rla", "😀.rla"};
    TempFolder folder;
};

} // namespace

TEST_F(UnicodeShell, OpenFilesAndTheUndoTakeTheNamesMeant)
{
    app->GetDocument()->m_strFolder = Folder();
    {
        DialogAnswerer answerer(IDOK, "\"Résumé.rla\" \"Ελλάδα №2.rla\" \"😀.rla\"");
        Command(ID_FILE_OPEN);
        EXPECT_EQ(answerer.Modal().size(), 1u); // the Open dialog, no message
    }
    EXPECT_EQ(Rows(),
              (std::set<std::string>{Path("Résumé.rla"), Path("Ελλάδα №2.rla"), Path("😀.rla")}));
    for (const char* name : {"Résumé.rla", "Ελλάδα №2.rla", "😀.rla"}) {
        EXPECT_NE(ReadBytes(Path(name)), kRecord) << name;
        EXPECT_TRUE(PathExists(Path(name).substr(0, Path(name).size() - 3) + "bak")) << name;
    }
    // The look-alikes are never touched.
    EXPECT_EQ(ReadBytes(Path("Resume.rla")), kRecord);
    EXPECT_FALSE(PathExists(Path("Resume.bak")));
    EXPECT_EQ(ReadBytes(Path("日本.rla")), kRecord);

    DialogAnswerer answerer;
    Command(ID_FILE_RESTORE);
    EXPECT_TRUE(answerer.Modal().empty());
    for (const char* name : kNames)
        EXPECT_EQ(ReadBytes(Path(name)), kRecord) << name;
    EXPECT_FALSE(PathExists(Path("Résumé.bak")));
    EXPECT_EQ(CellText(List(), 0, 2), "Восстановлено 01.02.2003");
}

TEST_F(UnicodeShell, OpenFolderAndADropListEveryNameAsItIs)
{
    {
        DialogAnswerer answerer(IDOK);
        answerer.onModal = [this](HWND dialog) {
            if (GetDlgItem(dialog, IDC_FOLDER_EDIT))
                SetText(GetDlgItem(dialog, IDC_FOLDER_EDIT), Folder());
        };
        Command(ID_FILE_OPEN_FOLDER);
    }
    std::set<std::string> all;
    for (const char* name : kNames)
        all.insert(Path(name));
    EXPECT_EQ(Rows(), all);
    for (const char* name : kNames)
        EXPECT_NE(ReadBytes(Path(name)), kRecord) << name;
    EXPECT_EQ(app->GetDocument()->m_strFolder, Folder());
    // For a person to see the names as the list shows them, whole.
    SendMessageW(List(), LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE);
    SaveScreenshot(Frame(), "unicode-names-list");

    // The folder no code page holds is remembered across a restart.
    Stop();
    EXPECT_EQ(ReadBytes(SettingsPath()).substr(12, 3), "\xFF\xFE\xFF");
    Start();
    EXPECT_EQ(app->GetDocument()->m_strFolder, Folder());

    DialogAnswerer answerer;
    Drop({Path("日本.rla"), Path("😀.rla")});
    EXPECT_TRUE(answerer.Modal().empty());
    EXPECT_EQ(Rows(), (std::set<std::string>{Path("日本.rla"), Path("😀.rla")}));
}
