// Any text as a record's date line: the computed rule either raises or
// returns a real date in the form dd.mm.yyyy, never "Invalid DateTime".
#include "core/DateRules.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    DateValue now;
    now.SetDateTime(2003, 6, 15, 14, 30, 5);
    DateValue oldDate, newDate;
    std::string newText;
    try {
        newText = ComputeNewDate(text, &oldDate, &newDate, now);
    } catch (const DateTextError& error) {
        if (error.Text() != text)
            std::abort();
        return 0;
    }
    const DateValue reread = ParseDate(newText);
    if (newText.size() != 10 || reread.GetStatus() != DateValue::valid ||
        newDate.GetStatus() != DateValue::valid || oldDate.GetStatus() != DateValue::valid ||
        newDate < now || reread.Format(kDateFormat) != newText)
        std::abort();
    return 0;
}
