#include "core/BatchResults.h"

#include "core/Backup.h"
#include "core/Platform.h"
#include "core/SameName.h"

#include <algorithm>

namespace {

constexpr std::size_t kRowsBetweenCalls = 20;

std::string AttributeCell(DateValue oldDate, DateValue newDate,
                          const std::optional<RestoredDates>& restored,
                          std::optional<DateValue> RestoredDates::*date)
{
    // An attribute the update did not change had nothing to restore.
    if (!restored || oldDate == newDate)
        return FormatDateChange(oldDate, newDate);
    return FormatRestoredDate((*restored).*date);
}

} // namespace

void BatchResults::Start(std::vector<std::string> records)
{
    m_records = std::move(records);
    m_rows.clear();
}

void BatchResults::Start(const std::vector<BatchRecord>& records)
{
    std::vector<std::string> paths;
    paths.reserve(records.size());
    for (const BatchRecord& record : records)
        paths.push_back(record.path);
    Start(std::move(paths));
}

void BatchResults::AddUpdated(const std::string& path, std::string shownPath,
                              const FileDates& dates, const UndoFacts& undo)
{
    m_rows.push_back({path, std::move(shownPath), dates, undo, std::nullopt});
}

void BatchResults::AddRestored(const std::string& path, std::string shownPath,
                               const RestoredDates& dates)
{
    m_rows.push_back({path, std::move(shownPath), std::nullopt, {}, dates});
}

std::vector<std::string> BatchResults::Cells(std::size_t row) const
{
    const BatchRow& result = m_rows[row];
    // Filled in place: a list in braces would copy every cell once more.
    std::vector<std::string> cells;
    cells.reserve(4);
    cells.push_back(std::to_string(row + 1));
    cells.push_back(result.shownPath);
    if (result.dates) {
        const FileDates& dates = *result.dates;
        cells.push_back(AttributeCell(dates.dtOld100, dates.dtNew100, result.restored,
                                      &RestoredDates::date100));
        cells.push_back(AttributeCell(dates.dtOld101, dates.dtNew101, result.restored,
                                      &RestoredDates::date101));
    } else {
        const RestoredDates none;
        const RestoredDates& restored = result.restored ? *result.restored : none;
        cells.push_back(FormatRestoredDate(restored.date100));
        cells.push_back(FormatRestoredDate(restored.date101));
    }
    return cells;
}

bool BatchResults::CanUndo() const
{
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const BatchRow& row) { return row.undo.backupMade && !row.restored; });
}

bool BatchResults::Undo(std::size_t row, ChangedFolders* changed)
{
    BatchRow& result = m_rows[row];
    if (result.restored)
        return false;
    result.restored = UndoUpdate(result.path, result.undo, changed);
    return true;
}

void BatchResults::WriteReport(ReportWriter& report, const std::function<void()>& afterRows) const
{
    report.WriteHeader(ColumnTitles());
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        report.WriteRow(Cells(row));
        if (afterRows && row % kRowsBetweenCalls == 0)
            afterRows();
    }
}

bool BatchResults::ReportWouldReplaceBatchFile(const std::string& report) const
{
    FileFacts reportFile;
    const bool exists = LookAt(report, reportFile, true) && reportFile.identity.Known();
    // Each path resolved once: on a file server every look is a round trip.
    const std::string reportPlace = ResolvedPath(report);
    // The same folder by what it is (a bind mount, a link), the same name
    // in any case where the folder ignores case: so also for a backup
    // that is not made yet.
    SameName sameName;
    for (const std::string& path : m_records) {
        // The record behind a link has its backup beside it.
        const std::string record = ResolvedPath(path);
        const std::string backup = ResolvedPath(BackupPath(record));
        if (sameName(reportPlace, record) || sameName(reportPlace, backup))
            return true;
        // Another name of the same file: a second link, another mount.
        FileFacts file;
        if (exists && ((LookAt(record, file, true) && file.identity == reportFile.identity) ||
                       (LookAt(backup, file, true) && file.identity == reportFile.identity)))
            return true;
    }
    return false;
}
