#include "core/RecordFile.h"

#include "core/DateRules.h"
#include "core/Platform.h"
#include "core/TemporaryFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr char kCtrlZ = '\x1A';
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kFirstChunk = 64 * 1024;
constexpr std::size_t kLargeChunk = 1024 * 1024;
constexpr std::size_t kLongRun = 16 * 1024;
// How much of a date line is held: one byte more than a date text may
// have, so that the rule refuses a longer line as it refuses the whole.
constexpr std::size_t kDateKept = kLongestDateText + 1;

// Memory kept from one file to the next. A batch of small records would
// otherwise take its buffers from the system and give them back at every
// file (the allocator hands a freed top of the heap back at once), which
// costs more system calls than the update itself makes. Whoever uses a
// buffer holds it alone; a second user meanwhile gets one of its own.
template <class T> class Reused
{
  public:
    Reused() : m_value(std::move(Spare())) {}
    ~Reused() { Spare() = std::move(m_value); }
    Reused(const Reused&) = delete;
    Reused& operator=(const Reused&) = delete;
    T& operator*() { return m_value; }
    T* operator->() { return &m_value; }

  private:
    static T& Spare()
    {
        thread_local T spare;
        return spare;
    }
    T m_value;
};

// Memory of a chunk's size that starts at a page boundary, made on first use.
template <std::size_t Size> class PageBuffer
{
  public:
    char* Data()
    {
        if (!m_data)
            m_data.reset(static_cast<char*>(::operator new[](Size, kPage)));
        return m_data.get();
    }

  private:
    static constexpr std::align_val_t kPage{4096};
    struct Free
    {
        void operator()(char* data) const { ::operator delete[](data, kPage); }
    };
    std::unique_ptr<char[], Free> m_data;
};

#if defined(__SSE2__) && defined(__GNUC__)
// Where the processor has AVX2 (most made since 2013), 64 bytes at a time,
// 32 to a register, with one branch per block; from `at`, which it moves
// past the blocks it looked at.
__attribute__((target("avx2"))) bool LoneLineFeedInBlocks(const unsigned char* p, std::size_t& at,
                                                          std::size_t size)
{
    const __m256i lineFeed = _mm256_set1_epi8('\n');
    const __m256i carriageReturn = _mm256_set1_epi8('\r');
    for (; at + 64 <= size; at += 64) {
        const auto* here = reinterpret_cast<const __m256i*>(p + at);
        const auto* before = reinterpret_cast<const __m256i*>(p + at - 1);
        const __m256i first =
            _mm256_andnot_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(before), carriageReturn),
                                _mm256_cmpeq_epi8(_mm256_loadu_si256(here), lineFeed));
        const __m256i second =
            _mm256_andnot_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(before + 1), carriageReturn),
                                _mm256_cmpeq_epi8(_mm256_loadu_si256(here + 1), lineFeed));
        if (_mm256_movemask_epi8(_mm256_or_si256(first, second)))
            return true;
    }
    return false;
}
#endif

// Whether an LF stands after a byte other than CR (the first byte's
// predecessor given apart). This is the one loop that sees every byte of a
// large record: vector instructions look at many bytes at once.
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
#if defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && LoneLineFeedInBlocks(p, i, size))
        return true;
#endif
    // Sixteen bytes at a time: every processor the program runs on has SSE2.
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    for (; i + 16 <= size; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
        const __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi8(before, carriageReturn),
                                              _mm_cmpeq_epi8(here, lineFeed));
        if (_mm_movemask_epi8(lone))
            return true;
    }
#endif
    for (; i < size; ++i)
        if (p[i] == '\n' && p[i - 1] != '\r')
            return true;
    return false;
}

// Where the bytes the scanner is fed now come from: the buffer, and the
// offset in the file of its first byte. A long run of unchanged bytes is
// then copied from the file to the new file inside the system, as a copy
// program does, instead of being written back from the buffer.
struct Fed
{
    std::string_view bytes;
    std::uint64_t offset = 0;

