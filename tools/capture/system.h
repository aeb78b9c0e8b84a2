#pragma once
// The capture tool's few calls into the system, one form per system
// (system_posix.cpp, win32/system.cpp): folders, files it writes, the
// terminal, and how a child process ended.
#include <string>

namespace capture::sys {

// Every folder separator a path may have ("/", and "\" on Windows).
extern const char* const kSeparators;

// Makes the folder; 0, or the errno value (EEXIST when the name is taken).
int MakeDirectory(const std::string& path);
// A new or emptied file for writing bytes as they are: its descriptor, or
// -errno.
int OpenTruncated(const std::string& path);
// Makes a new file from `name`, whose six X before the last `suffix` bytes
// become a name of its own, with the permissions any new file gets: its
// descriptor, or -errno.
int CreateTemporary(std::string& name, int suffix);
// The written file on the disk, then given the name `to` (replacing a file
// there): 0 or the errno value.
int CommitFile(int fd, const std::string& from, const std::string& to);
// The width of the terminal on standard error, 0 when it is not one.
int TerminalColumns();

// A child's wait status: exited with 0, and else what ended it ("it ended
// with exit code 1").
bool Succeeded(int status);
std::string DescribeEnding(int status);

// How the encoder writes the file it is handed as descriptor 5: the URL it
// is given (and names in its messages), and the value of an "-fd" option
// before it (nullptr: none).
extern const char* const kEncoderOutput;
extern const char* const kEncoderOutputFd;

}  // namespace capture::sys
