#include "core/Platform.h"

#include <algorithm>
#include <limits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <unordered_map>

namespace {
constexpr std::intptr_t kNoHandle = -1;

// Whether the user may not write the file. Root may write anything, so for
// root a file without any write bit counts as read-only: that is how its
// owner said so.
bool ReadOnlyForUs(const struct stat& status, const std::string& path)
{
    static const uid_t user = ::geteuid();
    if (user == 0)
        return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (status.st_uid == user)
        return (status.st_mode & S_IWUSR) == 0;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

FileFacts FactsOf(const struct stat& status, const std::string& path)
{
    FileFacts facts;
    facts.identity = {static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
    facts.regular = S_ISREG(status.st_mode);
    facts.folder = S_ISDIR(status.st_mode);
    facts.readOnly = facts.regular && ReadOnlyForUs(status, path);
    facts.size = static_cast<std::uint64_t>(status.st_size);
    facts.link = S_ISLNK(status.st_mode);
    facts.modified = {static_cast<std::int64_t>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec};
    facts.mode = status.st_mode & 07777;
    facts.owner = status.st_uid;
    facts.group = status.st_gid;
    facts.links = static_cast<unsigned>(status.st_nlink);
    return facts;
}

// The extended attributes a file's new content must keep: what the user
// set (user.*) and the access ACL, which the mode bits alone cannot say.
// Other names belong to the system (a security label is the new file's
// own). Most files have none: one call tells. A list that cannot be read
// may hold an ACL: the file is refused rather than given wider rights.
std::vector<std::string> KeptAttributes(int fd, const std::string& path)
{
    std::vector<std::string> kept;
    std::vector<char> list(1024);
    ssize_t size;
    while ((size = ::flistxattr(fd, list.data(), list.size())) < 0 && errno == ERANGE)
        list.resize(list.size() * 4);
    if (size < 0 && (errno == ENOTSUP || errno == ENOSYS))
        return kept; // a file system without extended attributes
    if (size < 0)
        throw FileError(path, kErrorSettingsNotKept);
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        std::string name(list.data() + at);
        at += name.size() + 1;
        if (name.rfind("user.", 0) == 0 || name == "system.posix_acl_access")
            kept.push_back(std::move(name));
    }
    return kept;
}

// Gives one extended attribute of a file to another; false where it cannot.
bool CopyAttribute(int from, int to, const std::string& name)
{
    std::vector<char> value(256);
    ssize_t size;
    while ((size = ::fgetxattr(from, name.c_str(), value.data(), value.size())) < 0 &&
           errno == ERANGE)
        value.resize(value.size() * 4);
    return size >= 0 &&
           ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) == 0;
}

// The owners of the links a path leads through to its file, the path's
// own last name first (links among its folders aside).
std::vector<uid_t> LinkOwners(std::string path)
{
    std::vector<uid_t> owners;
    struct stat status;
    // As many links as the system itself follows in one path.
    for (int step = 0; step < 40 && ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
         ++step) {
        owners.push_back(status.st_uid);
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            break;
        target.resize(static_cast<std::size_t>(length));
        const auto slash = path.rfind('/');
        if (target[0] == '/' || slash == std::string::npos) {
            path = target;
        } else {
            path.resize(slash + 1);
            path += target;
        }
    }
    return owners;
}

// Whether a user may write a file himself, through its group or other
// write permission.
bool MayWrite(uid_t user, const struct stat& file)
{
    if ((file.st_mode & S_IWOTH) != 0)
        return true;
    if ((file.st_mode & S_IWGRP) == 0)
        return false;
    char buffer[4096];
    passwd entry;
    passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return false;
    int count = 32;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    while (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
        groups.resize(static_cast<std::size_t>(count *= 2));
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), file.st_gid) != groups.end();
}

// Whether a link of this owner may lead an update to the file: whoever may
// put a link among the records (another user, in a shared folder) must not
// have a run, by root at night, rewrite a file that is not theirs. Root's
// links, ours, the file owner's, and those of a user who may write the file
// anyway are followed.
bool MayLeadTo(uid_t linkOwner, const struct stat& file)
{
    return linkOwner == 0 || linkOwner == ::geteuid() || linkOwner == file.st_uid ||
           MayWrite(linkOwner, file);
}

