#include "platform/mod_player.h"

#include <xmp.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr int kSetVolumeEffect = 0x0C;

xmp_context Context(void* context) { return static_cast<xmp_context>(context); }

}  // namespace

bool ModPlayer::Load(const char* file_name, int restart) {
  Release();
  const xmp_context context = xmp_create_context();
  if (context == nullptr) return false;
  context_ = context;
  if (xmp_load_module(context, file_name) != 0) return false;
  // The loader drops some restart values; the song must continue at the
  // position its header names, so set it and let libxmp re-scan the song.
  xmp_module_info info{};
  xmp_get_module_info(context, &info);
  info.mod->rst = restart >= 0 && restart < info.mod->len ? restart : 0;
  xmp_scan_module(context);
  loaded_ = true;
  return true;
}

void ModPlayer::Start(bool repeat) {
  if (!loaded_) return;
  if (xmp_start_player(Context(context_), kRate, 0) != 0) return;
  // Starting resets these: ProTracker replay, linear interpolation, and a
  // strong but not total stereo separation, like the hardware the song was
  // written for heard through speakers rather than headphones.
  xmp_set_player(Context(context_), XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
  xmp_set_player(Context(context_), XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
  xmp_set_player(Context(context_), XMP_PLAYER_MIX, 70);
  xmp_set_player(Context(context_), XMP_PLAYER_VOLUME, 100);
  repeat_ = repeat;
  std::fill(std::begin(channel_volume_), std::end(channel_volume_), 0);
  playing_ = true;
}

void ModPlayer::Stop() {
  if (!playing_) return;
  playing_ = false;
  xmp_end_player(Context(context_));
}

void ModPlayer::SetVolume(int volume) { quieter_.store(64 - std::clamp(volume, 0, 64), std::memory_order_relaxed); }

int ModPlayer::RenderTick(int16_t* out) {
  if (!playing_) return 0;
  if (xmp_play_frame(Context(context_)) != 0) {
    playing_ = false;
    return 0;
  }
  xmp_frame_info info{};
  xmp_get_frame_info(Context(context_), &info);
  if (!repeat_ && info.loop_count > 0) {
    Stop();
    return 0;
  }
  const int frames = std::min(info.buffer_size / 4, kMaxTickFrames);
  const int volume = 64 - quieter_.load(std::memory_order_relaxed);
  const auto* in = static_cast<const int16_t*>(info.buffer);
  for (int i = 0; i < 2 * frames; ++i) out[i] = static_cast<int16_t>(in[i] * volume / 64);
  position_ = info.pos;
  UpdateLevels(info.pattern, info.row, info.frame);
  return frames;
}

// Once per tick: a channel whose volume was set on this tick (a note, an
// instrument or a set-volume) jumps to that volume scaled by the master
// volume unless it is already higher; otherwise its level falls by one.
void ModPlayer::UpdateLevels(int pattern_number, int row, int tick_in_row) {
  xmp_module_info mi{};
  xmp_get_module_info(Context(context_), &mi);
  const xmp_module* mod = mi.mod;
  const int master = 64 - quieter_.load(std::memory_order_relaxed);
  for (int ch = 0; ch < 8; ++ch) {
    bool set = false;
    if (ch < mod->chn && tick_in_row == 0 && pattern_number < mod->pat) {
      const xmp_pattern* pattern = mod->xxp[pattern_number];
      const xmp_track* track = mod->xxt[pattern->index[ch]];
      if (row < track->rows) {
        const xmp_event& e = track->event[row];
        if (e.ins > 0 && e.ins <= mod->ins && mod->xxi[e.ins - 1].nsm > 0) {
          channel_volume_[ch] = mod->xxi[e.ins - 1].sub[0].vol;
        }
        if (e.fxt == kSetVolumeEffect) channel_volume_[ch] = std::min<int>(e.fxp, 64);
        set = e.note != 0 || e.ins != 0 || e.fxt == kSetVolumeEffect;
      }
    }
    const int v = channel_volume_[ch] * master / 64;
    if (set && v >= levels_[ch]) {
      levels_[ch] = static_cast<uint8_t>(v);
    } else if (levels_[ch] > 0) {
      --levels_[ch];
    }
  }
}

void ModPlayer::Levels(uint8_t out[8]) const { std::memcpy(out, levels_, 8); }

void ModPlayer::Release() {
  if (context_ == nullptr) return;
  Stop();
  if (loaded_) xmp_release_module(Context(context_));
  xmp_free_context(Context(context_));
  context_ = nullptr;
  loaded_ = false;
}

}  // namespace platform
