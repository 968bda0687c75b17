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
