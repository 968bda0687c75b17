#pragma once
// The texts of the results and the report file: one attribute's change as
// a cell, and the fixed-width report of the results list.

#include "core/DateValue.h"
#include "core/TemporaryFile.h"

#include <optional>
#include <string>
#include <vector>

// "Дата не изменена" when the two numbers are equal, else "old -> new"
// with both dates as dd.mm.yyyy.
std::string FormatDateChange(DateValue oldDate, DateValue newDate);

// The cell of an attribute after a restore: "Восстановлено" and the date the
// record holds again (just "Восстановлено" when that line is no date), or
// "Дата не изменена" when the record has no such date line.
std::string FormatRestoredDate(const std::optional<DateValue>& date);

// The titles of the results' four columns, in the list, in the report and
// in the command-line tool's table.
const std::vector<std::string>& ColumnTitles();

// One line of the report: each cell padded with spaces to its column's
// width in characters (5, 45, 27, 27); a longer text is written whole.
std::string ReportLine(const std::vector<std::string>& cells);

// Writes a report, in code page 1251 ('?' for a character it lacks): an empty line, the header
// line, an empty line, then a line per row, CR LF between the lines and none after the last. The
// report goes to a temporary file beside the chosen one and replaces it only at Commit, so a
// failure leaves any earlier file of that name as it was; Commit returns once the report and its
// name are on the disk. Every failure raises FileError.
class ReportWriter
{
  public:
    explicit ReportWriter(const std::string& path);
    void WriteHeader(const std::vector<std::string>& titles);
    void WriteRow(const std::vector<std::string>& cells);
    void Commit();

  private:
    void Write(const std::string& text);

    std::string m_path;
    std::optional<TemporaryFile> m_file;
};
