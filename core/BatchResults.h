#pragma once
// The results of one batch: a row for each record it updated (in the
// command-line tool also previewed or restored), what an undo of each
// needs, and the report made of them. Both programs keep their results
// here; the window only shows the rows.

#include "core/BatchCollector.h"
#include "core/RecordFile.h"
#include "core/Report.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct BatchRow
{
    // The record as the batch reached it, and as the results show it.
    std::string path;
    std::string shownPath;
    // What the update did; none for a restore.
    std::optional<FileDates> dates;
    // What an undo of the update needs.
    UndoFacts undo;
    // The dates the record holds again after an undo or a restore.
    std::optional<RestoredDates> restored;
};

class BatchResults
{
  public:
    // A new batch, with no rows yet. records: every record it takes on (a
    // record that fails too), for the report's check.
    void Start(std::vector<std::string> records);
    void Start(const std::vector<BatchRecord>& records);
    void AddUpdated(const std::string& path, std::string shownPath, const FileDates& dates,
                    const UndoFacts& undo = {});
    void AddRestored(const std::string& path, std::string shownPath, const RestoredDates& dates);

    std::size_t Size() const { return m_rows.size(); }
    const BatchRow& Row(std::size_t row) const { return m_rows[row]; }
    // A row's four cells: its number (rows are numbered from 1 without gaps),
    // the path as shown, and the $100 and $101 changes. After an undo an
    // attribute whose date changed says "Восстановлено" and the date it holds
    // again; one that said "Дата не изменена" keeps it.
    std::vector<std::string> Cells(std::size_t row) const;

    // Whether an undo has anything left to do: a row whose backup the batch
    // made and that is not restored yet.
    bool CanUndo() const;
    // Undoes one row's update (UndoUpdate), once: false, with nothing done,
    // for a row restored already. Raises what UndoUpdate raises. The
    // record's folder goes to `changed` for the undo's sync at its end.
    bool Undo(std::size_t row, ChangedFolders* changed = nullptr);

    // Whether a report saved under the path would replace a record of the
    // batch or the backup of one: told by the place the names lead to and
    // by the file that stands there, not by spelling.
    bool ReportWouldReplaceBatchFile(const std::string& report) const;
    // Writes the header and every row; afterRows, when given, runs after
    // every few rows (the window program serves its queue there).
    void WriteReport(ReportWriter& report, const std::function<void()>& afterRows = {}) const;

  private:
    std::vector<std::string> m_records;
    std::vector<BatchRow> m_rows;
};
