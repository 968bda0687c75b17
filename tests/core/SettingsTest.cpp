/*
 * Checks the settings file byte by byte and then its life on the disk. The file is three flags of
 * four bytes, low byte first, then the folder with its length in front, in code page 1251 or,
 * where that cannot hold it, in UTF-16. Bytes and Utf16Form build the expected files, while
 * Decoded reads bytes into a new Settings. The SettingsOnDisk tests work on real files through
 * Load, Save and LoadOrResetAt. The last tests look at the order of the system calls in a save and
 * at where the file is placed.
 */
#include "core/Cp1251.h"
#include "core/Platform.h"
#include "core/Settings.h"

#include "FailureOf.h"
#include "TempFolder.h"
#include "TracedCalls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace {

// All three flags at 1, as in the defaults. The size 12 is given because the literal holds zero
// bytes, and without it the string would end after the first byte.
const std::string kFlags = std::string("\x01\0\0\0\x01\0\0\0\x01\0\0\0", 12);

// Takes ints so that values such as 0xFF can be listed without a narrowing error where char is
// signed. The cast keeps the low eight bits.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

// The UTF-16 form of a string: 0xFF 0xFFFE, the length in units, the units.
std::string Utf16Form(std::initializer_list<int> length, const std::u16string& units)
{
    // The length comes as ready bytes and not as a number, so each test states the prefix form it
    // expects.
    std::string bytes = Bytes({0xFF, 0xFE, 0xFF}) + Bytes(length);
    // Each unit goes low byte first: 0x0414 becomes 14 04. A character outside the basic plane,
    // such as 😀, is two units and so four bytes.
    for (const char16_t unit : units)
        bytes += Bytes({unit & 0xFF, unit >> 8});
    return bytes;
}

// Starts from the defaults, and lets the SettingsFormatError of a damaged file through to the
// test.
Settings Decoded(const std::string& bytes)
{
    Settings settings;
    DecodeSettings(bytes, settings);
    return settings;
}

} // namespace

TEST(SettingsFile, DefaultsBeforeLoading)
{
    const Settings settings;
    EXPECT_EQ(settings.m_bReplace100, 1);
    EXPECT_EQ(settings.m_bReplace101, 1);
    EXPECT_EQ(settings.m_bMakeBackup, 1);
    EXPECT_EQ(settings.m_strFolder, "");
    EXPECT_EQ(settings.m_bUseGivenDate, 0);
    EXPECT_EQ(settings.m_dtGiven.GetStatus(), DateValue::valid);
}

TEST(SettingsFile, EncodesFlagsAndFolderWithTheShortestPrefix)
{
    Settings settings;
    settings.m_bReplace100 = 0;
    settings.m_bReplace101 = 1;
    // A flag is stored as the whole 32-bit number, not cut down to 0 or 1, so -2 becomes FE FF FF
    // FF. The folder below is 10 characters and has the prefix 10, though its UTF-8 form is 16
    // bytes.
    settings.m_bMakeBackup = -2;
    settings.m_strFolder = "C:\\Данные\\";
    // The file holds code page 1251, the bytes every earlier build wrote.
    EXPECT_EQ(EncodeSettings(settings),
              Bytes({0, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 10}) +
                  "C:\\\xC4\xE0\xED\xED\xFB\xE5\\");

    struct Case
    {
        std::size_t length;
        std::string prefix;
    };
    // One byte reaches 254, as 0xFF announces a 16-bit length. That reaches only 65533: 0xFFFE
    // after the 0xFF would read as the mark of the UTF-16 form, and 0xFFFF announces 32 bits. So
    // 65534 is already written with 32 bits, and 70000, which is 0x11170, as 70 11 01 00.
    const Case cases[] = {
        {0, Bytes({0})},
        {254, Bytes({254})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {65533, Bytes({0xFF, 0xFD, 0xFF})},
        {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        settings.m_strFolder = std::string(c.length, 'a');
        const std::string bytes = EncodeSettings(settings);
        // The first 12 bytes are the flags, so the prefix starts at 12.
        EXPECT_EQ(bytes.substr(12, c.prefix.size()), c.prefix);
        EXPECT_EQ(bytes.size(), 12 + c.prefix.size() + c.length);
        EXPECT_EQ(Decoded(bytes).m_strFolder, settings.m_strFolder);
    }
}

// A folder the code page cannot hold is written in the UTF-16 form, which
// the reader (and every earlier build's) takes; its prefix steps as the
// one-byte form's does, and 0xFFFE is a length there like any other.
TEST(SettingsFile, AFolderOutsideTheCodePageIsWrittenInUtf16)
{
    Settings settings;
    // The sign № is in the code page, but a single character that is not turns the whole folder
    // into UTF-16.
    settings.m_strFolder = "C:\\Ελλάδα №2\\日本😀\\";
    const std::u16string units = u"C:\\Ελλάδα №2\\日本😀\\";
    // The length counts units and not characters, so 😀 adds two to it.
    EXPECT_EQ(EncodeSettings(settings).substr(12),
              Utf16Form({static_cast<int>(units.size())}, units));
    EXPECT_EQ(Decoded(EncodeSettings(settings)).m_strFolder, settings.m_strFolder);

    const struct
    {
        std::size_t length;
        std::string prefix;
    } cases[] = {
        {254, Bytes({0xFF, 0xFE, 0xFF, 254})},
        {255, Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00})},
        {65534, Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF})},
        {65535, Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // The Ω forces the UTF-16 form and is one unit, so the folder has exactly c.length units,
        // and each takes two bytes in the file.
        settings.m_strFolder = "Ω" + std::string(c.length - 1, 'a');
        const std::string bytes = EncodeSettings(settings);
        EXPECT_EQ(bytes.substr(12, c.prefix.size()), c.prefix);
        EXPECT_EQ(bytes.size(), 12 + c.prefix.size() + 2 * c.length);
        EXPECT_EQ(Decoded(bytes).m_strFolder, settings.m_strFolder);
    }
}

