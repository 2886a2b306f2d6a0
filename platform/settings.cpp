#include "platform/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "files/data_directory.h"
#include "files/data_file.h"
#include "files/key_value_file.h"
#include "platform/clock.h"

Settings settings = {0, 3, 0, CPU_CLOCK_DEFAULT, 0, 0, 0, 1, SPEED_DEFAULT};
char KeyboardSkinSetting[64];

Settings default_settings() {
  Settings d = settings;
  d.ti92_render_mode = 3;
  d.hhc_reverse_analog = 0;
  d.ti92_view_fps = 0;
  d.hhc_cpu_clock = CPU_CLOCK_DEFAULT;
  d.hhc_skip_max_frame = 0;
  d.frame_skip_countdown = 0;
  d.ti92_grey_levels = 1;
  d.ti92_speed = SPEED_DEFAULT;
  return d;
}

void set_default_settings() {
  settings = default_settings();
  KeyboardSkinSetting[0] = 0;
  if (settings.applied_clock != CPU_CLOCK_DEFAULT) {
    request_cpu_clock(CPU_CLOCK_DEFAULT);
    settings.applied_clock = CPU_CLOCK_DEFAULT;
  }
}

void apply_cpu_clock(int32_t mhz) {
  if (mhz == settings.applied_clock) return;
  request_cpu_clock(mhz);
  // Recorded even when refused, so the same refused value is not asked again.
  settings.applied_clock = mhz;
}

int load_settings() {
  char path[PATH_CAPACITY];
  // A cut-off name would be some other file.
  if (!data_path(path, SETTINGS_FILE_NAME)) return 1;
  const char* reason = nullptr;
  FILE* file = fopen_regular_file(path, &reason);
  if (!file) {
    if (errno != ENOENT) std::fprintf(stderr, "pocket92: \"%s\" was not read: %s\n", path, reason);
    return 1;
  }

  char line[KEY_VALUE_LINE_BUFFER];
  const char* name;
  int32_t value;
  while (next_key_value(file, line, &name, &value, path)) {
    if (!strcasecmp(name, "ti92_render_mode"))
      settings.ti92_render_mode = value;
    else if (!strcasecmp(name, "ti92_view_fps"))
      settings.ti92_view_fps = value;
    else if (!strcasecmp(name, "hhc_cpu_clock"))
      settings.hhc_cpu_clock = value;
    else if (!strcasecmp(name, "hhc_skip_max_frame"))
      settings.hhc_skip_max_frame = value;
    else if (!strcasecmp(name, "hhc_reverse_analog"))
      settings.hhc_reverse_analog = value;
    else if (!strcasecmp(name, "ti92_grey_levels"))
      settings.ti92_grey_levels = value;
    else if (!strcasecmp(name, "ti92_speed")) {
      // A pace cannot be negative nor more than --speed takes: the line is
      // passed over, and said so, as the clamped values are.
      if (value >= 0 && value <= SPEED_MAX)
        settings.ti92_speed = value;
      else
        std::fprintf(stderr, "pocket92: \"%s\": ti92_speed=%d is outside 0 to %d; %d is used\n", path, value,
                     SPEED_MAX, settings.ti92_speed);
    }
    else if (!strcasecmp(name, "ti92_keyboard_skin"))
      // The text after the "=", as it stands (the line's end already cut).
      std::snprintf(KeyboardSkinSetting, sizeof KeyboardSkinSetting, "%s", name + std::strlen(name) + 1);
  }

  // A render mode outside the four would leave the screen blank, and a
  // huge skip freeze it: the nearest value the menu offers is used.
  auto clamp = [&](int32_t& field, const char* key, int32_t lowest, int32_t highest) {
    if (field >= lowest && field <= highest) return;
    int32_t used = field < lowest ? lowest : highest;
    std::fprintf(stderr, "pocket92: \"%s\": %s=%d is outside %d to %d; %d is used\n", path, key, field, lowest,
                 highest, used);
    field = used;
  };
  clamp(settings.ti92_render_mode, "ti92_render_mode", 0, 3);
  clamp(settings.hhc_skip_max_frame, "hhc_skip_max_frame", 0, 25);

  settings.frame_skip_countdown = 0;
  std::fclose(file);
  if (settings.hhc_cpu_clock != settings.applied_clock) {
    request_cpu_clock(settings.hhc_cpu_clock);
    settings.applied_clock = settings.hhc_cpu_clock;
  }
  return 0;
}

int save_settings() {
  char path[PATH_CAPACITY];
  if (!data_path(path, SETTINGS_FILE_NAME)) return 1;
  char text[384];
  int n = std::snprintf(text, sizeof text,
                        "hhc_reverse_analog=%d\nti92_render_mode=%d\nti92_view_fps=%d\nhhc_cpu_clock=%d\n"
                        "hhc_skip_max_frame=%d\nti92_grey_levels=%d\nti92_speed=%d\n",
                        settings.hhc_reverse_analog, settings.ti92_render_mode, settings.ti92_view_fps,
                        settings.hhc_cpu_clock, settings.hhc_skip_max_frame, settings.ti92_grey_levels,
                        settings.ti92_speed);
  if (KeyboardSkinSetting[0] && n > 0 && n < static_cast<int>(sizeof text))
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "ti92_keyboard_skin=%s\n", KeyboardSkinSetting);
  return replace_file(path, text);
}
