/*
 * Converts text between UTF-16 and UTF-8 without losing surrogates that stand alone: they pass
 * through as three-byte sequences, so any UTF-16 text comes back unit for unit. The way back is
 * strict and takes one spelling per character, so text it accepts also returns byte for byte. The
 * cleaning of text for display runs that strict decoder on one character at a time and, unlike the
 * conversions, turns lone surrogates into question marks.
 */
#include "core/Utf16.h"

namespace {

bool IsHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string Utf8FromUtf16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. A half without its partner skips this and is written as it is.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// On false, out keeps the units decoded before the bad sequence, so callers must not use it.
bool Utf16FromUtf8(std::string_view text, std::u16string& out)
{
    out.clear();
    out.reserve(text.size());
    bool lastWasHigh = false; // the last unit was a surrogate written alone
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x06 ? 2
                                   : (lead >> 4) == 0x0E ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size())
            return false;
        // The mask drops the length bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        char32_t c = static_cast<char32_t>(length == 1 ? lead : lead & (0x7F >> length));
        for (std::size_t k = 1; k < length; ++k) {
            const auto follow = static_cast<unsigned char>(text[i + k]);
            if ((follow & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (follow & 0x3F);
        }
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // Refuses spellings longer than needed, such as C0 80 for zero, and values past the last
        // code point, such as F4 90 80 80 (0x110000).
        if (c < kLeast[length] || c > 0x10FFFF)
            return false;
        // A low half right after a high half written alone would read as
        // the pair's character, whose one form is four bytes.
        if (lastWasHigh && IsLowSurrogate(c))
            return false;
        lastWasHigh = IsHighSurrogate(c);
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return true;
}

std::string ShownUtf8(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    std::u16string units;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            shown += text[i++];
            continue;
        }
        const std::size_t length = (lead >> 5) == 0x06   ? 2
                                   : (lead >> 4) == 0x0E ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        // The size test matters: a four-byte character also decodes to surrogates, but to two of
        // them, and is kept.
        if (length > 0 && i + length <= text.size() &&
            Utf16FromUtf8(text.substr(i, length), units) &&
            !(units.size() == 1 && (IsHighSurrogate(units[0]) || IsLowSurrogate(units[0])))) {
            shown.append(text.substr(i, length));
            i += length;
        } else {
            shown += '?';
            ++i;
        }
    }
    return shown;
}