// Russian words for every code the system defines (a message is never a
// bare number); the C library's own texts follow the locale, which a
// command-line tool cannot count on.
constexpr struct
{
    int code;
    const char* text;
} kRussianTexts[] = {
    {EPERM, "Операция не разрешена."},
    {ENOENT, "Файл или папка не найдены."},
    {ESRCH, "Процесс не найден."},
    {EINTR, "Системный вызов прерван."},
    {EIO, "Ошибка ввода-вывода."},
    {ENXIO, "Устройство не найдено."},
    {E2BIG, "Слишком длинный список аргументов."},
    {ENOEXEC, "Файл не является программой."},
    {EBADF, "Недопустимый дескриптор файла."},
    {ECHILD, "Дочерних процессов нет."},
    {EAGAIN, "Ресурс временно недоступен."},
    {ENOMEM, "Недостаточно памяти."},
    {EACCES, "Отказано в доступе."},
    {EFAULT, "Недопустимый адрес."},
    {ENOTBLK, "Нужно блочное устройство."},
    {EBUSY, "Устройство или файл заняты."},
    {EEXIST, "Файл уже существует."},
    {EXDEV, "Файлы находятся на разных устройствах."},
    {ENODEV, "Устройство не найдено."},
    {ENOTDIR, "Часть пути не является папкой."},
    {EISDIR, "Это папка."},
    {EINVAL, "Недопустимый аргумент."},
    {ENFILE, "Открыто слишком много файлов."},
    {EMFILE, "Открыто слишком много файлов."},
    {ENOTTY, "Устройство не поддерживает эту операцию."},
    {ETXTBSY, "Файл занят."},
    {EFBIG, "Файл слишком велик."},
    {ENOSPC, "Недостаточно места на диске."},
    {ESPIPE, "Недопустимое перемещение в файле."},
    {EROFS, "Файловая система доступна только для чтения."},
    {EMLINK, "Слишком много ссылок на файл."},
    {EPIPE, "Канал закрыт."},
    {EDOM, "Аргумент вне области определения."},
    {ERANGE, "Результат слишком велик."},
    {EDEADLOCK, "Блокировка привела бы к взаимному ожиданию."},
    {ENAMETOOLONG, "Слишком длинное имя файла."},
    {ENOLCK, "Блокировки недоступны."},
    {ENOSYS, "Файловая система не поддерживает эту операцию."},
    {ENOTEMPTY, "Папка не пуста."},
    {ELOOP, "Слишком много уровней символических ссылок."},
    {ENOMSG, "Сообщения нужного типа нет."},
    {EIDRM, "Идентификатор удалён."},
    {ECHRNG, "Номер канала вне допустимого диапазона."},
    {EL2NSYNC, "Уровень 2 не синхронизирован."},
    {EL3HLT, "Уровень 3 остановлен."},
    {EL3RST, "Уровень 3 сброшен."},
    {ELNRNG, "Номер связи вне допустимого диапазона."},
    {EUNATCH, "Драйвер протокола не подключён."},
    {ENOCSI, "Структура CSI недоступна."},
    {EL2HLT, "Уровень 2 остановлен."},
    {EBADE, "Недопустимый обмен."},
    {EBADR, "Недопустимый дескриптор запроса."},
    {EXFULL, "Обмен переполнен."},
    {ENOANO, "Нет анода."},
    {EBADRQC, "Недопустимый код запроса."},
    {EBADSLT, "Недопустимый слот."},
    {EBFONT, "Недопустимый формат файла шрифта."},
    {ENOSTR, "Устройство не является потоком."},
    {ENODATA, "Данных нет."},
    {ETIME, "Время таймера истекло."},
    {ENOSR, "Ресурсы потоков исчерпаны."},
    {ENONET, "Компьютер не подключён к сети."},
    {ENOPKG, "Пакет не установлен."},
    {EREMOTE, "Объект находится на удалённом компьютере."},
    {ENOLINK, "Связь разорвана."},
    {EADV, "Ошибка объявления."},
    {ESRMNT, "Ошибка srmount."},
    {ECOMM, "Ошибка связи при отправке."},
    {EPROTO, "Ошибка протокола."},
    {EMULTIHOP, "Попытка многошагового доступа."},
    {EDOTDOT, "Ошибка RFS."},
    {EBADMSG, "Недопустимое сообщение."},
    {EOVERFLOW, "Значение слишком велико для этого типа данных."},
    {ENOTUNIQ, "Имя в сети не уникально."},
    {EBADFD, "Дескриптор файла в недопустимом состоянии."},
    {EREMCHG, "Удалённый адрес изменился."},
    {ELIBACC, "Нет доступа к нужной общей библиотеке."},
    {ELIBBAD, "Общая библиотека повреждена."},
    {ELIBSCN, "Раздел .lib в программе повреждён."},
    {ELIBMAX, "Слишком много общих библиотек."},
    {ELIBEXEC, "Общую библиотеку нельзя запустить напрямую."},
    {EILSEQ, "Недопустимая последовательность байтов."},
    {ERESTART, "Системный вызов нужно повторить."},
    {ESTRPIPE, "Ошибка канала потока."},
    {EUSERS, "Слишком много пользователей."},
    {ENOTSOCK, "Это не сокет."},
    {EDESTADDRREQ, "Нужен адрес назначения."},
    {EMSGSIZE, "Слишком длинное сообщение."},
    {EPROTOTYPE, "Протокол не подходит для сокета."},
    {ENOPROTOOPT, "Параметр протокола недоступен."},
    {EPROTONOSUPPORT, "Протокол не поддерживается."},
    {ESOCKTNOSUPPORT, "Тип сокета не поддерживается."},
    {ENOTSUP, "Операция не поддерживается."},
    {EPFNOSUPPORT, "Семейство протоколов не поддерживается."},
    {EAFNOSUPPORT, "Семейство адресов не поддерживается."},
    {EADDRINUSE, "Адрес уже используется."},
    {EADDRNOTAVAIL, "Адрес недоступен."},
    {ENETDOWN, "Сеть не работает."},
    {ENETUNREACH, "Сеть недоступна."},
    {ENETRESET, "Сеть разорвала соединение."},
    {ECONNABORTED, "Соединение прервано."},
    {ECONNRESET, "Соединение сброшено другой стороной."},
    {ENOBUFS, "Недостаточно места в буфере."},
    {EISCONN, "Соединение уже установлено."},
    {ENOTCONN, "Соединение не установлено."},
    {ESHUTDOWN, "Передача после закрытия соединения невозможна."},
    {ETOOMANYREFS, "Слишком много ссылок."},
    {ETIMEDOUT, "Время ожидания соединения истекло."},
    {ECONNREFUSED, "В соединении отказано."},
    {EHOSTDOWN, "Компьютер не работает."},
    {EHOSTUNREACH, "Компьютер недоступен."},
    {EALREADY, "Операция уже выполняется."},
    {EINPROGRESS, "Операция выполняется."},
    {ESTALE, "Файл больше не доступен на сервере."},
    {EUCLEAN, "Файловая система требует проверки."},
    {ENOTNAM, "Это не файл именованного типа XENIX."},
    {ENAVAIL, "Семафоры XENIX недоступны."},
    {EISNAM, "Это файл именованного типа."},
    {EREMOTEIO, "Ошибка ввода-вывода на удалённом компьютере."},
    {EDQUOT, "Превышена дисковая квота."},
    {ENOMEDIUM, "Носитель не найден."},
    {EMEDIUMTYPE, "Неподходящий тип носителя."},
    {ECANCELED, "Операция отменена."},
    {ENOKEY, "Ключ недоступен."},
    {EKEYEXPIRED, "Срок действия ключа истёк."},
    {EKEYREVOKED, "Ключ отозван."},
    {EKEYREJECTED, "Ключ отклонён."},
    {EOWNERDEAD, "Владелец блокировки завершился."},
    {ENOTRECOVERABLE, "Состояние невосстановимо."},
    {ERFKILL, "Операция запрещена выключателем радиосвязи."},
    {EHWPOISON, "Страница памяти повреждена."},
};

