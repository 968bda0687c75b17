#include "cli/Cli.h"

#include "core/BatchCollector.h"
#include "core/BatchResults.h"
#include "core/ChangedFolders.h"
#include "core/DateRules.h"
#include "core/Failure.h"
#include "core/Platform.h"
#include "core/Progress.h"
#include "core/RecordFile.h"
#include "core/Report.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

const char kUsage[] =
    "Использование: stampel-cli [параметры] [--] ПУТЬ...\n"
    "Заменяет даты в реквизитах $100 и $101 файлов записей (*.rla).\n"
    "ПУТЬ: файл записи или папка (её файлы *.rla). Каждый файл обрабатывается\n"
    "один раз за запуск, даже если он назван несколько раз.\n"
    "\n"
    "  --date ДД.ММ.ГГГГ  ставить эту дату (иначе: сегодняшнюю, если старая дата\n"
    "                     прошла, или следующий день после старой)\n"
    "  --skip-100         не заменять дату реквизита $100\n"
    "  --skip-101         не заменять дату реквизита $101\n"
    "  --no-backup        не создавать резервные копии (*.bak)\n"
    "  --recursive        обходить и вложенные папки (кроме символических ссылок\n"
    "                     на папки)\n"
    "  --report ФАЙЛ      сохранить отчёт в ФАЙЛ (символическая ссылка ведёт к\n"
    "                     файлу, который она называет; ссылка в папке, куда могут\n"
    "                     писать другие, отклоняется)\n"
    "  --dry-run          только показать, что изменится; ничего не записывать\n"
    "                     (кроме отчёта, если он задан); проверки те же, что при\n"
    "                     настоящем запуске, кроме тех, что требуют записи\n"
    "  --restore          вернуть файлам их резервные копии (*.bak): копия занимает\n"
    "                     место своего файла и исчезает. Программа не помнит\n"
    "                     прежних запусков: возвращается та копия, что лежит рядом\n"
    "                     с файлом сейчас, от какой бы обработки она ни была.\n"
    "                     Файл остаётся как был, если та же копия могла быть\n"
    "                     сделана для другого файла его папки (x.rla и x.txt,\n"
    "                     x.RLA, x.BAK) или копия и есть сам файл.\n"
    "                     Не сочетается с --date, --skip-100, --skip-101, --no-backup\n"
    "  --help             эта справка\n"
    "  --version          версия программы\n"
    "  --                 дальше только пути\n"
    "\n"
    "Файл, резервную копию которого создать не удалось, не изменяется; файл,\n"
    "который в ту же минуту обрабатывает другой запуск, тоже.\n"
    "Файл с меткой порядка байтов (UTF-8, UTF-16) не изменяется.\n"
#ifndef _WIN32
    "Символическая ссылка на файл записи открывается, только если её создал root,\n"
    "вы, владелец файла или тот, кто может писать в файл и так; иначе файл\n"
    "остаётся как был.\n"
    "Новое содержимое получает права, владельца и группу, список доступа (ACL) и\n"
    "атрибуты user.* старого; файл, чей список доступа или атрибут сохранить\n"
    "нельзя, не изменяется. Если владельца сохранить нельзя, файл становится\n"
    "вашим без битов set-user-ID и set-group-ID, и об этом говорит сообщение.\n"
#endif
    "Ctrl+C останавливает обработку после текущего файла.\n"
    "Файлы не должны быть открыты в другой программе во время обработки: запись,\n"
    "которая ещё идёт, программа заметить не может.\n"
    "\n"
    "Коды завершения:\n"
    "  0    все файлы обновлены;\n"
    "  1    часть файлов или путей не обработана (остальные обработаны),\n"
    "       вывод не удалось записать или диск не записал новые имена в папке;\n"
    "  2    ошибка в параметрах или отчёт нельзя записать в указанное место\n"
    "       (ничего не тронуто);\n"
#ifdef _WIN32
    "  130  остановлено по Ctrl+C.\n"
#else
    "  130  остановлено по Ctrl+C (SIGINT), 143 по SIGTERM, 129 по SIGHUP:\n"
    "       после текущего файла, как по Ctrl+C.\n"
#endif
    "Если подходят несколько кодов, действует последний из этого списка.\n";

// A name or argument as a message quotes it: as ShownName shows it, and
// of a long one (a path may run to thousands of characters, or be made to
// flood a terminal) its first and last hundred characters, the file's own
// name among them.
std::string MessageName(const std::string& text)
{
    constexpr std::size_t kKept = 100;
    std::string shown = ShownName(text); // UTF-8 throughout
    // Where each character begins: every byte but a continuation byte.
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < shown.size(); ++at)
        if ((static_cast<unsigned char>(shown[at]) & 0xC0) != 0x80)
            starts.push_back(at);
    if (starts.size() <= 2 * kKept)
        return shown;
    return shown.substr(0, starts[kKept]) + "…" + shown.substr(starts[starts.size() - kKept]);
}