    // The run's offset in the file, if the run lies in the bytes fed.
    std::optional<std::uint64_t> OffsetOf(std::string_view run) const
    {
        if (run.data() < bytes.data() || run.data() + run.size() > bytes.data() + bytes.size())
            return std::nullopt;
        return offset + static_cast<std::uint64_t>(run.data() - bytes.data());
    }
};

// Feeds a whole file through the scanner, up to its end (or, when the new
// content is not wanted, its Ctrl+Z); afterRead(bufferSize) may take the
// output made so far, fed tells where the bytes come from. Small records
// fit a small buffer; a large one gets a larger buffer once the first read
// shows it, for fewer system calls. Not zero-filled: the read fills what is
// used. Page-aligned: a run of unchanged bytes written from it keeps its
// offset in the new file, and the system copies it several times faster
// when the memory is aligned the same.
void ScanFile(File& source, RecordScanner& scanner, bool linesOnly,
              const std::function<void(std::size_t)>& afterRead, Fed& fed)
{
    Reused<PageBuffer<kFirstChunk>> first;
    std::optional<Reused<PageBuffer<kLargeChunk>>> large;
    std::size_t chunk = kFirstChunk;
    char* buffer = first->Data();
    std::uint64_t offset = 0;
    while (!(linesOnly && scanner.Ended())) {
        const std::size_t got = source.Read(buffer, chunk);
        if (got == 0)
            break;
        fed = {std::string_view(buffer, got), offset};
        scanner.Feed(fed.bytes);
        offset += got;
        if (got == chunk && chunk < kLargeChunk) {
            chunk = kLargeChunk;
            buffer = large.emplace()->Data();
        }
        afterRead(chunk);
    }
    fed = {};
    scanner.Finish();
}

} // namespace

RecordDateError::RecordDateError(std::size_t lineNumber, const DateTextError& refusal,
                                 std::size_t length)
    : std::runtime_error("line " + std::to_string(lineNumber) + " is no date"),
      m_lineNumber(lineNumber), m_text(refusal.Text()), m_length(length),
      m_problem(refusal.GetProblem())
{
}

DateRule ChooseDateRule(const Settings& settings)
{
    if (settings.m_bUseGivenDate) {
        const DateValue given = settings.m_dtGiven;
        return [given, text = given.Format(kDateFormat)](const std::string& oldText,
                                                         DateValue* oldDate, DateValue* newDate) {
            return GivenNewDate(oldText, given, text, oldDate, newDate);
        };
    }
    return [](const std::string& oldText, DateValue* oldDate, DateValue* newDate) {
        return ComputeNewDate(oldText, oldDate, newDate);
    };
}

DateRule ChooseDateRule(const Settings& settings, const DateValue& now)
{
    if (settings.m_bUseGivenDate)
        return ChooseDateRule(settings);
    return [now](const std::string& oldText, DateValue* oldDate, DateValue* newDate) {
        return ComputeNewDate(oldText, oldDate, newDate, now);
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
    if (m_ended) {
        PutRun(bytes);
        return;
    }
    if (const void* stop = std::memchr(bytes.data(), kCtrlZ, bytes.size())) {
        // The lines end at the mark; the mark and what follows it stay as
        // they are, so that nothing of the file is lost, and a reader that
        // stops at the mark sees the lines it saw before.
        const auto at = static_cast<std::size_t>(static_cast<const char*>(stop) - bytes.data());
        Feed(bytes.substr(0, at));
        FinishLines();
        m_ended = true;
        PutRun(bytes.substr(at));
        return;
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
        const std::size_t lf =
            static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        const std::size_t end = lf > 0 && bytes[lf - 1] == '\r' ? lf - 1 : lf;
        if (m_phase == Phase::LineStart && m_line.empty()) {
            // The whole line is here (most lines are): it passes in one piece.
            const std::string_view line = bytes.substr(0, end);
            DecideMarker(line.substr(0, 4));
            m_output += line;
        } else {
            Bytes(bytes.substr(0, end));
        }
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
        const std::size_t lf =
            static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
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
    if (!m_ended)
        FinishLines();
}

void RecordScanner::FinishLines()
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
        PassHeldStart();
        m_output += bytes.substr(take);
        return;
    }
    case Phase::DateLine:
        KeepDateBytes(bytes);
        return;
    case Phase::PassLine:
    case Phase::Copy:
        m_output += bytes;
        return;
    }
}