TEST(SettingsFile, ReadsEveryPrefixForm)
{
    struct Case
    {
        const char* name;
        std::string stored;
        std::string folder;
    };
    // The reader takes longer prefixes than the writer would choose: a length of 3 may come in 8,
    // 16, 32 or 64 bits. The folder ends at the first zero even if the length says more, and bytes
    // after the counted ones are ignored. A lone surrogate, 0xD800, is kept as the three bytes ED
    // A0 80.
    const Case cases[] = {
        {"byte", Bytes({3}) + "abc", "abc"},
        {"code page 1251", Bytes({3, 0xC4, 0xB9, 0x5C}), "Д№\\"},
        {"16 bits for a short string", Bytes({0xFF, 3, 0}) + "abc", "abc"},
        {"32 bits", Bytes({0xFF, 0xFF, 0xFF, 3, 0, 0, 0}) + "abc", "abc"},
        {"64 bits",
         Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 0, 0, 0, 0}) + "abc", "abc"},
        {"cut at a zero byte", Bytes({5}) + std::string("ab\0cd", 5), "ab"},
        {"bytes after the string", Bytes({2}) + "abXYZ", "ab"},
        {"UTF-16", Bytes({0xFF, 0xFE, 0xFF, 3, 0x10, 0x04, 0x4F, 0x04, 0x5C, 0x00}), "Ая\\"},
        {"UTF-16, 16-bit length", Bytes({0xFF, 0xFE, 0xFF, 0xFF, 2, 0, 0x43, 0x00, 0x3A, 0x00}),
         "C:"},
        {"UTF-16, 32-bit length",
         Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0x01, 0x04}), "Ё"},
        {"UTF-16 outside the code page", Bytes({0xFF, 0xFE, 0xFF, 3, 0x41, 0, 0xE4, 0, 0x3A, 0x26}),
         "Aä☺"},
        {"UTF-16 with a lone surrogate", Bytes({0xFF, 0xFE, 0xFF, 2, 0x41, 0, 0x00, 0xD8}),
         "A\xED\xA0\x80"},
        {"UTF-16 cut at a zero", Bytes({0xFF, 0xFE, 0xFF, 2, 0x41, 0, 0, 0}), "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags 7, 0 and 1 show that the reader too keeps the number as it is.
        const Settings settings = Decoded(Bytes({7, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}) + c.stored);
        EXPECT_EQ(settings.m_bReplace100, 7);
        EXPECT_EQ(settings.m_bReplace101, 0);
        EXPECT_EQ(settings.m_bMakeBackup, 1);
        EXPECT_EQ(settings.m_strFolder, c.folder);
    }
}

