#pragma once
// The module player both backends share: libxmp renders the song one tick at
// a time, and the player keeps the per-channel level block the end scroller
// reads. The real backend drives it from the audio callback, the headless one
// from the virtual clock; neither adds anything to what is played.
#include <atomic>
#include <cstdint>

namespace platform {

class ModPlayer {
 public:
  static constexpr int kRate = 44100;
  static constexpr int kMaxTickFrames = 2048;  // one tick at tempo 32, the slowest

  ModPlayer() = default;
  ModPlayer(const ModPlayer&) = delete;
  ModPlayer& operator=(const ModPlayer&) = delete;
  ~ModPlayer() { Release(); }

  // Loads by file name; false (and nothing to play) when the file is not a
  // module. After its last position the song continues at `restart` (the
  // module's own restart byte, which the loader may drop), or at 0 when that
  // lies beyond the song.
  bool Load(const char* file_name, int restart);
  void Start(bool repeat);
  void Stop();
  bool Playing() const { return playing_; }
  // 0..64 (larger taken as 64), used from the next tick on.
  void SetVolume(int volume);
  // Renders the next tick as interleaved stereo into out (room for
  // kMaxTickFrames frames) and returns its frame count; 0 when not playing.
  // The level block is updated for that tick.
  int RenderTick(int16_t* out);
  // The level block after the last rendered tick.
  void Levels(uint8_t out[8]) const;
  // The order position and row of the last rendered tick.
  int Position() const { return position_; }
  void Release();

 private:
  void UpdateLevels(int pattern_number, int row, int tick_in_row);

  void* context_ = nullptr;  // the library's player, kept out of this header
  bool loaded_ = false;
  bool playing_ = false;
  // Every member starts at zero, so a player in static storage needs no
  // start-up code: the master volume is kept as its distance below 64.
  bool repeat_ = false;
  std::atomic<int> quieter_{0};
  int channel_volume_[8] = {};
  uint8_t levels_[8] = {};
  int position_ = 0;
};

}  // namespace platform
