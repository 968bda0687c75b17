#include "core/BatchCollector.h"

#include "core/Backup.h"

#include <iterator>

std::string BatchCollector::Join(const std::string& folder, const std::string& name) const
{
    if (!m_options.joinAsTyped && !folder.empty() &&
        (folder.back() == kPathSeparator || folder.back() == '/'))
        return folder + name;
    return folder + kPathSeparator + name;
}

void BatchCollector::Add(const std::string& path, const std::string& shownName,
                         FileIdentity identity)
{
    if (identity.Known() && !m_files.insert(identity).second)
        return;
    m_records.push_back({path, shownName, identity});
}

void BatchCollector::AddFile(const std::string& path, const std::string& shownName)
{
    FileFacts facts;
    Add(path, shownName, LookAt(path, facts, true) ? facts.identity : FileIdentity{});
}

void BatchCollector::AddFolder(const std::string& folder)
{
    // The folders still to list, the next one last: each folder's records,
    // then each of its subfolders whole, in the order listed. A list, not a
    // call per level, so that a tree as deep as a path of 32,767 characters
    // allows spends no stack.
    std::vector<std::string> waiting = {folder};
    while (!waiting.empty()) {
        const std::string next = std::move(waiting.back());
        waiting.pop_back();
        std::vector<std::string> subfolders = AddFolderRecords(next);
        waiting.insert(waiting.end(), std::make_move_iterator(subfolders.rbegin()),
                       std::make_move_iterator(subfolders.rend()));
    }
}

std::vector<std::string> BatchCollector::AddFolderRecords(const std::string& folder)
{
    FileFacts facts;
    if (LookAt(folder, facts, true) && facts.identity.Known() &&
        !m_folders.insert(facts.identity).second)
        return {};
    std::vector<FolderEntry> entries;
    try {
        entries = ListFolder(folder);
    } catch (const FileError& error) {
        if (m_options.folderFailed)
            m_options.folderFailed(error);
        return {};
    }
    m_records.reserve(m_records.size() + entries.size());
    m_files.reserve(m_files.size() + entries.size());
    std::vector<std::string> subfolders;
    for (const FolderEntry& entry : entries) {
        const std::string path = Join(folder, entry.name);
        if (IsRecordName(entry.name)) {
            // The listing tells most files' identity; only where it cannot
            // (a link on Windows) does the file cost a look of its own.
            FileIdentity identity = entry.identity;
            if (!identity.Known() && LookAt(path, facts, true))
                identity = facts.identity;
            Add(path, entry.name, identity);
        }
        if (entry.isFolder && !entry.isLink && m_options.recursive)
            subfolders.push_back(path);
    }
    return subfolders;
}
