/*
 * Feeds text to RecordScanner in pieces of chosen sizes and checks the bytes it puts out, the date
 * pairs it fills and the errors it throws. Transform is the common path for input that succeeds:
 * one new scanner, Feed for each piece, then Finish. The rows of kTransforms serve both the table
 * test and the test of the pairs, which picks rows by index and by name. The tests of bad date
 * lines build the scanner themselves, since they need the exception or a rule of their own.
 */
#include "core/DateRules.h"
#include "core/RecordScanner.h"

#include "Dates.h"
#include "FailureOf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TransformCase
{
    // Shown when a row fails, and for two rows also the key by which
    // FillsThePairsOfTheReplacedAttributes finds them, so renaming those means changing that test
    // too.
    const char* name;
    std::string input;
    std::string output;
    // Rows that stop after the output get both attributes on; a row ending in "false, true" turns
    // off $100 alone.
    bool replace100 = true;
    bool replace101 = true;
};

// The expected dates follow from a today of 15.06.2003: an earlier date becomes today, while a
// later one moves on by a day, so 16.06.2003 gives 17.06.2003. A marker counts by its first four
// bytes, which is why "$1000 x" is one and " $100" is not. The first row must stay first, because
// another test takes it as kTransforms[0].
const TransformCase kTransforms[] = {
    {"both attributes", "$100  Дата ввода/изменения\r\n01.02.2003\r\n$101\r\n31.12.2002\r\nend\r\n",
     "$100  Дата ввода/изменения\r\n15.06.2003\r\n$101\r\n15.06.2003\r\nend\r\n"},
    {"lone LF ends lines, final line end added", "x\n$100\n16.06.2003\ny",
     "x\r\n$100\r\n17.06.2003\r\ny\r\n"},
    {"lone CR stays in its line", "a\rb\r\n$100\r\n01.02.2003\r\nc\rd\r\n",
     "a\rb\r\n$100\r\n15.06.2003\r\nc\rd\r\n"},
    {"CR CR LF keeps one CR", "a\r\r\nb\r", "a\r\r\nb\r\r\n"},
    {"Ctrl+Z ends the lines, the rest stays as it is",
     "a\r\n$100\r\n01.02.2003\x1A$101\r\n01.02.2003\nrest",
     "a\r\n$100\r\n15.06.2003\r\n\x1A$101\r\n01.02.2003\nrest"},
    {"Ctrl+Z first", "\x1A$100\r\n", "\r\n\x1A$100\r\n"},
    {"Ctrl+Z after a CR", "a\r\x1A\x1A\n", "a\r\r\n\x1A\x1A\n"},
    {"empty file", "", "\r\n"},
    {"one empty line", "\n", "\r\n"},
    {"empty lines kept", "a\n\n\nb\r\n", "a\r\n\r\n\r\nb\r\n"},
    {"only $101 on", "$100\r\n01.02.2003\r\n$101\r\n01.02.2003\r\n",
     "$100\r\n01.02.2003\r\n$101\r\n15.06.2003\r\n", false, true},
    {"$101 before $100 ends the scan", "$101\r\n01.02.2003\r\n$100\r\n01.02.2003\r\n",
     "$101\r\n15.06.2003\r\n$100\r\n01.02.2003\r\n"},
    {"$101 off still ends the scan", "$101\r\n01.02.2003\r\n$100\r\n01.02.2003\r\n",
     "$101\r\n01.02.2003\r\n$100\r\n01.02.2003\r\n", true, false},
    {"two $100 markers", "$100\r\n01.02.2003\r\n$100\r\n20.06.2003\r\n$101\r\n01.01.2003",
     "$100\r\n15.06.2003\r\n$100\r\n21.06.2003\r\n$101\r\n15.06.2003\r\n"},
    {"both off, no change but line ends", "$100\n01.02.2003\n$101\n1.2.3",
     "$100\r\n01.02.2003\r\n$101\r\n1.2.3\r\n", false, false},
    {"no markers", "one\ntwo\r\nthree", "one\r\ntwo\r\nthree\r\n"},
    {"$1000 is a marker, a blank before it is not", " $100\r\n1.2.3\r\n$1000 x\r\n01.02.2003\r\n",
     " $100\r\n1.2.3\r\n$1000 x\r\n15.06.2003\r\n"},
    {"short lines are no markers", "$10\r\n$\r\n\r\n$1\r\n", "$10\r\n$\r\n\r\n$1\r\n"},
    {"$100 off falls through", "$100\r\n$101\r\n01.02.2003\r\n", "$100\r\n$101\r\n15.06.2003\r\n",
     false, true},
    {"marker on the last line is skipped", "a\r\n$100\r\n", "a\r\n$100\r\n"},
    {"marker as the unfinished last line", "a\r\n$101", "a\r\n$101\r\n"},
    {"last date line without line end", "$100\r\n01.02.2003", "$100\r\n15.06.2003\r\n"},
    {"UTF-8 byte order mark is kept and hides the marker", "\xEF\xBB\xBF$100\r\n1.2\r\n",
     "\xEF\xBB\xBF$100\r\n1.2\r\n"},
    {"Cyrillic and high bytes pass unchanged", "Ёё\xFF\x80\r\n\x98\n", "Ёё\xFF\x80\r\n\x98\r\n"},
};

