#include "core/Cp1251.h"

#include <gtest/gtest.h>

#include <string>

// Every text of the program is code page 1251 in memory and on disk, so a
// Russian literal in a UTF-8 source must compile to CP1251 bytes.
TEST(Encoding, RussianLiteralIsCodePage1251)
{
    const std::string name = "Штампель";
    EXPECT_EQ(name, "\xD8\xF2\xE0\xEC\xEF\xE5\xEB\xFC");
    EXPECT_EQ(std::string("ё Ё"), "\xB8\x20\xA8");
}

// Every byte of the code page goes to UTF-8 and comes back, wherever it
// stands among plain ASCII bytes (which the conversion takes eight at a
// time).
TEST(Encoding, EveryByteSurvivesTheTripThroughUtf8)
{
    std::string all;
    for (int byte = 1; byte < 256; ++byte)
        all += static_cast<char>(byte);
    EXPECT_EQ(Cp1251FromUtf8(Utf8FromCp1251(all)), all);
    for (std::size_t at = 0; at < 20; ++at) {
        std::string text(20, 'a');
        text[at] = '\xFF'; // я
        std::string expected(20, 'a');
        expected.replace(at, 1, "\xD1\x8F");
        EXPECT_EQ(Utf8FromCp1251(text), expected) << "at " << at;
        EXPECT_EQ(Cp1251FromUtf8(expected), text) << "at " << at;
    }
}

TEST(Encoding, WhatTheCodePageLacksBecomesAQuestionMark)
{
    const struct
    {
        const char* utf8;
        const char* cp1251;
    } cases[] = {
        {"plain name.rla", "plain name.rla"},
        {"\xD0\x94\xD0\xB5\xD0\xBB\xD0\xBE \xE2\x84\x96"
         "5.rla",
         "\xC4\xE5\xEB\xEE \xB9"
         "5.rla"},
        {"\xE4\xB8\xAD.rla", "?.rla"}, // a CJK character
        {"\xF0\x9F\x98\x80x", "?x"},   // beyond the 16-bit plane
        {"a\xD0", "a?"},               // cut short
        {"\xC3(", "?("},               // a lead byte without its follower
        {"\x80\xBF", "??"},            // followers without a lead
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cp1251FromUtf8(c.utf8), c.cp1251) << c.utf8;
}
