#include "win/Text.h"
#include "core/DateRules.h"
#include "core/Platform.h"
#include "core/RecordFile.h"

#include "Holder.h"

#include "../core/FailureOf.h"
#include "../core/TempFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>
#include <thread>
#include <vector>

namespace {
// The names an update makes for a while (its temporary files, an older
// backup's second name) that stand in a folder now.
std::vector<std::string> NamesMadeIn(const TempFolder& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide(folder.Path("~stampel-*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(folder.Path(Narrow(found.cFileName)));
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Settings that stamp 15.06.2003 into every date line.
Settings Stamping(bool backup)
{
    Settings settings;
    settings.m_bUseGivenDate = 1;
    settings.m_dtGiven = ParseDate("15.06.2003");
    settings.m_bMakeBackup = backup;
    return settings;
}

// Updates a record; the code of the FileError it ends with, 0 when none.
unsigned UpdateFailure(const std::string& path, const Settings& settings)
{
    try {
        UpdateRecord(path, settings, ChooseDateRule(settings));
    } catch (const FileError& error) {
        return error.Code();
    }
    return 0;
}
} // namespace

// Another program that holds the record open without sharing: the update
// fails with the system's cause and changes nothing.
TEST(RecordFileOnWindows, AFileHeldOpenByAnotherProgramIsLeftAlone)
{
    TempFolder folder;
    const std::string path = folder.Path("held.rla");
    const std::string record = "$100\r\n01.02.2003\r\n";
    WriteBytes(path, record);
    HANDLE held =
        CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    Settings settings;
    const auto error =
        FailureOf<FileError>([&] { UpdateRecord(path, settings, ChooseDateRule(settings)); });
    if (error) {
        EXPECT_EQ(error->Code(), static_cast<unsigned>(ERROR_SHARING_VIOLATION));
    }
    CloseHandle(held);
    EXPECT_EQ(ReadBytes(path), record);
    EXPECT_FALSE(PathExists(folder.Path("held.bak")));
}

// A scanner, indexer or sync agent holds a record a moment (here a thread
// of the test opens it as they do: reading, sharing reading and writing,
// not deletion): the update waits for it, about a second at most in all,
// then stamps it; a record held for longer is reported after that second,
// untouched.
TEST(RecordFileOnWindows, ARecordHeldAMomentIsWaitedFor)
{
    struct Case
    {
        DWORD holdMs;
        bool stamped;
    };
    for (const Case c : {Case{300, true}, Case{5000, false}}) {
        SCOPED_TRACE(c.holdMs);
        TempFolder folder;
        const std::string path = folder.Path("held.rla");
        const std::string record = "$100\r\n01.02.2003\r\n";
        WriteBytes(path, record);
        Holder holder(path, c.holdMs);
        ASSERT_TRUE(holder.Holds());

        const ULONGLONG start = GetTickCount64();
        const unsigned failure = UpdateFailure(path, Settings());
        const ULONGLONG took = GetTickCount64() - start;
        holder.Release();

        if (c.stamped) {
            EXPECT_EQ(failure, 0u);
            EXPECT_NE(ReadBytes(path), record);
            EXPECT_EQ(ReadBytes(folder.Path("held.bak")), record);
            EXPECT_GE(took, 250u);
        } else {
            EXPECT_EQ(failure, static_cast<unsigned>(ERROR_SHARING_VIOLATION));
            EXPECT_EQ(ReadBytes(path), record);
            EXPECT_FALSE(PathExists(folder.Path("held.bak")));
            EXPECT_GE(took, 900u);
            EXPECT_LT(took, 2000u);
        }
    }
}

// The older backup held a moment the same way: the rename of the new
// backup over it waits, then the backup is made. Held for longer, the
// backup fails after about a second and, as stampel-cli chooses, the
// record stays as it was, the older backup whole; the held file's
// temporary second name cannot go while it is held, and is named.
TEST(RecordFileOnWindows, ABackupHeldAMomentIsWaitedFor)
{
    struct Case
    {
        DWORD holdMs;
        bool backupMade;
    };
    for (const Case c : {Case{300, true}, Case{5000, false}}) {
        SCOPED_TRACE(c.holdMs);
        TempFolder folder;
        const std::string path = folder.Path("x.rla"), backup = folder.Path("x.bak");
        const std::string record = "$100\r\n01.02.2003\r\n";
        WriteBytes(path, record);
        WriteBytes(backup, "older backup");
        Holder holder(backup, c.holdMs);
        ASSERT_TRUE(holder.Holds());

        Settings settings;
        RecordUpdateEvents events;
        events.backupFailed = [](const std::string&, unsigned) { return false; };
        std::vector<std::string> named;
        bool failed = false;
        const ULONGLONG start = GetTickCount64();
        try {
            UpdateRecord(path, settings, ChooseDateRule(settings), events);
        } catch (const NamesLeftError& error) {
            failed = true;
            named = error.Names();
        } catch (const BackupError&) {
            failed = true;
        }
        const ULONGLONG took = GetTickCount64() - start;
        // Whatever was left while the file was held is looked for now.
        const std::vector<std::string> left = NamesMadeIn(folder);
        holder.Release();

        EXPECT_EQ(failed, !c.backupMade);
        EXPECT_EQ(left, named);
        if (c.backupMade) {
            EXPECT_NE(ReadBytes(path), record);
            EXPECT_EQ(ReadBytes(backup), record);
            EXPECT_GE(took, 250u);
        } else {
            EXPECT_EQ(ReadBytes(path), record);
            EXPECT_EQ(ReadBytes(backup), "older backup");
            EXPECT_GE(took, 900u);
            EXPECT_LT(took, 2000u);
        }
    }
}

// As the window program chooses, the update goes on without a new backup
// when the older one is held: the record gets its new content, the older
// backup stays whole, and the second name it was given meanwhile, which
// cannot go while it is held, is named.
TEST(RecordFileOnWindows, GoingOnWithoutABackupNamesWhatTheHeldOneLeft)
{
    TempFolder folder;
    const std::string path = folder.Path("x.rla"), backup = folder.Path("x.bak");
    const std::string record = "$100\r\n01.02.2003\r\n";
    WriteBytes(path, record);
    WriteBytes(backup, "older backup");
    Holder holder(backup, 5000);
    ASSERT_TRUE(holder.Holds());

    Settings settings;
    RecordUpdateEvents events;
    unsigned backupFailures = 0;
    events.backupFailed = [&](const std::string&, unsigned) { return ++backupFailures > 0; };
    std::vector<std::string> named;
    events.namesLeft = [&](const std::vector<std::string>& names) { named = names; };
    UpdateRecord(path, settings, ChooseDateRule(settings), events);
    const std::vector<std::string> left = NamesMadeIn(folder);
    holder.Release();

    EXPECT_EQ(backupFailures, 1u);
    EXPECT_NE(ReadBytes(path), record);
    EXPECT_EQ(ReadBytes(backup), "older backup");
    EXPECT_FALSE(left.empty());
    EXPECT_EQ(named, left);
}

// A reserved device name reaches the device where Windows reads the path
// the short way (a bare or relative name): it is no record, and says so like
// a folder or a pipe does, whatever the device. A file of such a name on
// disk (another system made it, a folder's listing gives it) is read in the
// long form as the file it is: a record like any other.
TEST(RecordFileOnWindows, ADeviceNameIsNoRecordButAFileSoNamedIs)
{
    TempFolder folder;
    const std::string record = "$100\r\n01.02.2003\r\n";
    const Settings settings = Stamping(true);
    for (const char* device :
         {"CON", "PRN", "AUX", "NUL", "COM1", "COM9", "LPT1", "LPT9", "con", "Nul"}) {
        SCOPED_TRACE(device);
        const unsigned failure = UpdateFailure(device, settings);
        EXPECT_EQ(failure, kErrorNotRegularFile) << GetSystemErrorText(failure);

        const std::string path = folder.Path(std::string(device) + ".rla");
        {
            File file(path, File::Mode::CreateNew);
            file.Write(record.data(), record.size());
            file.Close();
        }
        UpdateRecord(path, settings, ChooseDateRule(settings));
        EXPECT_EQ(ReadWholeFile(path), "$100\r\n15.06.2003\r\n");
        EXPECT_EQ(ReadWholeFile(folder.Path(std::string(device) + ".bak")), record);
        RemoveFile(path);
        RemoveFile(folder.Path(std::string(device) + ".bak"));
    }
}

// A record reached through a symbolic link is the file the link names: it
// is updated beside itself, with its backup there, and the link stays.
TEST(RecordFileOnWindows, ALinkLeadsToTheRecordItNames)
{
    TempFolder folder;
    CreateDirectoryW(Wide(folder.Path("real")).c_str(), nullptr);
    const std::string record = folder.Path("real\\x.rla");
    const std::string link = folder.Path("link.rla");
    const std::string old = "$100\r\n01.02.2003\r\n";
    WriteBytes(record, old);
    if (!CreateSymbolicLinkW(Wide(link).c_str(), Wide(record).c_str(), 0))
        GTEST_SKIP() << "this system makes no symbolic link here (error " << GetLastError() << ")";
    // Wine 8 makes the link but cannot open a file through it.
    HANDLE through = CreateFileW(Wide(link).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (through == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "this system opens no file through the symbolic link it made (error "
                     << GetLastError() << ")";
    CloseHandle(through);
    Settings settings;
    UndoFacts done;
    UpdateRecord(link, settings, ChooseDateRule(settings), {}, nullptr, &done);
    EXPECT_NE(ReadBytes(record), old);
    EXPECT_EQ(ReadBytes(folder.Path("real\\x.bak")), old);
    EXPECT_FALSE(PathExists(folder.Path("link.bak")));
    EXPECT_TRUE(GetFileAttributesW(Wide(link).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);

    // Undone, and then updated and restored, through the link: the backup
    // beside the file goes back there, and the link stays a link.
    UndoUpdate(link, done);
    EXPECT_EQ(ReadBytes(record), old);
    UpdateRecord(link, settings, ChooseDateRule(settings));
    RestoreRecordFile(link);
    EXPECT_EQ(ReadBytes(record), old);
    EXPECT_FALSE(PathExists(folder.Path("real\\x.bak")));
    EXPECT_TRUE(GetFileAttributesW(Wide(link).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST(RecordFileOnWindows, SystemErrorTextIsTheSystemsOwn)
{
    const std::string text = GetSystemErrorText(ERROR_FILE_NOT_FOUND);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    wchar_t expected[512] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), expected,
                   static_cast<DWORD>(std::size(expected)), nullptr);
    EXPECT_EQ(text, Narrow(expected));
    EXPECT_EQ(GetSystemErrorText(0), "");
}

// What the system says the files are decides: x.BAK's backup path x.bak is
// the record itself, so no backup is made (and the record is not lost).
TEST(RecordFileOnWindows, ARecordNamedLikeItsBackupKeepsItself)
{
    TempFolder folder;
    const std::string path = folder.Path("x.BAK");
    WriteBytes(path, "$100\r\n01.02.2003\r\n");
    Settings settings;
    settings.m_bUseGivenDate = 1;
    settings.m_dtGiven.SetDateTime(2004, 1, 1, 0, 0, 0);
    unsigned refused = 0;
    RecordUpdateEvents events;
    events.backupFailed = [&](const std::string&, unsigned code) {
        refused = code;
        return true;
    };
    UpdateRecord(path, settings, ChooseDateRule(settings), events);
    EXPECT_EQ(refused, kErrorBackupIsRecord);
    EXPECT_EQ(ReadBytes(path), "$100\r\n01.01.2004\r\n");
}

// The attributes the user set stay on the new content.
TEST(RecordFileOnWindows, HiddenAndSystemAttributesStay)
{
    TempFolder folder;
    const std::string path = folder.Path("hidden.rla");
    WriteBytes(path, "$100\r\n01.02.2003\r\n");
    ASSERT_TRUE(
        SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    Settings settings;
    UpdateRecord(path, settings, ChooseDateRule(settings));
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_NE(ReadBytes(path), "$100\r\n01.02.2003\r\n");
    SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(Wide(folder.Path("hidden.bak")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

namespace {
// Gives a file an access list of its own, cut off from its folder's: the
// given entries for Everyone, in their order.
void SetOwnAccessList(const std::string& path,
                      std::initializer_list<std::pair<ACCESS_MODE, DWORD>> entries)
{
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ASSERT_TRUE(
        AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    std::vector<DWORD> bytes(256);
    auto* list = reinterpret_cast<PACL>(bytes.data());
    ASSERT_TRUE(
        InitializeAcl(list, static_cast<DWORD>(bytes.size() * sizeof(DWORD)), ACL_REVISION));
    for (const auto& [mode, rights] : entries)
        ASSERT_TRUE(mode == DENY_ACCESS
                        ? AddAccessDeniedAce(list, ACL_REVISION, rights, everyone)
                        : AddAccessAllowedAce(list, ACL_REVISION, rights, everyone));
    std::wstring name = Wide(path);
    EXPECT_EQ(SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, list, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    FreeSid(everyone);
}

// A file's access list as bytes, and whether it is cut off from its folder's.
std::pair<std::string, bool> AccessListOf(const std::string& path)
{
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR security = nullptr;
    std::wstring name = Wide(path);
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &list, nullptr, &security) != ERROR_SUCCESS)
        return {};
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(security, &control, &revision);
    // Its own entries, not those its folder hands down.
    std::string bytes;
    for (DWORD i = 0; list && i < list->AceCount; ++i) {
        void* entry = nullptr;
        GetAce(list, i, &entry);
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (!(header->AceFlags & INHERITED_ACE))
            bytes.append(static_cast<const char*>(entry), header->AceSize);
    }
    LocalFree(security);
    return {bytes, (control & SE_DACL_PROTECTED) != 0};
}

} // namespace

// The new content is a new file: it keeps the record's creation time. (A
// Linux file system keeps no creation time that can be set: under Wine this
// is not seen.)
TEST(RecordFileOnWindows, ARecordKeepsItsCreationTime)
{
    TempFolder folder;
    const std::string path = folder.Path("a.rla");
    WriteBytes(path, "$100\r\n01.02.2003\r\n");
    HANDLE file =
        CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const FILETIME created = {0x3A0E0000u, 0x01C073A8u}; // 1 January 2001
    ASSERT_TRUE(SetFileTime(file, &created, nullptr, nullptr));
    CloseHandle(file);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data));
    if (data.ftCreationTime.dwHighDateTime != created.dwHighDateTime)
        GTEST_SKIP() << "this file system keeps no creation time of a file's own";
    const Settings settings = Stamping(true);
    UpdateRecord(path, settings, ChooseDateRule(settings));
    EXPECT_EQ(ReadBytes(path), "$100\r\n15.06.2003\r\n");
    ASSERT_TRUE(GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.ftCreationTime.dwHighDateTime, created.dwHighDateTime);
    EXPECT_EQ(data.ftCreationTime.dwLowDateTime, created.dwLowDateTime);
}

// An access list of the record's own (its entries, inheritance turned off)
// stays with the new content. Wine keeps no list of a file's own: it reads
// back one made from the Unix permissions, so there this is not seen.
TEST(RecordFileOnWindows, ARecordKeepsItsOwnAccessList)
{
    TempFolder folder;
    const std::string path = folder.Path("a.rla");
    WriteBytes(path, "$100\r\n01.02.2003\r\n");
    SetOwnAccessList(path, {{DENY_ACCESS, FILE_WRITE_EA}, {GRANT_ACCESS, FILE_ALL_ACCESS}});
    const auto before = AccessListOf(path);
    if (!before.second)
        GTEST_SKIP() << "this system keeps no access list of a file's own";
    const Settings settings = Stamping(true);
    UpdateRecord(path, settings, ChooseDateRule(settings));
    EXPECT_EQ(ReadBytes(path), "$100\r\n15.06.2003\r\n");
    EXPECT_EQ(AccessListOf(path), before);
}

// An access list that would deny us the new file (we could neither put it
// in the record's place nor take it away) is never written: the record
// stays as it was, and nothing is left beside it.
TEST(RecordFileOnWindows, AnAccessListThatDeniesUsTheFileLeavesTheRecordAlone)
{
    TempFolder folder;
    const std::string path = folder.Path("a.rla");
    WriteBytes(path, "$100\r\n01.02.2003\r\n");
    SetOwnAccessList(path, {{DENY_ACCESS, DELETE}, {GRANT_ACCESS, FILE_ALL_ACCESS}});
    if (!AccessListOf(path).second)
        GTEST_SKIP() << "this system keeps no access list of a file's own";
    const unsigned failure = UpdateFailure(path, Stamping(false));
    EXPECT_EQ(failure, kErrorSettingsNotKept) << GetSystemErrorText(failure);
    EXPECT_EQ(ReadBytes(path), "$100\r\n01.02.2003\r\n");
    EXPECT_EQ(ListFolder(folder.Path()).size(), 1u);
    SetOwnAccessList(path, {{GRANT_ACCESS, FILE_ALL_ACCESS}}); // for the clean-up
}
