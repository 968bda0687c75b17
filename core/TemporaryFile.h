#pragma once
// A file of new content beside the file it will replace, named so that no
// search for "*.rla" ever finds it, and deleted unless it was put in place.
// Writing there first means that a failure never leaves a half-written file
// under the real name.

#include "core/Platform.h"

#include <optional>
#include <string>
#include <vector>

// A name in folder that no search for "*.rla" finds and that is most
// likely free; whoever takes it must still fail when it is taken.
std::string TemporaryName(const std::string& folder);

class TemporaryFile
{
  public:
    // Creates the file in folder (which ends in its separator, or is empty),
    // with File::Mode::CreateNew or CreatePrivate. A file not put in place
    // that cannot be removed either has its name added to `left`.
    explicit TemporaryFile(const std::string& folder, File::Mode mode = File::Mode::CreateNew,
                           std::vector<std::string>* left = nullptr);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& Path() const { return m_path; }
    // Raises FileError kErrorSessionEnding once the file was given up.
    File& Content();
    // Syncs the content to the disk (File::Sync) and closes it: it may take
    // its real name now. Raises FileError.
    void Close();
    // The file now stands under its real name: keep it.
    void Placed() { m_placed = true; }

    // The session ends, and the process with it at any moment: every
    // temporary file not yet in place is closed and removed now, so that
    // none is left behind; what was being written fails from then on.
    static void GiveUpAll();

  private:
    std::string m_path;
    std::optional<File> m_file;
    bool m_placed = false;
    bool m_givenUp = false;
    std::vector<std::string>* m_left;
};
