#pragma once
// The cause of a failure, as the last line of an error message: the
// system's text for the step that failed, or what was wrong in the file.

#include <exception>
#include <string>

// The cause of the exception: FileError gives its system error text,
// RecordDateError names the line, running out of memory says so; for
// anything else, lastSystemError's text (the thread's last error code).
std::string FailureCause(const std::exception_ptr& failure, unsigned lastSystemError);

// Control characters of a UTF-8 text, C0, DEL and C1 (an escape sequence in
// a name or a broken record can clear a terminal or run its commands), as '?'.
void MaskControlCharacters(std::string& text);
// A file's name as a message, the command-line tool's table or its report
// shows it: bytes that are no text (a Linux name may hold any) and control
// characters as '?'.
std::string ShownName(const std::string& path);

// The lines that open or close the messages both programs give, each file
// named as the caller shows it.
// A file an update made and could not remove.
std::string NameLeftLine(const std::string& shownName);
// A record updated under one name whose other names keep the old content;
// sentenceStart: as a sentence of its own, not after the program's name.
std::string OtherNamesLine(const std::string& shownName, bool sentenceStart);
// A record whose update failed; the cause follows.
std::string UpdateFailedLine(const std::string& shownName);
// A backup that could not be made; the cause follows.
std::string BackupFailedLine(const std::string& shownName);
// A report that could not be saved; the cause follows.
std::string SaveFailedLine(const std::string& shownName);
// A folder whose changed names could not be put on the disk at the end of a
// run (its records have their new names, which a power cut may take back);
// the cause follows.
std::string FolderNotSyncedLine(const std::string& shownName);
