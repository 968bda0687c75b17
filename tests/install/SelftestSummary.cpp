// The last step of the test kit's run-tests.cmd: gathers the XML reports
// that the kit's test programs wrote into one results file, with the counts
// of passed, failed and skipped tests in front, and says them on the
// console. Every test program of the kit (*_tests.exe in FOLDER) should
// have left its report beside it (NAME.xml); one that left none (it did
// not start, or crashed) counts as a failure of its own.
//
//   selftest-summary RESULTS.xml FOLDER
//
// Exit status: 0 when nothing failed, 1 otherwise, 2 when the results file
// cannot be written.
#include <windows.h>

#include "res/version.h"
#include "win/Text.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Counts
{
    int passed = 0;
    int failed = 0;
    int skipped = 0;
};

std::string ReadText(const std::string& path)
{
    std::ifstream file(Wide(path).c_str(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return file ? text.str() : std::string();
}

// Counts the test cases of one report: skipped by their result, failed by a
// failure inside them, passed otherwise.
void Count(const std::string& report, Counts& counts)
{
    for (std::size_t at = report.find("<testcase "); at != std::string::npos;
         at = report.find("<testcase ", at + 1)) {
        const std::size_t end = report.find('>', at);
        const std::string head = report.substr(at, end - at);
        if (head.find("result=\"skipped\"") != std::string::npos) {
            ++counts.skipped;
            continue;
        }
        const bool closed = end != std::string::npos && report[end - 1] == '/';
        const std::size_t close = report.find("</testcase>", end);
        const std::size_t failure = report.find("<failure", end);
        if (!closed && failure != std::string::npos && failure < close)
            ++counts.failed;
        else
            ++counts.passed;
    }
}

// The report without its XML declaration, so that it nests.
std::string Nested(const std::string& report)
{
    std::size_t start = report.rfind("<?xml", 0) == 0 ? report.find('>') + 1 : 0;
    while (start < report.size() && std::isspace(static_cast<unsigned char>(report[start])))
        ++start;
    return report.substr(start);
}

// The names of the kit's test programs in the folder, without ".exe".
std::vector<std::string> TestPrograms(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found = {};
    const HANDLE search = FindFirstFileW(Wide(folder + "\\*_tests.exe").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = Narrow(found.cFileName);
        names.push_back(name.substr(0, name.size() - 4));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::string WindowsVersion()
{
    // GetVersionEx answers as the manifest allows; the kernel's own number
    // is what a report needs.
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    const auto get = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    if (!get || get(&version) != 0)
        return "unknown";
    return std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion) +
           "." + std::to_string(version.dwBuildNumber);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: selftest-summary RESULTS.xml FOLDER\n");
        return 2;
    }
    const std::string results = Narrow(argv[1]);
    const std::string folder = Narrow(argv[2]);
    Counts counts;
    std::string body;
    std::vector<std::string> missing;
    for (const std::string& program : TestPrograms(folder)) {
        const std::string report = ReadText(folder + "\\" + program + ".xml");
        if (report.empty()) {
            missing.push_back(program);
            ++counts.failed;
            body += "  <program name=\"" + program + "\" report=\"missing\"/>\n";
            continue;
        }
        Count(report, counts);
        body += "  <program name=\"" + program + "\">" + Nested(report) + "  </program>\n";
    }
#ifdef _WIN64
    const char* processor = "x64";
#else
    const char* processor = "x86";
#endif
    char summary[200];
    std::snprintf(summary, sizeof summary, "%d passed, %d failed, %d skipped", counts.passed,
                  counts.failed, counts.skipped);
    std::ofstream file(Wide(results).c_str(), std::ios::binary);
    file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         << "<!-- Stampel " STAMPEL_VERSION_TEXT " " << processor << ": " << summary << " -->\n"
         << "<selftest version=\"" STAMPEL_VERSION_TEXT "\" processor=\"" << processor
         << "\" windows=\"" << WindowsVersion() << "\" passed=\"" << counts.passed << "\" failed=\""
         << counts.failed << "\" skipped=\"" << counts.skipped << "\">\n"
         << body << "</selftest>\n";
    file.close();
    if (!file) {
        std::fprintf(stderr, "The results could not be written to %s\n", results.c_str());
        return 2;
    }
    for (const std::string& program : missing)
        std::printf("%s left no report: it did not start or did not end.\n", program.c_str());
    std::printf("%s\nResults: %s\n", summary, results.c_str());
    return counts.failed ? 1 : 0;
}
