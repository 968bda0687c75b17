#include "core/SameName.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(SameName, FoldsTheLettersOfBothAlphabets)
{
    const struct
    {
        const char* name;
        const char* folded;
    } cases[] = {
        {"X.BAK", "x.bak"},
        {"Отчёт ЁЖИК.RLA", "отчёт ёжик.rla"},
        {"АБВ ПРЯ", "абв пря"},
        {"日本 ΑΒΓ", "日本 ΑΒΓ"}, // other scripts stay as they are
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoldCase(c.name), c.folded) << c.name;
}

// Where names differ in case as files do (Linux; Windows ignores case), two
// spellings are two places; the same folder by another path is one folder.
TEST(SameName, ComparesFoldersByWhatTheyAreAndNamesAsTheFolderDoes)
{
    TempFolder folder;
    const std::string record = folder.Write("a.rla", "x");
    SameName same;
    EXPECT_TRUE(same(folder.Path("a.bak"), folder.Path("a.bak")));
#ifdef _WIN32
    EXPECT_TRUE(FolderIgnoresCase(record));
    EXPECT_TRUE(same(folder.Path("a.bak"), folder.Path("A.BAK")));
#else
    EXPECT_FALSE(FolderIgnoresCase(record));
    EXPECT_FALSE(same(folder.Path("a.bak"), folder.Path("A.BAK")));
    // The folder through a link to it (unresolved on purpose), a file not
    // made yet in it.
    std::filesystem::create_directory_symlink(folder.Own(), folder.Path("link"));
    EXPECT_TRUE(same(folder.Path("a.bak"), folder.Path("link/a.bak")));
#endif
    EXPECT_FALSE(same(folder.Path("a.bak"), folder.Path("b.bak")));
}
