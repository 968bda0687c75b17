#include <gtest/gtest.h>
#include <windows.h>

// Our strings are CP1251 bytes handed to the -A functions of Windows; they
// show right only when the ANSI code page is 1251.
TEST(WindowsPlatform, AnsiCodePageIs1251)
{
    EXPECT_EQ(GetACP(), 1251u);
}

TEST(WindowsPlatform, AnsiTextConvertsToTheRightUnicode)
{
    wchar_t wide[16] = {};
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "Штампель", -1, wide, 16), 9);
    EXPECT_STREQ(wide, L"\x0428\x0442\x0430\x043C\x043F\x0435\x043B\x044C");
}
