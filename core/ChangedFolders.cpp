/*
 * Collects folders in first-added order, with a set to drop repeats, until a sync tries each and
 * empties both.
 */
#include "core/ChangedFolders.h"

#include "core/Platform.h"

void ChangedFolders::Add(const std::string& folder)
{
    // A batch changes one folder for many records in a row.
    if (!m_folders.empty() && m_folders.back() == folder)
        return;
    // Catches repeats that are not adjacent, as in A, B, A.
    if (m_added.insert(folder).second)
        m_folders.push_back(folder);
}

std::vector<ChangedFolders::Failure> ChangedFolders::Sync()
{
    std::vector<Failure> failures;
    for (const std::string& folder : m_folders)
        if (const unsigned code = SyncFolder(folder))
            failures.push_back({folder.empty() ? "." : folder, code});
    // Failed folders go too, so a later call does not retry them.
    m_folders.clear();
    m_added.clear();
    return failures;
}

void ChangedFolders::SyncOrThrow()
{
    const std::vector<Failure> failures = Sync();
    // By now every folder has been tried, not just those before the first failure.
    if (!failures.empty())
        throw FileError(failures.front().folder, failures.front().code);
}
