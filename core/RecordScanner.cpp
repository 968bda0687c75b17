#include "core/RecordScanner.h"

#include "core/DateRules.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr char kCtrlZ = '\x1A';
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kLongRun = std::size_t{16} * 1024;
// How much of a date line is held: one byte more than a date text may
// have, so that the rule refuses a longer line as it refuses the whole.
constexpr std::size_t kDateKept = kLongestDateText + 1;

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
    m_feed = bytes;
    FeedPart(bytes);
    m_feedStart += bytes.size();
}

void RecordScanner::FeedPart(std::string_view bytes)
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
        FeedPart(bytes.substr(0, at));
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
        m_runWriter(run, m_feedStart + static_cast<std::uint64_t>(run.data() - m_feed.data()));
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
        (is100 ? m_saw100 : m_saw101) = true;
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
