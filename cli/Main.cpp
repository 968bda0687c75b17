// stampel-cli's entry: the arguments, Ctrl+C, and the texts converted for
// the terminal (the locale's encoding on Linux; Unicode on a Windows
// console, code page 1251 into a file or pipe there, as scripts expect). An output
// that cannot be written (a closed pipe) never stops the batch: the records
// and the report are done all the same, and the exit status says it.
#include "cli/Cli.h"

#include "core/Cp1251.h"
#include "core/Utf16.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>
#endif

namespace {

std::atomic<bool> g_stop{false};
// Per stream: a write failed, and nothing more goes there.
bool g_outFailed = false;
bool g_errFailed = false;

bool& FailedFlag(FILE* stream)
{
    return stream == stdout ? g_outFailed : g_errFailed;
}

#ifdef _WIN32
BOOL WINAPI OnConsoleControl(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
        return FALSE;
    g_stop = true;
    return TRUE;
}

void Write(FILE* stream, const std::string& text)
{
    bool& failed = FailedFlag(stream);
    if (failed || text.empty())
        return;
    HANDLE handle = GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        std::u16string wide;
        if (!Utf16FromUtf8(text, wide))
            Utf16FromUtf8(ShownUtf8(text), wide);
        DWORD written = 0;
        failed =
            !WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    const std::string bytes = Cp1251FromUtf8(text);
    failed = std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() ||
             std::fflush(stream) != 0;
}

bool IsTerminal(FILE* stream)
{
    return _isatty(_fileno(stream));
}
#else
// The signal that asked the run to stop, for the exit status.
volatile std::sig_atomic_t g_signal = 0;

void OnInterrupt(int signal)
{
    g_signal = signal;
    g_stop = true;
}

// A descriptor 0, 1 or 2 that the caller closed would be the next file the
// run opens (the report's temporary file, say), and the table or the
// messages would go into it: each closed one is opened on the null device.
void OpenClosedStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF &&
            ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            std::_Exit(kCliUsage);
}

// The encoding of the user's locale, where it is not UTF-8 (a CP1251 or
// KOI8-R terminal): UTF-8 text is converted to it, a character it lacks
// becoming '?'. The C locale (cron, a bare service) keeps UTF-8, which is
// what its logs have always held.
class LocaleEncoding
{
  public:
    LocaleEncoding()
    {
        std::setlocale(LC_CTYPE, "");
        const std::string codeset = nl_langinfo(CODESET);
        if (codeset != "UTF-8" && codeset != "ANSI_X3.4-1968")
            m_convert = iconv_open(codeset.c_str(), "UTF-8");
    }
    ~LocaleEncoding()
    {
        if (m_convert != None())
            iconv_close(m_convert);
    }
    LocaleEncoding(const LocaleEncoding&) = delete;
    LocaleEncoding& operator=(const LocaleEncoding&) = delete;

    std::string From(std::string utf8) const
    {
        if (m_convert == None())
            return utf8;
        std::string out(utf8.size() * 4 + 16, '\0');
        char* in = utf8.data();
        std::size_t inLeft = utf8.size();
        char* put = out.data();
        std::size_t outLeft = out.size();
        while (inLeft > 0) {
            if (iconv(m_convert, &in, &inLeft, &put, &outLeft) != static_cast<std::size_t>(-1))
                break;
            if (errno != EILSEQ && errno != EINVAL)
                break;
            // A character the encoding lacks: '?', and on to the next one.
            *put++ = '?';
            --outLeft;
            do {
                ++in;
                --inLeft;
            } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
        }
        out.resize(out.size() - outLeft);
        return out;
    }

  private:
    // iconv_open's own "no converter" value (a pointer: a constant of its
    // type would be a constant pointer, not what it points to).
    static iconv_t None()
    {
        return reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
    }
    iconv_t m_convert = None();
};

void Write(FILE* stream, const std::string& text)
{
    bool& failed = FailedFlag(stream);
    if (failed || text.empty())
        return;
    static const LocaleEncoding terminal;
    const std::string shown = terminal.From(text);
    failed = std::fwrite(shown.data(), 1, shown.size(), stream) != shown.size() ||
             std::fflush(stream) != 0;
}

bool IsTerminal(FILE* stream)
{
    return isatty(fileno(stream));
}
#endif

} // namespace

#ifdef _WIN32
// The arguments as Windows gives them, UTF-16: a name outside the ANSI code
// page reaches us as it is, not as a look-alike of another file's name.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(Utf8FromUtf16(reinterpret_cast<const char16_t*>(argv[i])));
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    OpenClosedStandardDescriptors();
    // Asked to end (Ctrl+C, kill, a closed terminal): stop after the
    // current file, clean up, and report what was done.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, OnInterrupt);
    // A closed pipe is a failed write, not the end of the process; so is a
    // file larger than the user's limit (ulimit -f).
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    CliOutput output;
    output.out = [](const std::string& text) { Write(stdout, text); };
    output.err = [](const std::string& text) { Write(stderr, text); };
    output.errIsTerminal = IsTerminal(stderr);
    int status = RunCli(arguments, output, g_stop);
#ifndef _WIN32
    // As shells report the end by that signal: 130, 143, 129.
    if (status == kCliStopped && g_signal != 0)
        status = 128 + g_signal;
#endif
    return std::max(status, g_outFailed || g_errFailed ? kCliSomeFailed : kCliAllDone);
}
