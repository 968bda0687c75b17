#include "core/BatchCollector.h"

#include "Records.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#ifndef _WIN32
#include <pthread.h>
#include <sys/stat.h>
#endif

namespace {

class Collect : public ::testing::Test
{
  protected:
    Collect()
    {
        std::filesystem::create_directories(FsPath(folder.Path("d")));
        record = folder.Write(Join("d", "x.rla"), kRecord);
        other = folder.Write(Join("d", "y.rla"), kRecord);
    }

    static std::string Join(const std::string& a, const std::string& b)
    {
        return a + kPathSeparator + b;
    }

    static std::vector<std::string> Paths(const BatchCollector& collector)
    {
        std::vector<std::string> paths;
        for (const BatchRecord& found : collector.Records())
            paths.push_back(found.path);
        return paths;
    }

    // The records' names in the order collected.
    static std::vector<std::string> Names(const BatchCollector& collector)
    {
        std::vector<std::string> names;
        for (const BatchRecord& found : collector.Records())
            names.push_back(Utf8Path(FsPath(found.path).filename()));
        return names;
    }

    // The folder's records in the order the system lists them.
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> names;
        for (const FolderEntry& entry : ListFolder(folder.Path("d")))
            names.push_back(entry.name);
        return names;
    }

    TempFolder folder;
    std::string record, other;
};

} // namespace

