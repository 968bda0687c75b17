/*
 * Keeps the settings for the document's lifetime and applies them to record files. StartBatch
 * fixes the settings and the date rule for a run, and each update then works from that batch and
 * not from the document, which commands may change meanwhile. The overload without a batch makes
 * one for a single file and finishes it itself. The options dialog works on copies that come back
 * only on OK.
 */
#include "document/StampelDoc.h"

#include "core/DateRules.h"
#include "core/Failure.h"
#include "core/Platform.h"
#include "dialogs/OptionsDlg.h"
#include "res/resource.h"
#include "win/Application.h"
#include "win/Messages.h"

CStampelDoc::CStampelDoc(const std::string& settingsPath, const std::string& exeFolder)
    : m_settingsPath(settingsPath)
{
    LoadOrReset([this] { LoadSettings(); }, [this] { SaveSettings(); }, exeFolder);
}

CStampelDoc::CStampelDoc() : CStampelDoc(SettingsPath(), GetExeFolder()) {}

CStampelDoc::~CStampelDoc()
{
    // Nothing may be thrown out of a destructor, as that would end the program.
    try {
        SaveSettings();
    } catch (...) {
        // A folder without write access keeps the old file, or none.
    }
}

CStampelDoc::Batch CStampelDoc::StartBatch() const
{
    const Settings& settings = *this;
    return {settings, ChooseDateRule(settings), {}, {}};
}

FileDates CStampelDoc::UpdateRecordFile(const std::string& path)
{
    Batch batch = StartBatch();
    const FileDates dates = UpdateRecordFile(path, batch);
    // The overload taking a batch leaves this step to its caller. If it throws, no dates are
    // returned.
    batch.changed.SyncOrThrow();
    return dates;
}

FileDates CStampelDoc::UpdateRecordFile(const std::string& path, Batch& batch, UndoFacts* undo)
{
    RecordUpdateEvents events;
    events.backupFailed = [](const std::string& backupPath, unsigned errorCode) {
        ShowMessage(BackupFailedLine(backupPath) + GetSystemErrorText(errorCode), MB_ICONERROR);
        return true;
    };
    events.namesLeft = [](const std::vector<std::string>& names) {
        // The names are gathered first, so the user gets one message and not one for each name.
        std::string text;
        for (const std::string& name : names)
            text += NameLeftLine(name);
        ShowMessage(text, MB_ICONEXCLAMATION);
    };
    events.otherNames = [](const std::string& record) {
        ShowMessage(OtherNamesLine(record, true), MB_ICONEXCLAMATION);
    };
    // Messages are handled in the middle of a run, so a command can change the document's settings
    // between files; that is why batch.settings is passed below and not *this.
    events.fileWritten = PumpMessages;
    return UpdateRecord(path, batch.settings, batch.rule, events, &batch.backups, undo,
                        &batch.changed);
}

std::string CStampelDoc::GivenNewDate(const std::string& oldText, DateValue* oldDate,
                                      DateValue* newDate) const
{
    // Without the `::` the name would find this member and not the free function.
    return ::GivenNewDate(oldText, m_dtGiven, oldDate, newDate);
}

const CommandEntry<CStampelDoc> CStampelDoc::kCommands[] = {
    // Options also while a batch runs: the batch keeps the settings it started with.
    {ID_TOOLS_OPTIONS, &CStampelDoc::OnToolsOptions, nullptr},
    {ID_USE_GIVEN_DATE, &CStampelDoc::OnUseGivenDate, &CStampelDoc::OnUpdateUseGivenDate},
};

bool CStampelDoc::OnCommand(UINT id)
{
    return RunCommand(*this, kCommands, id);
}

bool CStampelDoc::OnUpdateCommand(CommandState& state)
{
    return UpdateCommand(*this, kCommands, state);
}

void CStampelDoc::OnToolsOptions()
{
    COptionsDlg dialog(nullptr);
    dialog.m_bReplace100 = m_bReplace100;
    dialog.m_bReplace101 = m_bReplace101;
    dialog.m_bMakeBackup = m_bMakeBackup;
    // With the given date off, the dialog gets a status that leaves the picker's box clear, and
    // the stored date is not shown.
    if (m_bUseGivenDate)
        dialog.m_dtDate = m_dtGiven;
    else
        dialog.m_dtDate.m_status = DateValue::invalid;
    if (dialog.DoModal() != IDOK)
        return;
    m_bReplace100 = dialog.m_bReplace100;
    m_bReplace101 = dialog.m_bReplace101;
    m_bMakeBackup = dialog.m_bMakeBackup;
    DateFields fields{};
    // A ticked date that converts is stored and switched on. In any other case only the switch
    // goes off: m_dtGiven keeps its last date, which OnUseGivenDate can bring back into use.
    if (dialog.m_dtDate.GetStatus() == DateValue::valid &&
        dialog.m_dtDate.GetAsSystemTime(fields)) {
        m_dtGiven = dialog.m_dtDate;
        m_bUseGivenDate = 1;
    } else {
        m_bUseGivenDate = 0;
    }
}

void CStampelDoc::OnUseGivenDate()
{
    // Only the switch flips; the stored date is neither checked nor changed.
    m_bUseGivenDate = !m_bUseGivenDate;
}

void CStampelDoc::OnUpdateUseGivenDate(CommandState& state)
{
    state.SetCheck(m_bUseGivenDate);
}
