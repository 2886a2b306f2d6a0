// The main menu: the item table and what each item does. The calculator is
// frozen while it runs; the emulation goes on where it stopped when it
// returns.
#include "menus/main_menu.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "input/button_poll.h"
#include "input/desktop_keys.h"
#include "machine/lcd.h"
#include "machine/startup.h"
#include "machine/state_files.h"
#include "platform/lcd_picture.h"
#include "platform/screen.h"
#include "platform/screenshot.h"
#include "platform/settings.h"
#include "menus/file_browser.h"
#include "menus/help_viewer.h"
#include "menus/keyboard_menu.h"
#include "menus/menu_common.h"
#include "menus/settings_menu.h"
#include "menus/text_document.h"
#include "menus/text_editor.h"

int main_menu_item = 5;
bool transfer_notice_wanted = false;
int main_menu_slot = 0;

namespace {

enum MainItem {
  ITEM_SCREENSHOT,
  ITEM_LOAD_SLOT,
  ITEM_SAVE_SLOT,
  ITEM_DELETE_SLOT,
  ITEM_HELP,
  ITEM_LOAD_PROGRAM,
  ITEM_COMMENTS,
  ITEM_SETTINGS,
  ITEM_KEYBOARD,
  ITEM_RESET,
  ITEM_HARD_RESET,
  ITEM_BACK,
  ITEM_EXIT,
  ITEM_COUNT
};

static_assert(ITEM_COUNT == MAIN_MENU_ITEM_COUNT);
constexpr MenuLabel Items[ITEM_COUNT] = {
    {50, 15, "Save Screenshot :"}, {50, 35, "Load Slot"}, {50, 45, "Save Slot"}, {50, 55, "Delete Slot"},
    {50, 75, "Help"},              {50, 95, "Load Program"}, {50, 115, "Comments"}, {50, 125, "Settings"},
    {50, 135, "Keyboard"},         {50, 155, "Reset"},    {50, 165, "Hard Reset"}, {50, 185, "Back"},
    {50, 205, "Exit"},
};

constexpr int COUNTER_X = 180, COUNTER_Y = 15;
constexpr int SLOT_X = 160, SLOT_Y = 30, SLOT_STEP = 10;
// Where the messages go: slot operations, and everything else.
constexpr int SLOT_MESSAGE_X = 160, SLOT_MESSAGE_Y = 100;
constexpr int MESSAGE_X = 220, MESSAGE_Y = 110;
// Further left: the loader's messages carry their reason.
constexpr int LOAD_MESSAGE_X = 160;
constexpr int HARD_RESET_PROMPT_X = 180, HARD_RESET_PROMPT_Y = 110;
constexpr int EXIT_PROMPT_X = 220, EXIT_PROMPT_Y = 110, SAVE_PROMPT_X = 190, SAVE_PROMPT_Y = 120;
constexpr int SCREENSHOT_DELAY = 10;
// The key hint, centred under the title card.
constexpr int HINT_X = 299, HINT_Y = 217;

Colour unselected_colour(int index) {
  if (index == ITEM_EXIT) return menu_failure_colour();
  if (index == ITEM_HELP) return map_rgb(0, 255, 0);
  return menu_normal_colour();
}

// The highlight: a bar behind the label, so that it is never mistaken for
// the fixed colours of "Help" and "Exit".
constexpr int BAR_X = 46, BAR_W = 106;
Colour bar_colour() { return map_rgb(40, 78, 120); }

// Beside the slot file, a small picture of the calculator's screen at the
// save; read once and kept until the slot changes.
constexpr int PICTURE_X = 239, PICTURE_Y = 152, PICTURE_W = LCD_WIDTH / 2, PICTURE_H = LCD_HEIGHT / 2;
// The title card's inside above the key hint (clear of its rounded
// corners), in the card's own colour as menu.png paints it.
constexpr int CARD_INSIDE_X = 214, CARD_INSIDE_Y = 153, CARD_INSIDE_W = 171, CARD_INSIDE_H = 62;
Colour card_colour() { return map_rgb(26, 32, 60); }
SDL_Surface* slot_pictures[SLOT_COUNT];
bool slot_picture_read[SLOT_COUNT];

bool slot_picture_path(char* out, int slot) {
  char relative[32];
  std::snprintf(relative, sizeof relative, "save/sav_%d.png", slot);
  return data_path(out, relative);
}

void forget_slot_picture(int slot) {
  if (slot_pictures[slot]) free_image(slot_pictures[slot]);
  slot_pictures[slot] = nullptr;
  slot_picture_read[slot] = false;
}

SDL_Surface* slot_picture(int slot) {
  if (!slot_picture_read[slot]) {
    slot_picture_read[slot] = true;
    char path[PATH_CAPACITY];
    if (slot_picture_path(path, slot)) slot_pictures[slot] = load_image(path);
    // Anything but the size written here is not ours.
    SDL_Surface* p = slot_pictures[slot];
    if (p && (surface_width(p) != PICTURE_W || surface_height(p) != PICTURE_H)) forget_slot_picture(slot);
    slot_picture_read[slot] = true;
  }
  return slot_pictures[slot];
}

// A 2x2 block of the LCD, lit in how many of its snapshots, as one pixel
// between the screen's colours.
void lcd_thumbnail_row(int y, uint8_t* out, const void*) {
  for (int x = 0; x < PICTURE_W; ++x) {
    const uint8_t* p = LcdPixels + (2 * y) * LCD_WIDTH + 2 * x;
    int lit = p[0] + p[1] + p[LCD_WIDTH] + p[LCD_WIDTH + 1];
    int dark = std::min(lit, 6);
    *out++ = static_cast<uint8_t>(181 - 181 * dark / 6);
    *out++ = static_cast<uint8_t>(211 - 211 * dark / 6);
    *out++ = static_cast<uint8_t>(242 - 242 * dark / 6);
  }
}

// The picture is a help, not the slot: a failure to write it is not shown.
void save_slot_picture(int slot) {
  forget_slot_picture(slot);
  char path[PATH_CAPACITY];
  if (slot_picture_path(path, slot)) write_png_rgb(path, PICTURE_W, PICTURE_H, lcd_thumbnail_row, nullptr);
}

void delete_slot_picture(int slot) {
  forget_slot_picture(slot);
  char path[PATH_CAPACITY];
  if (slot_picture_path(path, slot)) std::remove(path);
}

void slot_line(char* out, size_t size, int slot) {
  char line[40];
  const SlotEntry& e = SlotInfo[slot];
  time_t when = static_cast<time_t>(e.time);
  tm local{};
  if (e.present && localtime_r(&when, &local))
    std::snprintf(line, sizeof line, "%d - used %04d-%02d-%02d %02d:%02d", slot + 1, local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
  else
    std::snprintf(line, sizeof line, "%d - %s", slot + 1, e.present ? "used" : e.unusable ? "unusable (no file)" : "empty");
  std::snprintf(out, size, "%-32s", line);
}

void redraw() {
  show_menu_background();
  draw_menu_labels(Items, ITEM_COUNT, main_menu_item, unselected_colour);
  const MenuLabel& chosen = Items[main_menu_item];
  fill_rect(BAR_X, chosen.y, BAR_W, 9, bar_colour(), 0);
  draw_text_opaque(chosen.x, chosen.y, chosen.text, menu_selected_colour(), bar_colour());
  char text[40];
  std::snprintf(text, sizeof text, "%-4d", screenshot_counter);
  draw_text(COUNTER_X, COUNTER_Y, text, menu_item_colour(ITEM_SCREENSHOT, main_menu_item, unselected_colour));
  for (int slot = 0; slot < SLOT_COUNT; ++slot) {
    slot_line(text, sizeof text, slot);
    Colour colour = slot == main_menu_slot ? map_rgb(255, 0, 128) : menu_normal_colour();
    draw_text(SLOT_X, SLOT_Y + SLOT_STEP * slot, text, colour);
  }
  bool slot_item = main_menu_item >= ITEM_LOAD_SLOT && main_menu_item <= ITEM_DELETE_SLOT;
  SDL_Surface* picture = slot_item && SlotInfo[main_menu_slot].present ? slot_picture(main_menu_slot) : nullptr;
  if (picture) {
    // The picture takes the title card alone: the big title would stick out
    // on both sides of it.
    fill_rect(CARD_INSIDE_X, CARD_INSIDE_Y, CARD_INSIDE_W, CARD_INSIDE_H, card_colour(), 0);
    draw_image(picture, 0, 0, 0, 0, ScreenSurface, PICTURE_X, PICTURE_Y);
  }
  draw_key_hints(HINT_X, HINT_Y, {{BUTTON_A, "choose"}, {BUTTON_SELECT, "back"}}, true);
}

void slot_message(const char* text, bool ok) {
  show_menu_message(redraw, SLOT_MESSAGE_X, SLOT_MESSAGE_Y, text, ok ? menu_success_colour() : menu_failure_colour());
}

void message(const char* text, bool ok) {
  show_menu_message(redraw, MESSAGE_X, MESSAGE_Y, text, ok ? menu_success_colour() : menu_failure_colour());
}

// A prompt on the redrawn menu; the answer is acted on while it is held.
ButtonMask ask(std::initializer_list<PromptLine> lines) { return ask_menu_prompt(redraw, lines, false); }

void close_menu() {
  wait_for_release();
  clear_to_emulation_background();
}

// "press B to ..." with the key that gives B in the layout in use.
const char* press_text(char* out, size_t size, ButtonMask button, const char* rest) {
  std::snprintf(out, size, "press %s %s", button_key_name(button), rest);
  return out;
}

// Asks for B at the prompt position; true when B was the answer. Anything
// else is let go of before the menu goes on.
bool confirmed(int x, int y, const char* rest) {
  char text[64];
  if (ask({{x, y, press_text(text, sizeof text, BUTTON_B, rest)}}) & BUTTON_B) return true;
  wait_for_release();
  return false;
}

// A slip of a shoulder button must not wipe the calculator: the reset asks
// first, as the hard reset does.
MenuAfter reset_calculator() {
  if (!confirmed(HARD_RESET_PROMPT_X, HARD_RESET_PROMPT_Y, "to reset ")) return MenuAfter::Stay;
  reset_processor();
  message("Reset TI-92 !", false);
  return MenuAfter::Leave;
}

MenuAfter hard_reset() {
  if (!confirmed(HARD_RESET_PROMPT_X, HARD_RESET_PROMPT_Y, "to hard reset ")) return MenuAfter::Stay;
  reset_from_rom();
  message("Hard Reset TI-92 !", false);
  return MenuAfter::Leave;
}

void exit_dialog() {
  char exit_text[48], save_text[48];
  ButtonMask answer = ask({{EXIT_PROMPT_X, EXIT_PROMPT_Y, press_text(exit_text, sizeof exit_text, BUTTON_B, "to exit ")},
                          {SAVE_PROMPT_X, SAVE_PROMPT_Y, press_text(save_text, sizeof save_text, BUTTON_A, "to save and exit")}});
  if (answer & BUTTON_B) exit_without_saving();
  if (answer & BUTTON_A) {
    save_and_exit();
    // Still here: something was not written. The menu stays open so that
    // the user can try again or leave without saving knowingly.
    message("Can't save file !", false);
  }
  wait_for_release();
}

void change_slot(int d) { main_menu_slot = (main_menu_slot + d + SLOT_COUNT) % SLOT_COUNT; }

// The selected item's action; d is -1 (LEFT), +1 (RIGHT) or 0 (A or B).
MenuAfter act(int d) {
  bool slot_item = main_menu_item >= ITEM_LOAD_SLOT && main_menu_item <= ITEM_DELETE_SLOT;
  if (slot_item && d != 0) {
    change_slot(d);
    return MenuAfter::Stay;
  }
  bool present = SlotInfo[main_menu_slot].present != 0;
  if (slot_item && SlotInfo[main_menu_slot].unusable) {
    slot_message("Slot is unusable !", false);
    return MenuAfter::Stay;
  }
  switch (main_menu_item) {
    case ITEM_SCREENSHOT:
      // Counted down by the drawn emulation pictures, so that the picture is
      // taken once the menu has gone.
      screenshot_countdown = SCREENSHOT_DELAY;
      return MenuAfter::Leave;
    case ITEM_LOAD_SLOT:
      if (!present) {
        slot_message("Slot is empty !", true);
        return MenuAfter::Stay;
      }
      if (load_slot(main_menu_slot) != 0) {
        slot_message("Can't load file !", false);
        return MenuAfter::Stay;
      }
      slot_message("File loaded !", true);
      return MenuAfter::Leave;
    case ITEM_SAVE_SLOT:
      // A used slot is replaced only when asked twice.
      if (present && !confirmed(SLOT_MESSAGE_X, SLOT_MESSAGE_Y, "to overwrite")) return MenuAfter::Stay;
      if (save_slot(main_menu_slot) == 0) {
        save_slot_picture(main_menu_slot);
        slot_message("File saved !", true);
      } else {
        char name[32];
        std::snprintf(name, sizeof name, "save/sav_%d.stz", main_menu_slot);
        report_save_failure(name);
        slot_message("Can't save file !", false);
      }
      return MenuAfter::Stay;
    case ITEM_DELETE_SLOT:
      if (!present) {
        slot_message("Slot is empty !", true);
      } else if (!confirmed(SLOT_MESSAGE_X, SLOT_MESSAGE_Y, "to delete")) {
      } else if (delete_slot(main_menu_slot) == 0) {
        delete_slot_picture(main_menu_slot);
        slot_message("File deleted !", true);
      } else {
        slot_message("Can't delete file !", false);
      }
      return MenuAfter::Stay;
    case ITEM_HELP:
      show_help();
      return MenuAfter::StayForgettingMask;
    case ITEM_LOAD_PROGRAM: {
      int result = open_file_browser(1);
      // The calculator takes the file once it runs again: the menu says so,
      // and the calculator's screen says how it went.
      if (result == 1) {
        transfer_notice_wanted = true;
        show_menu_message(redraw, LOAD_MESSAGE_X, MESSAGE_Y, "Sent once the menu closes", menu_success_colour());
      }
      if (result == -1) {
        char text[64];
        std::snprintf(text, sizeof text, "Can't load file: %.40s", browser_failure_reason());
        show_menu_message(redraw, LOAD_MESSAGE_X, MESSAGE_Y, text, menu_failure_colour());
      }
      return MenuAfter::StayForgettingMask;
    }
    case ITEM_COMMENTS: {
      char path[PATH_CAPACITY];
      if (data_path(path, "comment.txt")) edit_text_file(path);
      return MenuAfter::StayForgettingMask;
    }
    case ITEM_SETTINGS:
      run_settings_menu();
      return MenuAfter::StayForgettingMask;
    case ITEM_KEYBOARD:
      run_keyboard_menu();
      return MenuAfter::StayForgettingMask;
    case ITEM_RESET:
      return reset_calculator();
    case ITEM_HARD_RESET:
      return hard_reset();
    case ITEM_BACK:
      return MenuAfter::Leave;
    case ITEM_EXIT:
      exit_dialog();
      return MenuAfter::Stay;
  }
  return MenuAfter::Stay;
}

}  // namespace

void exit_without_saving() {
  blank_screen();
  shutdown_and_exit(0);
}

int save_and_exit() {
  // Both are attempted: a failed settings file is no reason not to keep the
  // calculator's state.
  int settings_failed = save_settings();
  if (settings_failed) report_save_failure(SETTINGS_FILE_NAME);
  int memory_failed = save_memory_file_on_exit();
  if (memory_failed) report_save_failure("ti92.mem");
  // Notes still in the editor (left unsaved, or open when the program is
  // ended from outside) are kept like the calculator.
  int text_failed = save_unsaved_document();
  if (settings_failed || memory_failed || text_failed) return 1;
  exit_without_saving();
}

void draw_main_menu() {
  redraw();
  present_screen();
}

void run_main_menu() {
  wait_for_release();
  // The pictures are read again at each opening: the files may have changed.
  for (int slot = 0; slot < SLOT_COUNT; ++slot) forget_slot_picture(slot);
  // R asks before it resets; the menu goes on when the answer is no.
  while (run_menu_loop(&main_menu_item, ITEM_COUNT, redraw, act, BUTTON_SELECT | BUTTON_Y) & BUTTON_RTRIGGER)
    if (reset_calculator() == MenuAfter::Leave) break;
  close_menu();
}
