// The persistent settings of the console side (ti92.cfg).
#pragma once
#include <cstdint>

constexpr const char* SETTINGS_FILE_NAME = "ti92.cfg";

struct Settings {
  int32_t hhc_reverse_analog;   // non-zero swaps the pad with the analog positions
  int32_t ti92_render_mode;     // 0 normal, 1 width, 2 x125, 3 max
  int32_t ti92_view_fps;
  int32_t hhc_cpu_clock;        // MHz
  int32_t applied_clock;        // last value passed to the clock control; not saved
  int32_t hhc_skip_max_frame;
  int32_t frame_skip_countdown; // not saved
  int32_t ti92_grey_levels;     // non-zero shows the grey of a moving LCD address; off draws lit as black
  int32_t ti92_speed;           // percent of the calculator's pace, 0 unpaced (desktop menu)
};
extern Settings settings;
// ti92_keyboard_skin, saved with the settings: the on-screen keyboard's skin
// last chosen, a folder name of graphics/ ending in "/"; empty for the
// default. Only ever compared with the folders found there, never used as
// a path.
extern char KeyboardSkinSetting[64];

// The pace of ti92_speed: the calculator's own, and the largest a file or
// --speed may ask for.
constexpr int32_t SPEED_DEFAULT = 100;
constexpr int32_t SPEED_MAX = 100000;

// The defaults of the saved fields (the applied clock as it is), for a menu
// that shows them before they are applied.
Settings default_settings();
void set_default_settings();
void apply_cpu_clock(int32_t mhz);
// 0 after reading ti92.cfg, 1 when it cannot be opened.
int load_settings();
// 0 after writing ti92.cfg, 1 when it cannot be created.
int save_settings();
