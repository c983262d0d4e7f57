// The system's files as the engine uses them: a descriptor (an int) per open
// file, positioned and sequential transfers, flushes, truncation, status,
// removal, renaming, hard links, listing by pattern and a lock that keeps
// other openers out. One header, two sides: the POSIX calls, or the Win32
// API (the descriptor then holds the HANDLE's value, which Windows keeps
// within 32 bits).
//
// Contracts:
//  - Every call reports failure as the POSIX call would: -1 (or false) with
//    errno set; the Win32 side maps the system's error to the nearest errno.
//  - open() takes the <fcntl.h> flags O_RDONLY, O_WRONLY, O_RDWR, O_CREAT,
//    O_EXCL and O_TRUNC; the descriptor is never inherited by a child
//    process, a created file gets read and write permission for its owner,
//    and every open shares the file with every other opener for reading,
//    writing, renaming and removal.
//  - open() opens regular files only, and never through a link: a name
//    that is a symbolic link (on Windows a symbolic link, junction or mount
//    point) fails with kIsLink, whether or not what it names exists, so
//    nothing is created, emptied or written outside the directory through
//    a name of the engine's; anything else that is no regular file (a named
//    pipe, a device, a directory) fails with kNotRegular, at once: the open
//    never waits for a pipe's other end. Only the name's last part counts;
//    the directories on the way may be links.
//  - pread()/pwrite() leave the position that read()/write() use as it was.
//  - rename() replaces an existing target and, on Windows, returns once the
//    new name is on the disk.
#pragma once

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lomasql::os {

int open(const std::string& path, int flags);
// The errno of open()'s two refusals (see the contracts).
constexpr int kIsLink = ELOOP;
constexpr int kNotRegular = ENODEV;
// What a refusal of open() says of the name: the path and "is a symbolic
// link, which is not followed" or "is not a regular file"; empty for any
// other errno.
std::string refusalText(const std::string& path, int error);
// The descriptor is released whatever the answer: POSIX lets it go also
// when close reports an error (EIO of a write it could not complete,
// EINTR), and a handle CloseHandle refuses is none that is open. The
// caller never closes or uses it again.
int close(int fd);
ssize_t read(int fd, void* buffer, size_t count);
ssize_t write(int fd, const void* buffer, size_t count);
ssize_t pread(int fd, void* buffer, size_t count, int64_t offset);
ssize_t pwrite(int fd, const void* buffer, size_t count, int64_t offset);
// whence: SEEK_SET, SEEK_CUR or SEEK_END; the new position or -1.
int64_t seek(int fd, int64_t offset, int whence);
// The file's bytes and size on the disk (the time stamps may lag behind).
bool syncData(int fd);
// Everything of the file on the disk.
bool syncAll(int fd);
bool truncate(int fd, int64_t size);
// A second descriptor of the same open file.
int duplicate(int fd);

struct FileStatus {
  uint64_t size = 0;
  uint64_t device = 0;  // with inode: the same two for every name of one file
  uint64_t inode = 0;
  bool regular = false;
};
bool status(int fd, FileStatus* out);
bool pathStatus(const std::string& path, FileStatus* out);

bool remove(const std::string& path);
bool rename(const std::string& from, const std::string& to);
// A second name for the file; fails when to exists.
bool link(const std::string& from, const std::string& to);
// Puts the directory's entries (a rename in it) on the disk.
bool syncDirectory(const std::string& directory);
// The names (without the directory) of the directory's regular files that
// match the pattern ("*" any run, "?" one character), letters compared as
// the system compares names when it opens a file: in either case on
// Windows, exactly on POSIX. So every name listed opens under that name,
// and a table's files listed by their extension are the ones its opener
// finds. Only the long name counts (Windows matches a pattern against the
// short 8.3 name too: "*.dbf" would also find "x.dbfold").
std::vector<std::string> listFiles(const std::string& directory, const std::string& pattern);

// An exclusive lock of the open file that never waits: false with errno
// EWOULDBLOCK when another descriptor, of this process or another, holds it.
// The system drops it when the descriptor is closed or the process ends.
bool lockExclusive(int fd);
void unlock(int fd);

uint32_t processId();

}  // namespace lomasql::os
