#include "core/RecordFile.h"

#include "core/DateRules.h"
#include "core/Platform.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

namespace {

constexpr char kCtrlZ = '\x1A';
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kChunk = 64 * 1024;

// A file of new content beside the record, named so that no search for
// "*.rla" ever finds it, and deleted unless it was put in place.
class TemporaryFile
{
public:
    explicit TemporaryFile(const std::string& folder)
    {
        std::random_device random;
        for (int attempt = 0;; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "~stampel-%08x.tmp", static_cast<unsigned>(random()));
            m_path = folder + name;
            try {
                m_file.emplace(m_path, File::Mode::CreateNew);
                return;
            } catch (const FileError& error) {
                if (error.Code() != kErrorNameTaken || attempt == 100)
                    throw;
            }
        }
    }
    ~TemporaryFile()
    {
        m_file.reset();
        if (!m_placed)
            RemoveFile(m_path);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& Path() const { return m_path; }
    File& Content() { return *m_file; }
    void Close()
    {
        m_file->Close();
        m_file.reset();
    }
    void Placed() { m_placed = true; }

private:
    std::string m_path;
    std::optional<File> m_file;
    bool m_placed = false;
};

}  // namespace

RecordDateError::RecordDateError(std::size_t lineNumber, const std::string& text)
    : std::runtime_error("line " + std::to_string(lineNumber) + " is no date: " + text),
      m_lineNumber(lineNumber), m_text(text)
{
}

DateRule ChooseDateRule(const Settings& settings)
{
    if (settings.m_bUseGivenDate) {
        const DateValue given = settings.m_dtGiven;
        return [given](const std::string& oldText, DateValue* oldDate, DateValue* newDate) {
            return GivenNewDate(oldText, given, oldDate, newDate);
        };
    }
    return [](const std::string& oldText, DateValue* oldDate, DateValue* newDate) {
        return ComputeNewDate(oldText, oldDate, newDate);
    };
}

RecordScanner::RecordScanner(bool replace100, bool replace101, const DateRule& rule,
                             FileDates& dates, std::string& output)
    : m_replace100(replace100), m_replace101(replace101), m_rule(rule), m_dates(dates),
      m_output(output)
{
}

void RecordScanner::Feed(std::string_view bytes)
{
    if (m_ended)
        return;
    if (const void* stop = std::memchr(bytes.data(), kCtrlZ, bytes.size())) {
        bytes = bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(stop) - bytes.data()));
        m_ended = true;
    }
    if (bytes.empty())
        return;
    // A CR at the end of the last piece is a line end only if an LF follows.
    if (m_pendingCR) {
        m_pendingCR = false;
        if (bytes.front() == '\n') {
            LineEnd();
            bytes.remove_prefix(1);
        } else {
            Bytes("\r");
        }
    }
    while (!bytes.empty()) {
        const void* found = std::memchr(bytes.data(), '\n', bytes.size());
        if (!found) {
            if (bytes.back() == '\r') {
                bytes.remove_suffix(1);
                m_pendingCR = true;
            }
            Bytes(bytes);
            return;
        }
        const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        const std::size_t end = lf > 0 && bytes[lf - 1] == '\r' ? lf - 1 : lf;
        Bytes(bytes.substr(0, end));
        LineEnd();
        bytes.remove_prefix(lf + 1);
    }
}

void RecordScanner::Finish()
{
    if (m_pendingCR) {
        m_pendingCR = false;
        Bytes("\r");
    }
    // A last line without its line end is a line all the same.
    if (m_lineOpen)
        LineEnd();
    // Even a file of no lines gets its one line end.
    if (m_lines == 0)
        m_output += kLineEnd;
}

void RecordScanner::Bytes(std::string_view bytes)
{
    if (bytes.empty())
        return;
    m_lineOpen = true;
    switch (m_phase) {
    case Phase::LineStart: {
        const std::size_t take = std::min(bytes.size(), 4 - m_line.size());
        m_line.append(bytes.substr(0, take));
        if (m_line.size() < 4)
            return;
        DecideMarker();
        m_output += bytes.substr(take);
        return;
    }
    case Phase::DateLine:
        m_line.append(bytes);
        return;
    case Phase::PassLine:
    case Phase::Copy:
        m_output += bytes;
        return;
    }
}

