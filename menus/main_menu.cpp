// The main menu: the item table and what each item does. The calculator is
// frozen while it runs; the emulation goes on where it stopped when it
// returns.
#include "menus/main_menu.h"

#include <cstdio>

#include "input/button_poll.h"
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
#include "menus/text_editor.h"

int main_menu_item = 5;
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
constexpr int HARD_RESET_PROMPT_X = 180, HARD_RESET_PROMPT_Y = 110;
constexpr int EXIT_PROMPT_X = 220, EXIT_PROMPT_Y = 110, SAVE_PROMPT_X = 190, SAVE_PROMPT_Y = 120;
constexpr int SCREENSHOT_DELAY = 10;

Colour unselected_colour(int index) {
  if (index == ITEM_EXIT) return menu_failure_colour();
  if (index == ITEM_HELP) return map_rgb(0, 255, 0);
  return menu_normal_colour();
}

void redraw() {
  show_menu_background();
  draw_menu_labels(Items, ITEM_COUNT, main_menu_item, unselected_colour);
  char text[40];
  std::snprintf(text, sizeof text, "%-4d", screenshot_counter);
  draw_text(COUNTER_X, COUNTER_Y, text, menu_item_colour(ITEM_SCREENSHOT, main_menu_item, unselected_colour));
  for (int slot = 0; slot < SLOT_COUNT; ++slot) {
    std::snprintf(text, sizeof text, "%-32s", SlotInfo[slot].present ? "- used" : "- empty");
    Colour colour = slot == main_menu_slot ? map_rgb(255, 0, 128) : menu_normal_colour();
    draw_text(SLOT_X, SLOT_Y + SLOT_STEP * slot, text, colour);
  }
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

void reset_calculator() {
  reset_processor();
  message("Reset TI-92 !", false);
}

MenuAfter hard_reset() {
  if (ask({{HARD_RESET_PROMPT_X, HARD_RESET_PROMPT_Y, "press B to hard reset "}}) & BUTTON_B) {
    reset_from_rom();
    message("Hard Reset TI-92 !", false);
    return MenuAfter::Leave;
  }
  wait_for_release();
  return MenuAfter::Stay;
}

void exit_dialog() {
  ButtonMask answer = ask({{EXIT_PROMPT_X, EXIT_PROMPT_Y, "press B to exit "},
                          {SAVE_PROMPT_X, SAVE_PROMPT_Y, "press A to save and exit"}});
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
      if (save_slot(main_menu_slot) == 0)
        slot_message("File saved !", true);
      else
        slot_message("Can't save file !", false);
      return MenuAfter::Stay;
    case ITEM_DELETE_SLOT:
      if (!present)
        slot_message("Slot is empty !", true);
      else if (delete_slot(main_menu_slot) == 0)
        slot_message("File deleted !", true);
      else
        slot_message("Can't delete file !", false);
      return MenuAfter::Stay;
    case ITEM_HELP:
      show_help();
      return MenuAfter::StayForgettingMask;
    case ITEM_LOAD_PROGRAM: {
      int result = open_file_browser(1);
      if (result == 1) message("File loaded !", true);
      if (result == -1) message("Can't load file !", false);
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
      reset_calculator();
      return MenuAfter::Leave;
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
  int memory_failed = save_memory_file_on_exit();
  if (settings_failed || memory_failed) return 1;
  exit_without_saving();
}

void run_main_menu() {
  wait_for_release();
  ButtonMask m = run_menu_loop(&main_menu_item, ITEM_COUNT, redraw, act, BUTTON_SELECT | BUTTON_Y);
  if (m & BUTTON_RTRIGGER) reset_calculator();
  close_menu();
}
