#pragma once
// The cause of a failure, as the last line of an error message: the
// system's text for the step that failed, or what was wrong in the file.

#include <exception>
#include <string>

// The cause of the exception: FileError gives its system error text,
// RecordDateError names the line, running out of memory says so; for
// anything else, lastSystemError's text (the thread's last error code).
std::string FailureCause(const std::exception_ptr& failure, unsigned lastSystemError);

// The line that names a file an update made and could not remove, the name
// as the caller shows it.
std::string NameLeftLine(const std::string& shownName);
