#include "app/lcd_frame.h"

#include <cstdio>
#include <cstring>

#include "input/onscreen_keyboard.h"
#include "machine/lcd.h"
#include "machine/lcd_grey.h"
#include "machine/link_port.h"
#include "menus/main_menu.h"
#include "menus/menu_common.h"
#include "platform/buttons.h"
#include "platform/lcd_picture.h"
#include "platform/screen.h"
#include "platform/screenshot.h"
#include "platform/settings.h"
#include "runner/pacing.h"

int32_t fps_value;

namespace {

int32_t fps_count;
uint32_t fps_next_update;

// What the display showed last: whether something of another's (the
// on-screen keyboard) lay over the picture, and the fps figure.
bool overlay_shown = false;
bool grey_shown = false;
char fps_shown[16];
constexpr int NOTICE_Y = SCREEN_HEIGHT - 11;
// Mid-way along the top row, clear of the fps figure and of a clock at the right.
constexpr int FAST_MARK_X = SCREEN_WIDTH / 2 - 6;

void keep_screen() {}

// Draws what changed since the last picture, or all of it when something
// else drew on the screen since; shows nothing when nothing changed.
void draw_and_present() {
  bool whole = ScreenMarked || overlay_shown || lcd_grey_image != grey_shown;
  RowBand band = lcd_grey_image ? draw_lcd_shades(LcdShades, LcdShadeRowsChanged, settings.ti92_render_mode, whole,
                                                  lcd_pixel_colour, lcd_background_colour)
                                : draw_lcd_picture(LcdPixels, LcdRowsChanged, settings.ti92_render_mode, whole,
                                                   lcd_pixel_colour, lcd_background_colour);
  grey_shown = lcd_grey_image;
  if (whole) band = {0, SCREEN_HEIGHT - 1};
  ScreenMarked = false;
  if (keyboard_active) {
    set_keyboard_offset(-85, -55);
    draw_keyboard(true);
    band = {0, SCREEN_HEIGHT - 1};
  }
  // A notice at the bottom, and while Tab runs unpaced a mark at the top
  // right: over the picture, so drawn again with it.
  bool marks = ScreenNoticePeriods > 0 || fast_key_held;
  if (ScreenNoticePeriods > 0) draw_text_opaque(2, NOTICE_Y, ScreenNotice, lcd_background_colour, lcd_pixel_colour);
  if (fast_key_held) draw_text_opaque(FAST_MARK_X, 0, ">>", lcd_background_colour, lcd_pixel_colour);
  if (marks) band = {0, SCREEN_HEIGHT - 1};
  overlay_shown = keyboard_active || ScreenMarked || marks;
  if (settings.ti92_view_fps) {
    char text[16];
    std::snprintf(text, sizeof text, "%3d", fps_value);
    if (!band.empty() || std::strcmp(text, fps_shown) != 0) {
      draw_text_opaque(0, 0, text, lcd_pixel_colour, lcd_background_colour);
      std::memcpy(fps_shown, text, sizeof text);
      if (band.empty()) band = {0, font.height - 1};
      band.first = 0;
    }
  }
  present_rows(band);
  ScreenMarked = false;
  if (screenshot_countdown != 0 && --screenshot_countdown == 0 && take_screenshot() != 0) {
    // Asked for in the menu, so said on the screen as the menus say it; the
    // next picture is drawn whole over the message.
    show_menu_message(keep_screen, 149, 115, "Can't save file !", menu_failure_colour());
    ScreenMarked = true;
  }
}

}  // namespace

void show_lcd_frame() {
  if (settings.frame_skip_countdown > 0) {
    if (settings.hhc_skip_max_frame != 0) --settings.frame_skip_countdown;
  } else {
    settings.frame_skip_countdown = settings.hhc_skip_max_frame;
    draw_and_present();
  }

  if (settings.ti92_view_fps) {
    ++fps_count;
    uint32_t now = milliseconds_now();
    if (now > fps_next_update) {
      fps_next_update = now + 1000;
      fps_value = fps_count;
      fps_count = 0;
    }
  }
}

void lcd_frame_work(bool blended) {
  if (blended) show_lcd_frame();
  // When it ends, the next picture is drawn whole, without it.
  if (ScreenNoticePeriods > 0 && --ScreenNoticePeriods == 0) ScreenMarked = true;
  // A transfer the menu queued: its end, once, on the calculator's screen.
  TransferOutcome outcome = transfer_outcome();
  if (transfer_notice_wanted && (outcome == TRANSFER_TAKEN || outcome == TRANSFER_NOT_ANSWERED)) {
    transfer_notice_wanted = false;
    post_screen_notice(outcome == TRANSFER_TAKEN ? "File sent" : "File not answered: given up");
  }
  pace_emulation();
}