TEST(SettingsFile, RefusesDamagedFiles)
{
    // Cut flags, flags without a folder, and lengths that promise more than the file holds. The
    // huge ones must be refused with the same error as the small ones, and not fail on an attempt
    // to make room for them.
    const std::string cases[] = {
        kFlags.substr(0, 11),
        kFlags,
        kFlags + Bytes({5}) + "abc",
        kFlags + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0, 0, 0, 0}),
        kFlags + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                        0xFF, 0xFF, 0xFF}),
        kFlags +
            Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}) +
            "abc",
        kFlags + Bytes({0xFF, 0xFE, 0xFF, 2, 0x41, 0}),
        kFlags + Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                        0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0,    0,    0,    0,    0x41, 0}),
    };
    for (const std::string& bytes : cases) {
        // The bytes include zeros and others that cannot be printed, so they are shown escaped.
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_THROW(Decoded(bytes), SettingsFormatError);
    }
}

TEST(SettingsFile, EveryCutOfAGoodFileIsRefused)
{
    Settings settings;
    settings.m_strFolder = std::string(300, 'x');
    const std::string bytes = EncodeSettings(settings);
    // The file is 12 + 3 + 300 = 315 bytes, so the cuts fall inside the flags, inside the 16-bit
    // prefix and at every place in the folder.
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_THROW(Decoded(bytes.substr(0, length)), SettingsFormatError) << length;
    EXPECT_EQ(Decoded(bytes).m_strFolder, settings.m_strFolder);
}

TEST(SettingsFile, RandomBytesGiveAFolderNoLongerThanTheFile)
{
    // A fixed seed gives the same 20000 inputs on each run, so a failure can be repeated.
    std::mt19937 random(20031506);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(random() % 40, '\0');
        // At least about one byte in four is 0xFF, so that the longer prefix forms come up often
        // enough.
        for (char& byte : bytes)
            byte = static_cast<char>(random() % 4 == 0 ? 0xFF : random());
        // Refusing the bytes is as good an outcome as reading them; any other exception fails the
        // test.
        try {
            // Each byte or UTF-16 unit is at most three bytes of UTF-8.
            EXPECT_LE(Decoded(bytes).m_strFolder.size(), 3 * bytes.size());
        } catch (const SettingsFormatError&) {
        }
    }
}

// The start-up read as the window program makes it: Load, else the
// defaults written with Save.
void LoadOrResetAt(Settings& settings, const std::string& path, const std::string& folder)
{
    // Both calls work on the same object that is reset, so Save writes the defaults that were just
    // put in place.
    settings.LoadOrReset([&] { settings.Load(path); }, [&] { settings.Save(path); }, folder);
}

class SettingsOnDisk : public testing::Test
{
  protected:
    TempFolder folder;
    // Built from folder, so it must be declared after it. Each test gets a new fixture, and with
    // it a folder without a settings file.
    std::string path = folder.Path("Stampel.ini");
    std::string exeFolder = "C:\\Программы\\Штампель\\";
};

TEST_F(SettingsOnDisk, FirstStartWritesTheDefaults)
{
    Settings settings;
    LoadOrResetAt(settings, path, exeFolder);
    EXPECT_EQ(settings.m_strFolder, exeFolder);
    const std::string stored = Cp1251FromUtf8(exeFolder);
    // The stored folder is 22 bytes long, so the one-byte prefix is enough.
    EXPECT_EQ(ReadBytes(path), kFlags + Bytes({static_cast<int>(stored.size())}) + stored);
}

TEST_F(SettingsOnDisk, AFileOfTheFlagsAloneGivesAllDefaults)
{
    // The flags read as zeros but the folder is missing, so the file counts as damaged. The checks
    // below show that none of those zeros stays: all flags are 1 again, and the file is rewritten
    // with the defaults.
    WriteBytes(path, std::string(12, '\0'));
    Settings settings;
    LoadOrResetAt(settings, path, exeFolder);
    EXPECT_EQ(settings.m_bReplace100, 1);
    EXPECT_EQ(settings.m_bReplace101, 1);
    EXPECT_EQ(settings.m_bMakeBackup, 1);
    EXPECT_EQ(settings.m_strFolder, exeFolder);
    EXPECT_EQ(ReadBytes(path), EncodeSettings(settings));
}