// A date line is held only as far as a date text can reach, and counted.
void RecordScanner::KeepDateBytes(std::string_view bytes)
{
    m_dateLength += bytes.size();
    m_line.append(bytes.substr(0, std::min(bytes.size(), kDateKept - m_line.size())));
}

// The first four bytes of a line (or all of a shorter line) are known: what
// the line is, and so what the next line is, is decided.
void RecordScanner::DecideMarker(std::string_view start)
{
    m_next = Attribute::None;
    if (start == "$100" && m_replace100) {
        m_next = Attribute::Date100;
    } else if (start == "$101") {
        // The scan ends at the first $101 marker, after its date line.
        m_scanOver = true;
        if (m_replace101)
            m_next = Attribute::Date101;
    }
    m_phase = Phase::PassLine;
}

// The start of a line that came in pieces, held until its first four bytes
// were known, is decided and passes on.
void RecordScanner::PassHeldStart()
{
    DecideMarker(m_line);
    m_output += m_line;
    m_line.clear();
}

void RecordScanner::LineEnd()
{
    ++m_lines;
    m_lineOpen = false;
    switch (m_phase) {
    case Phase::LineStart:
        PassHeldStart();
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
        } catch (const DateTextError& refusal) {
            throw RecordDateError(m_lines, refusal, m_dateLength);
        }
        m_output += newText;
        m_output += kLineEnd;
        m_line.clear();
        m_dateLength = 0;
        m_dateLine = Attribute::None;
        m_phase = m_scanOver ? Phase::Copy : Phase::LineStart;
        return;
    }
    case Phase::Copy:
        m_output += kLineEnd;
        return;
    }
}

namespace {

// Where a path's last name begins.
std::size_t NameStart(const std::string& path)
{
#ifdef _WIN32
    const auto separator = path.find_last_of("\\/:");
#else
    const auto separator = path.rfind('/');
#endif
    return separator == std::string::npos ? 0 : separator + 1;
}

// Where the last `count` characters of a name begin, or npos when it has
// fewer. A name is UTF-8, and a character may take several bytes.
std::size_t LastCharacters(const std::string& path, std::size_t nameStart, std::size_t count)
{
    std::size_t at = path.size();
    for (std::size_t seen = 0; seen < count; ++seen) {
        if (at == nameStart)
            return std::string::npos;
        --at;
        while (at > nameStart && (static_cast<unsigned char>(path[at]) & 0xC0) == 0x80)
            --at;
    }
    return at;
}

// How long the steps of one record may wait in all for a file that another
// program holds a moment (a scanner holds one tens to hundreds of
// milliseconds): about a second, in growing pauses. A refusal that lasts
// is never waited for.
class Patience
{
  public:
    // Runs the step (which returns 0 or an error code) until it succeeds,
    // fails for a lasting cause, or the time is used up; its last code.
    template <class Step> unsigned Repeat(const Step& step, bool rightsShown)
    {
        for (;;) {
            const unsigned code = step();
            if (code == 0 || !MayBeMomentary(code, rightsShown) || m_waited >= kBudget)
                return code;
            const unsigned pause = std::min(m_next, kBudget - m_waited);
            Pause(pause);
            m_waited += pause;
            m_next *= 2;
        }
    }
    // Opens the file, as often as the time allows. Raises FileError.
    void Open(std::optional<File>& file, const std::string& path, File::Mode mode, bool rightsShown)
    {
        const unsigned code = Repeat(
            [&]() -> unsigned {
                try {
                    file.emplace(path, mode);
                    return 0;
                } catch (const FileError& error) {
                    return error.Code();
                }
            },
            rightsShown);
        if (code != 0)
            throw FileError(path, code);
    }
    unsigned Rename(const std::string& from, const std::string& to)
    {
        return Repeat([&] { return RenameOver(from, to); }, true);
    }
    bool Waited() const { return m_waited > 0; }

