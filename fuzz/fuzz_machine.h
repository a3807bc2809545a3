// Shared pieces of the machine's fuzz targets: a data folder in memory, a
// clean boot per input, frames without sound output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// <scratch>/data, the data folder of every boot; <scratch>/data/saves is the
// save folder.  The scratch folder is under TMPDIR (fuzz/run.sh puts it in
// /dev/shm).
const std::string& fuzz_data_dir();
// Writes bytes to path; false when it could not.
bool fuzz_write(const std::string& path, std::span<const uint8_t> bytes);
std::vector<uint8_t> fuzz_read(const std::string& path);
// A fresh data folder holding KVCD, a short CD track 2 and a data file.
void fuzz_data_folder(std::span<const uint8_t> kvcd);
// The seed program: the state tests' busy machine when it was built, else a
// built-in idle loop.
std::vector<uint8_t> fuzz_seed_program();
// core_start on the data folder, with a program's end stopping only the CPU.
void fuzz_boot();
void fuzz_frames(int count);
// Traps when anything but the data folder appeared in the scratch folder.
void fuzz_check_scratch();
// Saves the running machine's state and returns the file's bytes.
std::vector<uint8_t> fuzz_save_state();
// When the first corpus folder on the command line is empty, puts seed in
// it under name, so the fuzzer starts from a real input.
void fuzz_seed_corpus(int argc, char** argv, const char* name, std::span<const uint8_t> seed);
