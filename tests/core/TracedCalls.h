#pragma once
// The system calls a program makes on files, read with strace -y (each
// descriptor followed by its file), for the tests of the order in which
// things reach the disk. POSIX only.
#ifndef _WIN32

#include "TempFolder.h"

#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// One call that succeeded.
struct TracedCall
{
    std::string name;
    std::vector<std::string> files;  // the files after its descriptors, in order
    std::vector<std::string> quoted; // its "..." arguments (paths), in order
};

inline std::vector<std::string> PartsBetween(const std::string& line, char open, char close)
{
    std::vector<std::string> found;
    for (std::size_t at = line.find(open); at != std::string::npos;) {
        const std::size_t end = line.find(close, at + 1);
        if (end == std::string::npos)
            break;
        found.push_back(line.substr(at + 1, end - at - 1));
        at = line.find(open, end + 1);
    }
    return found;
}

// Runs the command under strace, its output thrown away and the leak check
// off (LeakSanitizer cannot work under strace), with the calls named in
// `traced` and any further strace options (a fault to inject); returns the
// calls that succeeded, in order. The trace goes through `traceFile`.
inline std::vector<TracedCall>
TraceCalls(const std::vector<std::string>& command, const std::string& traced,
           const std::string& traceFile, const std::vector<std::string>& straceOptions = {},
           const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    std::vector<std::string> arguments = {"strace", "-y",      "-s", "0",
                                          "-o",     traceFile, "-e", "trace=" + traced};
    arguments.insert(arguments.end(), straceOptions.begin(), straceOptions.end());
    arguments.insert(arguments.end(), command.begin(), command.end());
    const pid_t child = fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::vector<TracedCall> calls;
    std::istringstream lines(ReadBytes(traceFile));
    std::remove(traceFile.c_str());
    for (std::string line; std::getline(lines, line);) {
        const std::size_t paren = line.find('(');
        // A failed call changed nothing.
        if (paren == std::string::npos || line.find(") = -1") != std::string::npos)
            continue;
        calls.push_back(
            {line.substr(0, paren), PartsBetween(line, '<', '>'), PartsBetween(line, '"', '"')});
    }
    return calls;
}

#endif
