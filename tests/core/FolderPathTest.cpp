/*
 * Tests which folder names and full paths are accepted, and how a path's missing folders are made
 * one level at a time. Path creation reaches the file system only through two callbacks, one
 * asking whether a folder exists and one making it. FakeFolders supplies both from sets in memory,
 * so the tests can refuse a folder and read back what was made, in order, without touching a disk.
 */
#include "core/FolderPath.h"

#include <gtest/gtest.h>

#include <set>

TEST(FolderPath, NamesFollowTheRules)
{
    struct Case
    {
        const char* name;
        bool valid;
    };
    // A full stop or blank is refused at either end of a name but allowed inside it. The last row
    // is not valid UTF-8 and still passes, so names are not checked for encoding.
    const Case cases[] = {
        {"Data", true},         {"Новая", true},  {"2003", true},    {"a b", true},
        {"x.rla", true},        {"", false},      {".cache", false}, {"name.", false},
        {"name ", false},       {" name", false}, {"\tname", false}, {"a\"b", false},
        {"a*b", false},         {"a/b", false},   {"a:b", false},    {"a<b", false},
        {"a>b", false},         {"a?b", false},   {"a\\b", false},   {"a|b", false},
        {"\xFF\x98\x80", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidFolderName(c.name), c.valid) << c.name;
}

// A file system in memory: the folders that exist, and those that may not be made.
class FakeFolders
{
  public:
    std::set<std::string> existing = {"C:\\", "C:\\Data"};
    std::set<std::string> refused;
    std::vector<std::string> made;
    // Both callbacks keep a pointer to this object, so it must outlive the FolderSystem it
    // returns.
    FolderSystem System()
    {
        return {[this](const std::string& path) { return existing.count(path) > 0; },
                [this](const std::string& path) {
                    // A refused folder is skipped silently: the callback returns nothing, so the
                    // refusal shows only in the path still not existing. Parents are not checked
                    // either, so a child could be made without one.
                    if (!refused.count(path) && !existing.count(path)) {
                        existing.insert(path);
                        made.push_back(path);
                    }
                }};
    }
};

TEST(FolderPath, TheGrammarOfAPath)
{
    struct Case
    {
        const char* path;
        int result;
    };
    const Case cases[] = {
        {"C:\\Data", kFolderGood},
        {"C:\\Data\\Новая\\2003", kFolderGood},
        {"C:\\", kFolderGood},
        {"Q:\\", kFolderGood}, // checked only: the drive is not asked for
        {"c:\\data", kFolderGood},
        {"C:\\Data\\", kFolderBadPath},
        {"C:\\Data\\\\x", kFolderBadPath},
        {"data\\2003", kFolderBadPath},
        {"C:/Data", kFolderBadPath},
        {"C:Data", kFolderBadPath},
        {"\\\\server\\share", kFolderBadPath},
        {"C:\\.cache", kFolderBadPath},
        {"C:\\Data\\x.", kFolderBadPath},
        {"C:\\Data\\x ", kFolderBadPath},
        {"C:\\Data:x", kFolderBadPath},
        {"C:", kFolderBadPath},
        {"", kFolderBadPath},
        {"1:\\x", kFolderBadPath},
    };
    for (const Case& c : cases) {
        FakeFolders folders;
        // With true as the second argument the path is only judged by its form, which is why the
        // absent drive Q: is good here and fails below.
        EXPECT_EQ(CreateFolderPath(c.path, true, folders.System()), c.result) << c.path;
        EXPECT_TRUE(folders.made.empty());
    }
}

TEST(FolderPath, CreatesEachMissingLevel)
{
    FakeFolders folders;
    EXPECT_EQ(CreateFolderPath("C:\\Data\\Новая\\2003", false, folders.System()), kFolderGood);
    EXPECT_EQ(folders.made, (std::vector<std::string>{"C:\\Data\\Новая", "C:\\Data\\Новая\\2003"}));

    // A level that cannot be made: the ones before it stay.
    FakeFolders refusing;
    refusing.refused = {"C:\\Data\\a\\b"};
    EXPECT_EQ(CreateFolderPath("C:\\Data\\a\\b\\c", false, refusing.System()), kFolderNotCreated);
    // The fake would have made C:\Data\a\b\c if asked, so its absence shows that the work stops at
    // the first level that fails.
    EXPECT_EQ(refusing.made, std::vector<std::string>{"C:\\Data\\a"});

    // A drive root that does not exist cannot be made.
    FakeFolders noDrive;
    EXPECT_EQ(CreateFolderPath("Q:\\", false, noDrive.System()), kFolderNotCreated);
    EXPECT_EQ(CreateFolderPath("C:\\", false, noDrive.System()), kFolderGood);
}
