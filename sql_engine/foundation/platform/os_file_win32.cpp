// The Win32 side of the platform layer. Files are opened through CreateFileW
// sharing everything with other openers (the connections of a process and
// other processes read and write the same table files), transfers at an
// offset go through an OVERLAPPED offset, flushes through FlushFileBuffers,
// renames through MoveFileExW, which replaces the target and waits until the
// new name is on the disk, and the lock through LockFileEx.
#include "sql_engine/foundation/platform/os_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include <windows.h>

namespace lomasql::os {
namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }

int descriptorOf(HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }

// errno for the system's last error.
void setErrno() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE: errno = ENOENT; break;
    case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_WRITE_PROTECT:
    case ERROR_DELETE_PENDING: errno = EACCES; break;
    case ERROR_LOCK_VIOLATION: case ERROR_IO_PENDING: errno = EWOULDBLOCK; break;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_INVALID_HANDLE: errno = EBADF; break;
    case ERROR_TOO_MANY_OPEN_FILES: errno = EMFILE; break;
    case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY: errno = ENOMEM; break;
    case ERROR_NOT_SAME_DEVICE: errno = EXDEV; break;
    case ERROR_DIR_NOT_EMPTY: errno = ENOTEMPTY; break;
    case ERROR_INVALID_PARAMETER: case ERROR_NEGATIVE_SEEK: errno = EINVAL; break;
    case ERROR_FILE_TOO_LARGE: errno = EFBIG; break;
    default: errno = EIO; break;
  }
}

// The path as the system takes it: UTF-8 (the engine's texts from Java), or
// the ANSI code page for bytes that are no UTF-8, with "\" separators.
std::wstring widePath(const std::string& path) {
  std::wstring wide;
  if (path.empty()) return wide;
  UINT page = CP_UTF8;
  int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (n <= 0) {
    page = CP_ACP;
    n = MultiByteToWideChar(page, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  }
  if (n <= 0) return wide;
  wide.resize(static_cast<size_t>(n));
  MultiByteToWideChar(page, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

std::string narrowName(const wchar_t* name) {
  int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out(static_cast<size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name, -1, out.data(), n, nullptr, nullptr);
  return out;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool currentPosition(HANDLE h, LARGE_INTEGER* at) {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  return SetFilePointerEx(h, zero, at, FILE_CURRENT) != 0;
}

void restorePosition(HANDLE h, LARGE_INTEGER at) { SetFilePointerEx(h, at, nullptr, FILE_BEGIN); }

OVERLAPPED at(int64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return o;
}

// One transfer is at most this many bytes (a DWORD count, kept positive as an ssize_t).
DWORD transferCount(size_t count) { return count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count); }

}  // namespace

int open(const std::string& path, int flags) {
  const int mode = flags & (O_RDONLY | O_WRONLY | O_RDWR);
  const DWORD access = mode == O_WRONLY ? GENERIC_WRITE : mode == O_RDWR ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  if ((flags & O_CREAT) != 0) {
    disposition = (flags & O_EXCL) != 0 ? CREATE_NEW : (flags & O_TRUNC) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS;
  } else if ((flags & O_TRUNC) != 0) {
    disposition = TRUNCATE_EXISTING;
  }
  const std::wstring wide = widePath(path);
  if (wide.empty()) {
    errno = ENOENT;
    return -1;
  }
  // Not inherited: the default security attributes deny it. A reparse
  // point is opened itself, not what it leads to, and judged below.
  HANDLE h = CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    setErrno();
    return -1;
  }
  int refused = 0;
  bool otherReparsePoint = false;
  // A device (a name such as CON or NUL opens one in any directory) or a pipe.
  if (GetFileType(h) != FILE_TYPE_DISK) refused = kNotRegular;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (refused == 0 && GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) != 0) {
    if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      refused = kNotRegular;
    } else if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // Links, junctions and mount points lead elsewhere; other reparse
      // points (deduplicated or cloud files) are files of their own, to be
      // read through their filter as ever.
      if (IsReparseTagNameSurrogate(tag.ReparseTag)) {
        refused = kIsLink;
      } else {
        otherReparsePoint = true;
      }
    }
  }
  if (refused != 0 || otherReparsePoint) CloseHandle(h);
  if (refused != 0) {
    errno = refused;
    return -1;
  }
  if (otherReparsePoint) {
    // The file exists now: it is opened as it stands, never created anew.
    const DWORD again = disposition == CREATE_NEW ? OPEN_EXISTING : disposition;
    h = CreateFileW(wide.c_str(), access, kShareAll, nullptr, again, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      setErrno();
      return -1;
    }
  }
  return descriptorOf(h);
}