  private:
    static constexpr unsigned kBudget = 1000; // milliseconds
    unsigned m_next = 10;
    unsigned m_waited = 0;
};

// Gives a file another name in folder, a fresh temporary one.
unsigned LinkUnderFreshName(const std::string& existing, const std::string& folder,
                            std::string& name, Patience& patience)
{
    unsigned code = kErrorNameTaken;
    for (int attempt = 0; code == kErrorNameTaken && attempt <= 100; ++attempt) {
        name = TemporaryName(folder);
        code = patience.Repeat([&] { return LinkFile(existing, name); }, true);
    }
    return code;
}

// The record's old content under a second name beside it: a hard link, or,
// where the file system has none, a copy with the record's permissions and
// time (then `copied` is set, and `ownerKept` tells whether the copy is
// the record's owner's too).
unsigned SecondName(const std::string& path, std::string& name, bool& copied, bool& ownerKept,
                    std::vector<std::string>& left, Patience& patience)
{
    copied = false;
    ownerKept = true;
    const std::string folder = FolderOf(path);
    const unsigned code = LinkUnderFreshName(path, folder, name, patience);
    if (code == 0)
        return 0;
    try {
        TemporaryFile copy(folder, File::Mode::CreatePrivate, &left);
        std::optional<File> source;
        patience.Open(source, path, File::Mode::ReadRecord, true);
        Reused<PageBuffer<kLargeChunk>> buffer;
        while (const std::size_t got = source->Read(buffer->Data(), kLargeChunk))
            copy.Content().Write(buffer->Data(), got);
        ownerKept = copy.Content().TakeSettingsOf(*source);
        copy.Content().TakeTimeOf(source->Facts());
        copy.Close();
        name = copy.Path();
        copy.Placed();
        copied = true;
        return 0;
    } catch (const FileError& error) {
        return error.Code();
    }
}

// Removes a name the update made; one that cannot go is named in `left`.
void RemoveMade(const std::string& name, std::vector<std::string>& left)
{
    if (RemoveFile(name) != 0)
        left.push_back(name);
}

// What MakeBackup did.
struct Backup
{
    bool made = false;
    unsigned errorCode = 0; // of the failed step, when not made
    // The older backup's second name, empty when there was none.
    std::string olderBackup;
    // The older backup was read-only, and that had to go for the new one
    // to replace it (Windows).
    bool olderReadOnly = false;
    bool ownerKept = true; // false for a copy that is the process's
};

// Makes the backup of the record (whose facts the update read): the old
// file gets a second name, which then replaces any old backup (even a
// read-only one). The older backup keeps a second name of its own until
// the caller knows whether the update succeeded: then it removes that
// name, or puts the older backup back under backupPath. A backup path that
// is the record itself, or a backup this batch made for another record, is
// refused. When not made, every name stands as before.
Backup MakeBackup(const std::string& path, const std::string& backupPath, const FileFacts& record,
                  BatchBackups* batch, std::vector<std::string>& left, Patience& patience)
{
    Backup backup;
    FileFacts old;
    const bool exists = LookAt(backupPath, old, false);
    // Decided by what the system says the files are: on Windows x.BAK has
    // the backup path x.bak, and that is the same file.
    backup.errorCode = !exists                              ? 0
                       : old.identity == record.identity    ? kErrorBackupIsRecord
                       : batch && batch->Made(old.identity) ? kErrorBackupTaken
                                                            : 0;
    if (backup.errorCode != 0)
        return backup;

    // The second name replaces the old backup in one step: the backup path
    // holds the older backup or this one, never a part of either.
    std::string second;
    bool copied = false;
    backup.errorCode = SecondName(path, second, copied, backup.ownerKept, left, patience);
    if (backup.errorCode != 0)
        return backup;
    // The older backup is the only way back from an earlier run: it keeps a
    // second name until the record holds its new content. A second name of
    // the same file where links exist, so that the backup path holds a
    // whole backup at every moment; else the older backup moves aside.
    // Anything but a file there (a folder named x.bak) is no backup: the
    // rename below fails on it, and it stays where it is.
    bool movedAside = false;
    if (exists && old.regular) {
        unsigned code =
            LinkUnderFreshName(backupPath, FolderOf(backupPath), backup.olderBackup, patience);
        if (code != 0) {
            code = patience.Rename(backupPath, backup.olderBackup);
            movedAside = code == 0;
        }
        if (code != 0) {
            RemoveMade(second, left);
            backup.olderBackup.clear();
            backup.errorCode = code;
            return backup;
        }
    }
    // Windows replaces no read-only file, and the attribute belongs to the
    // file, not to a name: it is taken off only a backup that has no other
    // name than its own (and ours), and it comes back if the update fails.
    if (exists && old.readOnly && !movedAside && old.links == 1)
        backup.olderReadOnly = AllowReplacing(backupPath) == 0;
    backup.errorCode = patience.Rename(second, backupPath);
    if (backup.errorCode != 0) {
        RemoveMade(second, left);
        if (movedAside)
            patience.Rename(backup.olderBackup, backupPath);
        else if (!backup.olderBackup.empty())
            RemoveMade(backup.olderBackup, left);
        if (backup.olderReadOnly)
            ForbidReplacingAgain(backupPath);
        backup.olderBackup.clear();
        return backup;
    }
    // A second name is the record's old file itself; a copy is a file of its own.
    FileFacts made;
    if (batch)
        batch->Add(copied && LookAt(backupPath, made, false) ? made.identity : record.identity);
    backup.made = true;
    return backup;
}

} // namespace

