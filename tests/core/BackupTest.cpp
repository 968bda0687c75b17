#include "core/Backup.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

TEST(BackupPath, ReplacesTheLastThreeCharactersOfTheNameAlone)
{
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\d\\x.rla", "C:\\d\\x.bak"},
        {"C:\\d\\x.ab", "C:\\d\\xbak"},
        {"/d/Запись.RLA", "/d/Запись.bak"},
        {"/d/Закон", "/d/Заbak"},
        // Fewer than four characters: ".bak" is added, so the backup never
        // names a file "bak" or a neighbour of the folder above.
        {"ab", "ab.bak"},
        {"/d/ab", "/d/ab.bak"},
        {"/d/abc", "/d/abc.bak"},
        {"/d/abcd", "/d/abak"},
        // Characters, not bytes: a name is UTF-8.
        {"/d/Закон", "/d/Заbak"},
        {"/d/Зак", "/d/Зак.bak"},
        {"/d/Ελλάδα😀", "/d/Ελλάbak"},
#ifdef _WIN32
        {"C:\\d\\ab", "C:\\d\\ab.bak"},
        {"C:ab", "C:ab.bak"},
#endif
    };
    for (const auto& [path, backup] : cases)
        EXPECT_EQ(BackupPath(path), backup) << path;
}