const char* RussianText(int code)
{
    for (const auto& known : kRussianTexts)
        if (known.code == code)
            return known.text;
    return nullptr;
}
} // namespace

std::int64_t CurrentTime()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

bool LocalTimeFields(std::int64_t seconds, std::tm& fields)
{
    const std::time_t moment = static_cast<std::time_t>(seconds);
    return localtime_r(&moment, &fields) != nullptr;
}

std::string GetExePath()
{
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return path;
}

std::string UserSettingsFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/')
        return std::string(config) + "/Stampel/";
    const char* home = std::getenv("HOME");
    if (home && *home == '/')
        return std::string(home) + "/.config/Stampel/";
    return {};
}

std::string SystemErrorText(unsigned code)
{
    if (const char* text = RussianText(static_cast<int>(code)))
        return std::string(text) + "\n";
    return "Системная ошибка " + std::to_string(code) + ".\n";
}

File::File(const std::string& path, Mode mode) : m_path(path), m_handle(kNoHandle)
{
    if (mode == Mode::ReadRecord || mode == Mode::UpdateRecord) {
        // Non-blocking, so that a FIFO is refused instead of waited on; no
        // link followed, so that a link is seen as one.
        constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
        int fd = -1;
        // The hold is a write lock, which needs a descriptor open for
        // writing; nothing is ever written through it. Whatever cannot be
        // opened so (a file the user may not write, one being run, a
        // folder) is opened for reading, which says what it is.
        if (mode == Mode::UpdateRecord) {
            fd = ::open(path.c_str(), (kFlags & ~O_RDONLY) | O_RDWR);
            m_writable = fd >= 0;
        }
        if (fd < 0 && (mode == Mode::ReadRecord || errno != ELOOP))
            fd = ::open(path.c_str(), kFlags);
        std::vector<uid_t> linkOwners;
        if (fd < 0 && errno == ELOOP) {
            // A symbolic link: the record is the file it leads to.
            linkOwners = LinkOwners(path);
            char* real = ::realpath(path.c_str(), nullptr);
            if (!real)
                throw FileError(path, static_cast<unsigned>(errno));
            m_path = real;
            std::free(real);
            fd = ::open(m_path.c_str(), kFlags);
        }
        if (fd < 0)
            throw FileError(path, static_cast<unsigned>(errno));
        struct stat status;
        const unsigned refusal =
            ::fstat(fd, &status) != 0  ? static_cast<unsigned>(errno)
            : !S_ISREG(status.st_mode) ? kErrorNotRegularFile
            : !std::all_of(linkOwners.begin(), linkOwners.end(),
                           [&](uid_t owner) { return MayLeadTo(owner, status); })
                ? kErrorForeignLink
                : 0;
        if (refusal != 0) {
            ::close(fd);
            throw FileError(path, refusal);
        }
        m_handle = fd;
        m_facts = FactsOf(status, m_path);
        return;
    }
    const int flags = mode == Mode::Read            ? O_RDONLY
                      : mode == Mode::CreateOrEmpty ? O_WRONLY | O_CREAT | O_TRUNC
                                                    : O_WRONLY | O_CREAT | O_EXCL;
    const int fd =
        ::open(path.c_str(), flags | O_CLOEXEC, mode == Mode::CreatePrivate ? 0600 : 0666);
    if (fd < 0)
        throw FileError(path, static_cast<unsigned>(errno));
    m_handle = fd;
}

