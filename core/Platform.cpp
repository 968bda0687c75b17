/*
 * Gives error codes their text, tracks the files under a hold, and builds whole-file reading and
 * the program's folder on services that each system implements. FileError composes its message
 * here when it is made, so a code's wording reaches whoever prints the exception. The set of held
 * files stores bare pointers and has no lock, so a File must leave it before it is destroyed.
 */
#include "core/Platform.h"

#include <unordered_set>

// The system's own text for one of its codes; in each system's file.
std::string SystemErrorText(unsigned code);

std::string GetSystemErrorText(unsigned code)
{
    switch (code) {
    case 0:
        return {};
    case kErrorNotRegularFile:
        return "Это не обычный файл.\n";
    case kErrorBackupIsRecord:
        return "Резервная копия совпала бы с самим файлом.\n";
    case kErrorBackupOnRecord:
        return "Резервная копия заменила бы другой файл этой обработки.\n";
    case kErrorOtherFile:
        return "Под этим именем теперь другой файл; он оставлен как был.\n";
    case kErrorSessionEnding:
        return "Работа прервана: сеанс Windows завершается.\n";
    case kErrorBackupTaken:
        return "Эта резервная копия уже сделана для другого файла в этой обработке.\n";
    case kErrorReadOnly:
        return "Файл доступен только для чтения.\n";
    case kErrorChanged:
        return "Файл изменился, пока его читали; он оставлен как был.\n";
    case kErrorNoBackup:
        return "Резервной копии этого файла нет.\n";
    case kErrorBackupOfAnother:
        return "Эта резервная копия может принадлежать другому файлу этой папки; файл оставлен "
               "как был.\n";
    case kErrorBackupIsItself:
        return "Резервная копия совпадает с самим файлом.\n";
    case kErrorBusy:
        return "Файл обрабатывается другой программой; он оставлен как был.\n";
    case kErrorPlantedLink:
        return "Это символическая ссылка в папке, куда могут писать другие пользователи.\n";
    case kErrorNotCp1251:
        return "Файл не в кодировке Windows-1251; он оставлен как был.\n";
    case kErrorForeignLink:
        return "Это символическая ссылка на чужой файл; он оставлен как был.\n";
    case kErrorNotWindowsName:
        return "Имя файла недопустимо в Windows.\n";
    case kErrorSettingsNotKept:
        return "Права доступа к файлу нельзя сохранить; файл оставлен как был.\n";
    case kErrorReportOnRecord:
        return "Отчёт заменил бы файл записи или резервную копию этой обработки.\n";
    case kErrorReportOnStandardFile:
        return "Отчёт заменил бы файл, в который перенаправлен ввод или вывод программы.\n";
    default:
        return SystemErrorText(code);
    }
}

namespace {

// The files held now, for LetGoAllHeld. Both programs update records on one
// thread, the one that hears of the end of the session.
std::unordered_set<File*> g_held;

} // namespace

void File::NoteHeld(bool held)
{
    // m_held mirrors membership in the set, so closing code can test the flag and skip the
    // look-up; noting the same state twice changes nothing.
    if (held)
        g_held.insert(this);
    else
        g_held.erase(this);
    m_held = held;
}

void File::LetGoAllHeld()
{
    // The flag is reset directly, since NoteHeld(false) would erase from the set while this loop
    // walks it. The File objects live on, and with the flag false their destructors leave the set
    // alone.
    for (File* file : g_held) {
        file->Release();
        file->m_held = false;
    }
    g_held.clear();
}

// The text of a code ends in a line break, and so what() does too.
FileError::FileError(const std::string& path, unsigned code)
    : std::runtime_error(path + ": " + GetSystemErrorText(code)), m_path(path), m_code(code)
{
}

std::string ReadWholeFile(const std::string& path)
{
    File file(path, File::Mode::Read);
    std::string content;
    char buffer[64 * 1024];
    // A short read is no end, only 0 is: with full reads, 150000 bytes come as 65536, 65536 and
    // 18928, then 0 stops the loop.
    while (const std::size_t got = file.Read(buffer, sizeof buffer))
        content.append(buffer, got);
    file.Close();
    return content;
}

std::string GetExeFolder()
{
    return FolderOf(GetExePath());
}
