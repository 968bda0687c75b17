// The folder browser and the Open folder batch.
#include "DialogAnswerer.h"
#include "Screenshot.h"
#include "ShellFixture.h"

#include "dialogs/BrowseFolderDlg.h"

#include <filesystem>

namespace {

const std::string kRecord = "$100\r\n01.02.2003\r\n$101\r\n01.02.2003\r\n";

class OpenFolder : public Shell
{
protected:
    std::string Folder() const
    {
        std::string path = folder.Path();
        while (!path.empty() && path.back() == '\\')
            path.pop_back();
        return path;
    }
    // Types a path into the browser's path box before OK is pressed.
    void TypeFolder(DialogAnswerer& answerer, const std::string& path)
    {
        answerer.onModal = [path](HWND dialog) {
            if (GetDlgItem(dialog, CBrowseFolderDlg::kFolderEdit))
                SetDlgItemTextA(dialog, CBrowseFolderDlg::kFolderEdit, path.c_str());
        };
    }
    // The progress dialog is the one modeless dialog (Wine activates it
    // before it has its caption, so it is told by being modeless).
    bool ProgressShown(const DialogAnswerer& answerer) const
    {
        return answerer.Dialogs().size() > answerer.Modal().size();
    }
    TempFolder folder;
};

}  // namespace

TEST_F(OpenFolder, EveryRecordOfTheFolderGetsARow)
{
    for (const char* name : {"a.rla", "b.rla", "c.rla"})
        WriteBytes(folder.Path(name), kRecord);
    WriteBytes(folder.Path("notes.txt"), "x");
    DialogAnswerer answerer(IDOK);
    TypeFolder(answerer, Folder());
    Command(ID_FILE_OPEN_FOLDER);
    EXPECT_EQ(answerer.Modal().front().caption, "Выбор папки");
    EXPECT_EQ(app->GetDocument()->m_strFolder, Folder());
    std::vector<std::string> order;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((Folder() + "\\*.rla").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do
        order.push_back(Folder() + "\\" + found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    ASSERT_EQ(frame->GetActiveView().RowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(CellText(List(), row, 0), std::to_string(row + 1));
        EXPECT_EQ(CellText(List(), row, 1), order[static_cast<std::size_t>(row)]);
    }
    EXPECT_TRUE(ProgressShown(answerer));
}

TEST_F(OpenFolder, AFolderWithoutRecordsKeepsTheRows)
{
    frame->GetActiveView().AddRow("C:\\old.rla", FileDates{});
    DialogAnswerer answerer(IDOK);
    TypeFolder(answerer, Folder());
    Command(ID_FILE_OPEN_FOLDER);
    EXPECT_EQ(frame->GetActiveView().RowCount(), 1);
    EXPECT_FALSE(ProgressShown(answerer));
    EXPECT_EQ(app->GetDocument()->m_strFolder, Folder());
}

TEST_F(OpenFolder, ASubfolderNamedLikeARecordFailsByItsBareName)
{
    WriteBytes(folder.Path("a.rla"), kRecord);
    std::filesystem::create_directory(folder.Path("x.rla"));
    DialogAnswerer answerer(IDOK);
    TypeFolder(answerer, Folder());
    Command(ID_FILE_OPEN_FOLDER);
    std::vector<std::string> messages;
    for (const auto& seen : answerer.Modal())
        if (seen.caption == "Stampel")
            messages.push_back(seen.text);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Ошибка обновления полей реквизитов в файле x.rla.\n", 0), 0u);
    EXPECT_EQ(frame->GetActiveView().RowCount(), 1);
}

TEST_F(OpenFolder, CancelLeavesTheFolderAsItWas)
{
    app->GetDocument()->m_strFolder = "C:\\Прежняя";
    DialogAnswerer answerer(IDCANCEL);
    Command(ID_FILE_OPEN_FOLDER);
    EXPECT_EQ(app->GetDocument()->m_strFolder, "C:\\Прежняя");
}

TEST_F(OpenFolder, MissingLevelsAreCreatedOnRequest)
{
    const std::string wanted = Folder() + "\\Новая\\2003";
    {
        DialogAnswerer answerer(IDNO);
        EXPECT_EQ(CheckAndCreateFolder(wanted), -1);
        ASSERT_EQ(answerer.Modal().size(), 1u);
        EXPECT_EQ(answerer.Modal()[0].caption, "Штампель");
        EXPECT_EQ(answerer.Modal()[0].text, "Папка:\n\n" + wanted + "\n\nне существует. Создать папку?");
        EXPECT_EQ(GetFileAttributesA((Folder() + "\\Новая").c_str()), INVALID_FILE_ATTRIBUTES);
    }
    {
        DialogAnswerer answerer(IDYES);
        EXPECT_EQ(CheckAndCreateFolder(wanted), 0);
        EXPECT_NE(GetFileAttributesA(wanted.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    {
        DialogAnswerer answerer(IDOK);
        EXPECT_EQ(CheckAndCreateFolder(Folder() + "\\bad."), 1);
        ASSERT_EQ(answerer.Modal().size(), 1u);
        EXPECT_EQ(answerer.Modal()[0].text,
                  "Ошибочное название папки:\n\n" + Folder() + "\\bad.\n\n. Переименуйте папку.");
    }
    {
        // A drive that is not there: the question, then the message.
        DialogAnswerer answerer(IDYES);
        EXPECT_EQ(CheckAndCreateFolder("Q:\\"), 2);
        ASSERT_EQ(answerer.Modal().size(), 2u);
        EXPECT_EQ(answerer.Modal()[1].text, "Папка:\n\nQ:\\\n\nне может быть создана.");
    }
    // An existing file's path is accepted without a question.
    WriteBytes(folder.Path("file.txt"), "x");
    DialogAnswerer answerer(IDOK);
    EXPECT_EQ(CheckAndCreateFolder(Folder() + "\\file.txt"), 0);
    EXPECT_TRUE(answerer.Modal().empty());
}

TEST_F(OpenFolder, PictureOfTheBrowser)
{
    if (!std::getenv("STAMPEL_ARTIFACTS"))
        GTEST_SKIP() << "pictures are taken under Wine only";
    app->GetDocument()->m_strFolder = Folder();
    DialogAnswerer answerer(0);
    std::string picture;
    answerer.onModal = [&](HWND dialog) {
        answerer.Later([&picture, dialog] {
            picture = SaveScreenshot(dialog, "folder-browser");
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
    };
    Command(ID_FILE_OPEN_FOLDER);
    EXPECT_FALSE(picture.empty());
    std::printf("picture of the folder browser: %s\n", picture.c_str());
}
