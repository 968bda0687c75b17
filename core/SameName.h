#pragma once
// Whether two names lead to one place, decided by what the file system
// says rather than by spelling: a folder reached by two paths (a bind
// mount, a link) is one folder, and in a folder that ignores case (a FAT
// stick or a Windows share mounted on Linux; Windows itself) "x.bak" and
// "X.BAK" are one name, even where no file stands under it yet.

#include "core/Platform.h"

#include <string>
#include <unordered_map>

// A name as a folder that ignores case compares it: the letters of the
// Latin and Russian alphabets (UTF-8) in small letters.
std::string FoldCase(const std::string& name);

// Whether the folder that holds an existing file ignores case: the file's
// name in other capitals leads to a file there, and the folder holds no
// entry spelt so (fusefat gives the two spellings different numbers). A
// name without letters tells nothing: false.
bool FolderIgnoresCase(const std::string& existingFile);

// Compares places, each folder looked at once (a batch names thousands of
// records in a few folders; on a file server every look is a round trip).
class SameName
{
  public:
    // Whether the two paths, resolved already (ResolvedPath), name one
    // place, whether or not anything stands there.
    bool operator()(const std::string& first, const std::string& second);

  private:
    struct Folder
    {
        FileIdentity identity; // unknown where the folder cannot be looked at
        bool ignoresCase = false;
    };
    const Folder& FolderOfPath(const std::string& path);
    std::unordered_map<std::string, Folder> m_folders;
};
