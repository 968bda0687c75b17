#pragma once
// The grammar of a folder path that the user may type, and the creation of
// its missing levels: a drive letter, a colon, a backslash, then folder
// names separated by single backslashes, with no backslash at the end.

#include <functional>
#include <string>
#include <string_view>

// One folder name: not empty; no tab, blank or full stop first or last;
// none of  " * / : < > ? \ |  anywhere. Other bytes (letters of code page
// 1251 among them) are allowed.
bool IsValidFolderName(std::string_view name);

// What CreateFolderPath asks of the file system.
struct FolderSystem
{
    std::function<bool(const std::string& path)> exists;
    // Makes one folder; its own result does not matter (exists decides).
    std::function<void(const std::string& path)> create;
};

// Results of CreateFolderPath.
constexpr int kFolderGood = 0;
constexpr int kFolderBadPath = 1;
constexpr int kFolderNotCreated = 2;

// Checks the path (and, unless checkOnly, creates each missing level from
// the drive down): kFolderGood, kFolderBadPath for a path or name against
// the grammar, kFolderNotCreated when a level (or a drive root) is not
// there after trying. Levels made before a failing one stay.
int CreateFolderPath(const std::string& path, bool checkOnly, const FolderSystem& system);
