#pragma once
// Folders deep enough that their paths pass MAX_PATH, as on a file
// server, made and filled through the program's own file layer (the C
// library's streams stop at MAX_PATH).

#include "core/Platform.h"
#include "win/Text.h"

#include <string>

// Writes a file through the program's own file layer.
inline void Put(const std::string& path, const std::string& bytes)
{
    File file(path, File::Mode::CreateOrEmpty);
    file.Write(bytes.data(), bytes.size());
    file.Close();
}

// A folder under `base` whose path is at least `length` characters long,
// made level by level. Its names are at most 60 characters (no name passes
// a file system's 255 bytes): Russian, Latin and Japanese ones in turn.
inline std::string DeepFolder(const std::string& base, std::size_t length)
{
    static const std::string kNames[] = {
        "Документы отдела кадров за две тысячи третий год, том первый",
        std::string(60, 'x'),
        "資料の保管場所資料の保管場所資料の保管場所",
    };
    std::string path = base;
    CreateFolder(path); // when it is not there yet
    for (std::size_t level = 0; Wide(path).size() < length; ++level) {
        path += "\\" + kNames[level % std::size(kNames)] + std::to_string(level);
        CreateFolder(path);
    }
    return path;
}
