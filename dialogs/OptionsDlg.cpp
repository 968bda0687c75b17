/*
 * Moves the options between the dialog's public fields and its controls, with one routine for both
 * directions, chosen by `save`. The date's status carries the picker's tick, so a caller has to
 * look at the status before using the date.
 */
#include "dialogs/OptionsDlg.h"

#include "res/resource.h"

#include <commctrl.h>

COptionsDlg::COptionsDlg(HWND parent) : Dialog(IDD_OPTIONS, parent), m_dtDate(DateValue::Now()) {}

bool COptionsDlg::DoDataExchange(bool save)
{
    ExchangeCheck(save, IDC_REPLACE_100, m_bReplace100);
    ExchangeCheck(save, IDC_REPLACE_101, m_bReplace101);
    ExchangeCheck(save, IDC_MAKE_BACKUP, m_bMakeBackup);
    ExchangeDate(save, IDC_GIVEN_DATE, m_dtDate);
    return true;
}

void COptionsDlg::ExchangeDate(bool save, int id, DateValue& value)
{
    HWND picker = Item(id);
    SYSTEMTIME time = {};
    if (save) {
        switch (SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time))) {
        case GDT_VALID:
            value.SetDateTime(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute,
                              time.wSecond);
            break;
        case GDT_NONE:
            // Only the status changes here and in the error case below; no time was delivered to
            // store.
            value.m_status = DateValue::null;
            break;
        default:
            value.m_status = DateValue::invalid;
            break;
        }
        return;
    }
    DateFields fields{};
    if (value.GetAsSystemTime(fields)) {
        // Filled by position: SYSTEMTIME has the day of the week before the day of the month.
        time = {fields.wYear, fields.wMonth,  fields.wDayOfWeek, fields.wDay,
                fields.wHour, fields.wMinute, fields.wSecond,    fields.wMilliseconds};
        SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
    } else {
        // Some pickers refuse the message without a time, needed or not.
        SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_NONE, reinterpret_cast<LPARAM>(&time));
    }
}
