#include "core/RecordFile.h"
#include "core/DateRules.h"
#include "core/Platform.h"

#include "../core/TempFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

// Another program that holds the record open without sharing: the update
// fails with the system's cause and changes nothing.
TEST(RecordFileOnWindows, AFileHeldOpenByAnotherProgramIsLeftAlone)
{
    TempFolder folder;
    const std::string path = folder.Path("held.rla");
    const std::string record = "$100\r\n01.02.2003\r\n";
    WriteBytes(path, record);
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    Settings settings;
    try {
        UpdateRecordFile(path, settings, ChooseDateRule(settings));
        ADD_FAILURE() << "no exception";
    } catch (const FileError& error) {
        EXPECT_EQ(error.Code(), static_cast<unsigned>(ERROR_SHARING_VIOLATION));
    }
    CloseHandle(held);
    EXPECT_EQ(ReadBytes(path), record);
    EXPECT_FALSE(PathExists(folder.Path("held.bak")));
}

TEST(RecordFileOnWindows, SystemErrorTextIsTheSystemsOwn)
{
    const std::string text = GetSystemErrorText(ERROR_FILE_NOT_FOUND);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    char expected[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), expected,
                   sizeof expected, nullptr);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(GetSystemErrorText(0), "");
}
