#pragma once
// Stand-in for the Win32 private-profile (.ini) functions: a text file of
// "[Section]" lines and "Key=Value" lines. Section and key names compare
// ignoring case; values are trimmed; CRLF and LF line ends are both read.
// A missing file, section or key gives the default. Writing replaces the
// key's line where it stands, appends a missing key at the end of its
// section and a missing section at the end of the file, and creates the file;
// every other line (unknown keys, comments) is kept as it was.
#include "platform/win32/windows_types.h"

// Copies the value (or the default, or "" when that is null) into out, cut to
// size - 1 characters; returns the characters copied.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* default_value, char* out,
                              DWORD size, const char* file_name);

// The value read as an optional sign and decimal digits (0 when there are no
// digits); the default when the key is missing. Negative values come back as
// their two's-complement UINT, as on Windows.
UINT GetPrivateProfileInt(const char* section, const char* key, int default_value, const char* file_name);

// FALSE when the file cannot be written (the name is passed through the disk
// path mapping, so a missing folder fails).
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file_name);