std::string refusalText(const std::string& path, int error) {
  if (error == kIsLink) return path + " is a link (a reparse point), which is not followed";
  if (error == kNotRegular) return path + " is not a regular file";
  return std::string();
}

int close(int fd) {
  if (CloseHandle(handleOf(fd)) == 0) {
    setErrno();
    return -1;
  }
  return 0;
}

ssize_t read(int fd, void* buffer, size_t count) {
  DWORD got = 0;
  if (ReadFile(handleOf(fd), buffer, transferCount(count), &got, nullptr) == 0) {
    if (GetLastError() == ERROR_HANDLE_EOF || GetLastError() == ERROR_BROKEN_PIPE) return 0;
    setErrno();
    return -1;
  }
  return static_cast<ssize_t>(got);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  DWORD put = 0;
  if (WriteFile(handleOf(fd), buffer, transferCount(count), &put, nullptr) == 0) {
    setErrno();
    return -1;
  }
  return static_cast<ssize_t>(put);
}

// A transfer with an OVERLAPPED offset moves the handle's position on a
// synchronous handle: it is put back, as pread and pwrite leave it. transfer
// is ReadFile or WriteFile over the handle, the count and the OVERLAPPED; a
// read at or past the end (reading) answers 0.
template <class Transfer>
ssize_t positioned(int fd, int64_t offset, bool reading, Transfer transfer) {
  if (offset < 0) {
    errno = EINVAL;
    return -1;
  }
  HANDLE h = handleOf(fd);
  LARGE_INTEGER before;
  const bool known = currentPosition(h, &before);
  OVERLAPPED o = at(offset);
  DWORD moved = 0;
  const BOOL ok = transfer(h, &moved, &o);
  const DWORD error = ok ? 0 : GetLastError();
  if (known) restorePosition(h, before);
  if (!ok) {
    if (reading && error == ERROR_HANDLE_EOF) return 0;
    SetLastError(error);
    setErrno();
    return -1;
  }
  return static_cast<ssize_t>(moved);
}

ssize_t pread(int fd, void* buffer, size_t count, int64_t offset) {
  return positioned(fd, offset, true, [&](HANDLE h, DWORD* got, OVERLAPPED* o) {
    return ReadFile(h, buffer, transferCount(count), got, o);
  });
}

ssize_t pwrite(int fd, const void* buffer, size_t count, int64_t offset) {
  return positioned(fd, offset, false, [&](HANDLE h, DWORD* put, OVERLAPPED* o) {
    return WriteFile(h, buffer, transferCount(count), put, o);
  });
}

int64_t seek(int fd, int64_t offset, int whence) {
  LARGE_INTEGER distance, now;
  distance.QuadPart = offset;
  const DWORD method = whence == SEEK_CUR ? FILE_CURRENT : whence == SEEK_END ? FILE_END : FILE_BEGIN;
  if (SetFilePointerEx(handleOf(fd), distance, &now, method) == 0) {
    setErrno();
    return -1;
  }
  return static_cast<int64_t>(now.QuadPart);
}

bool syncData(int fd) { return syncAll(fd); }

bool syncAll(int fd) {
  if (FlushFileBuffers(handleOf(fd)) == 0) {
    setErrno();
    return false;
  }
  return true;
}

bool truncate(int fd, int64_t size) {
  HANDLE h = handleOf(fd);
  LARGE_INTEGER before, end;
  if (!currentPosition(h, &before)) {
    setErrno();
    return false;
  }
  end.QuadPart = size;
  bool ok = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(h) != 0;
  if (!ok) setErrno();
  restorePosition(h, before);
  return ok;
}

int duplicate(int fd) {
  HANDLE out = nullptr;
  if (DuplicateHandle(GetCurrentProcess(), handleOf(fd), GetCurrentProcess(), &out, 0, FALSE,
                      DUPLICATE_SAME_ACCESS) == 0) {
    setErrno();
    return -1;
  }
  return descriptorOf(out);
}

bool status(int fd, FileStatus* out) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handleOf(fd), &info) == 0) {
    setErrno();
    return false;
  }
  out->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  out->device = info.dwVolumeSerialNumber;
  out->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  out->regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return true;
}

bool pathStatus(const std::string& path, FileStatus* out) {
  const std::wstring wide = widePath(path);
  if (wide.empty()) {
    errno = ENOENT;
    return false;
  }
  // No access asked for: only the file's attributes are read. A directory
  // opens only with backup semantics.
  HANDLE h = CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    setErrno();
    return false;
  }
  const bool ok = status(descriptorOf(h), out);
  CloseHandle(h);
  return ok;
}

bool remove(const std::string& path) {
  if (DeleteFileW(widePath(path).c_str()) == 0) {
    setErrno();
    return false;
  }
  return true;
}

