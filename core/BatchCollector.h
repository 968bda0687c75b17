#pragma once
// Which records one batch stamps: the files named, the records of the
// folders named, each record once, whatever names lead to it.

#include "core/Platform.h"

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

// One record of a batch: the path it is reached by, and the name its
// failure message gives it (the bare name for a folder's record, as Open
// folder has always said it).
struct BatchRecord
{
    std::string path;
    std::string shownName;
    // The file it is, where the system told (else unknown).
    FileIdentity identity;
};

// Collects the records of a batch in the order first met. A record counts
// once by the file it is, as the system tells it (another spelling, another
// case where the file system ignores it, "." or "..", a link, or the record
// named again through its folder lead to the same file); a file whose
// identity the system does not give counts each time it is named.
class BatchCollector
{
  public:
    struct Options
    {
        // A folder's subfolders are collected too, but not a link to a
        // folder found there (a folder named by its link is followed).
        bool recursive = false;
        // A folder's records are its path, a separator and the name, joined
        // as they are, as the window program has always shown them (a drive
        // root gives two backslashes); else no separator is doubled.
        bool joinAsTyped = false;
        // Hears of each folder that cannot be listed (the others are still
        // collected); without it such a folder just gives no records.
        std::function<void(const FileError&)> folderFailed;
    };
    BatchCollector() = default;
    explicit BatchCollector(Options options) : m_options(std::move(options)) {}

    // A file as named, whatever its name (the caller chooses which names
    // are records).
    void AddFile(const std::string& path, const std::string& shownName);
    void AddFile(const std::string& path) { AddFile(path, path); }
    // The records of a folder: every entry whose name ends in ".rla", in
    // the order the system lists them (a folder of that name too, to be
    // tried and refused). Not a search for "*.rla": that also matches short
    // names, and copy.rla_old, known also as COPY~1.RLA, is no record. A
    // folder met before adds nothing, so a link to a folder above never
    // makes a loop.
    void AddFolder(const std::string& folder);

    const std::vector<BatchRecord>& Records() const { return m_records; }

  private:
    void Add(const std::string& path, const std::string& shownName, FileIdentity identity);
    // One folder's records (a folder met before adds none); the subfolders
    // to collect after them, when recursive.
    std::vector<std::string> AddFolderRecords(const std::string& folder);

    std::string Join(const std::string& folder, const std::string& name) const;

    Options m_options;
    std::vector<BatchRecord> m_records;
    std::unordered_set<FileIdentity> m_files;
    std::unordered_set<FileIdentity> m_folders;
};