// The first four bytes of a line (or all of a shorter line) are known.
void RecordScanner::DecideMarker()
{
    m_next = Attribute::None;
    if (m_line == "$100" && m_replace100) {
        m_next = Attribute::Date100;
    } else if (m_line == "$101") {
        // The scan ends at the first $101 marker, after its date line.
        m_scanOver = true;
        if (m_replace101)
            m_next = Attribute::Date101;
    }
    m_output += m_line;
    m_line.clear();
    m_phase = Phase::PassLine;
}

void RecordScanner::LineEnd()
{
    ++m_lines;
    m_lineOpen = false;
    switch (m_phase) {
    case Phase::LineStart:
        DecideMarker();
        [[fallthrough]];
    case Phase::PassLine:
        m_output += kLineEnd;
        if (m_next != Attribute::None) {
            // The next line is a date line, never itself taken for a marker.
            m_dateLine = m_next;
            m_next = Attribute::None;
            m_phase = Phase::DateLine;
        } else {
            m_phase = m_scanOver ? Phase::Copy : Phase::LineStart;
        }
        return;
    case Phase::DateLine: {
        const bool is100 = m_dateLine == Attribute::Date100;
        std::string newText;
        try {
            newText = is100 ? m_rule(m_line, &m_dates.dtOld100, &m_dates.dtNew100)
                            : m_rule(m_line, &m_dates.dtOld101, &m_dates.dtNew101);
        } catch (const DateTextError&) {
            throw RecordDateError(m_lines, m_line);
        }
        m_output += newText;
        m_output += kLineEnd;
        m_line.clear();
        m_dateLine = Attribute::None;
        m_phase = m_scanOver ? Phase::Copy : Phase::LineStart;
        return;
    }
    case Phase::Copy:
        m_output += kLineEnd;
        return;
    }
}

std::string BackupPath(const std::string& path)
{
    return path.substr(0, path.size() < 3 ? 0 : path.size() - 3) + "bak";
}

bool MakeBackup(const std::string& path, const std::string& backupPath, unsigned& errorCode)
{
    errorCode = 0;
    if (PathExists(backupPath)) {
        MakeWritable(backupPath);
        errorCode = RemoveFile(backupPath);
        if (errorCode != 0)
            return false;
    }
    errorCode = RenameFile(path, backupPath);
    return errorCode == 0;
}

FileDates UpdateRecordFile(const std::string& path, const Settings& settings, const DateRule& rule,
                           const RecordUpdateEvents& events)
{
    FileDates dates;
    {
        File source(path, File::Mode::Read);
        TemporaryFile target(FolderOf(path));
        std::string output;
        output.reserve(2 * kChunk);
        RecordScanner scanner(settings.m_bReplace100 != 0, settings.m_bReplace101 != 0, rule, dates,
                              output);
        std::vector<char> buffer(kChunk);
        while (!scanner.Ended()) {
            const std::size_t got = source.Read(buffer.data(), buffer.size());
            if (got == 0)
                break;
            scanner.Feed(std::string_view(buffer.data(), got));
            if (output.size() >= kChunk) {
                target.Content().Write(output.data(), output.size());
                output.clear();
            }
        }
        scanner.Finish();
        target.Content().Write(output.data(), output.size());
        target.Close();
        // The record must be closed before it can be renamed into its backup.
        source.Close();

        bool backedUp = false;
        std::string backupPath;
        if (settings.m_bMakeBackup) {
            backupPath = BackupPath(path);
            unsigned errorCode = 0;
            backedUp = MakeBackup(path, backupPath, errorCode);
            if (!backedUp && events.backupFailed)
                events.backupFailed(backupPath, errorCode);
        }

        const unsigned placeError =
            backedUp ? RenameFile(target.Path(), path) : RenameReplacing(target.Path(), path);
        if (placeError != 0) {
            // The record must not vanish: its old content goes back in place.
            if (backedUp)
                RenameFile(backupPath, path);
            throw FileError(path, placeError);
        }
        target.Placed();
    }
    if (events.fileWritten)
        events.fileWritten();
    return dates;
}
