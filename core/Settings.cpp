#include "core/Settings.h"

#include "core/Cp1251.h"
#include "core/Platform.h"
#include "core/TemporaryFile.h"
#include "core/Utf16.h"

#include <optional>

namespace {

// Reads little-endian numbers and strings from the bytes of a file, never
// past their end.
class ArchiveReader
{
  public:
    explicit ArchiveReader(std::string_view bytes) : m_bytes(bytes) {}

    std::uint64_t Number(std::size_t size)
    {
        const std::string_view bytes = Take(size);
        std::uint64_t value = 0;
        for (std::size_t i = size; i-- > 0;)
            value = value << 8 | static_cast<unsigned char>(bytes[i]);
        return value;
    }

    std::string_view Take(std::uint64_t size)
    {
        if (size > m_bytes.size() - m_position)
            throw SettingsFormatError("the settings file ends early");
        const std::string_view part = m_bytes.substr(m_position, static_cast<std::size_t>(size));
        m_position += static_cast<std::size_t>(size);
        return part;
    }

    // The stepped length prefix: a byte, else 16 bits, else 32, else 64;
    // 0xFF 0xFFFE in front marks a UTF-16 string.
    std::uint64_t Length(bool& utf16)
    {
        utf16 = false;
        std::uint64_t length = Number(1);
        if (length < 0xFF)
            return length;
        length = Number(2);
        if (length == 0xFFFE) {
            utf16 = true;
            length = Number(1);
            if (length < 0xFF)
                return length;
            length = Number(2);
        }
        if (length < 0xFFFF)
            return length;
        length = Number(4);
        if (length < 0xFFFFFFFF)
            return length;
        length = Number(8);
        if (length >= 0x80000000u)
            throw SettingsFormatError("the settings file holds an impossible length");
        return length;
    }

    std::string String()
    {
        bool utf16 = false;
        const std::uint64_t length = Length(utf16);
        std::string text;
        if (utf16) {
            if (length > (m_bytes.size() - m_position) / 2)
                throw SettingsFormatError("the settings file ends early");
            const std::string_view bytes = Take(length * 2);
            std::u16string wide(bytes.size() / 2, u'\0');
            for (std::size_t i = 0; i < wide.size(); ++i)
                wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                                static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
            text = Utf8FromUtf16(wide);
        } else {
            // Written in code page 1251 (by a build on another Windows
            // language, that system's code page: read as 1251 all the same,
            // and a folder that then does not exist is replaced as a missing
            // one is).
            text = Utf8FromCp1251(std::string(Take(length)));
        }
        // The string ends at its first zero, as a C string would.
        const auto zero = text.find('\0');
        if (zero != std::string::npos)
            text.resize(zero);
        return text;
    }

  private:
    std::string_view m_bytes;
    std::size_t m_position = 0;
};

void AppendNumber(std::string& bytes, std::uint64_t value, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i, value >>= 8)
        bytes += static_cast<char>(value & 0xFF);
}

// The stepped length prefix; `wide` follows 0xFF with the 0xFFFE of a
// UTF-16 string, after which 0xFFFE is a length like any other.
void AppendLength(std::string& bytes, std::uint64_t length, bool wide)
{
    if (wide) {
        AppendNumber(bytes, 0xFF, 1);
        AppendNumber(bytes, 0xFFFE, 2);
    }
    if (length < 0xFF) {
        AppendNumber(bytes, length, 1);
        return;
    }
    AppendNumber(bytes, 0xFF, 1);
    if (length < (wide ? 0xFFFFu : 0xFFFEu)) {
        AppendNumber(bytes, length, 2);
        return;
    }
    AppendNumber(bytes, 0xFFFF, 2);
    if (length < 0xFFFFFFFF) {
        AppendNumber(bytes, length, 4);
        return;
    }
    AppendNumber(bytes, 0xFFFFFFFF, 4);
    AppendNumber(bytes, length, 8);
}

// A string as the settings file holds it: code page 1251 bytes when the
// code page holds every character (the bytes every earlier build wrote),
// else UTF-16, which the reader has always taken too.
void AppendString(std::string& bytes, const std::string& text)
{
    const std::string narrow = Cp1251FromUtf8(text);
    std::u16string wide;
    if (Utf8FromCp1251(narrow) == text || !Utf16FromUtf8(text, wide)) {
        AppendLength(bytes, narrow.size(), false);
        bytes += narrow;
        return;
    }
    AppendLength(bytes, wide.size(), true);
    for (const char16_t unit : wide)
        AppendNumber(bytes, unit, 2);
}

} // namespace