File::~File()
{
    if (m_held)
        NoteHeld(false);
    Release();
}

void File::Release() noexcept
{
    if (m_hold != kNoHandle)
        ::close(static_cast<int>(m_hold));
    m_hold = kNoHandle;
    if (m_handle != kNoHandle)
        ::close(static_cast<int>(m_handle));
    m_handle = kNoHandle;
}

std::size_t File::Read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(m_handle), buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw FileError(m_path, static_cast<unsigned>(errno));
    }
}

void File::Write(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(static_cast<int>(m_handle), data, size);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(m_path, static_cast<unsigned>(errno));
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
}

bool File::CopyFrom(File& source, std::uint64_t offset, std::size_t length)
{
    auto from = static_cast<off_t>(offset);
    bool copied = false;
    while (length > 0) {
        const ssize_t put = ::copy_file_range(static_cast<int>(source.m_handle), &from,
                                              static_cast<int>(m_handle), nullptr, length, 0);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            // No such copy between these files (another file system, an old
            // system): the caller writes, as long as nothing went yet.
            if (!copied &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
                return false;
            throw FileError(m_path, static_cast<unsigned>(errno));
        }
        // The source ended before the bytes it held when they were read.
        if (put == 0)
            throw FileError(source.m_path, kErrorChanged);
        copied = true;
        length -= static_cast<std::size_t>(put);
    }
    return true;
}

