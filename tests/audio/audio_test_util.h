#pragma once
// Shared set-up for the audio tests: a silent machine, channel programming
// through the custom registers, output capture and track files on disk.
#include <cstdint>
#include <string>
#include <vector>

struct StereoFrame {
    int left, right;
};

// Clears chip memory, the registers, the mixer and the CD state; default gains.
void reset_audio();

// Programs channel x through AUDxLCH/LCL/LEN/PER/VOL.
void set_channel(int x, uint32_t location, uint16_t length, uint16_t period, uint16_t volume);
void set_dma(uint16_t set_bits);    // DMACON set write
void clear_dma(uint16_t bits);      // DMACON clear write
void fill_chip(uint32_t address, const std::vector<int8_t>& bytes);
void set_led_bit(bool set);         // CIA-A PRA bit 1

// Runs whole audio lines until at least `frames` output frames were made;
// returns all of them.
std::vector<StereoFrame> mix_frames(int frames);
// Runs one audio line and returns the frames it made.
std::vector<StereoFrame> mix_line();

// A fresh, empty folder under the build tree that becomes hle_datadir.
std::string make_data_folder(const std::string& name);
// Writes "trackNN.bin": the two-second lead-in filled with a marker, then
// `frames` stereo frames from gen(i).
struct CdSample {
    int16_t left, right;
};
void write_track(const std::string& folder, int track, int frames, CdSample (*gen)(int), int16_t lead_in = 0x5A5A);