TEST_F(SettingsOnDisk, AGoodFileIsReadAndLeftAsItIs)
{
    // The length 4 covers "D:\\x" alone. Loading neither reads nor removes the bytes behind it;
    // only the Save further down drops them.
    const std::string stored =
        Bytes({0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 4}) + "D:\\x" + "trailing";
    WriteBytes(path, stored);
    Settings settings;
    LoadOrResetAt(settings, path, exeFolder);
    EXPECT_EQ(settings.m_bReplace100, 0);
    EXPECT_EQ(settings.m_bReplace101, 5);
    EXPECT_EQ(settings.m_bMakeBackup, 0);
    EXPECT_EQ(settings.m_strFolder, "D:\\x");
    EXPECT_EQ(ReadBytes(path), stored);

    settings.Save(path);
    EXPECT_EQ(ReadBytes(path), Bytes({0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 4}) + "D:\\x");
}

TEST_F(SettingsOnDisk, AUtf16FolderIsWrittenBackInTheCodePage)
{
    // The units 0x0414 and 0x005C are "Д\\". Both are in the code page, so saving turns these four
    // bytes into two with a one-byte length.
    WriteBytes(path, kFlags + Bytes({0xFF, 0xFE, 0xFF, 2, 0x14, 0x04, 0x5C, 0x00}));
    Settings settings;
    LoadOrResetAt(settings, path, exeFolder);
    EXPECT_EQ(settings.m_strFolder, "Д\\");
    settings.Save(path);
    EXPECT_EQ(ReadBytes(path), kFlags + Bytes({2, 0xC4, 0x5C}));
}

TEST_F(SettingsOnDisk, AFolderOf255CharactersUsesThe16BitPrefix)
{
    Settings settings;
    // 254 letters and the separator make 255, the first length that no longer fits the one-byte
    // prefix.
    settings.m_strFolder = std::string(254, 'z') + "\\";
    settings.Save(path);
    EXPECT_EQ(ReadBytes(path), kFlags + Bytes({0xFF, 0xFF, 0x00}) + settings.m_strFolder);
    Settings loaded;
    loaded.Load(path);
    EXPECT_EQ(loaded.m_strFolder, settings.m_strFolder);
}

TEST_F(SettingsOnDisk, AnUnwritablePlaceKeepsTheDefaultsWithoutComplaint)
{
    const std::string nowhere = folder.Path("missing-folder/Stampel.ini");
    Settings settings;
    // Set away from its default, so that the 1 found afterwards can only come from the reset.
    settings.m_bReplace100 = 0;
    EXPECT_NO_THROW(LoadOrResetAt(settings, nowhere, exeFolder));
    EXPECT_EQ(settings.m_bReplace100, 1);
    EXPECT_EQ(settings.m_strFolder, exeFolder);
    // Only LoadOrReset swallows these failures; called directly, Save and Load report them.
    EXPECT_THROW(settings.Save(nowhere), FileError);
    EXPECT_THROW(settings.Load(nowhere), FileError);
}