std::string EncodeSettings(const Settings& settings)
{
    std::string bytes;
    AppendNumber(bytes, static_cast<std::uint32_t>(settings.m_bReplace100), 4);
    AppendNumber(bytes, static_cast<std::uint32_t>(settings.m_bReplace101), 4);
    AppendNumber(bytes, static_cast<std::uint32_t>(settings.m_bMakeBackup), 4);
    AppendString(bytes, settings.m_strFolder);
    return bytes;
}

void DecodeSettings(std::string_view bytes, Settings& settings)
{
    ArchiveReader archive(bytes);
    settings.m_bReplace100 = static_cast<std::int32_t>(archive.Number(4));
    settings.m_bReplace101 = static_cast<std::int32_t>(archive.Number(4));
    settings.m_bMakeBackup = static_cast<std::int32_t>(archive.Number(4));
    settings.m_strFolder = archive.String();
}

void Settings::Load(const std::string& path)
{
    DecodeSettings(ReadWholeFile(path), *this);
}

void Settings::Save(const std::string& path) const
{
    const std::string bytes = EncodeSettings(*this);
    // The file these settings replace keeps what the user set on it, and a
    // read-only one stays as it is; a link leads to the file it names, and
    // stays a link.
    std::optional<File> old;
    FileFacts facts;
    if (LookAt(path, facts, true)) {
        old.emplace(path, File::Mode::ReadRecord);
        if (old->Facts().readOnly)
            throw FileError(path, kErrorReadOnly);
    }
    const std::string target = old ? old->Path() : path;
    // Written whole beside it and put on the disk before it takes the
    // name: a crash or a power cut leaves the old settings or the new ones,
    // never an empty file.
    TemporaryFile file(FolderOf(target), old ? File::Mode::CreatePrivate : File::Mode::CreateNew);
    file.Content().Write(bytes.data(), bytes.size());
    if (old)
        file.Content().TakeSettingsOf(*old);
    file.Close();
    old.reset();
    if (const unsigned error = RenameReplacing(file.Path(), target))
        throw FileError(path, error);
    file.Placed();
    if (const unsigned error = SyncFolder(FolderOf(target)))
        throw FileError(path, error);
}

void Settings::LoadOrReset(const std::function<void()>& load, const std::function<void()>& save,
                           const std::string& defaultFolder)
{
    try {
        load();
        return;
    } catch (...) {
    }
    m_bReplace100 = 1;
    m_bReplace101 = 1;
    m_bMakeBackup = 1;
    m_strFolder = defaultFolder;
    try {
        save();
    } catch (...) {
        // A folder without write access keeps the settings for this run only.
    }
}

namespace {

// Whether the process may make a file in the folder. Windows weighs an
// access list only when asked to act, so the question is a file made and
// removed at once.
bool MayMakeFilesIn(const std::string& folder)
{
    try {
        TemporaryFile probe(folder);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

// Makes the folder (which ends in its separator), and the one it stands in
// where that is missing too (~/.config of a new Linux account).
bool MakeFolder(const std::string& folder)
{
    const std::string parent = FolderOf(folder.substr(0, folder.size() - 1));
    if (!parent.empty() && !IsFolder(parent))
        CreateFolder(parent);
    return CreateFolder(folder) == 0 || IsFolder(folder);
}

} // namespace

std::string SettingsPathIn(const std::string& programFolder, const std::string& userFolder)
{
    std::string beside = programFolder + "Stampel.ini";
    if (userFolder.empty() || MayMakeFilesIn(programFolder) || !MakeFolder(userFolder))
        return beside;
    std::string own = userFolder + "Stampel.ini";
    if (!PathExists(own) && PathExists(beside)) {
        // The first start of this user: the administrator's defaults. A
        // copy made new, so that two first starts at once keep the first.
        try {
            const std::string bytes = ReadWholeFile(beside);
            File copy(own, File::Mode::CreateNew);
            copy.Write(bytes.data(), bytes.size());
            copy.Sync();
            copy.Close();
        } catch (const FileError&) {
            // Unreadable defaults, or another start was first: the program
            // reads what stands there, or starts with its own defaults.
        }
    }
    return own;
}

std::string SettingsPath()
{
    return SettingsPathIn(GetExeFolder(), UserSettingsFolder());
}