struct Options
{
    Settings settings;
    bool recursive = false;
    bool dryRun = false;
    bool restore = false;
    // An option that only makes sense for stamping, for the usage error of --restore.
    std::string stampingOption;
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

void SetDate(const std::string& text, Options& options)
{
    if (!IsStrictDateText(text))
        throw UsageError("Дата \"" + MessageName(text) + "\" не является датой вида ДД.ММ.ГГГГ.");
    const DateValue date = ParseDate(text);
    if (date.GetStatus() != DateValue::valid)
        throw UsageError("даты " + text + " не существует.");
    options.settings.m_dtGiven = date;
    options.settings.m_bUseGivenDate = 1;
}

// Parses the arguments; returns false for --help or --version, already answered.
bool Parse(const std::vector<std::string>& arguments, Options& options, const CliOutput& output)
{
    options.settings.m_bUseGivenDate = 0;
    bool onlyPaths = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        if (onlyPaths || argument.size() < 2 || argument[0] != '-') {
            options.paths.push_back(argument);
            continue;
        }
        // "--name=value" as well as "--name value".
        std::optional<std::string> attached;
        if (const auto equals = argument.find('=');
            argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            attached = argument.substr(equals + 1);
            argument.resize(equals);
        }
        const auto value = [&]() -> std::string {
            if (attached)
                return *attached;
            if (i + 1 >= arguments.size())
                throw UsageError("Параметру " + argument + " нужно значение.");
            return arguments[++i];
        };
        if (attached && argument != "--date" && argument != "--report")
            throw UsageError("Параметр " + MessageName(argument) + " не принимает значения.");
        if (argument == "--") {
            onlyPaths = true;
        } else if (argument == "--help") {
            output.out(kUsage);
            return false;
        } else if (argument == "--version") {
            output.out("stampel-cli " STAMPEL_VERSION "\n");
            return false;
        } else if (argument == "--date") {
            SetDate(value(), options);
            options.stampingOption = argument;
        } else if (argument == "--skip-100") {
            options.settings.m_bReplace100 = 0;
            options.stampingOption = argument;
        } else if (argument == "--skip-101") {
            options.settings.m_bReplace101 = 0;
            options.stampingOption = argument;
        } else if (argument == "--no-backup") {
            options.settings.m_bMakeBackup = 0;
            options.stampingOption = argument;
        } else if (argument == "--restore") {
            options.restore = true;
        } else if (argument == "--recursive") {
            options.recursive = true;
        } else if (argument == "--dry-run") {
            options.dryRun = true;
        } else if (argument == "--report") {
            options.report = value();
        } else {
            throw UsageError("Неизвестный параметр " + MessageName(argument) + ".");
        }
    }
    if (options.paths.empty())
        throw UsageError("Не указан ни один файл или папка.");
    if (options.restore && !options.stampingOption.empty())
        throw UsageError("Параметр " + options.stampingOption + " не сочетается с --restore.");
    return true;
}

constexpr std::size_t kTableChunk = std::size_t{16} * 1024;

// One run of the tool: the files its paths name, each once, updated in
// order, then the table and the report of the files done.
class Run
{
  public:
    Run(const Options& options, const CliOutput& output, const std::atomic<bool>& stop)
        : m_options(options), m_output(output), m_stop(stop),
          m_rule(ChooseDateRule(options.settings, DateValue::Now()))
    {
    }

    // The record files of the paths; a path or folder that cannot be read
    // is reported and the others are still collected.
    void Collect();
    // Starts the report where asked, unless it would replace a record or
    // backup of the run or cannot be written there; false, said, when not.
    bool PrepareReport();
    void Process();
    void WriteTable() const;
    void WriteReport();

    int Status() const;

  private:
    void Failed(const std::string& message);
    void Say(const std::string& message) const;
    std::string FailureText(const std::string& file, const std::exception_ptr& failure) const;
    void ShowProgress(std::size_t done);

    const Options& m_options;
    const CliOutput& m_output;
    const std::atomic<bool>& m_stop;
    const DateRule m_rule;

    std::vector<BatchRecord> m_files;
    BatchResults m_results;
    std::optional<ReportWriter> m_report;
    std::string m_reportPlace; // where the report goes, behind a link
    bool m_failed = false;
    bool m_stopped = false;
    bool m_progressShown = false;
    std::int64_t m_started = 0;
    std::chrono::steady_clock::time_point m_nextDraw;
};

