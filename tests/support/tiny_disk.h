#pragma once
// A real full disk for the tests: a small tmpfs mounted over a folder in a
// child process that has a mount table of its own, so the test process and
// the machine never see it. Mounting needs root, or an unprivileged user
// namespace; on a machine that allows neither, the test skips, naming why
// (tests/expected_skips.txt lists that message).
#include <functional>
#include <string>

// Runs body in a child process in which `folder` (an existing folder) is a
// tmpfs that holds a copy of the folder's files (not its subfolders) and
// room for `room` bytes more, and the current folder, if it was `folder`,
// is the tmpfs. The body's gtest failures are printed by the child as they
// happen; a failed or crashed child adds a failure to the calling test.
void RunOnTinyDisk(const std::string& folder, size_t room, const std::function<void()>& body);

// Writes the file FILLER in folder until its file system has no byte left.
void FillDisk(const std::string& folder);
