// The order in which stampel-cli puts things on the disk, read from strace:
// every file that takes a name (a record's new content, a backup copied
// aside, the report) is synced after its last write and before the rename
// that gives it the name; the folders whose names changed are synced after
// their last rename and before the run shows its table, writes its report
// or ends. Whatever moment a power cut picks, no name leads to content that
// was never on the disk.
#ifndef _WIN32

#include "../core/Records.h"
#include "../core/TempFolder.h"
#include "../core/TracedCalls.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

// What puts content and names on the disk, and the end of the run.
const std::string kOrderCalls =
    "write,pwrite64,copy_file_range,fsync,fdatasync,rename,renameat,renameat2,exit_group";

// Where each file was last written, synced, and given its name.
struct FileSteps
{
    long lastWrite = -1;
    long synced = -1; // the last sync
};

std::string FolderOfPath(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

// Checks the order of one run's calls; returns how many renames it saw.
std::size_t ExpectSafeOrder(const std::vector<TracedCall>& calls, const std::string& report)
{
    std::map<std::string, FileSteps> files;
    std::map<std::string, long> lastRenameIn, folderSynced;
    long tableShown = -1, reportWritten = -1, end = -1;
    std::size_t renames = 0;
    for (long at = 0; at < static_cast<long>(calls.size()); ++at) {
        const TracedCall& call = calls[static_cast<std::size_t>(at)];
        if (call.name == "write" || call.name == "pwrite64") {
            if (call.files.empty())
                continue;
            files[call.files[0]].lastWrite = at;
            if (call.files[0] == "/dev/null" && tableShown < 0)
                tableShown = at;
            if (!report.empty() && FolderOfPath(call.files[0]) == FolderOfPath(report) &&
                call.files[0] != report && reportWritten < 0)
                reportWritten = at;
        } else if (call.name == "copy_file_range" && call.files.size() == 2) {
            files[call.files[1]].lastWrite = at;
        } else if (call.name == "fsync" || call.name == "fdatasync") {
            if (!call.files.empty()) {
                files[call.files[0]].synced = at;
                folderSynced[call.files[0]] = at;
            }
        } else if (call.name.rfind("rename", 0) == 0 && call.quoted.size() == 2) {
            ++renames;
            const std::string& from = call.quoted[0];
            const FileSteps& steps = files[from];
            // Content written under a temporary name is on the disk before
            // that file takes its real name.
            if (steps.lastWrite >= 0) {
                EXPECT_GT(steps.synced, steps.lastWrite) << from << " renamed unsynced";
                EXPECT_LT(steps.synced, at) << from;
            }
            lastRenameIn[FolderOfPath(call.quoted[1])] = at;
        } else if (call.name == "exit_group") {
            end = at;
        }
    }
    EXPECT_GT(end, 0);
    for (const auto& [folder, renamed] : lastRenameIn) {
        SCOPED_TRACE(folder);
        const auto synced = folderSynced.find(folder);
        if (synced == folderSynced.end()) {
            ADD_FAILURE() << "never synced";
            continue;
        }
        EXPECT_GT(synced->second, renamed);
        EXPECT_LT(synced->second, end);
        // The table and the report tell of work done: the records' names
        // are on the disk by then.
        if (report.empty() || folder != FolderOfPath(report)) {
            EXPECT_TRUE(tableShown < 0 || synced->second < tableShown);
            EXPECT_TRUE(reportWritten < 0 || synced->second < reportWritten);
        }
    }
    return renames;
}

} // namespace

