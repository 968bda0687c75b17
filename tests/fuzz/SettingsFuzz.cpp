// Any bytes as a settings file: the reader either refuses them or yields a
// folder no longer than the file, which writes back and reads the same.
#include "core/Settings.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Settings settings;
    try {
        DecodeSettings(bytes, settings);
    } catch (const SettingsFormatError&) {
        return 0;
    }
    if (settings.m_strFolder.size() > size)
        std::abort();
    Settings again;
    DecodeSettings(EncodeSettings(settings), again);
    if (again.m_strFolder != settings.m_strFolder ||
        again.m_bReplace100 != settings.m_bReplace100 ||
        again.m_bReplace101 != settings.m_bReplace101 ||
        again.m_bMakeBackup != settings.m_bMakeBackup)
        std::abort();
    return 0;
}