bool IsRecordName(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return end == ".rla";
}

std::string BackupPath(const std::string& path)
{
    const std::size_t nameStart = NameStart(path);
    const std::size_t lastThree = LastCharacters(path, nameStart, 3);
    // A short name has no three characters to spare: the backup would be
    // named after nothing of it, or after the folder above.
    if (lastThree == std::string::npos || lastThree == nameStart)
        return path + ".bak";
    std::string backup;
    backup.reserve(lastThree + 3);
    return backup.append(path, 0, lastThree).append("bak");
}

namespace {
// The update; the names it made and could not remove go to `left`.
FileDates Update(const std::string& path, const Settings& settings, const DateRule& rule,
                 const RecordUpdateEvents& events, BatchBackups* batch,
                 std::vector<std::string>& left)
{
    FileDates dates;
    Patience patience;
    {
        std::optional<File> held;
        patience.Open(held, path, File::Mode::ReadRecord, false);
        File& source = *held;
        // Another run of ours meets the record busy until it has its new
        // content: two runs never stamp one record at once.
        source.Hold();
        // Behind a link: the record is the file it leads to, and its new
        // content and its backup go beside that file.
        const std::string& record = source.Path();
        const FileFacts facts = source.Facts();
        // Rewriting through a new file would get round the protection.
        if (facts.readOnly)
            throw FileError(path, kErrorReadOnly);

        TemporaryFile target(FolderOf(record), File::Mode::CreatePrivate, &left);
        Reused<std::string> reused;
        std::string& output = *reused;
        output.clear();
        output.reserve(kFirstChunk + kFirstChunk / 8);
        RecordScanner scanner(settings.m_bReplace100 != 0, settings.m_bReplace101 != 0, rule, dates,
                              output);
        Fed fed;
        bool copyInSystem = true; // until the system says it cannot
        scanner.SetRunWriter([&](std::string_view run) {
            target.Content().Write(output.data(), output.size());
            output.clear();
            const std::optional<std::uint64_t> offset = fed.OffsetOf(run);
            if (copyInSystem && offset)
                copyInSystem = target.Content().CopyFrom(source, *offset, run.size());
            if (!copyInSystem || !offset)
                target.Content().Write(run.data(), run.size());
        });
        const auto takeOutput = [&](std::size_t chunk) {
            if (output.size() >= chunk) {
                target.Content().Write(output.data(), output.size());
                output.clear();
            }
        };
        ScanFile(source, scanner, false, takeOutput, fed);
        target.Content().Write(output.data(), output.size());
        const bool ownerKept = target.Content().TakeSettingsOf(source);
        target.Close();
        source.LetRename();

        // What was read must still be what stands there.
        const auto unchanged = [&] {
            FileFacts now;
            return LookAt(record, now, false) && now.identity == facts.identity &&
                   now.size == facts.size && now.modified == facts.modified;
        };
        if (!unchanged())
            throw FileError(path, kErrorChanged);

        RecordUpdateEvents::Written written;
        Backup backup;
        if (settings.m_bMakeBackup) {
            const std::string backupPath = BackupPath(record);
            backup = MakeBackup(record, backupPath, facts, batch, left, patience);
            written.backupMade = backup.made;
            if (!backup.made && events.backupFailed &&
                !events.backupFailed(backupPath, backup.errorCode))
                throw BackupError(backupPath, backup.errorCode);
            written.backupPath = backupPath;
        }

        // Whoever held a file meanwhile may have been an editor that saved
        // a newer record: it is not replaced by what was read before.
        const unsigned placeError = patience.Waited() && !unchanged()
                                        ? kErrorChanged
                                        : patience.Rename(target.Path(), record);
        if (placeError != 0) {
            // The record stays as it was, and so must its backup: the new
            // one holds what the record still holds, the older one is the
            // way back from an earlier run.
            const std::string& older = backup.olderBackup;
            const bool putBack = older.empty() || patience.Rename(older, written.backupPath) == 0;
            if (backup.olderReadOnly)
                ForbidReplacingAgain(putBack ? written.backupPath : older);
            if (!putBack)
                throw OlderBackupKeptError(path, placeError, older);
            if (written.backupMade && older.empty())
                RemoveMade(written.backupPath, left);
            throw FileError(path, placeError);
        }
        target.Placed();
        if (!backup.olderBackup.empty())
            RemoveMade(backup.olderBackup, left);
        if (events.ownerNotKept) {
            if (!ownerKept)
                events.ownerNotKept(record);
            if (backup.made && !backup.ownerKept)
                events.ownerNotKept(written.backupPath);
        }
        if (events.written) {
            FileFacts made;
            if (written.backupMade && LookAt(written.backupPath, made, false))
                written.backup = made.identity;
            LookAt(record, written.record, false);
            events.written(written);
        }
    }
    if (!left.empty() && events.namesLeft)
        events.namesLeft(left);
    if (events.fileWritten)
        events.fileWritten();
    return dates;
}

} // namespace

