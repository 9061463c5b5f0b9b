/*
 * Reads and rewrites .ini text by loading the whole file into a ProfileText of lines, with one
 * flag saying whether any line ended in CRLF. Readers go through LookUp, which chains ReadProfile,
 * FindSection and FindKey and stops at the first failure. WritePrivateProfileString edits the line
 * list in memory and hands it to WriteProfile, which writes a neighbouring .tmp file and renames
 * it over the original. The file is read again on every call.
 */
#include "platform/win32/private_profile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/disk_files.h"

namespace {

struct ProfileText {
  std::vector<std::string> lines;  // without their line ends
  // Set when any line ended in CR; WriteProfile then ends every line with CRLF.
  bool crlf = false;
};

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool ReadProfile(const char* file_name, ProfileText& profile) {
  std::FILE* file = platform::OpenDiskFile(file_name, false);
  if (!file) return false;
  std::string content;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) content.append(chunk, got);
  std::fclose(file);
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      profile.crlf = true;
    }
    profile.lines.push_back(line);
    // A final line end adds no empty extra line, because start passes the content's size and the
    // loop ends. For example, "a\nb\n" gives two lines.
    start = end + 1;
  }
  return true;
}

// The section name of a "[name]" line, or false for any other line.
bool SectionName(const std::string& line, std::string& name) {
  const std::string text = Trim(line);
  // Text after the closing bracket is ignored, so "[Audio] ; note" names Audio.
  if (text.size() < 2 || text.front() != '[') return false;
  const size_t close = text.find(']');
  if (close == std::string::npos) return false;
  name = Trim(text.substr(1, close - 1));
  return true;
}

// The key and value of a "key=value" line; comments are never keys.
bool KeyLine(const std::string& line, std::string& key, std::string& value) {
  const std::string text = Trim(line);
  if (text.empty() || text[0] == ';' || text[0] == '#' || text[0] == '[') return false;
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return false;
  key = Trim(text.substr(0, equals));
  value = Trim(text.substr(equals + 1));
  return true;
}

// Lines [first, end) of the section's body; false when it is missing.
bool FindSection(const ProfileText& profile, const char* section, size_t& first, size_t& end) {
  std::string name;
  for (size_t i = 0; i < profile.lines.size(); ++i) {
    // The first matching header wins; a later section of the same name is never read or written.
    if (!SectionName(profile.lines[i], name) || !EqualIgnoringCase(name, section)) continue;
    first = i + 1;
    end = first;
    while (end < profile.lines.size() && !SectionName(profile.lines[end], name)) ++end;
    return true;
  }
  return false;
}

bool FindKey(const ProfileText& profile, size_t first, size_t end, const char* key_name, size_t& line,
             std::string& value) {
  std::string key;
  for (size_t i = first; i < end; ++i) {
    // Keys match ignoring case; of duplicate keys, the first is the one read and replaced.
    if (KeyLine(profile.lines[i], key, value) && EqualIgnoringCase(key, key_name)) {
      line = i;
      return true;
    }
  }
  return false;
}

bool LookUp(const char* section, const char* key, const char* file_name, std::string& value) {
  if (!section || !key || !file_name) return false;
  ProfileText profile;
  size_t first, end, line;
  return ReadProfile(file_name, profile) && FindSection(profile, section, first, end) &&
         FindKey(profile, first, end, key, line, value);
}

// Written to a neighbour first and renamed over the file, so a failed write
// leaves the previous settings intact.
bool WriteProfile(const char* file_name, const ProfileText& profile) {
  const std::string temporary = std::string(file_name) + ".tmp";
  std::FILE* file = platform::OpenDiskFile(temporary.c_str(), true);
  if (!file) return false;
  const char* line_end = profile.crlf ? "\r\n" : "\n";
  bool written = true;
  for (const std::string& line : profile.lines) {
    written = written && std::fputs(line.c_str(), file) >= 0 && std::fputs(line_end, file) >= 0;
  }
  // fclose runs even after a failed write, and its own failure also counts as a failed write.
  written = (std::fclose(file) == 0) && written;
  if (!written || !MoveFileEx(temporary.c_str(), file_name, MOVEFILE_REPLACE_EXISTING)) {
    // The temporary is removed whether the write or the rename failed, and the original is left
    // untouched.
    DeleteFile(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

DWORD GetPrivateProfileString(const char* section, const char* key, const char* default_value, char* out,
                              DWORD size, const char* file_name) {
  if (!out || size == 0) return 0;
  std::string value;
  // Defaults are trimmed like stored values; a null default gives an empty string.
  if (!LookUp(section, key, file_name, value)) value = default_value ? Trim(default_value) : "";
  const size_t copied = value.size() < size - 1 ? value.size() : size - 1;
  std::memcpy(out, value.data(), copied);
  out[copied] = '\0';
  return static_cast<DWORD>(copied);
}

UINT GetPrivateProfileInt(const char* section, const char* key, int default_value, const char* file_name) {
  std::string value;
  if (!LookUp(section, key, file_name, value)) return static_cast<UINT>(default_value);
  size_t i = 0;
  bool negative = false;
  // Only one sign is read. A value with no digits gives 0, and reading stops at the first other
  // character, so "12ab" is 12.
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  int64_t number = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    number = number * 10 + (value[i] - '0');
    // Clamped at each step so the int64 cannot overflow; "-99999999999" becomes -2147483647, not
    // INT32_MIN.
    if (number > INT32_MAX) number = INT32_MAX;  // saturate: the text is outside input
  }
  return static_cast<UINT>(static_cast<int32_t>(negative ? -number : number));
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file_name) {
  if (!section || !key || !file_name) return FALSE;
  ProfileText profile;
  // A missing or unreadable file leaves the lines empty, and the write then creates the file.
  ReadProfile(file_name, profile);  // a missing file starts empty
  // The key is written with the caller's spelling, replacing the line of an existing key spelt in
  // another case; a null value writes "Key=".
  const std::string line = std::string(key) + "=" + (value ? value : "");
  size_t first, end, found;
  std::string old_value;
  if (!FindSection(profile, section, first, end)) {
    profile.lines.push_back("[" + std::string(section) + "]");
    profile.lines.push_back(line);
  } else if (FindKey(profile, first, end, key, found, old_value)) {
    profile.lines[found] = line;
  } else {
    size_t insert = end;
    while (insert > first && Trim(profile.lines[insert - 1]).empty()) --insert;
    profile.lines.insert(profile.lines.begin() + static_cast<std::ptrdiff_t>(insert), line);
  }
  return WriteProfile(file_name, profile) ? TRUE : FALSE;
}
