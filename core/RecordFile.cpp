#include "core/RecordFile.h"

#include "core/DateRules.h"
#include "core/Platform.h"
#include "core/TemporaryFile.h"

#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char kCtrlZ = '\x1A';
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kFirstChunk = 64 * 1024;
constexpr std::size_t kLargeChunk = 1024 * 1024;
constexpr std::size_t kLongRun = 16 * 1024;

// Memory that starts at a page boundary.
class PageBuffer
{
public:
    explicit PageBuffer(std::size_t size)
        : m_data(static_cast<char*>(::operator new[](size, kPage)))
    {
    }
    ~PageBuffer() { ::operator delete[](m_data, kPage); }
    PageBuffer(PageBuffer&& other) noexcept : m_data(std::exchange(other.m_data, nullptr)) {}
    PageBuffer& operator=(PageBuffer&& other) noexcept
    {
        std::swap(m_data, other.m_data);
        return *this;
    }
    char* Data() { return m_data; }

private:
    static constexpr std::align_val_t kPage{4096};
    char* m_data;
};

// Whether an LF stands after a byte other than CR (the first byte's
// predecessor given apart). Branch-free over blocks of 64 bytes, so that the
// compiler can use vector instructions: this is the one loop that sees every
// byte of a large record.
bool HasLoneLineFeed(std::string_view bytes, bool afterCR)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    if (size == 0)
        return false;
    if (p[0] == '\n' && !afterCR)
        return true;
    std::size_t i = 1;
#if defined(__SSE2__)
    // Sixteen bytes at a time: an LF whose left neighbour is no CR. This
    // look runs over nearly every byte of every record.
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    for (; i + 16 <= size; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
        const __m128i lone =
            _mm_andnot_si128(_mm_cmpeq_epi8(before, carriageReturn), _mm_cmpeq_epi8(here, lineFeed));
        if (_mm_movemask_epi8(lone))
            return true;
    }
#endif
    for (; i < size; ++i)
        if (p[i] == '\n' && p[i - 1] != '\r')
            return true;
    return false;
}

// Feeds a whole file through the scanner, up to its end or a Ctrl+Z;
// afterRead(bufferSize) may take the output made so far. Small records fit a
// small buffer; a large one gets a larger buffer once the first read shows
// it, for fewer system calls. Not zero-filled: the read fills what is used.
// Page-aligned: a run of unchanged bytes keeps its offset in the new file,
// and the system copies it several times faster when the memory is aligned
// the same.
void ScanFile(File& source, RecordScanner& scanner, const std::function<void(std::size_t)>& afterRead)
{
    std::size_t chunk = kFirstChunk;
    PageBuffer buffer(chunk);
    while (!scanner.Ended()) {
        const std::size_t got = source.Read(buffer.Data(), chunk);
        if (got == 0)
            break;
        scanner.Feed(std::string_view(buffer.Data(), got));
        if (got == chunk && chunk < kLargeChunk) {
            chunk = kLargeChunk;
            buffer = PageBuffer(chunk);
        }
        afterRead(chunk);
    }
    scanner.Finish();
}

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
        if (m_phase == Phase::Copy) {
            CopyRest(bytes);
            return;
        }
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

// Past the scan only the line ends change: a lone LF becomes CR LF, so most
// of the bytes go out in long runs, without looking at lines one by one.
void RecordScanner::CopyRest(std::string_view bytes)
{
    m_lineOpen = bytes.back() != '\n';
    if (!HasLoneLineFeed(bytes, m_copyAfterCR)) {
        m_copyAfterCR = bytes.back() == '\r';
        PutRun(bytes);
        return;
    }
    std::size_t runStart = 0;
    for (std::size_t at = 0;;) {
        const void* found = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
        if (!found)
            break;
        const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        const bool afterCR = lf > 0 ? bytes[lf - 1] == '\r' : m_copyAfterCR;
        if (!afterCR) {
            PutRun(bytes.substr(runStart, lf - runStart));
            m_output += '\r';
            runStart = lf;
        }
        at = lf + 1;
    }
    PutRun(bytes.substr(runStart));
    m_copyAfterCR = bytes.back() == '\r';
}

void RecordScanner::PutRun(std::string_view run)
{
    if (m_runWriter && run.size() >= kLongRun)
        m_runWriter(run);
    else
        m_output.append(run);
}

void RecordScanner::Finish()
{
    if (m_pendingCR) {
        m_pendingCR = false;
        Bytes("\r");
    }
    // A last line without its line end is a line all the same (a last CR
    // stays in it).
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
        output.reserve(kFirstChunk + kFirstChunk / 8);
        RecordScanner scanner(settings.m_bReplace100 != 0, settings.m_bReplace101 != 0, rule, dates,
                              output);
        scanner.SetRunWriter([&](std::string_view run) {
            target.Content().Write(output.data(), output.size());
            output.clear();
            target.Content().Write(run.data(), run.size());
        });
        ScanFile(source, scanner, [&](std::size_t chunk) {
            if (output.size() >= chunk) {
                target.Content().Write(output.data(), output.size());
                output.clear();
            }
        });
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

FileDates PreviewRecordFile(const std::string& path, const Settings& settings, const DateRule& rule)
{
    FileDates dates;
    File source(path, File::Mode::Read);
    std::string output;
    RecordScanner scanner(settings.m_bReplace100 != 0, settings.m_bReplace101 != 0, rule, dates,
                          output);
    // The new content is not kept: long runs are dropped unseen.
    scanner.SetRunWriter([&output](std::string_view) { output.clear(); });
    ScanFile(source, scanner, [&output](std::size_t) { output.clear(); });
    source.Close();
    return dates;
}
