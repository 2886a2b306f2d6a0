// The keyboard-mapping menu: edits a working copy of the three layers and
// applies it on Save or Back.
#include "menus/keyboard_menu.h"

#include <cstdio>
#include <cstring>

#include "platform/screen.h"
#include "input/onscreen_keyboard.h"
#include "menus/file_browser.h"
#include "menus/menu_common.h"

// Edits which key code each button position gives in three layers, and steps through the on-screen
// keyboard's skins. run_keyboard_menu copies ButtonMap into keyboard_menu.working, then alternates
// between drawing and handing one sample to keyboard_menu_sample, which moves the selection,
// changes the layer, runs an item or feeds the key picker. Edits reach ButtonMap through
// apply_working_tables, on Save, Back or SELECT; Y leaves without that step. The table is indexed
// by the KEYBOARD_ITEM_ constants, so its rows must keep their order.
const KeyboardMenuItem KeyboardMenuItems[KEYBOARD_MENU_ITEMS] = {
    {"Skin     :", -1},
    {"Mapping  :", -1},
    {"Up       :", POSITION_UP},
    {"Down     :", POSITION_DOWN},
    {"Left     :", POSITION_LEFT},
    {"Right    :", POSITION_RIGHT},
    {"B        :", POSITION_B},
    {"Y        :", POSITION_Y},
    {"X        :", POSITION_X},
    {"A        :", POSITION_A},
    {"LTrigger :", POSITION_LTRIGGER},
    {"RTrigger :", POSITION_RTRIGGER},
    {"JoyFire  :", POSITION_JOY_FIRE},
    {"JoyUp    :", POSITION_JOY_UP},
    {"JoyDown  :", POSITION_JOY_DOWN},
    {"JoyLeft  :", POSITION_JOY_LEFT},
    {"JoyRight :", POSITION_JOY_RIGHT},
    {"Load Keyboard", -1},
    {"Save Keyboard", -1},
    {"Reset Keyboard", -1},
    {"Back to Menu", -1},
};

KeyboardMenuState keyboard_menu;

