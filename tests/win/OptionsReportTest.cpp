// The Options dialog with the given-date toggle, and saving the report.
#include "DialogAnswerer.h"
#include "Screenshot.h"
#include "ShellFixture.h"

#include "core/Report.h"

namespace {

// Returns what the picker answers: GDT_VALID when a date is ticked, GDT_NONE when its check box is
// clear. The date is copied out only if the caller passes `time`; with a clear picker nothing is
// filled in, so the caller gets the zeros set here.
int PickerState(HWND dialog, SYSTEMTIME* time = nullptr)
{
    SYSTEMTIME shown = {};
    const int state =
        static_cast<int>(SendMessageW(GetDlgItem(dialog, IDC_GIVEN_DATE), DTM_GETSYSTEMTIME, 0,
                                      reinterpret_cast<LPARAM>(&shown)));
    if (time)
        *time = shown;
    return state;
}

// GDT_NONE unticks the picker's check box. The message ignores the structure in that case, so its
// zeros are never taken as a date.
void ClearPicker(HWND dialog)
{
    SYSTEMTIME ignored = {};
    SendMessageW(GetDlgItem(dialog, IDC_GIVEN_DATE), DTM_SETSYSTEMTIME, GDT_NONE,
                 reinterpret_cast<LPARAM>(&ignored));
}

// Checks the given-date setting in three places that have to agree: the document's flag, the tick
// in the menu and the pressed toolbar button.
class Options : public Shell
{
  protected:
    CStampelDoc& Doc() { return *app->GetDocument(); }
    bool MenuChecked()
    {
        return GetMenuState(OpenedMenu(0), ID_USE_GIVEN_DATE, MF_BYCOMMAND) & MF_CHECKED;
    }
    bool ButtonPressed()
    {
        // Messages still queued are handled first, so that the button is asked for its state only
        // after they have had their effect.
        PumpMessages();
        return SendMessageW(frame->ToolBar(), TB_ISBUTTONCHECKED, ID_USE_GIVEN_DATE, 0);
    }
};

} // namespace

// OK with a clear picker must leave both halves of the setting alone: the flag stays 0 and the
// stored date is not overwritten.
TEST_F(Options, ToggleOffShowsAClearPickerAndOkKeepsItOff)
{
    const double given = Doc().m_dtGiven.m_dt;
    DialogAnswerer answerer(IDOK);
    // Neither GDT_VALID (0) nor GDT_NONE (1), so the check below fails if the callback never ran.
    int state = -1;
    answerer.onModal = [&](HWND dialog) { state = PickerState(dialog); };
    Command(ID_TOOLS_OPTIONS);
    ASSERT_EQ(answerer.Modal().size(), 1u);
    EXPECT_EQ(answerer.Modal()[0].caption, "Параметры");
    EXPECT_EQ(state, GDT_NONE);
    EXPECT_EQ(Doc().m_bUseGivenDate, 0);
    EXPECT_EQ(Doc().m_dtGiven.m_dt, given);
    EXPECT_FALSE(MenuChecked());
    EXPECT_FALSE(ButtonPressed());
}

TEST_F(Options, ToggleOnShowsTheGivenDateAndClearingItTurnsItOff)
{
    // Before any dialog, the toggle uses the moment the program started.
    const DateValue startedAt = Doc().m_dtGiven;
    Command(ID_USE_GIVEN_DATE);
    EXPECT_EQ(Doc().m_bUseGivenDate, 1);
    EXPECT_EQ(Doc().m_dtGiven.m_dt, startedAt.m_dt);
    EXPECT_TRUE(MenuChecked());
    EXPECT_TRUE(ButtonPressed());

    DialogAnswerer answerer(IDOK);
    SYSTEMTIME shown = {};
    int state = -1;
    answerer.onModal = [&](HWND dialog) {
        // The date has to be read before the picker is cleared; afterwards there is none to read.
        state = PickerState(dialog, &shown);
        ClearPicker(dialog);
    };
    Command(ID_TOOLS_OPTIONS);
    EXPECT_EQ(state, GDT_VALID);
    EXPECT_EQ(shown.wYear, startedAt.GetYear());
    EXPECT_EQ(shown.wMonth, startedAt.GetMonth());
    EXPECT_EQ(shown.wDay, startedAt.GetDay());
    EXPECT_EQ(Doc().m_bUseGivenDate, 0);
    // Clearing the picker switches off only the flag. The date itself stays in the document as it
    // was.
    EXPECT_EQ(Doc().m_dtGiven.m_dt, startedAt.m_dt);
    EXPECT_FALSE(MenuChecked());
    EXPECT_FALSE(ButtonPressed());
}

