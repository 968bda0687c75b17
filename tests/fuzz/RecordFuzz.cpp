// Any bytes as a record file: the streamed transform, fed in pieces of any
// size, gives exactly what a plain line-list model of the rules gives; so
// every line other than the replaced date lines comes back unchanged, and a
// date line is refused exactly when the whole line is longer than a date
// text may be or holds a CR, though the transform holds only its start.
#include "core/RecordFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

const std::string kNewDate = "15.06.2003";

// What the rules refuse of a date line's text for its length and its CRs.
bool RefusedDateLine(std::string_view line)
{
    return line.size() > kLongestDateText || line.find('\r') != std::string_view::npos;
}

// The new content, or nothing when a date line is refused.
std::optional<std::string> Model(std::string_view whole, bool replace100, bool replace101)
{
    // The lines end at a Ctrl+Z; the mark and what follows stay as they are.
    const std::size_t mark = std::min(whole.find('\x1A'), whole.size());
    const std::string_view tail = whole.substr(mark);
    std::string_view text = whole.substr(0, mark);
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        if (lf == std::string_view::npos) {
            lines.emplace_back(text);
            break;
        }
        std::string_view line = text.substr(0, lf);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        text.remove_prefix(lf + 1);
    }
    const auto replace = [&lines](std::size_t dateLine) {
        if (dateLine >= lines.size())
            return true;
        if (RefusedDateLine(lines[dateLine]))
            return false;
        lines[dateLine] = kNewDate;
        return true;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].compare(0, 4, "$100") == 0 && replace100) {
            if (!replace(i + 1))
                return std::nullopt;
            ++i;
        } else if (lines[i].compare(0, 4, "$101") == 0) {
            if (replace101 && !replace(i + 1))
                return std::nullopt;
            break;
        }
    }
    std::string output;
    for (const std::string& line : lines)
        output += line + "\r\n";
    return (lines.empty() ? "\r\n" : output) + std::string(tail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const bool replace100 = data[0] & 1;
    const bool replace101 = data[0] & 2;
    const std::size_t piece = data[1] % 16 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

    const DateRule rule = [](const std::string& line, DateValue* oldDate, DateValue* newDate) {
        if (RefusedDateLine(line))
            throw DateTextError(line);
        *oldDate = DateValue(1, DateValue::valid);
        *newDate = DateValue(2, DateValue::valid);
        return kNewDate;
    };
    FileDates dates;
    std::string output;
    RecordScanner scanner(replace100, replace101, rule, dates, output);
    std::optional<std::string> transformed;
    try {
        for (std::size_t i = 0; i < text.size(); i += piece)
            scanner.Feed(text.substr(i, piece));
        scanner.Finish();
        transformed = output;
    } catch (const RecordDateError&) {
    }
    if (transformed != Model(text, replace100, replace101))
        std::abort();
    return 0;
}
