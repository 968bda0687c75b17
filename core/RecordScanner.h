#pragma once
// The scan of a record's bytes: text-mode reading, the date lines after the
// "$100" and "$101" markers replaced by a rule, text-mode writing; the
// dates it saw and set, and the rules the settings choose.

#include "core/DateValue.h"
#include "core/Settings.h"

#include <cstddef>
#include <cstdint>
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
using DateRule =
    std::function<std::string(const std::string& oldText, DateValue* oldDate, DateValue* newDate)>;

// The rule the settings choose: the given date, or the computed rule,
// which reads the clock at each call.
DateRule ChooseDateRule(const Settings& settings);
// The same, with the computed rule taking `now` for every call: a run
// across midnight gives every record the same today.
DateRule ChooseDateRule(const Settings& settings, const DateValue& now);

// A date line to be replaced that the rule refused.
class RecordDateError : public std::runtime_error
{
  public:
    RecordDateError(std::size_t lineNumber, const DateTextError& refusal, std::size_t length);
    std::size_t LineNumber() const { return m_lineNumber; }
    // The line as the rule saw it: whole, or its start when longer than a date text may be.
    const std::string& Text() const { return m_text; }
    // The whole line's length in bytes.
    std::size_t Length() const { return m_length; }
    DateTextError::Problem Problem() const { return m_problem; }

  private:
    std::size_t m_lineNumber;
    std::string m_text;
    std::size_t m_length;
    DateTextError::Problem m_problem;
};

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
    // offset: where the run stands in the bytes fed so far (the file, read
    // from its start), so that it can be copied from there.
    using RunWriter = std::function<void(std::string_view run, std::uint64_t offset)>;
    void SetRunWriter(RunWriter writer) { m_runWriter = std::move(writer); }

    // The next bytes of the file, in order. A Ctrl+Z ends the lines: the
    // lines before it are finished as at the end of the input, and the mark
    // and everything after it follow as they are. Ended() tells that the
    // mark was met.
    void Feed(std::string_view bytes);
    bool Ended() const { return m_ended; }
    // Whether the date line of "$100", of "$101", was handed to the rule.
    bool Saw100() const { return m_saw100; }
    bool Saw101() const { return m_saw101; }
    // The end of the input: finishes the last line and writes the final line
    // end (before a Ctrl+Z, that was done at the mark).
    void Finish();

  private:
    enum class Phase {
        LineStart, // collecting the first four bytes of a line
        PassLine,  // the rest of a line that is written as it is
        DateLine,  // collecting a date line to replace
        Copy       // the scan is over: every further line as it is
    };
    enum class Attribute { None, Date100, Date101 };

    void Bytes(std::string_view bytes);
    void KeepDateBytes(std::string_view bytes);
    void FinishLines();
    void LineEnd();
    void CopyRest(std::string_view bytes);
    void FeedPart(std::string_view bytes);
    // A run of the bytes of the current Feed, as it is.
    void PutRun(std::string_view run);
    void DecideMarker(std::string_view start);
    void PassHeldStart();

    bool m_replace100;
    bool m_replace101;
    const DateRule& m_rule;
    FileDates& m_dates;
    std::string& m_output;
    RunWriter m_runWriter;
    std::string_view m_feed;       // the bytes of the current Feed
    std::uint64_t m_feedStart = 0; // their offset among all bytes fed

    Phase m_phase = Phase::LineStart;
    Attribute m_next = Attribute::None;     // whose date line follows the current line
    Attribute m_dateLine = Attribute::None; // whose date line is being collected
    bool m_scanOver = false;
    std::string m_line;           // the start of the current line, or the start of a date line
    std::size_t m_dateLength = 0; // the whole date line's, of which m_line holds the start
    bool m_lineOpen = false;
    bool m_pendingCR = false;
    bool m_copyAfterCR = false; // the last byte copied past the scan was a CR
    bool m_ended = false;
    bool m_saw100 = false;
    bool m_saw101 = false;
    std::size_t m_lines = 0;
};
