#include "core/SameName.h"

#include <algorithm>

namespace {

// The other capitals of a name (small for capital and back), or the name
// itself where it has no letter.
std::string SwapCase(const std::string& name)
{
    std::string swapped = name;
    for (std::size_t at = 0; at < swapped.size(); ++at) {
        char& c = swapped[at];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return swapped;
}

} // namespace

std::string FoldCase(const std::string& name)
{
    std::string folded = name;
    for (std::size_t at = 0; at < folded.size(); ++at) {
        auto c = static_cast<unsigned char>(folded[at]);
        if (c >= 'A' && c <= 'Z') {
            folded[at] = static_cast<char>(c - 'A' + 'a');
            continue;
        }
        if (at + 1 >= folded.size())
            break;
        const auto next = static_cast<unsigned char>(folded[at + 1]);
        // А to П (D0 90-9F) become а to п (D0 B0-BF); Р to Я (D0 A0-AF)
        // become р to я (D1 80-8F); Ѐ to Џ (D0 80-8F), Ё among them,
        // become ѐ to џ (D1 90-9F).
        if (c == 0xD0 && next >= 0x90 && next <= 0x9F) {
            folded[at + 1] = static_cast<char>(next + 0x20);
        } else if (c == 0xD0 && next >= 0xA0 && next <= 0xAF) {
            folded[at] = '\xD1';
            folded[at + 1] = static_cast<char>(next - 0x20);
        } else if (c == 0xD0 && next >= 0x80 && next <= 0x8F) {
            folded[at] = '\xD1';
            folded[at + 1] = static_cast<char>(next + 0x10);
        }
        if (c >= 0xC0)
            ++at;
    }
    return folded;
}

bool FolderIgnoresCase(const std::string& existingFile)
{
    const std::string folder = FolderOf(existingFile);
    const std::string name = existingFile.substr(folder.size());
    const std::string swapped = SwapCase(name);
    if (swapped == name || !PathExists(folder + swapped))
        return false;
    // Found: the same name, or a file of its own spelt so.
    try {
        const std::vector<FolderEntry> entries = ListFolder(folder.empty() ? "." : folder);
        return std::none_of(entries.begin(), entries.end(),
                            [&](const FolderEntry& entry) { return entry.name == swapped; });
    } catch (const FileError&) {
        return false;
    }
}

const SameName::Folder& SameName::FolderOfPath(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const auto known = m_folders.find(folder);
    if (known != m_folders.end())
        return known->second;
    Folder facts;
    FileFacts looked;
    if (LookAt(folder.empty() ? "." : folder, looked, true))
        facts.identity = looked.identity;
    // Asked of a file with letters in its name that stands there: the
    // path's own, else one the folder lists.
    const std::string name = path.substr(folder.size());
    if (SwapCase(name) != name && PathExists(path)) {
        facts.ignoresCase = FolderIgnoresCase(path);
    } else {
        try {
            for (const FolderEntry& entry : ListFolder(folder.empty() ? "." : folder))
                if (SwapCase(entry.name) != entry.name) {
                    facts.ignoresCase = FolderIgnoresCase(folder + entry.name);
                    break;
                }
        } catch (const FileError&) {
            // Not listed: names are compared as they are spelt.
        }
    }
    return m_folders.emplace(folder, facts).first->second;
}

bool SameName::operator()(const std::string& first, const std::string& second)
{
    if (SamePlace(first, second))
        return true;
    const Folder& one = FolderOfPath(first);
    const Folder& other = FolderOfPath(second);
    if (!one.identity.Known() || one.identity != other.identity)
        return false;
    const std::string firstName = first.substr(FolderOf(first).size());
    const std::string secondName = second.substr(FolderOf(second).size());
    return one.ignoresCase || other.ignoresCase ? FoldCase(firstName) == FoldCase(secondName)
                                                : firstName == secondName;
}
