#include "tests/support/tiny_disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The child's exit code when it could not mount; the reason goes up a pipe.
constexpr int kNoMount = 77;
constexpr size_t kPage = 4096;

std::string SystemError(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

bool WriteProcFile(const char* name, const std::string& text) {
  const int descriptor = open(name, O_WRONLY);
  if (descriptor < 0) return false;
  const bool written = write(descriptor, text.data(), text.size()) == ssize_t(text.size());
  close(descriptor);
  return written;
}

// A mount table of the child's own: as root directly, else inside a user
// namespace in which the caller is root. Empty, or why it failed.
std::string PrivateMountTable() {
  if (unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return SystemError("unshare");
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return SystemError("user namespace map");
    }
  }
  // Mounts made from here on stay in this mount table.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return SystemError("private mounts");
  return {};
}

std::vector<std::pair<fs::path, std::string>> ReadFiles(const std::string& folder, size_t& bytes) {
  std::vector<std::pair<fs::path, std::string>> files;
  bytes = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(entry.path(), std::string(std::istreambuf_iterator<char>(in), {}));
    bytes += (files.back().second.size() + kPage - 1) / kPage * kPage;
  }
  return files;
}

// Mounts the tmpfs with the folder's files in it. Empty, or why it failed.
std::string MountTinyDisk(const std::string& folder, size_t room) {
  const std::string denied = PrivateMountTable();
  if (!denied.empty()) return denied;
  size_t bytes;
  const auto files = ReadFiles(folder, bytes);
  char current[PATH_MAX];
  if (!getcwd(current, sizeof current)) return SystemError("getcwd");
  // A page for the folder itself and each name in it.
  const size_t size = bytes + (room + kPage - 1) / kPage * kPage + (files.size() + 1) * kPage;
  const std::string options = "size=" + std::to_string(size) + ",mode=0777";
  if (mount("tiny_disk", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    return SystemError("mount tmpfs");
  }
  // The current folder still names the folder under the mount until entered again.
  if (chdir(current) != 0) return SystemError("chdir");
  for (const auto& [path, content] : files) {
    std::ofstream(path, std::ios::binary) << content;
  }
  return {};
}

void RunChild(int report, const std::string& folder, size_t room, const std::function<void()>& body) {
  const std::string denied = MountTinyDisk(folder, room);
  if (!denied.empty()) {
    if (write(report, denied.data(), denied.size()) < 0) _exit(kNoMount);
    _exit(kNoMount);
  }
  body();
  std::fflush(stdout);
  std::fflush(stderr);
  // Only the exit code goes back: no gtest report, no exit handlers here.
  _exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace

void RunOnTinyDisk(const std::string& folder, size_t room, const std::function<void()>& body) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    close(report[0]);
    RunChild(report[1], folder, room, body);
  }
  close(report[1]);
  std::string denied;
  char buffer[256];
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) denied.append(buffer, size_t(got));
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoMount) {
    GTEST_SKIP() << "this machine allows no private mount (" << denied << ")";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the checks on the full disk failed in the child process (its failures are printed above)";
}

void FillDisk(const std::string& folder) {
  const std::string name = folder + "/FILLER";
  const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(descriptor, 0) << std::strerror(errno);
  static const char kBlock[kPage] = {};
  // Whole pages, then single bytes into the last part-filled page.
  for (size_t piece : {kPage, size_t(1)}) {
    while (write(descriptor, kBlock, piece) == ssize_t(piece)) {
    }
  }
  const int error = errno;
  close(descriptor);
  EXPECT_EQ(error, ENOSPC) << std::strerror(error);
}
