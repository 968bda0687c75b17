#pragma once
// The folders whose names a run changed (a record replaced, a backup made
// or put back, a name removed), each put on the disk once when the run
// ends and before it says it is done: a power cut after that takes no name
// back, and a folder of ten thousand records costs one sync, not ten
// thousand.

#include <string>
#include <unordered_set>
#include <vector>

class ChangedFolders
{
  public:
    // The folder (ending in its separator, or empty for the current one)
    // whose names changed. By spelling: two spellings of one folder cost
    // one sync more, and nothing else.
    void Add(const std::string& folder);

    struct Failure
    {
        std::string folder; // "." for the current one

        unsigned code;
    };
    // Syncs every folder added since the last call, in the order first
    // changed (SyncFolder); the ones whose sync failed, with the system's
    // code. Only then may the run call its work done.
    std::vector<Failure> Sync();
    // The same for an update or a restore on its own, which no run syncs
    // after it: raises FileError naming the first folder that failed.
    void SyncOrThrow();

  private:
    std::vector<std::string> m_folders;
    std::unordered_set<std::string> m_added;
};
