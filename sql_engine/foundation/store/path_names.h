// Names of a table's files: extension, base name, directory, the case folding
// of stored table names, and names of the temporary and backup files that
// pack, restore and reindex place beside a table.
// Contract: paths use '/'; only the last path component is ever changed or
// case-folded, never a directory.
#pragma once

#include <cstdint>
#include <string>

namespace lomasql {

// The path with the extension of its last component replaced by ext (added
// when that component has no dot).
std::string setExtension(const std::string& path, const char* ext);
// The last component without its extension.
std::string baseName(const std::string& path);
// Everything before the last '/', or "" for a bare name.
std::string directoryOf(const std::string& path);
// The path with its last component in lower case (ASCII letters only).
std::string foldFileName(const std::string& path);
// A name beside path: directory + base name + tag + number + "." + ext.
// Callers create it exclusively and try the next number when it exists.
std::string siblingName(const std::string& path, const char* tag, uint32_t number,
                        const char* ext);
// A starting number for siblingName that differs between processes and calls.
uint32_t siblingSeed();

}  // namespace lomasql