TEST_F(Options, AChosenDateTurnsTheToggleOnWithThatDate)
{
    DialogAnswerer answerer(IDOK);
    answerer.onModal = [&](HWND dialog) {
        // SYSTEMTIME puts the day of the week before the day: year 2004, month 1, weekday 4
        // (Thursday), day 1. That is why 01.01.2004 is expected below.
        SYSTEMTIME date = {2004, 1, 4, 1, 0, 0, 0, 0};
        SendMessageW(GetDlgItem(dialog, IDC_GIVEN_DATE), DTM_SETSYSTEMTIME, GDT_VALID,
                     reinterpret_cast<LPARAM>(&date));
    };
    Command(ID_TOOLS_OPTIONS);
    EXPECT_EQ(Doc().m_bUseGivenDate, 1);
    EXPECT_EQ(Doc().m_dtGiven.Format(kDateFormat), "01.01.2004");
    EXPECT_TRUE(MenuChecked());
    EXPECT_TRUE(ButtonPressed());
}

// Runs the same unticking twice, ended by Cancel and then by OK. The second run shows that the
// unticking does reach the document, so the unchanged flags after Cancel are due to Cancel.
TEST_F(Options, CancelDiscardsTheCheckBoxes)
{
    DialogAnswerer answerer(IDCANCEL);
    answerer.onModal = [&](HWND dialog) {
        for (int id : {IDC_REPLACE_100, IDC_REPLACE_101, IDC_MAKE_BACKUP})
            SendMessageW(GetDlgItem(dialog, id), BM_SETCHECK, BST_UNCHECKED, 0);
    };
    Command(ID_TOOLS_OPTIONS);
    EXPECT_EQ(Doc().m_bReplace100, 1);
    EXPECT_EQ(Doc().m_bReplace101, 1);
    EXPECT_EQ(Doc().m_bMakeBackup, 1);

    DialogAnswerer confirmed(IDOK);
    confirmed.onModal = answerer.onModal;
    Command(ID_TOOLS_OPTIONS);
    EXPECT_EQ(Doc().m_bReplace100, 0);
    EXPECT_EQ(Doc().m_bReplace101, 0);
    EXPECT_EQ(Doc().m_bMakeBackup, 0);
}

// A screen reader names a control by the text before it in the dialog: the
// picker's label comes first; the Tab order stays the dialog's own.
TEST_F(Options, ThePickersLabelComesBeforeIt)
{
    DialogAnswerer answerer(IDCANCEL);
    std::string label;
    HWND afterBackup = nullptr, picker = nullptr;
    answerer.onModal = [&](HWND dialog) {
        picker = GetDlgItem(dialog, IDC_GIVEN_DATE);
        // The previous sibling in window order is the control that stands just before the picker
        // in the dialog.
        label = WindowText(GetWindow(picker, GW_HWNDPREV));
        afterBackup = GetNextDlgTabItem(dialog, GetDlgItem(dialog, IDC_MAKE_BACKUP), FALSE);
    };
    Command(ID_TOOLS_OPTIONS);
    EXPECT_EQ(label, "Заменять на дату");
    // Only the handle values are compared here; the windows themselves belonged to a dialog that
    // has been closed.
    EXPECT_EQ(afterBackup, picker);
}

