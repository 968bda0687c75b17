#include "core/Report.h"

std::string FormatDateChange(DateValue oldDate, DateValue newDate)
{
    if (oldDate == newDate)
        return "Дата не изменена";
    return oldDate.Format(kDateFormat) + " -> " + newDate.Format(kDateFormat);
}
