#pragma once
// Stand-ins for the Win32 file services the engine uses, over POSIX.
// Names arrive in Windows form: '\' separators and any letter case (the file
// layer upper-cases them). Every name is mapped here, at the disk boundary,
// so upper-cased names find the mixed-case data and save folders on Linux.
#include <cstdio>
#include <string>

#include "platform/win32/windows_types.h"

namespace platform {

// '\' becomes '/'. Each component that exists spelt another way is replaced
// by the existing spelling (an exact match first, else the first match in
// sorted order); a component that does not exist keeps the caller's spelling,
// so a write creates the name it was given inside the existing folders.
std::string ResolveDiskPath(const char* name);

// Opens a regular file through ResolveDiskPath, binary, for reading or for
// writing (truncating); null when it cannot, or when the name is a folder.
std::FILE* OpenDiskFile(const char* name, bool write);

// True when the name is an existing regular file.
bool IsRegularDiskFile(const char* name);

// True when anything has the name: a file (also one that cannot be read), a
// folder or a link (also one that leads nowhere).
bool DiskNameTaken(const char* name);

// Writes the stream's buffered bytes and then the file's data through to
// the disk; false when either step fails.
bool FlushDiskFile(std::FILE* file);

}  // namespace platform

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// FALSE when the folder cannot be made, also when it already exists.
BOOL CreateDirectory(const char* path, void* security_attributes);
BOOL DeleteFile(const char* path);
// Renames a file; with MOVEFILE_REPLACE_EXISTING an existing target is
// replaced in one step, so readers see either the old or the new file.
// With MOVEFILE_WRITE_THROUGH it returns only once the rename is on the disk
// (the folder that holds the new name is flushed).
BOOL MoveFileEx(const char* existing, const char* replacement, DWORD flags);