// Saving replaces the file whole: a new file takes the name once written,
// so a crash never leaves half of one, and it has what the user set on the
// old one. A read-only file is refused and stays as it was.
TEST_F(SettingsOnDisk, SavingReplacesTheFileWholeWithWhatTheUserSetOnIt)
{
    Settings settings;
    settings.Save(path);
#ifndef _WIN32
    // Reading for the group but not for others, so that the check of the mode has something
    // particular to find on the new file.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
#endif
    FileFacts before;
    ASSERT_TRUE(LookAt(path, before, false));
    settings.m_strFolder = "D:\\records";
    settings.Save(path);
    FileFacts after;
    ASSERT_TRUE(LookAt(path, after, false));
    // Another identity means that a new file stands under the name, and the old one was not
    // written over in place.
    EXPECT_NE(after.identity, before.identity);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(ReadBytes(path), EncodeSettings(settings));
    // One entry in the folder: the file used for writing is gone after the save.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);

    // Taking away all write permissions makes the file read-only. Replacing it would still be
    // possible on Linux, where a rename depends on the rights of the folder, so the refusal has to
    // come from Save itself.
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    Settings changed = settings;
    changed.m_strFolder = "E:\\other";
    if (const auto error = FailureOf<FileError>([&] { changed.Save(path); })) {
        EXPECT_EQ(error->Code(), kErrorReadOnly);
    }
    EXPECT_EQ(ReadBytes(path), EncodeSettings(settings));
    // Makes the file writable again, since Windows does not delete a read-only file.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

#ifndef _WIN32
// A link to the settings (kept in a synced folder, say) leads to the file
// it names, which gets the new settings; the link stays.
TEST_F(SettingsOnDisk, ALinkLeadsToTheFileItNamesAndStays)
{
    const std::string real = folder.Path("real.ini");
    WriteBytes(real, EncodeSettings(Settings()));
    std::filesystem::create_symlink(real, path);
    Settings settings;
    settings.m_strFolder = "D:\\records";
    settings.Save(path);
    // A rename onto the link's own name would have left a plain file here and the old settings in
    // real.ini.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadBytes(real), EncodeSettings(settings));
}

// Run by the next test alone, under strace.
TEST(SettingsSaved, DISABLED_Once)
{
    // The path comes from the environment, which the next test sets. The prefix DISABLED_ keeps an
    // ordinary run, where the variable is not set, away from this line.
    Settings().Save(std::getenv("STAMPEL_SETTINGS_PATH"));
}

// The new settings are on the disk before they take the name, and the name
// before the save is done: a power cut leaves the old settings or the new.
TEST(SettingsSaved, AreOnTheDiskBeforeTheyTakeTheName)
{
    TempFolder folder;
    const std::string path = folder.Path("Stampel.ini");
    WriteBytes(path, "old");
    // The program runs itself with the filter set to the one disabled test, so the trace covers a
    // save in a process of its own.
    const std::vector<TracedCall> calls =
        TraceCalls({GetExePath(), "--gtest_also_run_disabled_tests",
                    "--gtest_filter=SettingsSaved.DISABLED_Once"},
                   "write,fsync,fdatasync,rename", folder.Path("trace"), {},
                   {{"STAMPEL_SETTINGS_PATH", path}});
    // Shows first that the traced run really saved; otherwise an empty list of steps would say
    // nothing about the order.
    ASSERT_EQ(ReadBytes(path), EncodeSettings(Settings()));
    std::vector<std::string> steps;
    for (const TracedCall& call : calls) {
        const std::string file = call.files.empty() ? "" : call.files[0];
        // Only calls on three things become steps: a rename to the settings path, work on the
        // temporary file, and a sync of the folder. Other writes, such as the test's own output,
        // are left out. fsync and fdatasync both count as a sync.
        if (call.name == "rename" && call.quoted.size() == 2 && call.quoted[1] == path)
            steps.push_back("rename");
        else if (file.rfind(folder.Path("~stampel-"), 0) == 0)
            steps.push_back(call.name == "write" ? "write" : "sync");
        else if (file == folder.Own() && call.name != "write")
            steps.push_back("folder synced");
    }
    // The list is compared whole, so a second write, or a write after the sync, fails as well. The
    // sync of the folder comes last because it is what makes the rename itself last.
    EXPECT_EQ(steps, (std::vector<std::string>{"write", "sync", "rename", "folder synced"}));
}
#endif

TEST(SettingsPath, IsBesideTheProgram)
{
    const std::string folder = GetExeFolder();
    // Must hold before back() is called, which is undefined on an empty string.
    ASSERT_FALSE(folder.empty());
    const char separator = folder.back();
    EXPECT_TRUE(separator == '\\' || separator == '/');
    EXPECT_EQ(SettingsPath(), folder + "Stampel.ini");
}

// Where the program may make files in its folder (a portable copy, a
// per-user installation), the settings stay beside it and nothing is made
// in the user's folder; where the system names no user's folder, likewise.
// (A folder the program may not write in is tried by settings_place_tests,
// as Wine's unprivileged account.)
TEST(SettingsPath, StaysBesideAProgramThatMayWriteInItsFolder)
{
    TempFolder folder;
    const std::string program = folder.Path("program") + kPathSeparator;
    const std::string user = folder.Path("user") + kPathSeparator;
    // Only the program's folder is made. The user's folder is left missing, so if it exists later,
    // SettingsPathIn has made it.
    ASSERT_EQ(CreateFolder(program), 0u);
    WriteBytes(program + "Stampel.ini", kFlags + Bytes({0}));

    EXPECT_EQ(SettingsPathIn(program, user), program + "Stampel.ini");
    EXPECT_EQ(SettingsPathIn(program, ""), program + "Stampel.ini");
    EXPECT_FALSE(PathExists(user));
    // The look at the folder leaves nothing behind.
    EXPECT_EQ(ListFolder(program).size(), 1u);
}
