// The process-wide cache of file pages under the table files: reads and
// writes of the data, memo and index files land in fixed-size pages held in
// memory, and changed pages reach the file only when the file is flushed or
// closed, or when the cache needs the page's room for another (eviction by a
// clock sweep over a bounded number of pages).
//
// Contracts:
//  - Every descriptor open on one file (same device and inode) in this
//    process shares that file's pages, so all of them see each other's
//    writes at once; other processes are kept out by the directory lock.
//  - Nothing written is durable before writeBack() plus a flush of the
//    descriptor: the caller (File::flush) does both, in that order.
//  - Every transfer to the file goes through the fault injection as an
//    operation of kind kWriteBack and is journalled for the power-cut model,
//    so the model sees exactly what reached the disk.
//  - A write-back that fails keeps its pages dirty: the data stay readable and
//    the next flush tries again and reports the failure. When no page can be
//    freed the cache grows past its bound rather than lose a change.
//  - Thread-safe: every change holds one mutex, across its transfer; a read
//    of pages that are all cached takes no lock and sees each page either
//    before or after a change, never in between; the next read on any
//    thread sees a finished write.
#pragma once

#include <cstdint>
#include <string>

namespace lomasql {

class CachedFile;  // the shared pages and size of one open file

namespace page_cache {

constexpr uint32_t kPageSize = 4096;
constexpr uint32_t kDefaultPages = 8192;  // 32 MiB for the whole process

// Joins the cache for the file open on fd (named name, for the journal and
// error texts). With join only an already cached file is joined (null when
// it has no pages here). emptied: fd was just opened with truncation, so the
// file's cached pages are stale and are dropped. Null when the file's
// identity cannot be had; the caller then works on the descriptor directly.
CachedFile* attach(int fd, const std::string& name, bool writable, bool emptied, bool join);
// Leaves the file: its dirty pages are written back (not flushed); the last
// user drops the file's pages. False (with errno) when a write-back, or the
// close of the cache's own descriptor, failed; the user is detached all the
// same.
bool detach(CachedFile* file);

// Up to count bytes at offset; the number moved, short only at the end of
// the file (the file's size counts the cached writes); -1 (with errno) when
// a page cannot be read from the file.
int32_t read(CachedFile* file, int64_t offset, void* buffer, int32_t count);
// read() for bytes read once (a pass over a file larger than the cache):
// the same bytes, but the pages the cache does not hold come straight from
// the file, each run of them in one transfer, and are not kept, so the pass
// neither costs a transfer a page nor pushes other pages out.
int32_t readOnce(CachedFile* file, int64_t offset, void* buffer, int32_t count);
// A hint that count bytes at offset are read soon: the memory of the cached
// pages holding them is brought toward the processor, so a reader jumping
// through a file (records found through an index) overlaps the wait with its
// work on the bytes before. Reads nothing from the file, changes nothing,
// leaves a page that is not cached alone.
void prefetch(CachedFile* file, int64_t offset, int32_t count);
// prefetch of count bytes at each of the n offsets, in one pass.
void prefetchEach(CachedFile* file, const int64_t* offsets, size_t n, int32_t count);
// All count bytes at offset into the cache, the file growing as needed.
// False (with errno) when a page the write only partly covers cannot be read.
bool write(CachedFile* file, int64_t offset, const void* buffer, int32_t count);
// The file's dirty pages to its descriptor in ascending order, adjacent pages
// in one transfer. False (with errno) when one failed.
bool writeBack(CachedFile* file);
bool hasDirtyPages(const CachedFile* file);
// The file's size including the cached writes.
uint64_t size(const CachedFile* file);
// The name the file's write-backs are journalled under (its first opener's).
const std::string& journalName(const CachedFile* file);
// A mark of the file's bytes: it moves with every write through the cache
// (and when the file is emptied), and no two changes of any files share
// one; a reader holding an equal mark knows nothing changed in between.
// Safe to read without holding the cache.
uint64_t changeMark(const CachedFile* file);

// The bound in pages (at least 1); lowering it gives up the pages past it at
// once, their changes written back first (a page whose write-back fails stays
// until a later write-back succeeds). The cache stops short of the bound where
// the process has no memory left for more pages.
void setCapacity(uint32_t pages);
uint32_t capacity();

struct Stats {
  uint64_t hits = 0;        // page requests served from memory
  uint64_t misses = 0;      // pages loaded from the file (or made past its end)
  uint64_t evictions = 0;   // pages given up for others
  uint64_t writeBacks = 0;  // transfers to files
  uint32_t pages = 0;       // pages held now
};
Stats stats();

}  // namespace page_cache
}  // namespace lomasql
