#pragma once
// The update of one record file: the date lines after the "$100" and "$101"
// markers get new dates, the old file may become a backup, and the file is
// rewritten in text mode (every line end CR LF, a final one always).

#include "core/DateValue.h"
#include "core/Settings.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

// The old and new dates of both attributes. A pair that was not replaced
// keeps two zero values.
struct FileDates
{
    DateValue dtOld100;
    DateValue dtNew100;
    DateValue dtOld101;
    DateValue dtNew101;
};

// A replacement rule: from the old date line, fills the attribute's old and
// new dates and returns the new date line; raises DateTextError.
using DateRule = std::function<std::string(const std::string& oldText, DateValue* oldDate,
                                           DateValue* newDate)>;

// The rule the settings choose: the given date, or the computed rule.
DateRule ChooseDateRule(const Settings& settings);

// What the update tells its caller on the way.
struct RecordUpdateEvents
{
    // The backup could not be made (the update goes on without it).
    std::function<void(const std::string& backupPath, unsigned errorCode)> backupFailed;
    // The record file holds its new content.
    std::function<void()> fileWritten;
};

// A date line to be replaced that is no date.
class RecordDateError : public std::runtime_error
{
public:
    RecordDateError(std::size_t lineNumber, const std::string& text);
    std::size_t LineNumber() const { return m_lineNumber; }
    const std::string& Text() const { return m_text; }

private:
    std::size_t m_lineNumber;
    std::string m_text;
};

// Updates one record file. The new content goes to a temporary file beside
// it first, so that any failure (a line that is no date, a full disk, a
// locked or read-only file) leaves the record exactly as it was; only then
// is the backup made and the new file put in place. Raises FileError (with
// the code of the failed step) or RecordDateError.
FileDates UpdateRecordFile(const std::string& path, const Settings& settings, const DateRule& rule,
                           const RecordUpdateEvents& events = {});

// What UpdateRecordFile would do, without writing anything: reads the
// record and returns its dates. Raises as UpdateRecordFile does.
FileDates PreviewRecordFile(const std::string& path, const Settings& settings, const DateRule& rule);

// The record file's path with its last three characters replaced by "bak".
std::string BackupPath(const std::string& path);

// Turns the record file into its backup: an old backup is made writable and
// deleted, then the record file is renamed. On failure returns false with
// the system's error code of the failed step.
bool MakeBackup(const std::string& path, const std::string& backupPath, unsigned& errorCode);

// The transform alone, on bytes in memory: text-mode reading (CR LF and a
// lone LF end a line, a lone CR stays in its line, Ctrl+Z ends the input),
// the scan and replacement, and text-mode writing.
class RecordScanner
{
public:
    RecordScanner(bool replace100, bool replace101, const DateRule& rule, FileDates& dates,
                  std::string& output);

    // Where long runs of unchanged bytes go, instead of being copied into the
    // output first; it must write out the output gathered so far, then the run.
    using RunWriter = std::function<void(std::string_view run)>;
    void SetRunWriter(RunWriter writer) { m_runWriter = std::move(writer); }

    // The next bytes of the file, in order. A Ctrl+Z ends the input: it and
    // everything after it is ignored, and Ended() tells the caller to stop reading.
    void Feed(std::string_view bytes);
    bool Ended() const { return m_ended; }
    // The end of the input: finishes the last line and writes the final line end.
    void Finish();

private:
    enum class Phase {
        LineStart,  // collecting the first four bytes of a line
        PassLine,   // the rest of a line that is written as it is
        DateLine,   // collecting a date line to replace
        Copy        // the scan is over: every further line as it is
    };
    enum class Attribute { None, Date100, Date101 };

    void Bytes(std::string_view bytes);
    void LineEnd();
    void CopyRest(std::string_view bytes);
    void PutRun(std::string_view run);
    void DecideMarker();

    bool m_replace100;
    bool m_replace101;
    const DateRule& m_rule;
    FileDates& m_dates;
    std::string& m_output;
    RunWriter m_runWriter;

    Phase m_phase = Phase::LineStart;
    Attribute m_next = Attribute::None;     // whose date line follows the current line
    Attribute m_dateLine = Attribute::None;  // whose date line is being collected
    bool m_scanOver = false;
    std::string m_line;  // the start of the current line, or the whole date line
    bool m_lineOpen = false;
    bool m_pendingCR = false;
    bool m_copyAfterCR = false;  // the last byte copied past the scan was a CR
    bool m_ended = false;
    std::size_t m_lines = 0;
};