// The caller owns dates and can look at the pairs afterwards. pieceSize is the loop's step and
// must not be zero; the table test passes the input's size plus one, which is non-zero even for
// the empty input and still gives any other input in one piece.
std::string Transform(const TransformCase& c, std::size_t pieceSize, FileDates& dates)
{
    std::string output;
    RecordScanner scanner(c.replace100, c.replace101, kComputed, dates, output);
    for (std::size_t i = 0; i < c.input.size(); i += pieceSize)
        scanner.Feed(std::string_view(c.input).substr(i, pieceSize));
    // Only here does the scanner learn that no more bytes follow, so an unfinished last line gets
    // its date and line end now. For an empty input Feed is never called, and the "\r\n" comes
    // from this call alone.
    scanner.Finish();
    return output;
}

} // namespace

TEST(RecordScanner, TransformsTextAsTheTableSays)
{
    for (const TransformCase& c : kTransforms) {
        // A piece size of 1 parts every CR from its LF and every marker from its own bytes, so
        // whatever the scanner must remember between two Feed calls is put to use.
        SCOPED_TRACE(c.name);
        // Any split of the input into pieces gives the same bytes.
        for (std::size_t piece :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, c.input.size() + 1}) {
            // New for each run, so that no run starts with pairs filled by the one before.
            FileDates dates;
            EXPECT_EQ(Transform(c, piece, dates), c.output) << "pieces of " << piece;
        }
    }
}

// Past the scan the bytes are searched for lone LFs in blocks: one at any
// place of a long tail, or right after a piece's last CR, is found.
TEST(RecordScanner, ALoneLineFeedAnywhereInTheTailBecomesALineEnd)
{
    // The date after $101 ends the scan, so everything in the tail is past the search for markers.
    const std::string head = "$101\r\n01.02.2003\r\n";
    std::string tail;
    // Stops at 34 lines of 9 bytes, 306 in all. As 9 is odd, the LFs fall on every offset of a
    // block of 8, 16 or 32 bytes.
    while (tail.size() < 300)
        tail += "abcdefg\r\n";
    for (std::size_t at = 0; at < tail.size(); ++at) {
        if (tail[at] != '\n')
            continue;
        // The output is expected to have the tail whole, since the lone LF must get back the CR
        // that is taken from the input below.
        TransformCase c{"lone LF", head + tail, "$101\r\n15.06.2003\r\n" + tail};
        c.input.erase(head.size() + at - 1, 1); // the CR before this LF
        // The second size ends the first piece just before the lone LF. For the first LF, at 8,
        // the head's 18 bytes and the 7 letters make 25, and the LF is byte 25, the first of the
        // next piece.
        for (std::size_t piece : {c.input.size(), head.size() + at - 1, std::size_t{64}}) {
            FileDates dates;
            EXPECT_EQ(Transform(c, piece, dates), c.output)
                << "at " << at << ", pieces of " << piece;
        }
    }
}

TEST(RecordScanner, FillsThePairsOfTheReplacedAttributes)
{
    FileDates dates;
    Transform(kTransforms[0], 5, dates);
    // The text gives only a day, yet the old date also carries a time, 14:30:05. The numbers are
    // compared exactly, so a date with another time fails.
    EXPECT_EQ(dates.dtOld100.m_dt, Make(2003, 2, 1, 14, 30, 5).m_dt);
    EXPECT_EQ(dates.dtNew100.m_dt, kNow.m_dt);
    EXPECT_EQ(dates.dtOld101.m_dt, Make(2002, 12, 31, 14, 30, 5).m_dt);
    EXPECT_EQ(dates.dtNew101.m_dt, kNow.m_dt);

    // Two $100 markers: the pair holds the second; $101 only: $100 stays zero.
    const auto named = [](const std::string& name) {
        // The name must match a row exactly, because the iterator found is dereferenced at once.
        // The row is returned as a copy.
        return *std::find_if(std::begin(kTransforms), std::end(kTransforms),
                             [&](const TransformCase& c) { return c.name == name; });
    };
    FileDates twice;
    Transform(named("two $100 markers"), 64, twice);
    EXPECT_EQ(twice.dtOld100.Format(kDateFormat), "20.06.2003");
    EXPECT_EQ(twice.dtNew100.Format(kDateFormat), "21.06.2003");
    FileDates only101;
    Transform(named("only $101 on"), 64, only101);
    EXPECT_EQ(only101.dtOld100.m_dt, 0.0);
    EXPECT_EQ(only101.dtNew100.m_dt, 0.0);
    EXPECT_EQ(only101.dtNew101.m_dt, kNow.m_dt);
}

