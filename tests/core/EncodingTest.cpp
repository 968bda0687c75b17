#include "core/Cp1251.h"
#include "core/Utf16.h"

#include <gtest/gtest.h>

#include <string>

// The program's text is UTF-8, as its sources are; the files whose format
// says so hold code page 1251.
TEST(Encoding, TextIsUtf8AndFilesAreCodePage1251)
{
    const std::string name = "Штампель";
    EXPECT_EQ(name, "\xD0\xA8\xD1\x82\xD0\xB0\xD0\xBC\xD0\xBF\xD0\xB5\xD0\xBB\xD1\x8C");
    EXPECT_EQ(Cp1251FromUtf8(name), "\xD8\xF2\xE0\xEC\xEF\xE5\xEB\xFC");
    EXPECT_EQ(Cp1251FromUtf8("ё Ё"), "\xB8\x20\xA8");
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

// Windows names as UTF-16 go to UTF-8 and come back unit for unit: any
// character, and a surrogate without its pair (which Windows allows in a
// name) as the three bytes it would have as a character.
TEST(Utf16, EveryNameComesBackExactly)
{
    struct Case
    {
        const char* name;
        std::u16string wide;
        std::string utf8;
    };
    const Case cases[] = {
        {"ASCII", u"Resume.rla", "Resume.rla"},
        {"Latin with accents", u"R\u00E9sum\u00E9.rla", "R\xC3\xA9sum\xC3\xA9.rla"},
        {"Cyrillic and No", u"\u0417\u0430\u043A\u043E\u043D \u21161",
         "\xD0\x97\xD0\xB0\xD0\xBA\xD0\xBE\xD0\xBD \xE2\x84\x96"
         "1"},
        {"Greek", u"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1",
         "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1"},
        {"Japanese", u"\u65E5\u672C", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"emoji, a surrogate pair", u"\U0001F600.rla", "\xF0\x9F\x98\x80.rla"},
        {"a high surrogate alone", std::u16string(u"a") + char16_t(0xD83D) + u"b",
         "a\xED\xA0\xBD"
         "b"},
        {"a low surrogate alone", std::u16string(1, char16_t(0xDE00)), "\xED\xB8\x80"},
        {"a high surrogate at the end", std::u16string(u"x") + char16_t(0xD800), "x\xED\xA0\x80"},
        {"low before high: two halves", std::u16string{char16_t(0xDC00), char16_t(0xD800)},
         "\xED\xB0\x80\xED\xA0\x80"},
        {"empty", u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8FromUtf16(c.wide), c.utf8);
        std::u16string back;
        ASSERT_TRUE(Utf16FromUtf8(c.utf8, back));
        EXPECT_EQ(back, c.wide);
    }
}

// Bytes that are no UTF-8 (or WTF-8) are refused, never read as another name.
TEST(Utf16, BytesThatAreNoTextAreRefused)
{
    const std::pair<const char*, std::string> cases[] = {
        {"a lead byte alone", "a\xC3"},
        {"a follower alone", "\x80"},
        {"a lead without enough followers", "\xE6\x97"},
        {"an overlong slash", "\xC0\xAF"},
        {"an overlong three-byte form", "\xE0\x80\xAF"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"a lead byte that leads nothing", "\xF8\x88\x80\x80\x80"},
        {"a pair written as two halves", "\xED\xA0\xBD\xED\xB8\x80"},
        {"a code page 1251 name", "\xD8\xF2\xE0\xEC\xEF\xE5\xEB\xFC"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::u16string out;
        EXPECT_FALSE(Utf16FromUtf8(bytes, out));
    }
}

// What a terminal is given of a name: its characters as they are, and a '?'
// for each byte that is no character (a Linux name may hold any bytes).
TEST(Utf16, ShownTextKeepsCharactersAndMarksBrokenBytes)
{
    const struct
    {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"ASCII", "plain.rla", "plain.rla"},
        {"Greek, Japanese, emoji", "Ελλάδα 日本 😀", "Ελλάδα 日本 😀"},
        {"a code page 1251 byte", "\xC4.rla", "?.rla"},
        {"a sequence cut short", "a\xD0", "a?"},
        {"an overlong slash", "\xC0\xAF", "??"},
        {"a lone surrogate", "x\xED\xA0\x80y", "x???y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShownUtf8(c.text), c.shown);
    }
}
