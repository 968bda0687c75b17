#include "core/Report.h"

#include <algorithm>

namespace {
constexpr std::size_t kWidths[] = {5, 45, 27, 27};
}

std::string FormatDateChange(DateValue oldDate, DateValue newDate)
{
    if (oldDate == newDate)
        return "Дата не изменена";
    // Built in place, in one allocation: a batch's table makes two of these
    // per record.
    std::string change;
    change.reserve(24);
    change += oldDate.Format(kDateFormat);
    change += " -> ";
    change += newDate.Format(kDateFormat);
    return change;
}

std::string FormatRestoredDate(const std::optional<DateValue>& date)
{
    if (!date)
        return "Дата не изменена";
    if (date->GetStatus() != DateValue::valid)
        return "Восстановлено";
    return "Восстановлено " + date->Format(kDateFormat);
}

std::string ReportLine(const std::vector<std::string>& cells)
{
    const auto width = [](std::size_t column) {
        return column < std::size(kWidths) ? kWidths[column] : 0;
    };
    std::size_t length = 0;
    for (std::size_t column = 0; column < cells.size(); ++column)
        length += std::max(cells[column].size(), width(column));
    std::string line;
    line.reserve(length);
    for (std::size_t column = 0; column < cells.size(); ++column) {
        line += cells[column];
        if (cells[column].size() < width(column))
            line.append(width(column) - cells[column].size(), ' ');
    }
    return line;
}

ReportWriter::ReportWriter(const std::string& path) : m_path(path)
{
    m_file.emplace(FolderOf(path));
}

void ReportWriter::Write(const std::string& text)
{
    m_file->Content().Write(text.data(), text.size());
}

void ReportWriter::WriteHeader(const std::vector<std::string>& titles)
{
    Write("\r\n" + ReportLine(titles) + "\r\n");
}

void ReportWriter::WriteRow(const std::vector<std::string>& cells)
{
    Write("\r\n" + ReportLine(cells));
}

void ReportWriter::Commit()
{
    m_file->Close();
    if (const unsigned error = RenameReplacing(m_file->Path(), m_path))
        throw FileError(m_path, error);
    m_file->Placed();
}
