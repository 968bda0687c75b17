#pragma once
// stampel-cli: the window program's batch from the command line, over the
// same core: same rules, backups, safe replacement and report.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Where the tool speaks; texts are in code page 1251, the caller converts
// them for its terminal.
struct CliOutput
{
    std::function<void(const std::string&)> out;
    std::function<void(const std::string&)> err;
    // Whether err is a terminal, where a progress line may be redrawn.
    bool errIsTerminal = false;
};

// Exit statuses; where two apply, the later one here wins.
constexpr int kCliAllDone = 0;    // every file updated
constexpr int kCliSomeFailed = 1; // a file or path failed, or an output could not be written
constexpr int kCliUsage = 2; // a usage error or a report that cannot be written: nothing touched
constexpr int kCliStopped = 130; // stopped by Ctrl+C, as shells report an interrupt

// Runs the tool with its arguments (without the program's name). stop,
// when set, ends the batch after the current file (Ctrl+C).
int RunCli(const std::vector<std::string>& arguments, const CliOutput& output,
           const std::atomic<bool>& stop);
