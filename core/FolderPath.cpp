/*
 * Checks a folder path level by level and, unless only checking, makes each level through the
 * caller's FolderSystem before going one deeper.
 */
#include "core/FolderPath.h"

#include <algorithm>

namespace {
bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
} // namespace

bool IsValidFolderName(std::string_view name)
{
    if (name.empty())
        return false;
    for (char edge : {name.front(), name.back()})
        if (edge == '\t' || edge == ' ' || edge == '.')
            return false;
    return name.find_first_of("\"*/:<>?\\|") == std::string_view::npos;
}

int CreateFolderPath(const std::string& path, bool checkOnly, const FolderSystem& system)
{
    if (path.size() < 3 || !IsAsciiLetter(path[0]) || path[1] != ':' || path[2] != '\\')
        return kFolderBadPath;
    if (path.size() == 3)
        return checkOnly || system.exists(path) ? kFolderGood : kFolderNotCreated;
    std::size_t start = 3;
    for (;;) {
        // At the last level find gives npos, which min turns into the path's size: "C:\a\b" gives
        // the levels "C:\a" (end 4) and "C:\a\b" (end 6).
        const std::size_t end = std::min(path.find('\\', start), path.size());
        const std::string level = path.substr(0, end);
        // A bad name further down is found only after the levels above it were made; a checkOnly
        // call beforehand finds it first.
        if (!IsValidFolderName(std::string_view(path).substr(start, end - start)))
            return kFolderBadPath;
        if (!checkOnly) {
            system.create(level);
            if (!system.exists(level))
                return kFolderNotCreated;
        }
        if (end == path.size())
            return kFolderGood;
        start = end + 1;
        if (start == path.size())
            return kFolderBadPath; // a backslash at the end
    }
}