TEST(CliOnDisk, EveryNameLeadsToContentOnTheDisk)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> injected;
        bool restore = false;
    };
    const Case cases[] = {
        {"backups over older ones, a report", {"--date", "15.06.2003"}, {}},
        {"no backup", {"--no-backup", "--date", "15.06.2003"}, {}},
        // A file system without hard links: the backups are copies, synced
        // as the new content is.
        {"no hard links", {"--date", "15.06.2003"}, {"-e", "inject=link:error=EPERM"}},
        {"a restore", {"--restore"}, {}, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempFolder top;
        const std::string folder = top.Path("records");
        std::filesystem::create_directory(folder);
        for (int i = 0; i < 5; ++i) {
            const std::string name = folder + "/r" + std::to_string(i);
            WriteBytes(name + ".rla", test.restore ? kStamped : kRecord);
            if (i % 2 == 0 || test.restore)
                WriteBytes(name + ".bak", test.restore ? kRecord : "older backup\r\n");
        }
        const std::string report = top.Path("reports/report.txt");
        std::filesystem::create_directory(top.Path("reports"));
        std::vector<std::string> tool = {STAMPEL_CLI_PATH, "--report", report};
        tool.insert(tool.end(), test.options.begin(), test.options.end());
        tool.push_back(folder);
        const std::vector<TracedCall> calls =
            TraceCalls(tool, kOrderCalls, top.Path("trace"), test.injected);
        const std::size_t renames = ExpectSafeOrder(calls, report);
        // Five records and the report.
        EXPECT_GE(renames, 6u);
        ASSERT_TRUE(std::filesystem::exists(report));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(ReadBytes(folder + "/r" + std::to_string(i) + ".rla"),
                      test.restore ? kRecord : kStamped);
    }
}

// What a failed sync does, with the failure injected: a file system that
// cannot sync at all is left to itself; a disk that fails to take a
// record's new content fails that record, which stays as it was with
// nothing of the update left; a folder whose names may not be on the disk
// is named, and the run fails, its rows standing.
TEST(CliOnDisk, AFailedSyncIsAFailureUnlessTheFileSystemCannotSync)
{
    struct Case
    {
        const char* name;
        const char* fault;
        int status;
        bool firstStamped;
        const char* said; // in the messages, or nothing said when empty
    };
    const Case cases[] = {
        {"no sync on this file system", "inject=fsync:error=EINVAL", 0, true, ""},
        {"not supported either", "inject=fsync:error=EOPNOTSUPP", 0, true, ""},
        {"the first record's content", "inject=fsync:error=EIO:when=1", 1, false,
         "Ошибка обновления полей реквизитов в файле {folder}/a.rla.\nОшибка ввода-вывода.\n"},
        {"a full disk at the first record", "inject=fsync:error=ENOSPC:when=1", 1, false,
         "Недостаточно места на диске.\n"},
        // Two records without backups: two file syncs, then the folder's.
        {"the folder", "inject=fsync:error=EIO:when=3", 1, true,
         "stampel-cli: Изменения в папке {folder}/ не удалось записать на диск.\nОшибка "
         "ввода-вывода.\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempFolder folder;
        WriteBytes(folder.Path("a.rla"), kRecord);
        WriteBytes(folder.Path("b.rla"), kRecord);
        const Finished run = RunToEnd({"strace", "-o", "/dev/null", "-e", test.fault,
                                       STAMPEL_CLI_PATH, "--no-backup", "--date", "15.06.2003",
                                       folder.Path("a.rla"), folder.Path("b.rla")},
                                      folder.Path("said.txt"));
        EXPECT_TRUE(run.ExitedWith(test.status)) << run.status << run.said;
        EXPECT_EQ(ReadBytes(folder.Path("a.rla")), test.firstStamped ? kStamped : kRecord);
        EXPECT_EQ(ReadBytes(folder.Path("b.rla")), kStamped);
        std::string said = test.said;
        if (const auto at = said.find("{folder}"); at != std::string::npos)
            said.replace(at, 8, folder.Own());
        if (said.empty()) {
            EXPECT_EQ(run.said.find("stampel-cli:"), std::string::npos) << run.said;
        } else {
            EXPECT_NE(run.said.find(said), std::string::npos) << run.said;
        }
        // The table still shows each record that has its new content.
        EXPECT_NE(run.said.find("b.rla"), std::string::npos);
        std::size_t names = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(folder.Path()))
            ++names;
        EXPECT_EQ(names, 2u) << "a temporary file left";
    }
}

// A dry run writes nothing, so it waits for no disk.
TEST(CliOnDisk, ADryRunSyncsNothing)
{
    TempFolder folder;
    WriteBytes(folder.Path("x.rla"), kRecord);
    const std::vector<TracedCall> calls =
        TraceCalls({STAMPEL_CLI_PATH, "--dry-run", "--date", "15.06.2003", folder.Own()},
                   kOrderCalls, folder.Path("trace"));
    for (const TracedCall& call : calls)
        EXPECT_TRUE(call.name != "fsync" && call.name != "fdatasync" &&
                    call.name.rfind("rename", 0) != 0)
            << call.name;
    EXPECT_EQ(ReadBytes(folder.Path("x.rla")), kRecord);
}

#endif