namespace {

// A benchmark build that measures what waiting for the disk costs leaves
// out every sync (STAMPEL_NO_SYNC); no program to ship is built so.
#ifdef STAMPEL_NO_SYNC
constexpr bool kSyncs = false;
#else
constexpr bool kSyncs = true;
#endif

// Whether a sync failed because the file system cannot sync at all (it
// keeps no disk of its own, or does not know the call): nothing was lost.
// (ENOTSUP is EOPNOTSUPP on Linux.)
bool CannotSync(int error)
{
    return error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

} // namespace

void File::Sync()
{
    if (!kSyncs)
        return;
    // fsync rather than fdatasync: the new file's mode, owner, ACL and
    // attributes were set after its data, and a power cut must not give the
    // record's content back with the rights of a temporary file.
    while (::fsync(static_cast<int>(m_handle)) != 0) {
        if (errno == EINTR)
            continue;
        if (CannotSync(errno))
            return;
        throw FileError(m_path, static_cast<unsigned>(errno));
    }
}

void File::Close()
{
    if (m_held)
        NoteHeld(false);
    if (m_hold != kNoHandle)
        ::close(static_cast<int>(m_hold));
    m_hold = kNoHandle;
    const int fd = static_cast<int>(m_handle);
    m_handle = kNoHandle;
    if (fd != kNoHandle && ::close(fd) != 0)
        throw FileError(m_path, static_cast<unsigned>(errno));
}

bool File::TakeSettingsOf(const File& original)
{
    const int fd = static_cast<int>(m_handle);
    const FileFacts& facts = original.m_facts;
    // The user's attributes while the file is still ours alone and
    // writable; the ACL last, as it sets the mode's permission bits again.
    const std::vector<std::string> attributes =
        KeptAttributes(static_cast<int>(original.m_handle), m_path);
    for (const std::string& name : attributes)
        if (name != "system.posix_acl_access" &&
            !CopyAttribute(static_cast<int>(original.m_handle), fd, name))
            throw FileError(m_path, kErrorSettingsNotKept);
    // The owner before the mode: giving a file away clears its set-id bits.
    // Where the process may not give it to its owner, it keeps at least the
    // group; the set-id bits then go, as they go when someone other than
    // the owner writes the file, or they would be the process's.
    // A file system without owners or modes (a FAT stick, a Windows share)
    // gives every file the same and refuses to change them: where the new
    // file has the record's already, nothing is lost.
    const auto hasRecords = [&](bool modeToo) {
        struct stat now;
        return ::fstat(fd, &now) == 0 && now.st_uid == facts.owner && now.st_gid == facts.group &&
               (!modeToo || (now.st_mode & 07777) == facts.mode);
    };
    bool kept = ::fchown(fd, facts.owner, facts.group) == 0 || hasRecords(false);
    if (!kept)
        kept = ::fchown(fd, static_cast<uid_t>(-1), facts.group) == 0 && facts.owner == ::geteuid();
    const unsigned mode = facts.mode & (kept ? 07777 : 07777 & ~unsigned{S_ISUID | S_ISGID});
    if (::fchmod(fd, mode) != 0) {
        const int error = errno;
        if (!hasRecords(true))
            throw FileError(m_path, static_cast<unsigned>(error));
    }
    for (const std::string& name : attributes)
        if (name == "system.posix_acl_access" &&
            !CopyAttribute(static_cast<int>(original.m_handle), fd, name))
            throw FileError(m_path, kErrorSettingsNotKept);
    return kept;
}

void File::TakeTimeOf(const FileFacts& original)
{
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(original.modified.whole), static_cast<long>(original.modified.part)}};
    if (::futimens(static_cast<int>(m_handle), times) != 0)
        throw FileError(m_path, static_cast<unsigned>(errno));
}