FileDates UpdateRecord(const std::string& path, const Settings& settings, const DateRule& rule,
                           const RecordUpdateEvents& events, BatchBackups* batch)
{
    std::vector<std::string> left;
    try {
        return Update(path, settings, rule, events, batch, left);
    } catch (...) {
        if (left.empty())
            throw;
        throw NamesLeftError(std::current_exception(), std::move(left));
    }
}

FileDates PreviewRecordFile(const std::string& path, const Settings& settings, const DateRule& rule)
{
    FileDates dates;
    File source(path, File::Mode::ReadRecord);
    std::string output;
    RecordScanner scanner(settings.m_bReplace100 != 0, settings.m_bReplace101 != 0, rule, dates,
                          output);
    // The new content is not kept: long runs are dropped unseen.
    scanner.SetRunWriter([&output](std::string_view) { output.clear(); });
    Fed fed;
    ScanFile(
        source, scanner, true, [&output](std::size_t) { output.clear(); }, fed);
    source.Close();
    return dates;
}

namespace {
// The backup of a record whose links are resolved already.
bool FindBackupOfResolved(const std::string& record, std::string& backupPath, FileFacts& backup)
{
    backupPath = BackupPath(record);
    return LookAt(backupPath, backup, false) && backup.regular;
}
} // namespace