// Each file once, whatever names lead to it (a file and its folder, "./d"
// and "d", a link); a folder's files in the order the system lists them (a
// folder named x.rla among them, to be tried and refused, as in the window
// program), then those of its subfolders when asked.
void Run::Collect()
{
    BatchCollector::Options options;
    options.recursive = m_options.recursive;
    options.folderFailed = [this](const FileError& error) {
        Failed("Не удаётся прочитать папку " + MessageName(error.Path()) + ".\n" +
               GetSystemErrorText(error.Code()));
    };
    BatchCollector collector(std::move(options));
    for (const std::string& path : m_options.paths) {
        if (IsFolder(path))
            collector.AddFolder(path);
        else
            collector.AddFile(path);
    }
    m_files = collector.Records();
    m_results.Start(m_files);
}

namespace {

// Whether a file can be made under the name: 0, or why not. The file is
// made and removed at once.
unsigned TryName(const std::string& path)
{
    try {
        File(path, File::Mode::CreateNew).Close();
    } catch (const FileError& error) {
        return error.Code() == kErrorNameTaken ? 0 : error.Code();
    }
    return RemoveFile(path);
}

} // namespace

bool Run::PrepareReport()
{
    if (!m_options.report)
        return true;
    const std::string& given = *m_options.report;
    // A link is followed: the report replaces the file it names, and the
    // link stays. Not where others may put names: a link planted there
    // would have a run (as root, at night) overwrite any file it names.
    FileFacts facts;
    const bool link = LookAt(given, facts, false) && facts.link;
    const std::string report = link ? ResolvedPath(given) : given;
    const bool exists = LookAt(report, facts, true);
    unsigned cause = link && OthersMayWriteIn(FolderOf(given)) ? kErrorPlantedLink
                     : !exists                                 ? 0
                     : !facts.regular                          ? kErrorNotRegularFile
                     : facts.readOnly                          ? kErrorReadOnly
                                                               : 0;
    if (cause == 0 && m_results.ReportWouldReplaceBatchFile(report))
        cause = kErrorReportOnRecord;
    // "--report /dev/stdout" with the output in a file (">> log") would
    // replace that file, the whole log: nobody who writes it means that.
    if (cause == 0 && exists && IsStandardFile(facts.identity))
        cause = kErrorReportOnStandardFile;
    // A name the report could never take (none at all, one longer than the
    // file system takes, one it refuses) shows now, by taking it a moment:
    // at the end, every record would have been stamped already.
    if (cause == 0 && !exists)
        cause = TryName(report);
    try {
        if (cause != 0)
            throw FileError(report, cause);
        // Its temporary file now: a folder that is missing or refuses new
        // files shows before any record is touched.
        m_report.emplace(report);
        m_reportPlace = report;
        return true;
    } catch (const FileError& error) {
        m_output.err("stampel-cli: Отчёт нельзя записать в " + MessageName(given) + ".\n" +
                     GetSystemErrorText(error.Code()) + "Ни один файл не тронут.\n");
        return false;
    }
}

void Run::Failed(const std::string& message)
{
    Say(message);
    m_failed = true;
}

// What the run says of a record it could not update or restore.
std::string Run::FailureText(const std::string& file, const std::exception_ptr& failure) const
{
    try {
        std::rethrow_exception(failure);
    } catch (const NamesLeftError& error) {
        std::string text = FailureText(file, error.Cause());
        for (const std::string& name : error.Names())
            text += NameLeftLine(MessageName(name));
        return text;
    } catch (const BackupError& error) {
        return BackupFailedLine(MessageName(error.Path())) + GetSystemErrorText(error.Code()) +
               "Файл " + MessageName(file) + " не изменён.\n";
    } catch (...) {
        return (m_options.restore ? "Ошибка восстановления файла " + MessageName(file) + ".\n"
                                  : UpdateFailedLine(MessageName(file))) +
               FailureCause(failure, 0);
    }
}

// A message on its own line, where the progress line stood.
void Run::Say(const std::string& message) const
{
    if (m_progressShown)
        m_output.err("\r\x1b[K");
    m_output.err(message);
}

// Redrawn at most ten times a second: a line per record would cost a
// long batch of small records more than the records themselves.
void Run::ShowProgress(std::size_t done)
{
    if (!m_output.errIsTerminal)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextDraw)
        return;
    const std::int64_t elapsed = CurrentTime() - m_started;
    if (elapsed < 1)
        return;
    m_nextDraw = now + std::chrono::milliseconds(100);
    m_output.err("\r" + std::to_string(done) + "/" + std::to_string(m_files.size()) + "  " +
                 std::to_string(PercentDone(done, m_files.size())) + "%  прошло " +
                 ClockText(elapsed) + "  осталось " +
                 ClockText(RemainingSeconds(m_files.size(), done, elapsed)) + "\x1b[K");
    m_progressShown = true;
}

