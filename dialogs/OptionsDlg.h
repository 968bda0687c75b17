#pragma once
// "Параметры": which attributes to replace, whether to keep backups, and the
// given date, whose picker is ticked exactly when the given date is in use.

#include "core/DateValue.h"
#include "win/Dialog.h"

#include <cstdint>

class COptionsDlg : public Dialog
{
  public:
    explicit COptionsDlg(HWND parent);

    std::int32_t m_bReplace100 = 0;
    std::int32_t m_bReplace101 = 0;
    std::int32_t m_bMakeBackup = 0;
    DateValue m_dtDate; // null when the picker's box is clear

  protected:
    bool DoDataExchange(bool save) override;

  private:
    // The picker and a date: a valid, convertible date shows ticked; any
    // other leaves the box clear and the shown date as it is.
    void ExchangeDate(bool save, int id, DateValue& value);
};