namespace {

// The layout of FILE_RENAME_INFO from Windows 10 on, whose first word holds
// flags (the headers give it only for newer targets than ours).
struct RenameRequest {
  DWORD flags;
  HANDLE rootDirectory;
  DWORD nameBytes;
  WCHAR name[1];
};
constexpr DWORD kRenameReplace = 0x1;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
constexpr DWORD kRenamePosix = 0x2;    // FILE_RENAME_FLAG_POSIX_SEMANTICS
constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);  // FileRenameInfoEx

// The rename of a file over one that another handle holds open: the target's
// name goes at once while its handles stay valid, as on POSIX (Windows 10
// and later). The renamed file is flushed, so that the new name is on the disk.
bool renameOverOpenTarget(const std::wstring& from, const std::wstring& to) {
  HANDLE h = CreateFileW(from.c_str(), DELETE | GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(to.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n);
    n = GetFullPathNameW(to.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  bool ok = false;
  if (n > 0 && n < full.size()) {
    const size_t bytes = sizeof(RenameRequest) + n * sizeof(WCHAR);
    std::vector<unsigned char> block(bytes, 0);
    auto* request = reinterpret_cast<RenameRequest*>(block.data());
    request->flags = kRenameReplace | kRenamePosix;
    request->rootDirectory = nullptr;
    request->nameBytes = n * sizeof(WCHAR);
    std::memcpy(request->name, full.data(), n * sizeof(WCHAR));
    ok = SetFileInformationByHandle(h, kRenameInfoEx, request, static_cast<DWORD>(bytes)) != 0 &&
         FlushFileBuffers(h) != 0;
  }
  const DWORD error = GetLastError();
  CloseHandle(h);
  SetLastError(error);
  return ok;
}

}  // namespace

bool rename(const std::string& from, const std::string& to) {
  const std::wstring source = widePath(from), target = widePath(to);
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) return true;
  const DWORD error = GetLastError();
  // Refused while another handle holds the target open (connections share
  // table files): the rename that unlinks the open target's name.
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
    if (renameOverOpenTarget(source, target)) return true;
    // Where that rename is not to be had: the open target moves aside under
    // a name of its own (its handles share renaming and removal) and goes
    // once its last handle is closed. A crash in between leaves the target's
    // old bytes under that name, where the swap's backup has them too.
    static std::atomic<uint32_t> asides{0};
    const std::wstring aside = target + L".~" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                               std::to_wstring(asides.fetch_add(1));
    if (MoveFileExW(target.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH) != 0) {
      if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
        DeleteFileW(aside.c_str());
        return true;
      }
      const DWORD failed = GetLastError();
      MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
      SetLastError(failed);
      setErrno();
      return false;
    }
    SetLastError(error);
  }
  setErrno();
  return false;
}

bool link(const std::string& from, const std::string& to) {
  if (CreateHardLinkW(widePath(to).c_str(), widePath(from).c_str(), nullptr) == 0) {
    setErrno();
    return false;
  }
  return true;
}

// A directory's entries cannot be flushed through a handle of it here:
// every rename waits for its entries itself (MOVEFILE_WRITE_THROUGH).
bool syncDirectory(const std::string& directory) {
  FileStatus st;
  return pathStatus(directory.empty() ? std::string(".") : directory, &st);
}

namespace {
// "*" any run, "?" one character, letters in either case as Windows names are.
bool matchesIgnoringCase(const std::wstring& pattern, const wchar_t* name) {
  const size_t length = std::wcslen(name);
  size_t p = 0, n = 0, star = std::wstring::npos, resume = 0;
  while (n < length) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == L'?' || std::towupper(pattern[p]) == std::towupper(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::wstring::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}
}  // namespace

std::vector<std::string> listFiles(const std::string& directory, const std::string& pattern) {
  std::vector<std::string> names;
  std::string where = directory.empty() ? std::string(".") : directory;
  if (where.back() != '/' && where.back() != '\\') where += '\\';
  WIN32_FIND_DATAW found;
  // Every entry, matched here against its long name alone: the system's own
  // matching also tries the short 8.3 name.
  HANDLE search = FindFirstFileW(widePath(where + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  const std::wstring wanted = widePath(pattern);
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && matchesIgnoringCase(wanted, found.cFileName)) {
      names.push_back(narrowName(found.cFileName));
    }
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
  return names;
}

bool lockExclusive(int fd) {
  OVERLAPPED whole{};
  if (LockFileEx(handleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole) == 0) {
    setErrno();
    return false;
  }
  return true;
}

void unlock(int fd) {
  OVERLAPPED whole{};
  UnlockFileEx(handleOf(fd), 0, MAXDWORD, MAXDWORD, &whole);
}

uint32_t processId() { return static_cast<uint32_t>(GetCurrentProcessId()); }

}  // namespace lomasql::os
