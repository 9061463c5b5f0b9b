#pragma once
// What each fuzz target defines: its seed corpus and how one input reaches its
// loader. fuzz_harness.cpp does the rest (libFuzzer's entry, the temporary
// folder the inputs are written to, the seed files, the replay program).
//
// Every input runs in a fresh current folder of its own process's temporary
// folder, with "." as the only search path and no open files. The engine's
// fatal error (a thrown const char*) is an accepted end; any other end (a
// crash, a sanitizer report, another exception, a hang) is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/byte_writer.h"

// Valid files made with the fixture writers of tests/support: the corpus a
// run starts from. Each must load without a fatal error.
std::vector<Bytes> FuzzSeeds();

// Hands one input to the loader.
void FuzzInput(const uint8_t* data, size_t size);

// Writes the input as a file of the current folder, as a loader finds it
// (disk names are upper case).
void FuzzWriteFile(const std::string& name, const uint8_t* data, size_t size);

// A committed file of the source tree, by its path from the top.
Bytes FuzzSourceFile(const std::string& path);

class VIDEO_CARD;
// The recording fake device's card with the primitive buffer, started at the
// first call and kept for the rest of the process (its start-up is too slow
// to repeat for each input).
VIDEO_CARD* FuzzFakeCard();
