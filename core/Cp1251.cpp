#include "core/Cp1251.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// The characters of the bytes 0x80 to 0xFF. 0x98 has no character of its
// own; Windows maps it to U+0098, and so do we.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The reverse of the table, sorted by character, made once.
const std::array<std::pair<char16_t, unsigned char>, 128>& ReverseTable()
{
    static const auto table = [] {
        std::array<std::pair<char16_t, unsigned char>, 128> reverse{};
        for (unsigned i = 0; i < 128; ++i)
            reverse[i] = {kHighHalf[i], static_cast<unsigned char>(0x80 + i)};
        std::sort(reverse.begin(), reverse.end());
        return reverse;
    }();
    return table;
}

// The Unicode character of one code page 1251 byte.
char16_t Utf16FromCp1251(unsigned char byte)
{
    return byte < 0x80 ? byte : kHighHalf[byte - 0x80];
}

// Every UTF-16 unit that the code page lacks (surrogates included) becomes '?'.
std::string Cp1251FromUtf16(const std::u16string& text)
{
    const auto& reverse = ReverseTable();
    std::string result;
    result.reserve(text.size());
    for (char16_t unit : text) {
        if (unit < 0x80) {
            result += static_cast<char>(unit);
            continue;
        }
        const auto* found = std::lower_bound(reverse.begin(), reverse.end(),
                                             std::pair<char16_t, unsigned char>{unit, 0});
        result +=
            found != reverse.end() && found->first == unit ? static_cast<char>(found->second) : '?';
    }
    return result;
}

} // namespace

std::string Utf8FromCp1251(const std::string& text)
{
    // The UTF-8 bytes of each of the 256 code points, worked out once: the
    // tool's table of a long batch passes through here whole.
    struct Sequence
    {
        char bytes[3];
        unsigned char length;
    };
    static const auto kSequences = [] {
        std::array<Sequence, 256> sequences{};
        for (unsigned byte = 0; byte < 256; ++byte) {
            const char16_t unit = Utf16FromCp1251(static_cast<unsigned char>(byte));
            Sequence& sequence = sequences[byte];
            if (unit < 0x80) {
                sequence = {{static_cast<char>(unit)}, 1};
            } else if (unit < 0x800) {
                sequence = {
                    {static_cast<char>(0xC0 | unit >> 6), static_cast<char>(0x80 | (unit & 0x3F))},
                    2};
            } else {
                sequence = {{static_cast<char>(0xE0 | unit >> 12),
                             static_cast<char>(0x80 | (unit >> 6 & 0x3F)),
                             static_cast<char>(0x80 | (unit & 0x3F))},
                            3};
            }
        }
        return sequences;
    }();
    // Every byte becomes at most three; the text is written in place. Eight
    // bytes of plain ASCII (most of a table: numbers, dates, Latin names)
    // go across at once.
    std::string utf8(text.size() * 3, '\0');
    char* out = utf8.data();
    const char* in = text.data();
    const char* const end = in + text.size();
    while (in != end) {
        if (end - in >= 8) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, in, 8);
            if ((eight & 0x8080808080808080u) == 0) {
                std::memcpy(out, in, 8);
                in += 8;
                out += 8;
                continue;
            }
        }
        const Sequence& sequence = kSequences[static_cast<unsigned char>(*in++)];
        std::memcpy(out, sequence.bytes, 3);
        out += sequence.length;
    }
    utf8.resize(static_cast<std::size_t>(out - utf8.data()));
    return utf8;
}

std::string Cp1251FromUtf8(const std::string& text)
{
    // Most names are plain ASCII, the same in both.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text;
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80       ? 1
                                   : lead >> 5 == 6  ? 2
                                   : lead >> 4 == 14 ? 3
                                   : lead >> 3 == 30 ? 4
                                                     : 0;
        char32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1F
                        : length == 3 ? lead & 0x0F
                                      : lead & 0x07;
        bool whole = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        if (!whole) {
            units += u'?';
            ++i;
            continue;
        }
        // Beyond the 16-bit plane no character is in the code page.
        units += code < 0x10000 ? static_cast<char16_t>(code) : u'?';
        i += length;
    }
    return Cp1251FromUtf16(units);
}