void Run::Process()
{
    RecordUpdateEvents events;
    // A record whose backup cannot be made stays as it is: nobody is there
    // to be asked whether to go on without one.
    events.backupFailed = [](const std::string&, unsigned) { return false; };
    // Said, but no failure: the record holds its new dates.
    events.ownerNotKept = [this](const std::string& file) {
        FileFacts now;
        LookAt(file, now, false);
        Say("stampel-cli: владелец файла " + MessageName(file) +
            " не сохранён: теперь он принадлежит " + OwnerText(now) + ".\n");
    };
    events.otherNames = [this](const std::string& file) {
        Say("stampel-cli: " + OtherNamesLine(MessageName(file), false));
    };
    events.namesLeft = [this](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            text += "stampel-cli: " + NameLeftLine(MessageName(name));
        Say(text);
    };
    BatchBackups backups(m_files);
    // A restore puts a backup back only where no other file of its folder
    // may own it.
    FolderNames folders;
    ChangedFolders changed;
    m_started = CurrentTime();
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (m_stop) {
            m_stopped = true;
            break;
        }
        const std::string& file = m_files[i].path;
        backups.Updating(m_files[i].identity);
        try {
            if (m_options.restore)
                m_results.AddRestored(
                    file, ShownName(file),
                    RestoreRecordFile(file, m_options.dryRun, &folders, &changed));
            else
                m_results.AddUpdated(
                    file, ShownName(file),
                    m_options.dryRun
                        ? PreviewRecordFile(file, m_options.settings, m_rule, events, &backups)
                        : UpdateRecord(file, m_options.settings, m_rule, events, &backups, nullptr,
                                       &changed));
        } catch (...) {
            Failed(FailureText(file, std::current_exception()));
        }
        ShowProgress(i + 1);
    }
    if (m_progressShown)
        m_output.err("\r\x1b[K");
    // The names are on the disk before the table and the report call the
    // work done; a stopped run's too.
    for (const ChangedFolders::Failure& failure : changed.Sync())
        Failed("stampel-cli: " + FolderNotSyncedLine(MessageName(failure.folder)) +
               GetSystemErrorText(failure.code));
    if (m_stopped || m_stop)
        m_output.err("Остановлено: обработано файлов " + std::to_string(m_results.Size()) + " из " +
                     std::to_string(m_files.size()) + ".\n");
}

// The results in the report's layout: the header, an empty line, the rows;
// written a few pages at a time, so a long batch's table is never held (and
// converted) whole.
void Run::WriteTable() const
{
    std::string table = ReportLine(ColumnTitles()) + "\n\n";
    for (std::size_t row = 0; row < m_results.Size(); ++row) {
        table += ReportLine(m_results.Cells(row));
        table += '\n';
        if (table.size() >= kTableChunk) {
            m_output.out(table);
            table.clear();
        }
    }
    m_output.out(table);
}

void Run::WriteReport()
{
    if (!m_report)
        return;
    // Asked again as the report takes its name: the run has made backups
    // and restored records since the first look.
    if (m_results.ReportWouldReplaceBatchFile(m_reportPlace)) {
        std::string refusal = GetSystemErrorText(kErrorReportOnRecord);
        refusal.pop_back(); // its line end
        Failed("stampel-cli: " + refusal + " Отчёт не сохранён.\n");
        m_report.reset();
        return;
    }
    try {
        m_results.WriteReport(*m_report);
        m_report->Commit();
    } catch (...) {
        Failed(SaveFailedLine(MessageName(*m_options.report)) +
               FailureCause(std::current_exception(), 0));
    }
}

int Run::Status() const
{
    if (m_stopped || m_stop)
        return kCliStopped;
    return m_failed ? kCliSomeFailed : kCliAllDone;
}

} // namespace

int RunCli(const std::vector<std::string>& arguments, const CliOutput& output,
           const std::atomic<bool>& stop)
{
    Options options;
    try {
        if (!Parse(arguments, options, output))
            return kCliAllDone;
    } catch (const UsageError& error) {
        output.err("stampel-cli: " + error.Text() + "\nПодробнее: stampel-cli --help\n");
        return kCliUsage;
    }
    Run run(options, output, stop);
    run.Collect();
    if (!run.PrepareReport())
        return kCliUsage;
    run.Process();
    run.WriteTable();
    run.WriteReport();
    return run.Status();
}