// One record is stamped once per batch, whatever names lead to it.
TEST_F(Collect, EachRecordOnceWhateverNamesLeadToIt)
{
    const std::string d = folder.Path("d");
    struct Case
    {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::size_t records;
    };
    const Case cases[] = {
        {"a file named twice", {record, record}, {}, 1},
        {"through . and ..", {record, Join(Join(Join(d, "."), ".."), Join("d", "x.rla"))}, {}, 1},
        {"a file, then its folder", {record}, {d}, 2},
        {"a folder twice", {}, {d, d}, 2},
        {"a folder twice, spelled apart", {}, {d, Join(Join(d, ".."), "d")}, 2},
        {"a folder, and a separator at its end", {}, {d, d + kPathSeparator}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchCollector collector;
        for (const std::string& file : c.files)
            collector.AddFile(file);
        for (const std::string& named : c.folders)
            collector.AddFolder(named);
        EXPECT_EQ(collector.Records().size(), c.records);
    }
}

// The first name met is the one kept, and the order is the order met.
TEST_F(Collect, TheFirstNameMetStaysInItsPlace)
{
    BatchCollector collector;
    collector.AddFile(other);
    collector.AddFolder(folder.Path("d"));
    collector.AddFile(record);
    ASSERT_EQ(collector.Records().size(), 2u);
    EXPECT_EQ(collector.Records()[0].path, other);
    EXPECT_EQ(collector.Records()[0].shownName, other);
    // x.rla came with the folder: its message names it bare.
    EXPECT_EQ(collector.Records()[1].shownName, "x.rla");
    EXPECT_EQ(collector.Records()[1].path, record);
}

// A name that leads to no file has no identity: it is not taken for any
// other, and named twice it is tried twice (and fails twice).
TEST_F(Collect, AMissingFileIsEqualToNone)
{
    BatchCollector collector;
    const std::string missing = folder.Path("missing.rla");
    collector.AddFile(missing);
    collector.AddFile(missing);
    collector.AddFile(record);
    EXPECT_EQ(Paths(collector), (std::vector<std::string>{missing, missing, record}));
}

// A folder's records are the names that end in ".rla", as the system lists
// them, a folder of that name too (to be tried and refused).
TEST_F(Collect, AFolderGivesItsRlaNamesInTheSystemsOrder)
{
    folder.Write(Join("d", "Z.RLA"), kRecord);
    folder.Write(Join("d", "copy.rla_old"), kRecord);
    folder.Write(Join("d", "note.txt"), "x");
    std::filesystem::create_directories(FsPath(folder.Path(Join("d", "sub.rla"))));
    std::vector<std::string> expected;
    for (const std::string& name : Listed())
        if (name != "copy.rla_old" && name != "note.txt")
            expected.push_back(name);
    BatchCollector collector;
    collector.AddFolder(folder.Path("d"));
    EXPECT_EQ(Names(collector), expected);
    EXPECT_EQ(expected.size(), 4u);
}

TEST_F(Collect, SubfoldersOnlyWhenAsked)
{
    std::filesystem::create_directories(FsPath(folder.Path(Join("d", "sub.rla"))));
    folder.Write(Join(Join("d", "sub.rla"), "deep.rla"), kRecord);
    const std::string d = folder.Path("d");
    for (const bool recursive : {false, true}) {
        SCOPED_TRACE(recursive);
        BatchCollector::Options options;
        options.recursive = recursive;
        BatchCollector collector(options);
        collector.AddFolder(d);
        std::vector<std::string> names = Names(collector);
        // The subfolder sub.rla is itself a name that ends in ".rla".
        EXPECT_EQ(names.size(), recursive ? 4u : 3u);
        EXPECT_EQ(std::count(names.begin(), names.end(), "deep.rla"), recursive ? 1 : 0);
    }
}

// Each folder's records, then each subfolder whole, in the order listed.
TEST_F(Collect, ATreeIsCollectedFolderByFolderInTheOrderListed)
{
    // d/a/1.rla, d/a/b/2.rla, d/c/3.rla beside d's own two records.
    std::filesystem::create_directories(FsPath(folder.Path(Join("d", Join("a", "b")))));
    std::filesystem::create_directories(FsPath(folder.Path(Join("d", "c"))));
    folder.Write(Join("d", Join("a", "1.rla")), kRecord);
    folder.Write(Join("d", Join("a", Join("b", "2.rla"))), kRecord);
    folder.Write(Join("d", Join("c", "3.rla")), kRecord);
    BatchCollector::Options options;
    options.recursive = true;
    BatchCollector collector(options);
    collector.AddFolder(folder.Path("d"));
    std::vector<std::string> expected;
    for (const std::string& name : Listed())
        if (name.ends_with(".rla"))
            expected.push_back(name);
    for (const FolderEntry& entry : ListFolder(folder.Path("d"))) {
        if (entry.name == "a") {
            expected.push_back("1.rla");
            expected.push_back("2.rla");
        } else if (entry.name == "c") {
            expected.push_back("3.rla");
        }
    }
    EXPECT_EQ(Names(collector), expected);
}

#ifndef _WIN32
// A tree deeper than a call per level could go on a small stack: the walk
// keeps its folders in a list. (On Windows a path of 32,767 characters
// reaches more than 5,000 levels; Linux's paths of 4,096 bytes allow
// about 2,000, so the stack here is small instead.)
TEST_F(Collect, ADeepTreeSpendsNoStack)
{
    constexpr int kLevels = 1500;
    std::string deepest = folder.Path("deep");
    std::filesystem::create_directory(deepest);
    for (int level = 0; level < kLevels; ++level) {
        deepest += "/d";
        ASSERT_EQ(::mkdir(deepest.c_str(), 0700), 0) << level;
    }
    WriteBytes(deepest + "/bottom.rla", kRecord);
    BatchCollector::Options options;
    options.recursive = true;
    BatchCollector collector(options);
    // 256 KiB of stack: a frame per level of about 200 bytes, the least a
    // call with its strings and listing takes, would need 300 KiB.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t walker;
    struct Walk
    {
        BatchCollector* collector;
        std::string top;
    } walk{&collector, folder.Path("deep")};
    ASSERT_EQ(pthread_create(
                  &walker, &attributes,
                  [](void* argument) -> void* {
                      auto* work = static_cast<Walk*>(argument);
                      work->collector->AddFolder(work->top);
                      return nullptr;
                  },
                  &walk),
              0);
    pthread_join(walker, nullptr);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(collector.Records().size(), 1u);
    EXPECT_EQ(collector.Records()[0].path, deepest + "/bottom.rla");
}
#endif

TEST_F(Collect, JoinedAsTypedOrWithoutADoubledSeparator)
{
    const std::string d = folder.Path("d") + kPathSeparator;
    for (const bool asTyped : {false, true}) {
        SCOPED_TRACE(asTyped);
        BatchCollector::Options options;
        options.joinAsTyped = asTyped;
        BatchCollector collector(options);
        collector.AddFolder(d);
        ASSERT_FALSE(collector.Records().empty());
        const std::string& path = collector.Records()[0].path;
        EXPECT_EQ(path.find(std::string(2, kPathSeparator)) != std::string::npos, asTyped) << path;
    }
}

TEST_F(Collect, AFolderThatCannotBeListedIsSaidAndTheOthersCollected)
{
    std::vector<std::string> failed;
    BatchCollector::Options options;
    options.folderFailed = [&](const FileError& error) { failed.push_back(error.Path()); };
    BatchCollector collector(options);
    const std::string missing = folder.Path("missing");
    collector.AddFolder(missing);
    collector.AddFolder(folder.Path("d"));
    EXPECT_EQ(failed, std::vector<std::string>{missing});
    EXPECT_EQ(collector.Records().size(), 2u);
    // Without a listener such a folder just gives nothing.
    BatchCollector quiet;
    quiet.AddFolder(missing);
    EXPECT_TRUE(quiet.Records().empty());
}

// The listing's own numbers are the files' identities, the ones a look at
// each file gives: else a record named with its folder would count twice.
TEST_F(Collect, TheListingTellsTheIdentityALookGives)
{
    folder.Write(Join("d", "Ελλάδα 日本.rla"), kRecord);
    std::filesystem::create_directories(FsPath(folder.Path(Join("d", "sub"))));
    for (const FolderEntry& entry : ListFolder(folder.Path("d"))) {
        SCOPED_TRACE(entry.name);
        FileFacts facts;
        ASSERT_TRUE(LookAt(Join(folder.Path("d"), entry.name), facts, true));
        EXPECT_TRUE(entry.identity.Known());
        EXPECT_EQ(entry.identity, facts.identity);
        EXPECT_EQ(entry.isFolder, facts.folder);
    }
}

// Other names of the same file: a second (hard) link and a symbolic link.
TEST_F(Collect, LinksLeadToTheSameRecord)
{
    const std::string hard = folder.Path(Join("d", "second.rla"));
    if (LinkFile(record, hard) != 0)
        GTEST_SKIP() << "this file system has no second names";
    std::error_code error;
    const std::string soft = folder.Path("soft.rla");
    std::filesystem::create_symlink(FsPath(record), FsPath(soft), error);
    BatchCollector collector;
    collector.AddFolder(folder.Path("d"));
    collector.AddFile(hard);
    if (!error)
        collector.AddFile(soft);
    else
        std::printf("no symbolic link here: %s\n", error.message().c_str());
    EXPECT_EQ(collector.Records().size(), 2u);
}

#ifdef _WIN32
// Windows compares names without case: X.RLA is x.rla.
TEST_F(Collect, ANameInAnotherCaseIsTheSameRecord)
{
    BatchCollector collector;
    collector.AddFile(record);
    collector.AddFile(folder.Path(Join("d", "X.RLA")));
    collector.AddFile(folder.Path(Join("D", "x.rla")));
    EXPECT_EQ(Paths(collector), std::vector<std::string>{record});
}
#else
// A folder link to a folder above does not make a loop.
TEST_F(Collect, AFolderLinkUpwardsIsEnteredOnce)
{
    std::filesystem::create_directory_symlink("..", FsPath(folder.Path(Join("d", "up"))));
    BatchCollector::Options options;
    options.recursive = true;
    BatchCollector collector(options);
    collector.AddFolder(folder.Path("d"));
    EXPECT_EQ(collector.Records().size(), 2u);
}
#endif