namespace {

constexpr int LABEL_X = 50;
constexpr int VALUE_X = 120;
constexpr int HINT_X = 256, HINT_Y = 15;
constexpr int MESSAGE_X = 220;
constexpr int MESSAGE_Y = 80;
constexpr int SKIN_NAME_CHARACTERS = 29;

// Leaves one blank row between the button lines and the four actions: item 16 is at 15 + 160 =
// 175, item 17 at 25 + 170 = 195.
int item_y(int item) { return item <= KEYBOARD_ITEM_LAST_BUTTON ? 15 + 10 * item : 25 + 10 * item; }

bool is_button_line(int item) { return item >= KEYBOARD_ITEM_FIRST_BUTTON && item <= KEYBOARD_ITEM_LAST_BUTTON; }

// Turns the menu's -1, -2, -3 into the layer indices 0, 1, 2.
int layer_of(int shown) { return -shown - 1; }

// A reference into the working copy, so assigning to it is the edit. For button lines only: the
// other items have position -1, which would index before the layer's start.
KeyCode& shown_value(int item) {
  KeyboardMenuState& m = keyboard_menu;
  return m.working[layer_of(m.shown_layer)][KeyboardMenuItems[item].position];
}

void take_button_map() { keyboard_menu.working = ButtonMap; }

// Switches are spread before the copy, so that one just set in the standard layer reaches
// ButtonMap in all three layers.
void apply_working_tables() {
  propagate_layer_switches(keyboard_menu.working);
  ButtonMap = keyboard_menu.working;
}

// Spreading here lets the layer about to be shown already hold the standard layer's switches,
// which replace what it had at those positions.
void change_shown_layer(int shown) {
  keyboard_menu.shown_layer = shown;
  propagate_layer_switches(keyboard_menu.working);
}

Colour unselected_colour(int item) {
  return item == KEYBOARD_ITEM_MAPPING ? map_rgb(0, 255, 0) : menu_normal_colour();
}

// The message sits under the key hints and would cut their last line: they
// give way while it shows.
bool hints_shown = true;

// Drawing callback for show_menu_message; the flag is set back at once, so the next ordinary draw
// has its hints again.
void draw_menu_without_hints() {
  hints_shown = false;
  draw_keyboard_menu();
  hints_shown = true;
}

void message(const char* text, Colour colour) {
  show_menu_message(draw_menu_without_hints, MESSAGE_X, MESSAGE_Y, text, colour);
}

// The next skin in the direction that loads; folders that do not are
// passed over, and said so.
void step_skin(int direction) {
  const int step = direction > 0 ? 1 : -1;
  bool passed_over = false;
  // At most one try fewer than there are skins; with a single skin or none the body, and its
  // division by the count, is not reached.
  for (int tries = 1; tries < KeyboardSkinCount; ++tries) {
    // Adding the count keeps the index from going negative: with 5 skins, one step left from 0
    // gives -1 % 5 = -1, then -1 + 5 = 4.
    const int next = ((CurrentKeyboardSkin + step * tries) % KeyboardSkinCount + KeyboardSkinCount) % KeyboardSkinCount;
    if (change_keyboard_skin(next) == 0) break;
    passed_over = true;
  }
  if (passed_over) message("Can't load file !", menu_failure_colour());
}

void load_keyboard() {
  int result = open_file_browser(FILE_CLASS_KEYBOARD);
  if (result == 1) message("File loaded !", menu_success_colour());
  if (result == -1) message("Can't load file !", menu_failure_colour());
  // A chosen file is loaded into ButtonMap, so the working copy is taken from there again. This
  // also runs after a cancel or a failure, and replaces edits not yet applied.
  take_button_map();
  keyboard_menu.shown_layer = SHOWN_STANDARD;
  keyboard_menu.previous_mask = 0;
}

void save_keyboard() {
  // Applied before writing, so the edits are in force even when the file can't be written.
  apply_working_tables();
  if (save_default_mapping() == 0)
    message("File saved !", menu_success_colour());
  else {
    report_save_failure("default.kbd");
    message("Can't save file !", menu_failure_colour());
  }
}

// Only the working copy: leaving with Y keeps the mapping as it was.
void reset_keyboard() {
  message("Reset Keyboard !", menu_failure_colour());
  keyboard_menu.working = DefaultButtonMap;
}

void back_to_menu() {
  apply_working_tables();
  // Waits so that the press that closes this menu is not still held when the caller goes on.
  wait_for_release();
}

// The selected item's action; false when the menu closes.
bool run_item(int direction) {
  // The direction is -1 for LEFT, 1 for RIGHT and 0 for A or B. Skin and layer treat 0 like LEFT,
  // a button line ignores it, and the four actions run whatever it is.
  KeyboardMenuState& m = keyboard_menu;
  switch (m.selected) {
    case KEYBOARD_ITEM_SKIN: step_skin(direction); break;
    case KEYBOARD_ITEM_MAPPING:
      change_shown_layer(direction > 0 ? shown_layer_after_r(m.shown_layer) : shown_layer_after_l(m.shown_layer));
      break;
    case KEYBOARD_ITEM_LOAD: load_keyboard(); break;
    case KEYBOARD_ITEM_SAVE: save_keyboard(); break;
    case KEYBOARD_ITEM_RESET: reset_keyboard(); break;
    case KEYBOARD_ITEM_BACK: back_to_menu(); return false;
    default:
      if (direction != 0) shown_value(m.selected) = step_key_value(shown_value(m.selected), direction);
      break;
  }
  return true;
}

}  // namespace