bool FindBackup(const std::string& path, std::string& backupPath, FileFacts& backup)
{
    // A link leads to the record it names, and the backup stands beside it.
    return FindBackupOfResolved(ResolvedPath(path), backupPath, backup);
}

bool FolderNames::OtherFileHasBackupPath(const std::string& record, const FileIdentity& recordFile,
                                         const FileIdentity& backupFile)
{
    const std::string folder = FolderOf(record);
    auto listed = m_folders.find(folder);
    if (listed == m_folders.end()) {
        ByBackup names;
        for (FolderEntry& entry : ListFolder(folder.empty() ? "." : folder))
            if (!entry.isFolder)
                names[NameKey(BackupPath(entry.name))].push_back(std::move(entry.name));
        listed = m_folders.emplace(folder, std::move(names)).first;
    }
    const auto sharing = listed->second.find(NameKey(BackupPath(record.substr(folder.size()))));
    if (sharing == listed->second.end())
        return false;
    // A name gone since the folder was listed (a backup restored meanwhile)
    // owns nothing any more.
    for (const std::string& name : sharing->second) {
        FileFacts file;
        if (LookAt(folder + name, file, true) && file.identity != recordFile &&
            file.identity != backupFile)
            return true;
    }
    return false;
}

RestoredDates RestoreRecordFile(const std::string& path, bool dryRun, FolderNames* folders)
{
    const std::string record = ResolvedPath(path);
    std::string backupPath;
    FileFacts backup;
    if (!FindBackupOfResolved(record, backupPath, backup))
        throw FileError(path, kErrorNoBackup);
    FileFacts current;
    const bool exists = LookAt(record, current, false);
    if (exists && (!current.regular || current.readOnly))
        throw FileError(path, current.regular ? kErrorReadOnly : kErrorNotRegularFile);
    // x.bak given as the record, or a backup that is another name of the
    // record: a rename onto itself would do nothing and say it restored.
    if (exists && current.identity == backup.identity)
        throw FileError(path, kErrorBackupIsItself);
    // x.rla's backup may be x.RLA's or x.txt's: putting it back could give
    // one file another's content.
    if (folders && folders->OtherFileHasBackupPath(
                       record, exists ? current.identity : FileIdentity{}, backup.identity))
        throw FileError(path, kErrorBackupOfAnother);

    // The dates the backup holds, read as the update reads them; a date
    // line that is no date does not stop a restore.
    RestoredDates restored;
    const DateRule reading = [&](const std::string& text, DateValue* oldDate, DateValue* newDate) {
        try {
            *oldDate = ParseDate(text);
        } catch (const DateTextError&) {
            *oldDate = DateValue(0.0, DateValue::invalid);
        }
        *newDate = DateValue(1.0, DateValue::valid); // marks the pair as read
        return text;
    };
    Settings both;
    const FileDates dates = PreviewRecordFile(backupPath, both, reading);
    if (dates.dtNew100.m_dt == 1.0)
        restored.date100 = dates.dtOld100;
    if (dates.dtNew101.m_dt == 1.0)
        restored.date101 = dates.dtOld101;
    if (dryRun)
        return restored;
    if (const unsigned error = RenameOver(backupPath, record))
        throw FileError(path, error);
    return restored;
}
