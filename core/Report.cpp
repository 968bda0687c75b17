#include "core/Report.h"

namespace {
constexpr std::size_t kWidths[] = {5, 45, 27, 27};
}

std::string FormatDateChange(DateValue oldDate, DateValue newDate)
{
    if (oldDate == newDate)
        return "Дата не изменена";
    return oldDate.Format(kDateFormat) + " -> " + newDate.Format(kDateFormat);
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
    std::string line;
    for (std::size_t column = 0; column < cells.size(); ++column) {
        line += cells[column];
        const std::size_t width = column < std::size(kWidths) ? kWidths[column] : 0;
        if (cells[column].size() < width)
            line.append(width - cells[column].size(), ' ');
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