namespace {

// The byte the hold locks: the last one a file could have, past any data,
// as the Windows program locks it, so that over a file server both meet
// and no reader of the data is ever stopped.
struct flock HoldRange()
{
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = std::numeric_limits<off_t>::max();
    range.l_len = 1;
    return range;
}

} // namespace

void File::Hold()
{
    // A lock of the open file itself (not of the process, which any close
    // of the file would drop), which another can ask about without taking
    // it. Only another hold waits on it: a program that does not ask is not
    // kept out. A write lock needs a descriptor open for writing: the
    // record's own, or (reached through a link, opened for reading) a
    // second one of the same file.
    int fd = static_cast<int>(m_handle);
    if (!m_writable) {
        const std::string self = "/proc/self/fd/" + std::to_string(m_handle);
        fd = ::open(self.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
    }
    struct flock range = HoldRange();
    if (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
        const int error = errno;
        if (!m_writable)
            ::close(fd);
        if (error == EAGAIN || error == EACCES)
            throw FileError(m_path, kErrorBusy);
        return;
    }
    if (!m_writable)
        m_hold = fd;
    NoteHeld(true);
}

bool File::HeldByAnother() const
{
    struct flock range = HoldRange();
    return ::fcntl(static_cast<int>(m_handle), F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

void File::LetRename() {}

const unsigned kErrorNameTaken = EEXIST;

namespace {
unsigned ErrorOf(int result)
{
    return result == 0 ? 0 : static_cast<unsigned>(errno);
}
} // namespace

bool MayBeMomentary(unsigned, bool)
{
    return false;
}

void Pause(unsigned milliseconds)
{
    timespec wait = {static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

bool PathExists(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

unsigned MayChangeNamesIn(const std::string& folder)
{
    return ErrorOf(::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK));
}

const unsigned kErrorRenameOntoFolder = EISDIR;

unsigned AllowReplacing(const std::string&)
{
    return 0;
}

unsigned ForbidReplacingAgain(const std::string&)
{
    return 0;
}

unsigned RemoveFile(const std::string& path)
{
    return ErrorOf(::unlink(path.c_str()));
}

unsigned RemoveFileIf(const std::string& path, const FileIdentity& file)
{
    FileFacts now;
    if (!LookAt(path, now, false) || now.identity != file)
        return kErrorOtherFile;
    return RemoveFile(path);
}

unsigned CreateFolder(const std::string& path)
{
    return ErrorOf(::mkdir(path.c_str(), 0777));
}

unsigned RenameOver(const std::string& from, const std::string& to)
{
    return ErrorOf(::rename(from.c_str(), to.c_str()));
}

unsigned LinkFile(const std::string& existing, const std::string& newName)
{
    return ErrorOf(::link(existing.c_str(), newName.c_str()));
}

unsigned SyncFolder(const std::string& folder)
{
    if (!kSyncs)
        return 0;
    const int fd = ::open(folder.empty() ? "." : folder.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES || errno == EPERM ? 0 : static_cast<unsigned>(errno);
    int result;
    while ((result = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    const int error = errno;
    ::close(fd);
    return result == 0 || CannotSync(error) ? 0 : static_cast<unsigned>(error);
}

bool LookAt(const std::string& path, FileFacts& facts, bool followLinks)
{
    struct stat status;
    if ((followLinks ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0)
        return false;
    facts = FactsOf(status, path);
    return true;
}

unsigned RenameReplacing(const std::string& from, const std::string& to)
{
    if (::access(to.c_str(), W_OK) != 0 && errno == EACCES)
        return EACCES;
    return ErrorOf(::rename(from.c_str(), to.c_str()));
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const char kPathSeparator = '/';

std::string NameKey(const std::string& name)
{
    return name;
}

bool OthersMayWriteIn(const std::string& folder)
{
    struct stat status;
    return ::stat(folder.empty() ? "." : folder.c_str(), &status) == 0 &&
           (status.st_mode & (S_IWOTH | S_ISVTX)) != 0;
}

std::string OwnerText(const FileFacts& facts)
{
    char buffer[4096];
    passwd user;
    passwd* userFound = nullptr;
    group team;
    group* teamFound = nullptr;
    ::getpwuid_r(facts.owner, &user, buffer, sizeof buffer / 2, &userFound);
    const std::string owner = userFound ? user.pw_name : std::to_string(facts.owner);
    ::getgrgid_r(facts.group, &team, buffer + sizeof buffer / 2, sizeof buffer / 2, &teamFound);
    return owner + ":" + (teamFound ? team.gr_name : std::to_string(facts.group));
}

namespace {

// Whether a folder's listing gives each entry the number that the file
// itself gives (stat), on the folder's device. The file systems of a disk
// do; others need not: FUSE without use_ino gives every entry one number,
// and an overlay gives a file's number on its layer's device, not the
// overlay's. Elsewhere each entry is looked at.
bool ListingNumbersAreTrue(int folder)
{
    struct statfs system;
    if (::fstatfs(folder, &system) != 0)
        return false;
    switch (static_cast<unsigned long>(system.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0xF2F52010: // f2fs
        return true;
    default:
        return false;
    }
}

// What an entry is, asked of the file itself: its kind, whether it is a
// link, and the file it leads to.
void LookAtEntry(int folder, FolderEntry& entry)
{
    struct stat status;
    const bool found = ::fstatat(folder, entry.name.c_str(), &status, 0) == 0;
    entry.isFolder = found && S_ISDIR(status.st_mode);
    struct stat itself;
    entry.isLink =
        entry.isLink || (::fstatat(folder, entry.name.c_str(), &itself, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISLNK(itself.st_mode));
    entry.identity = found ? FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                                          static_cast<std::uint64_t>(status.st_ino)}
                           : FileIdentity{};
}

} // namespace

std::vector<FolderEntry> ListFolder(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        throw FileError(folder, static_cast<unsigned>(errno));
    const int fd = ::dirfd(dir);
    struct stat folderStatus;
    const std::uint64_t device =
        ::fstat(fd, &folderStatus) == 0 ? static_cast<std::uint64_t>(folderStatus.st_dev) : 0;
    const bool trusted = ListingNumbersAreTrue(fd);
    std::vector<FolderEntry> entries;
    // Which entries must be looked at, and how many entries give each number.
    std::vector<bool> look;
    std::unordered_map<std::uint64_t, unsigned> numbers;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Most file systems tell the kind and the number with the name; a
        // link leads elsewhere, so ask only then, or when the kind is not told.
        entries.push_back(
            {name, entry->d_type == DT_DIR, entry->d_type == DT_LNK, {device, entry->d_ino}});
        look.push_back(!trusted || entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK);
        ++numbers[entry->d_ino];
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A number the listing gives more than one entry may be no file's
        // own (hard links share theirs, and the look says so).
        if (look[i] || numbers[entries[i].identity.index] > 1)
            LookAtEntry(fd, entries[i]);
    }
    ::closedir(dir);
    return entries;
}

bool IsStandardFile(const FileIdentity& file)
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat status;
        if (::fstat(fd, &status) == 0 &&
            FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                         static_cast<std::uint64_t>(status.st_ino)} == file)
            return true;
    }
    return false;
}

bool IsFolder(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

namespace {

// ResolvedPath, following at most `links` more links that lead nowhere yet.
std::string Resolved(const std::string& path, int links)
{
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string resolved = real;
        std::free(real);
        return resolved;
    }
    const std::string folder = FolderOf(path);
    const std::string name = path.substr(folder.size());
    if (name.empty() || name == "." || name == "..")
        return path;
    const std::string resolvedFolder = Resolved(folder.empty() ? "." : folder, links);
    std::string whole = resolvedFolder + "/" + name;
    // A link to a file not made yet leads to the place the file will have.
    struct stat status;
    std::string target(4096, '\0');
    if (links == 0 || ::lstat(whole.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return whole;
    const ssize_t length = ::readlink(whole.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return whole;
    target.resize(static_cast<std::size_t>(length));
    return Resolved(target[0] == '/' ? target : resolvedFolder + "/" + target, links - 1);
}

} // namespace

std::string ResolvedPath(const std::string& path)
{
    // As many links as the system itself follows in one path.
    constexpr int kLinks = 40;
    return Resolved(path, kLinks);
}

bool SamePlace(const std::string& first, const std::string& second)
{
    return first == second;
}