// A flag counts as ticked only when it is 1: 5 and -1 both show as a clear box, and OK then stores
// the 0 that the box shows. The third flag, left at 1, must come through unchanged.
TEST_F(Options, AFlagOutOfRangeShowsClearAndReadsBackAsZero)
{
    Doc().m_bReplace100 = 5;
    Doc().m_bMakeBackup = -1;
    DialogAnswerer answerer(IDOK);
    LRESULT shown100 = -1, shownBackup = -1;
    answerer.onModal = [&](HWND dialog) {
        shown100 = SendMessageW(GetDlgItem(dialog, IDC_REPLACE_100), BM_GETCHECK, 0, 0);
        shownBackup = SendMessageW(GetDlgItem(dialog, IDC_MAKE_BACKUP), BM_GETCHECK, 0, 0);
    };
    Command(ID_TOOLS_OPTIONS);
    EXPECT_EQ(shown100, BST_UNCHECKED);
    EXPECT_EQ(shownBackup, BST_UNCHECKED);
    EXPECT_EQ(Doc().m_bReplace100, 0);
    EXPECT_EQ(Doc().m_bMakeBackup, 0);
    EXPECT_EQ(Doc().m_bReplace101, 1);
}

TEST_F(Options, PictureOfTheDialog)
{
    if (!std::getenv("STAMPEL_ARTIFACTS"))
        GTEST_SKIP() << "pictures are taken under Wine only";
    // Switched on first, so that the picture shows the picker with a date in it.
    Command(ID_USE_GIVEN_DATE);
    const std::string picture =
        PictureOfDialog("options-dialog", [this] { Command(ID_TOOLS_OPTIONS); });
    EXPECT_FALSE(picture.empty());
    std::printf("picture of the Options dialog: %s\n", picture.c_str());
}

namespace {

// Fills the list directly with three rows, so no record files are needed: one with a changed $100
// date, one with no changes, and one whose path code page 1251 cannot hold.
class Save : public Shell
{
  protected:
    void SetUp() override
    {
        // The base set-up must come first, since the rows are added through `frame`.
        Shell::SetUp();
        FileDates dates;
        // Only the $100 pair is set. The $101 pair keeps its defaults, which the report words as
        // "Дата не изменена".
        dates.dtOld100.SetDateTime(2003, 2, 1, 9, 0, 0);
        dates.dtNew100.SetDateTime(2003, 6, 15, 9, 0, 0);
        frame->GetActiveView().AddRow("C:\\Записи\\a.rla", dates);
        frame->GetActiveView().AddRow("C:\\Записи\\b.rla", FileDates{});
        frame->GetActiveView().AddRow("C:\\Ελλάδα\\日本😀.rla", FileDates{});
    }
    // The report is code page 1251: what it lacks is written as '?'.
    std::string Expected()
    {
        // The report opens with an empty line, has another after the headings, and ends without a
        // line break. Each lost character gives one '?': six for "Ελλάδα" and three for "日本😀",
        // although the emoji takes two UTF-16 units.
        return Cp1251FromUtf8(
            "\r\n" + ReportLine({"#", "Файл", "$100", "$101"}) + "\r\n" + "\r\n" +
            ReportLine({"1", "C:\\Записи\\a.rla", "01.02.2003 -> 15.06.2003", "Дата не изменена"}) +
            "\r\n" +
            ReportLine({"2", "C:\\Записи\\b.rla", "Дата не изменена", "Дата не изменена"}) +
            "\r\n" +
            ReportLine({"3", "C:\\??????\\???.rla", "Дата не изменена", "Дата не изменена"}));
    }
    TempFolder folder;
};

} // namespace

