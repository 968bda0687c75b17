#pragma once
// The texts of the results: one attribute's change, as a cell of the
// results list and of the report.

#include "core/DateValue.h"

#include <string>

// "Дата не изменена" when the two numbers are equal, else "old -> new"
// with both dates as dd.mm.yyyy.
std::string FormatDateChange(DateValue oldDate, DateValue newDate);
