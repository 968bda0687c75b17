#include "cli/Cli.h"

#include "core/DateRules.h"
#include "core/Failure.h"
#include "core/Platform.h"
#include "core/Progress.h"
#include "core/RecordFile.h"
#include "core/Report.h"

#include <algorithm>
#include <optional>

namespace {

const char kUsage[] =
    "Использование: stampel-cli [параметры] ПУТЬ...\n"
    "Заменяет даты в реквизитах $100 и $101 файлов записей (*.rla).\n"
    "ПУТЬ: файл записи или папка (её файлы *.rla).\n"
    "\n"
    "  --date ДД.ММ.ГГГГ  ставить эту дату (иначе: сегодняшнюю, если старая дата\n"
    "                     прошла, или следующий день после старой)\n"
    "  --skip-100         не заменять дату реквизита $100\n"
    "  --skip-101         не заменять дату реквизита $101\n"
    "  --no-backup        не создавать резервные копии (*.bak)\n"
    "  --recursive        обходить и вложенные папки\n"
    "  --report ФАЙЛ      сохранить отчёт в ФАЙЛ\n"
    "  --dry-run          только показать, что изменится; ничего не записывать\n"
    "  --help             эта справка\n"
    "  --version          версия программы\n"
    "\n"
    "Коды завершения: 0 все файлы обновлены, 1 часть файлов не обновлена,\n"
    "2 ошибка в параметрах (ничего не тронуто).\n";

struct Options
{
    Settings settings;
    bool recursive = false;
    bool dryRun = false;
    std::optional<std::string> report;
    std::vector<std::string> paths;
};

class UsageError
{
public:
    explicit UsageError(std::string text) : m_text(std::move(text)) {}
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// Parses the arguments; returns false for --help or --version, already answered.
bool Parse(const std::vector<std::string>& arguments, Options& options, const CliOutput& output)
{
    options.settings.m_bUseGivenDate = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size())
                throw UsageError("Параметру " + argument + " нужно значение.");
            return arguments[++i];
        };
        if (argument == "--help") {
            output.out(kUsage);
            return false;
        }
        if (argument == "--version") {
            output.out("stampel-cli " STAMPEL_VERSION "\n");
            return false;
        }
        if (argument == "--date") {
            const std::string& text = value();
            DateValue date;
            try {
                date = ParseDate(text);
            } catch (const DateTextError&) {
                date.m_status = DateValue::invalid;
            }
            if (date.GetStatus() != DateValue::valid || text.size() != 10)
                throw UsageError("Дата \"" + text + "\" не является датой вида ДД.ММ.ГГГГ.");
            options.settings.m_dtGiven = date;
            options.settings.m_bUseGivenDate = 1;
        } else if (argument == "--skip-100") {
            options.settings.m_bReplace100 = 0;
        } else if (argument == "--skip-101") {
            options.settings.m_bReplace101 = 0;
        } else if (argument == "--no-backup") {
            options.settings.m_bMakeBackup = 0;
        } else if (argument == "--recursive") {
            options.recursive = true;
        } else if (argument == "--dry-run") {
            options.dryRun = true;
        } else if (argument == "--report") {
            options.report = value();
        } else if (argument.size() > 1 && argument[0] == '-' && argument != "-") {
            throw UsageError("Неизвестный параметр " + argument + ".");
        } else {
            options.paths.push_back(argument);
        }
    }
    if (options.paths.empty())
        throw UsageError("Не указан ни один файл или папка.");
    return true;
}

bool IsRecordName(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string end = name.substr(name.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return end == ".rla";
}

std::string Join(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && (folder.back() == kPathSeparator || folder.back() == '/'))
        return folder + name;
    return folder + kPathSeparator + name;
}

constexpr std::size_t kTableChunk = 16 * 1024;

