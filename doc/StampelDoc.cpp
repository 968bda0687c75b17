/*
 * Keeps the settings for as long as the document lives: loaded in the constructor, saved in the
 * destructor. The document is itself the settings object that it hands to the functions updating a
 * record, and its one command switches the given date on and off.
 */
#include "doc/StampelDoc.h"

#include "app/Messages.h"
#include "core/DateRules.h"
#include "core/Platform.h"
#include "res/resource.h"

CStampelDoc::CStampelDoc(const std::string& settingsPath, const std::string& exeFolder)
    : m_settingsPath(settingsPath)
{
    LoadOrReset(m_settingsPath, exeFolder);
}

CStampelDoc::CStampelDoc() : CStampelDoc(SettingsPath(), GetExeFolder()) {}

CStampelDoc::~CStampelDoc()
{
    // An exception leaving a destructor would end the program, so a failed save stops here.
    try {
        SaveSettings();
    } catch (...) {
        // A folder without write access keeps the old file, or none.
    }
}

FileDates CStampelDoc::UpdateRecordFile(const std::string& path)
{
    RecordUpdateEvents events;
    events.backupFailed = [](const std::string& backupPath, unsigned errorCode) {
        ShowMessage(FormatText("Ошибка создания резервной копии файла %s.\n%s", backupPath.c_str(),
                               GetSystemErrorText(errorCode).c_str()),
                    MB_ICONERROR);
    };
    events.fileWritten = PumpMessages;
    // The rule is chosen anew on each call, so switching the given date counts from the next file.
    // The `::` reaches the free function, which this member's name would hide.
    return ::UpdateRecordFile(path, *this, ChooseDateRule(*this), events);
}

std::string CStampelDoc::GivenNewDate(const std::string& oldText, DateValue* oldDate,
                                      DateValue* newDate) const
{
    return ::GivenNewDate(oldText, m_dtGiven, oldDate, newDate);
}

bool CStampelDoc::OnCommand(UINT id)
{
    switch (id) {
    case ID_USE_GIVEN_DATE:
        OnUseGivenDate();
        return true;
    }
    return false;
}

bool CStampelDoc::OnUpdateCommand(CommandState& state)
{
    switch (state.Id()) {
    case ID_USE_GIVEN_DATE:
        OnUpdateUseGivenDate(state);
        return true;
    }
    return false;
}

void CStampelDoc::OnUseGivenDate()
{
    m_bUseGivenDate = !m_bUseGivenDate;
}

void CStampelDoc::OnUpdateUseGivenDate(CommandState& state)
{
    state.SetCheck(m_bUseGivenDate);
}
