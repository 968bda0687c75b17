#include "core/Report.h"

#include "core/Cp1251.h"

#include <algorithm>

namespace {
constexpr std::size_t kWidths[] = {5, 45, 27, 27};

// The characters of a UTF-8 text: what a column's width counts, on a
// terminal and in the report alike (where each is one byte).
std::size_t Characters(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}
} // namespace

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

const std::vector<std::string>& ColumnTitles()
{
    static const std::vector<std::string> titles = {"#", "Файл", "$100", "$101"};
    return titles;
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
        const std::size_t characters = Characters(cells[column]);
        if (characters < width(column))
            line.append(width(column) - characters, ' ');
    }
    return line;
}

ReportWriter::ReportWriter(const std::string& path) : m_path(path)
{
    m_file.emplace(FolderOf(path));
}

void ReportWriter::Write(const std::string& text)
{
    // The report is code page 1251, as its readers expect; a character the
    // code page lacks is written as '?'.
    const std::string bytes = Cp1251FromUtf8(text);
    m_file->Content().Write(bytes.data(), bytes.size());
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
    // Saved means saved after a power cut too: the new name is on the disk.
    if (const unsigned error = SyncFolder(FolderOf(m_path)))
        throw FileError(m_path, error);
}