TEST_F(Shell, SaveIsGreyedWhileTheListIsEmpty)
{
    EXPECT_FALSE(frame->IsCommandEnabled(ID_FILE_SAVE));
    // MF_ENABLED is 0, so it cannot be tested as a bit; the whole state is compared instead.
    EXPECT_FALSE(GetMenuState(OpenedMenu(0), ID_FILE_SAVE, MF_BYCOMMAND) == MF_ENABLED);
    // Its key does nothing while it is greyed, and opens the Save dialog
    // once a row is there.
    DialogAnswerer answerer(IDCANCEL);
    // Control is held down across both presses of S and let go only after the second.
    SetKey(VK_CONTROL, 0x80);
    Key(List(), 'S');
    EXPECT_TRUE(answerer.Dialogs().empty());
    frame->GetActiveView().AddRow("C:\\a.rla", FileDates{});
    Key(List(), 'S');
    SetKey(VK_CONTROL, 0);
    EXPECT_EQ(answerer.Modal().size(), 1u);
}

TEST_F(Save, ANameWithoutExtensionGetsTxtAndTheReportsBytes)
{
    EXPECT_TRUE(frame->IsCommandEnabled(ID_FILE_SAVE));
    DialogAnswerer answerer(IDOK, folder.Path("отчёт"));
    Command(ID_FILE_SAVE);
    ASSERT_EQ(answerer.Modal().size(), 1u);
    EXPECT_EQ(ReadBytes(folder.Path("отчёт.txt")), Expected());
}

TEST_F(Save, SavingOverAFileAsksFirst)
{
    const std::string path = folder.Path("r.txt");
    // The old content differs from the report, so the comparison below passes only if the file was
    // really replaced.
    WriteBytes(path, "earlier");
    DialogAnswerer answerer(IDOK, path);
    Command(ID_FILE_SAVE);
    ASSERT_EQ(answerer.Modal().size(), 2u); // the Save dialog, then its question
    EXPECT_EQ(ReadBytes(path), Expected());
}

TEST_F(Save, AFolderThatRefusesFilesGetsTheMessageAndNothingElse)
{
    // The program's own account may not write into the system's folders.
    const std::string path = "Z:\\usr\\stampel-report.txt";
    DialogAnswerer answerer(IDOK, path);
    Command(ID_FILE_SAVE);
    const auto modal = answerer.Modal();
    // Other questions may come between the Save dialog and the error, so only a minimum is
    // required and the last message is the one examined.
    ASSERT_GE(modal.size(), 2u);
    EXPECT_EQ(modal.back().caption, "Stampel");
    // `rfind` from position 0 tests for a beginning: the first line must match exactly, while the
    // text after the line break is left open.
    EXPECT_EQ(modal.back().text.rfind("Ошибка сохранения файла " + path + ".\n", 0), 0u)
        << modal.back().text;
    EXPECT_FALSE(PathExists(path));
}

TEST_F(Options, TickingThePickerWithoutChangingItMakesTodayTheGivenDate)
{
    // A date long past, so that today's date in the document can only have come from the picker.
    Doc().m_dtGiven.SetDateTime(2001, 1, 1, 0, 0, 0);
    DialogAnswerer answerer(IDOK);
    bool ticked = false;
    answerer.onModal = [&](HWND dialog) {
        // The picker's own check box, as a click of the user would tick it.
        HWND picker = GetDlgItem(dialog, IDC_GIVEN_DATE);
        // A picker without a child button gives null here; `ticked` then stays false and the test
        // is skipped further down.
        if (HWND box = FindWindowExW(picker, nullptr, L"Button", nullptr)) {
            SendMessageW(box, BM_CLICK, 0, 0);
            ticked = PickerState(dialog) == GDT_VALID;
        }
    };
    Command(ID_TOOLS_OPTIONS);
    if (!ticked)
        GTEST_SKIP() << "this picker's check box cannot be clicked from here";
    const DateValue today = DateValue::Now();
    EXPECT_EQ(Doc().m_bUseGivenDate, 1);
    // Compared as formatted dates, because the two values were taken at different moments.
    EXPECT_EQ(Doc().m_dtGiven.Format(kDateFormat), today.Format(kDateFormat));
    EXPECT_TRUE(MenuChecked());
}