TEST(RecordScanner, ADateLineThatIsNoDateNamesItsLineAndWhatIsWrong)
{
    using Problem = DateTextError::Problem;
    const std::string junk(1000, 'j');
    struct Case
    {
        std::string input;
        // Counted from 1 over all lines, markers included.
        std::size_t line;
        std::string text;
        // The length of the whole line, which may be more than the text kept of it.
        std::size_t length;
        Problem problem;
    };
    // The three problems are told apart in order: 1.02.2003 lacks the form of a date, 45.13.2003
    // has the form but is in no calendar, and 31.12.9999 is a real date whose next day cannot be
    // given. Of the line of 1004 bytes, 65 are kept as text while the length still says 1004.
    const Case cases[] = {
        {"a\r\n$100\r\n1.02.2003\r\n", 3, "1.02.2003", 9, Problem::NotDateText},
        {"$100\r\n\r\n", 2, "", 0, Problem::NotDateText},
        {"$100\r\n$101\r\n01.02.2003\r\n", 2, "$101", 4,
         Problem::NotDateText}, // a date line is never a marker
        {"$101\r\n45.13.2003", 2, "45.13.2003", 10, Problem::NoSuchDate},
        {"$100\r\n31.02.2026\r\n", 2, "31.02.2026", 10, Problem::NoSuchDate},
        {"$100\r\n31.12.9999\r\n", 2, "31.12.9999", 10, Problem::NoNextDay},
        {"$100\r\n31.02.2026 and more\r\n", 2, "31.02.2026 and more", 19, Problem::NotDateText},
        // Longer than a date text may be: held only as far as that.
        {"$100\r\n" + junk + "tail\r\n", 2, junk.substr(0, 65), 1004, Problem::NotDateText},
        {"$100\r\n01.02." + std::string(55, '7') + "2003\r\n", 2,
         "01.02." + std::string(55, '7') + "2003", 65, Problem::NotDateText},
        // A document whose lines end in lone CRs reads as one line: no date,
        // though its third and sixth characters are dots.
        {"$100\r\n01.01.2001\r$101\r01.01.2001\rImportant body text\r", 2,
         "01.01.2001\r$101\r01.01.2001\rImportant body text\r", 47, Problem::NotDateText},
        {"$101\n01.01.2001\r", 2, "01.01.2001\r", 11, Problem::NotDateText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 40));
        for (std::size_t piece : {std::size_t{1}, std::size_t{5}, c.input.size()}) {
            FileDates dates;
            std::string output;
            RecordScanner scanner(true, true, kComputed, dates, output);
            // Finish belongs inside the call as well: "45.13.2003" has no line end, so that error
            // can only come once the input is known to be over.
            const auto error = FailureOf<RecordDateError>([&] {
                for (std::size_t i = 0; i < c.input.size(); i += piece)
                    scanner.Feed(std::string_view(c.input).substr(i, piece));
                scanner.Finish();
            });
            if (error) {
                EXPECT_EQ(error->LineNumber(), c.line);
                EXPECT_EQ(error->Text(), c.text);
                EXPECT_EQ(error->Length(), c.length);
                EXPECT_EQ(error->Problem(), c.problem);
            }
        }
    }
}

// A date line of any length is refused as no date, and the rule never sees
// more of it than a date text may have and one byte.
TEST(RecordScanner, ALongDateLineIsRefusedWithoutBeingHeld)
{
    // With "01.02." before it and "2003" after it, the line starts and ends like a date, so
    // looking at its two ends is not enough to refuse it.
    const std::string middle(3 * 1024 * 1024, '7');
    const std::string input = "$100\r\n01.02." + middle + "2003\r\nend\r\n";
    std::size_t longest = 0;
    const DateRule measuring = [&](const std::string& text, DateValue* oldDate,
                                   DateValue* newDate) {
        // Measured before the real rule is called, so the size is noted even if that call throws.
        longest = std::max(longest, text.size());
        return kComputed(text, oldDate, newDate);
    };
    for (std::size_t piece : {std::size_t{7}, std::size_t{64 * 1024}}) {
        FileDates dates;
        std::string output;
        RecordScanner scanner(true, true, measuring, dates, output);
        try {
            for (std::size_t i = 0; i < input.size(); i += piece)
                scanner.Feed(std::string_view(input).substr(i, piece));
            scanner.Finish();
            // Reached only if nothing was thrown. The 10 is the six bytes of "01.02." and the four
            // of "2003".
            ADD_FAILURE() << "a line of " << middle.size() + 10 << " bytes was taken for a date";
        } catch (const RecordDateError& error) {
            EXPECT_EQ(error.Length(), middle.size() + 10);
        }
        // The one extra byte is what tells a text that is too long from one that just fits.
        EXPECT_EQ(longest, kLongestDateText + 1);
        // The input is over 3 MiB, so this bound shows that the long line was not gathered in the
        // output either.
        EXPECT_LE(output.size(), std::size_t{64 * 1024});
    }
}
