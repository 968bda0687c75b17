#pragma once
// stampel-cli (or strace around it) as a child process, for the tests that
// need a real process: killed, failing at a system call, run by another
// user, or run twice at once.
#ifndef _WIN32

#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Starts a program with its output to /dev/null (or to the given
// descriptor) and no leak check: LeakSanitizer cannot work under strace.
inline pid_t Start(const std::vector<std::string>& arguments, int output = -1)
{
    const pid_t child = fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(output >= 0 ? output : null, 1);
        dup2(output >= 0 ? output : null, 2);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// The child's status as waitpid gives it.
inline int Wait(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// What a finished run wrote to its output and error output, both in one.
struct Finished
{
    int status;
    std::string said;
    bool ExitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// Runs a program to its end, keeping what it says (in a file beside
// `scratch`, which is removed).
inline Finished RunToEnd(const std::vector<std::string>& arguments, const std::string& scratch)
{
    const int output = ::open(scratch.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    Finished finished{Wait(Start(arguments, output)), {}};
    ::lseek(output, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t got; (got = ::read(output, buffer, sizeof buffer)) > 0;)
        finished.said.append(buffer, static_cast<std::size_t>(got));
    ::close(output);
    ::unlink(scratch.c_str());
    return finished;
}

#endif
