// The keyboard-mapping menu: which calculator key each button gives in each
// layer, the on-screen keyboard's skin, and loading, saving and resetting
// mapping files.
#pragma once

#include "platform/buttons.h"
#include "input/key_mapping.h"

void run_keyboard_menu();

constexpr int KEYBOARD_MENU_ITEMS = 21;
constexpr int KEYBOARD_ITEM_SKIN = 0;
constexpr int KEYBOARD_ITEM_MAPPING = 1;
constexpr int KEYBOARD_ITEM_FIRST_BUTTON = 2;
constexpr int KEYBOARD_ITEM_LAST_BUTTON = 16;
constexpr int KEYBOARD_ITEM_LOAD = 17;
constexpr int KEYBOARD_ITEM_SAVE = 18;
constexpr int KEYBOARD_ITEM_RESET = 19;
constexpr int KEYBOARD_ITEM_BACK = 20;

struct KeyboardMenuItem {
  const char* label;
  int position;  // the ButtonPosition of a button line, else -1
};
extern const KeyboardMenuItem KeyboardMenuItems[KEYBOARD_MENU_ITEMS];

// The shown layer as the menu counts it.
constexpr int SHOWN_STANDARD = -1;
constexpr int SHOWN_LEFT = -2;
constexpr int SHOWN_RIGHT = -3;

struct KeyboardMenuState {
  int selected = KEYBOARD_ITEM_LOAD;  // kept for the whole run
  int shown_layer = SHOWN_STANDARD;   // kept for the whole run
  MappingLayers working{};            // edited here, applied on Save or Back
  bool pick_mode = false;
  ButtonMask previous_mask = 0;
};
extern KeyboardMenuState keyboard_menu;

// The layer after L (standard, right, left) and after R (standard, left, right).
int shown_layer_after_l(int shown);
int shown_layer_after_r(int shown);

// A button that switches layers in the standard layer does the same in the
// other two, so it still switches back while its layer is held.
void propagate_layer_switches(MappingLayers& layers);

// One step through 156, -3, -2, -1, 0, 1 ... 156 and round again.
KeyCode step_key_value(KeyCode value, int direction);

// What a button line shows for a value, padded to 12 characters.
void key_value_text(KeyCode value, char* out, int size);
// The value shown for an item, or "" for the four actions at the end.
void keyboard_item_value(int item, char* out, int size);

// Decodes one sample as the menu's loop does; false when the menu closes.
bool keyboard_menu_sample(const ButtonSample& sample);
void draw_keyboard_menu();
