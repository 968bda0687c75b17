#pragma once
// The document's settings and their file "Stampel.ini" (beside the program,
// or the user's own where the program's folder is not writable): three
// 32-bit flags and the folder last used, in the binary archive form
// (little-endian integers, a length-prefixed string). The given date and
// its toggle are never kept: each run starts with now and off.

#include "core/DateValue.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

// A settings file that ends early or holds a length it cannot have.
class SettingsFormatError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

struct Settings
{
    std::int32_t m_bReplace100 = 1;
    std::int32_t m_bReplace101 = 1;
    std::int32_t m_bMakeBackup = 1;
    std::string m_strFolder;
    DateValue m_dtGiven = DateValue::Now();
    std::int32_t m_bUseGivenDate = 0;

    // Reads the four kept fields, in order; raises FileError or
    // SettingsFormatError on any failure.
    void Load(const std::string& path);
    // Writes the four kept fields: the whole new file replaces the old one
    // (keeping what the user set on it) once it is on the disk, so a crash
    // never leaves half of one. A read-only file is refused. Raises
    // FileError on failure.
    void Save(const std::string& path) const;
    // Reads the fields with load (Load, or the window program's
    // LoadSettings); on any failure every kept field takes its default (the
    // folder: defaultFolder) and the defaults are written at once with save,
    // a failure to write being ignored.
    void LoadOrReset(const std::function<void()>& load, const std::function<void()>& save,
                     const std::string& defaultFolder);
};

// The kept fields in the file's form, and back.
std::string EncodeSettings(const Settings& settings);
void DecodeSettings(std::string_view bytes, Settings& settings);

// "Stampel.ini" in the program's folder where the program may make files
// there (a portable copy, a per-user installation); else the user's own in
// UserSettingsFolder() (a per-machine installation in Program Files, where
// users may not write), made there the first time as a copy of the one
// beside the program, if there is one: an administrator's defaults. Where
// neither place can be had, the one beside the program (saving then fails
// quietly, as it always has in a folder without write access).
std::string SettingsPath();
// The same choice with the two folders given.
std::string SettingsPathIn(const std::string& programFolder, const std::string& userFolder);
