// stampel-cli.exe started as a script starts it: its arguments arrive in
// UTF-16, so a name outside the system's code page is the file meant, and
// its output into a file is code page 1251, as scripts read it.
#include "core/Cp1251.h"
#include "core/Platform.h"
#include "win/Text.h"

#include "CliRun.h"
#include "Holder.h"

#include "../core/Records.h"
#include "../core/TempFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>

namespace {
} // namespace

TEST(CliProgram, TakesNamesOutsideTheCodePageAsTheyAre)
{
    if (!PathExists(GetExeFolder() + "stampel-cli.exe"))
        GTEST_SKIP() << "stampel-cli.exe is not beside the test";
    TempFolder folder;
    const std::string names[] = {"Résumé.rla", "Resume.rla", "Ελλάδα №2.rla", "日本😀.rla"};
    for (const std::string& name : names)
        WriteBytes(folder.Path(name), kRecord);
    const std::string output = folder.Path("out.txt");
    EXPECT_EQ(RunCli("--date 15.06.2003 \"" + folder.Path("Résumé.rla") + "\" \"" +
                         folder.Path("Ελλάδα №2.rla") + "\" \"" + folder.Path("日本😀.rla") + "\"",
                     output),
              0u)
        << ReadBytes(output);
    EXPECT_EQ(ReadBytes(folder.Path("Résumé.rla")), kStamped);
    EXPECT_EQ(ReadBytes(folder.Path("Résumé.bak")), kRecord);
    EXPECT_EQ(ReadBytes(folder.Path("Ελλάδα №2.rla")), kStamped);
    EXPECT_EQ(ReadBytes(folder.Path("日本😀.rla")), kStamped);
    // The look-alike is never touched.
    EXPECT_EQ(ReadBytes(folder.Path("Resume.rla")), kRecord);
    EXPECT_FALSE(PathExists(folder.Path("Resume.bak")));

    // Redirected, the table is code page 1251: what it lacks is '?'.
    const std::string table = ReadBytes(output);
    EXPECT_NE(table.find(Cp1251FromUtf8(folder.Path("R?sum?.rla"))), std::string::npos) << table;
    EXPECT_NE(table.find(Cp1251FromUtf8(folder.Path("?????? №2.rla"))), std::string::npos);
    EXPECT_NE(table.find(Cp1251FromUtf8(folder.Path("???.rla"))), std::string::npos);
    EXPECT_EQ(table.rfind("#    \xD4\xE0\xE9\xEB ", 0), 0u) << table; // "Файл"
}

// A record that another program holds longer than the wait fails alone:
// it and its older backup stay as they were, the other records are
// stamped, and the batch takes about the second of waiting longer.
TEST(CliProgram, ARecordHeldLongerThanTheWaitFailsAlone)
{
    if (!CliIsBeside())
        GTEST_SKIP() << "stampel-cli.exe is not beside the test";
    TempFolder folder;
    const auto run = [&](const std::string& at, bool hold) {
        CreateFolder(at);
        for (const char* name : {"a.rla", "b.rla", "c.rla"})
            WriteBytes(at + "\\" + name, kRecord);
        WriteBytes(at + "\\b.bak", "older backup");
        std::optional<Holder> holder;
        if (hold)
            holder.emplace(at + "\\b.rla", 5000);
        const ULONGLONG start = GetTickCount64();
        const DWORD code = RunCli("--date 15.06.2003 \"" + at + "\\a.rla\" \"" + at +
                                      "\\b.rla\" \"" + at + "\\c.rla\"",
                                  at + "\\out.txt");
        const ULONGLONG took = GetTickCount64() - start;
        return std::pair<DWORD, ULONGLONG>{code, took};
    };
    const auto [freeCode, freeTook] = run(folder.Path("free"), false);
    EXPECT_EQ(freeCode, 0u);
    const std::string held = folder.Path("held");
    const auto [heldCode, heldTook] = run(held, true);
    EXPECT_EQ(heldCode, 1u) << ReadBytes(held + "\\out.txt");
    EXPECT_EQ(ReadBytes(held + "\\a.rla"), kStamped);
    EXPECT_EQ(ReadBytes(held + "\\c.rla"), kStamped);
    EXPECT_EQ(ReadBytes(held + "\\b.rla"), kRecord);
    EXPECT_EQ(ReadBytes(held + "\\b.bak"), "older backup");
    // The wait is about a second, never the five the file was held.
    EXPECT_GE(heldTook, freeTook + 800) << freeTook;
    EXPECT_LT(heldTook, freeTook + 2500) << freeTook;
}

// Two runs over one folder at once, many times: each record is stamped by
// one run at a time (the other meets it busy, or finds it replaced
// meanwhile, and leaves it alone); no backup is lost and no name is left.
// The hold is a lock of one byte past the data, kept through the backup.
// Under Wine a rename between two names of one file is POSIX rename(),
// which does nothing: this shows the logic, not NTFS.
TEST(CliProgram, TwoRunsOverOneFolderNeverMeetInOneRecord)
{
    if (!CliIsBeside())
        GTEST_SKIP() << "stampel-cli.exe is not beside the test";
    if (GetACP() != 1251)
        GTEST_SKIP() << "the runs' hold is the same in every language: tried under Russian only";
    constexpr int kRecords = 200;
    constexpr int kRounds = 6;
    TempFolder folder;
    const std::string records = folder.Path("records");
    CreateFolder(records);
    const auto content = [](int i, const char* date) {
        return "$100\r\n" + std::string(date) + "\r\n$101\r\n" + date + "\r\nrecord " +
               std::to_string(i) + "\r\n";
    };
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (FolderEntry& entry : ListFolder(records))
            RemoveFile(records + "\\" + entry.name);
        for (int i = 0; i < kRecords; ++i)
            WriteBytes(records + "\\r" + std::to_string(i) + ".rla", content(i, "01.02.2003"));
        DWORD codes[2];
        {
            StartedCli first("--date 01.01.2004 \"" + records + "\"", folder.Path("first.txt"));
            StartedCli second("--date 01.01.2004 \"" + records + "\"", folder.Path("second.txt"));
            codes[0] = first.Finish();
            codes[1] = second.Finish();
        }
        for (int run = 0; run < 2; ++run) {
            const std::string said = ReadBytes(folder.Path(run ? "second.txt" : "first.txt"));
            EXPECT_LE(codes[run], 1u) << said;
            // What a run may say of a record the other one had.
            for (const char* other : {"Резервная копия совпала", "сделанный при обработке"})
                EXPECT_EQ(said.find(Cp1251FromUtf8(other)), std::string::npos) << said;
        }
        int names = 0;
        for (const FolderEntry& entry : ListFolder(records)) {
            ++names;
            EXPECT_EQ(entry.name.rfind("~stampel-", 0), std::string::npos) << entry.name;
        }
        EXPECT_EQ(names, 2 * kRecords);
        for (int i = 0; i < kRecords; ++i) {
            const std::string name = records + "\\r" + std::to_string(i);
            EXPECT_EQ(ReadBytes(name + ".rla"), content(i, "01.01.2004")) << name;
            const std::string backup = ReadBytes(name + ".bak");
            EXPECT_TRUE(backup == content(i, "01.02.2003") || backup == content(i, "01.01.2004"))
                << name;
        }
    }
}