// The record files of a folder in the order the system lists them (a
// folder named x.rla among them, to be tried and fail, as in the window
// program), then those of its subfolders when asked.
void CollectFolder(const std::string& folder, bool recursive, std::vector<std::string>& files)
{
    std::vector<std::string> subfolders;
    for (const FolderEntry& entry : ListFolder(folder)) {
        if (IsRecordName(entry.name))
            files.push_back(Join(folder, entry.name));
        if (entry.isFolder && recursive)
            subfolders.push_back(Join(folder, entry.name));
    }
    for (const std::string& subfolder : subfolders)
        CollectFolder(subfolder, recursive, files);
}

}  // namespace

int RunCli(const std::vector<std::string>& arguments, const CliOutput& output,
           const std::atomic<bool>& stop)
{
    Options options;
    std::vector<std::string> files;
    try {
        if (!Parse(arguments, options, output))
            return kCliAllDone;
        for (const std::string& path : options.paths) {
            if (IsFolder(path))
                CollectFolder(path, options.recursive, files);
            else
                files.push_back(path);
        }
    } catch (const UsageError& error) {
        output.err("stampel-cli: " + error.Text() + "\nПодробнее: stampel-cli --help\n");
        return kCliUsage;
    } catch (const FileError& error) {
        output.err("stampel-cli: Не удаётся прочитать папку " + error.Path() + ".\n" +
                   GetSystemErrorText(error.Code()));
        return kCliUsage;
    }

    const DateRule rule = ChooseDateRule(options.settings);
    const std::vector<std::string> titles = {"#", "Файл", "$100", "$101"};
    // The updated files, by their place in the list, with their dates; the
    // rows' texts are made when they are written.
    struct Updated
    {
        std::size_t file;
        FileDates dates;
    };
    std::vector<Updated> updated;
    const auto row = [&](std::size_t number) {
        const Updated& done = updated[number];
        return std::vector<std::string>{std::to_string(number + 1), files[done.file],
                                        FormatDateChange(done.dates.dtOld100, done.dates.dtNew100),
                                        FormatDateChange(done.dates.dtOld101, done.dates.dtNew101)};
    };
    bool failed = false;
    const std::int64_t started = CurrentTime();
    bool progressShown = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (stop)
            break;
        try {
            const FileDates dates = options.dryRun ? PreviewRecordFile(files[i], options.settings, rule)
                                                   : UpdateRecordFile(files[i], options.settings, rule);
            updated.push_back({i, dates});
        } catch (...) {
            if (progressShown)
                output.err("\r\x1b[K");
            output.err("Ошибка обновления полей реквизитов в файле " + files[i] + ".\n" +
                       FailureCause(std::current_exception(), 0));
            failed = true;
        }
        const std::int64_t elapsed = CurrentTime() - started;
        if (output.errIsTerminal && elapsed >= 1) {
            output.err("\r" + std::to_string(i + 1) + "/" + std::to_string(files.size()) + "  " +
                       std::to_string(PercentDone(i + 1, files.size())) + "%  прошло " +
                       ElapsedText(elapsed) + "  осталось " +
                       RemainingText(files.size(), i + 1, elapsed) + "\x1b[K");
            progressShown = true;
        }
    }
    if (progressShown)
        output.err("\r\x1b[K");

    // The results in the report's layout: the header, an empty line, the
    // rows; written a few pages at a time, so a long batch's table is never
    // held (and converted) whole.
    std::string table = ReportLine(titles) + "\n\n";
    for (std::size_t number = 0; number < updated.size(); ++number) {
        table += ReportLine(row(number)) + "\n";
        if (table.size() >= kTableChunk) {
            output.out(table);
            table.clear();
        }
    }
    output.out(table);

    if (options.report && !options.dryRun) {
        try {
            ReportWriter report(*options.report);
            report.WriteHeader(titles);
            for (std::size_t number = 0; number < updated.size(); ++number)
                report.WriteRow(row(number));
            report.Commit();
        } catch (...) {
            output.err("Ошибка сохранения файла " + *options.report + ".\n" +
                       FailureCause(std::current_exception(), 0));
            failed = true;
        }
    }
    return failed ? kCliSomeFailed : kCliAllDone;
}