// L and R go round the same ring in opposite directions, so one undoes the other.
int shown_layer_after_l(int shown) {
  return shown == SHOWN_STANDARD ? SHOWN_RIGHT : shown == SHOWN_RIGHT ? SHOWN_LEFT : SHOWN_STANDARD;
}

int shown_layer_after_r(int shown) {
  return shown == SHOWN_STANDARD ? SHOWN_LEFT : shown == SHOWN_LEFT ? SHOWN_RIGHT : SHOWN_STANDARD;
}

// Copies switches in only, never out: when the standard layer's switch is later changed to a key,
// the other two layers keep theirs until edited.
void propagate_layer_switches(MappingLayers& layers) {
  for (int position = 0; position < BUTTON_POSITION_COUNT; ++position) {
    KeyCode value = layers[LAYER_NORMAL][position];
    if (value == KEYCODE_L_MAPPING || value == KEYCODE_R_MAPPING) {
      layers[LAYER_L][position] = value;
      layers[LAYER_R][position] = value;
    }
  }
}

KeyCode step_key_value(KeyCode value, int direction) {
  // Wide, so that the extremes a mapping file may hold step without overflow.
  int64_t next = int64_t{value} + direction;
  // Both ends wrap: -3 - 1 = -4 gives 156, and 156 + 1 = 157 gives -3. A value far outside the
  // range comes back into it with one step.
  if (next < KEYCODE_R_MAPPING) return KEY_TABLE_SIZE - 1;
  if (next > KEY_TABLE_SIZE - 1) return KEYCODE_R_MAPPING;
  return static_cast<KeyCode>(next);
}

void key_value_text(KeyCode value, char* out, int size) {
  // Just large enough for the longest case, "KEY -2147483648" with its terminator.
  char number[16];
  const char* text = number;
  if (value >= 0 && value < KEY_TABLE_SIZE)
    text = KeyTable[value].name;
  else if (value == KEYCODE_UNASSIGNED)
    text = "UNASSIGNED";
  else if (value == KEYCODE_L_MAPPING)
    text = "L MAPPING";
  else if (value == KEYCODE_R_MAPPING)
    text = "R MAPPING";
  else
    std::snprintf(number, sizeof number, "KEY %d", value);
  std::snprintf(out, size, "%-12s", text);
}

void keyboard_item_value(int item, char* out, int size) {
  // Set first, so that the actions and a skin index out of range give "".
  out[0] = '\0';
  if (item == KEYBOARD_ITEM_SKIN) {
    if (CurrentKeyboardSkin < 0 || CurrentKeyboardSkin >= KeyboardSkinCount) return;
    std::snprintf(out, size, "%.*s", SKIN_NAME_CHARACTERS, KeyboardSkins[CurrentKeyboardSkin]);
    // Keeps the part before the first slash; the cut to 29 characters has already been made.
    if (char* slash = std::strchr(out, '/')) *slash = '\0';
  } else if (item == KEYBOARD_ITEM_MAPPING) {
    int shown = keyboard_menu.shown_layer;
    std::snprintf(out, size, "%-20s", shown == SHOWN_LEFT ? "left" : shown == SHOWN_RIGHT ? "right" : "standard");
  } else if (is_button_line(item)) {
    key_value_text(shown_value(item), out, size);
  }
}

void draw_keyboard_menu() {
  KeyboardMenuState& m = keyboard_menu;
  show_help_background();
  for (int item = 0; item < KEYBOARD_MENU_ITEMS; ++item) {
    Colour colour = menu_item_colour(item, m.selected, unselected_colour);
    draw_text(LABEL_X, item_y(item), KeyboardMenuItems[item].label, colour);
    char value[40];
    keyboard_item_value(item, value, sizeof value);
    if (value[0]) draw_text(VALUE_X, item_y(item), value, colour);
  }
  // The keys of the screen, right of the values.
  int y = HINT_Y;
  if (hints_shown)
    for (KeyHint hint : {KeyHint{BUTTON_LEFT | BUTTON_RIGHT, "change"}, KeyHint{BUTTON_A, "choose"},
                         KeyHint{BUTTON_LTRIGGER, "L layer"}, KeyHint{BUTTON_RTRIGGER, "R layer"},
                         KeyHint{BUTTON_START, "pick a key"}, KeyHint{BUTTON_SELECT, "done"},
                         KeyHint{BUTTON_Y, "cancel"}}) {
      draw_key_hints(HINT_X, y, {hint});
      y += 10;
    }
  if (m.pick_mode) {
    set_keyboard_offset(-10, -50);
    draw_keyboard(true);
  }
}

