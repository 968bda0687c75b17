#include "core/Failure.h"

#include "core/Cp1251.h"
#include "core/DateValue.h"
#include "core/Platform.h"
#include "core/RecordFile.h"
#include "core/Utf16.h"

#include <new>

namespace {

// How much of a line a message quotes: a date is ten characters, and a
// message box or a terminal has no room for a whole line of junk.
constexpr std::size_t kQuoted = 32;

// The text as a message may quote it: control characters (an escape
// sequence in a broken record can clear a terminal) become '?', and a long
// text is cut, marked with an ellipsis.
std::string Quoted(const std::string& text, std::size_t length)
{
    // A record's lines are code page 1251, one byte a character.
    std::string quoted = Utf8FromCp1251(text.substr(0, kQuoted));
    MaskControlCharacters(quoted);
    if (length > kQuoted)
        quoted += "…";
    return "\"" + quoted + "\"";
}

std::string DateProblemText(DateTextError::Problem problem, const std::string& where,
                            const std::string& quoted)
{
    switch (problem) {
    case DateTextError::Problem::NoSuchDate:
        return where + " содержит несуществующую дату " + quoted + ".\n";
    case DateTextError::Problem::NoNextDay:
        return where + " содержит дату " + quoted + ", после которой нет следующего дня.\n";
    case DateTextError::Problem::NotDateText:
        break;
    }
    return where + " должна содержать дату вида ДД.ММ.ГГГГ, а содержит " + quoted + ".\n";
}

} // namespace

void MaskControlCharacters(std::string& text)
{
    std::size_t kept = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        // A C1 character (U+0080 to U+009F, two bytes in UTF-8) is a control
        // to a terminal as well: CSI and OSC begin escape sequences.
        const bool c1 = c == 0xC2 && at + 1 < text.size() &&
                        static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[at + 1]) <= 0x9F;
        if (c1)
            ++at;
        text[kept++] = c < 0x20 || c == 0x7F || c1 ? '?' : static_cast<char>(c);
    }
    text.resize(kept);
}

std::string ShownName(const std::string& path)
{
    std::string shown = ShownUtf8(path);
    MaskControlCharacters(shown);
    return shown;
}

std::string NameLeftLine(const std::string& shownName)
{
    return "Файл " + shownName + ", сделанный при обработке, удалить не удалось.\n";
}

std::string OtherNamesLine(const std::string& shownName, bool sentenceStart)
{
    return (sentenceStart ? "У файла " : "у файла ") + shownName +
           " есть другие имена; они сохраняют прежнее содержимое.\n";
}

std::string UpdateFailedLine(const std::string& shownName)
{
    return "Ошибка обновления полей реквизитов в файле " + shownName + ".\n";
}

std::string BackupFailedLine(const std::string& shownName)
{
    return "Ошибка создания резервной копии файла " + shownName + ".\n";
}

std::string SaveFailedLine(const std::string& shownName)
{
    return "Ошибка сохранения файла " + shownName + ".\n";
}

std::string FolderNotSyncedLine(const std::string& shownName)
{
    return "Изменения в папке " + shownName + " не удалось записать на диск.\n";
}

std::string FailureCause(const std::exception_ptr& failure, unsigned lastSystemError)
{
    try {
        std::rethrow_exception(failure);
    } catch (const NamesLeftError& error) {
        std::string cause = FailureCause(error.Cause(), lastSystemError);
        for (const std::string& name : error.Names())
            cause += NameLeftLine(name);
        return cause;
    } catch (const OlderBackupKeptError& error) {
        return GetSystemErrorText(error.Code()) + "Прежняя резервная копия сохранена под именем " +
               error.KeptAs() + ".\n";
    } catch (const FileError& error) {
        return GetSystemErrorText(error.Code());
    } catch (const RecordDateError& error) {
        return DateProblemText(error.Problem(), "Строка " + std::to_string(error.LineNumber()),
                               Quoted(error.Text(), error.Length()));
    } catch (const DateTextError& error) {
        if (error.GetProblem() == DateTextError::Problem::NotDateText)
            return "Текст " + Quoted(error.Text(), error.Text().size()) +
                   " не является датой вида ДД.ММ.ГГГГ.\n";
        return DateProblemText(error.GetProblem(), "Текст",
                               Quoted(error.Text(), error.Text().size()));
    } catch (const std::bad_alloc&) {
        return "Недостаточно памяти.\n";
    } catch (...) {
        return GetSystemErrorText(lastSystemError);
    }
}