bool keyboard_menu_sample(const ButtonSample& sample) {
  KeyboardMenuState& m = keyboard_menu;
  ButtonMask mask = sample.mask;
  // Stored before anything acts, because loading a file and closing the key picker set it back to
  // 0 afterwards.
  m.previous_mask = mask;
  if (m.pick_mode) {
    int r = navigate_keyboard(sample);
    if (r >= 32) {
      KeyCode k = key_code_for_char(r);
      // A character without a key code leaves the value alone. The picker stays open, so a further
      // pick replaces this one.
      if (k != KEYCODE_UNASSIGNED && is_button_line(m.selected)) shown_value(m.selected) = k;
    } else if (r == KEYBOARD_SELECT || r == KEYBOARD_START) {
      m.pick_mode = false;
      wait_for_release();
      m.previous_mask = 0;
    }
    return true;
  }
  if (mask & BUTTON_LTRIGGER) {
    change_shown_layer(shown_layer_after_l(m.shown_layer));
    wait_for_release();
  } else if (mask & BUTTON_RTRIGGER) {
    change_shown_layer(shown_layer_after_r(m.shown_layer));
    wait_for_release();
  } else if (mask == BUTTON_LEFT || mask == BUTTON_RIGHT || mask == BUTTON_A || mask == BUTTON_B) {
    // Reached only when the button is held alone; LEFT together with UP moves the selection
    // instead.
    return run_item(mask == BUTTON_LEFT ? -1 : mask == BUTTON_RIGHT ? 1 : 0);
  } else if (mask & BUTTON_UP) {
    // Adding the count less one steps back without going negative: from 0, (0 + 20) % 21 = 20, the
    // last item.
    m.selected = (m.selected + KEYBOARD_MENU_ITEMS - 1) % KEYBOARD_MENU_ITEMS;
  } else if (mask & BUTTON_DOWN) {
    m.selected = (m.selected + 1) % KEYBOARD_MENU_ITEMS;
  } else if (mask & BUTTON_Y) {
    wait_for_release();
    return false;
  } else if (mask & BUTTON_SELECT) {
    back_to_menu();
    return false;
  } else if (mask & BUTTON_START) {
    // The picker needs a button line to write to, so from any other item it starts at the first
    // one.
    if (!is_button_line(m.selected)) m.selected = KEYBOARD_ITEM_FIRST_BUTTON;
    m.pick_mode = true;
    // The START that opened the keyboard is not also the one that closes it.
    keyboard_navigation.previous |= BUTTON_START;
  }
  return true;
}

void run_keyboard_menu() {
  KeyboardMenuState& m = keyboard_menu;
  wait_for_release();
  // A fresh copy at each opening drops edits left behind with Y; the selected item and shown layer
  // are kept.
  take_button_map();
  m.pick_mode = false;
  m.previous_mask = 0;
  uint32_t last_action_time = 0;
  // The loop presents before it waits, so the first picture must be drawn ahead of it.
  draw_keyboard_menu();
  while (true) {
    present_screen();
    ButtonSample sample = wait_for_next_action(m.previous_mask, last_action_time, KEYBOARD_MENU_REPEAT_US);
    last_action_time = sample.time;
    if (!keyboard_menu_sample(sample)) return;
    draw_keyboard_menu();
  }
}
