#include "input/desktop_keys.h"

#include <cstddef>
#include <deque>
#include <vector>

#include "platform/key_symbols.h"
#include "platform/screen.h"
#include "input/key_mapping.h"
#include "machine/keyboard_matrix.h"

KeyLayout key_layout = KeyLayout::Console;
KeyLayoutChoice key_layout_choice = KeyLayoutChoice::Auto;
uint32_t key_layout_switches = 0;

namespace {

// Keys that type no character, by the KeyTable name they press.
struct NamedKey {
  int symbol;
  const char* name;
};
constexpr NamedKey named_keys[] = {
    {KEY_RETURN, "ENTER1"}, {KEY_KP_ENTER, "ENTER1"}, {KEY_BACKSPACE, "BACKSPACE"},
    {KEY_ESCAPE, "ESCAPE"}, {KEY_UP, "UP"},           {KEY_DOWN, "DOWN"},
    {KEY_LEFT, "LEFT"},     {KEY_RIGHT, "RIGHT"},      {KEY_F1, "F1"},
    {KEY_F2, "F2"},         {KEY_F3, "F3"},            {KEY_F4, "F4"},
    {KEY_F5, "F5"},         {KEY_F6, "F6"},            {KEY_F7, "F7"},
    {KEY_F8, "F8"},         {KEY_F12, "ON"},           {KEY_DELETE, "DEL"},
    {KEY_INSERT, "INS"},    {KEY_HOME, "HOME"},        {KEY_END, "CLEAR"},
    {KEY_PAGEUP, "APPS"},   {KEY_PAGEDOWN, "MODE"},
};

// Shift, Ctrl and left Alt: the calculator's SHIFT, 2ND and DIAMOND. Held
// with a key they go down first; pressed and let go alone they are tapped,
// and the calculator applies them to the next key.
struct Modifier {
  int symbol_a, symbol_b;
  TiKey key;
  bool down = false;
  bool alone = false;
};
Modifier modifiers[] = {
    {KEY_LSHIFT, KEY_RSHIFT, TIKEY_SHIFT},
    {KEY_LCTRL, KEY_RCTRL, TIKEY_2ND},
    {KEY_LALT, KEY_LALT, TIKEY_DIAMOND},
};
Modifier& shift = modifiers[0];
Modifier& second = modifiers[1];
Modifier& diamond = modifiers[2];

struct Typed {
  int symbol;
  TiKey key, modifier;
};
std::vector<Typed> typed;

struct Step {
  TiKey key;
  bool down;
};
std::deque<Step> steps;
// How many typed keys hold each calculator key: shared modifiers go up
// with the last of them.
int holders[KEY_STATE_SIZE];

void hold(TiKey key) {
  if (holders[key]++ == 0) steps.push_back({key, true});
}

void let_go(TiKey key) {
  if (holders[key] > 0 && --holders[key] == 0) steps.push_back({key, false});
}

KeyCode code_named(const char* name) {
  for (int code = 0; code < KEY_TABLE_SIZE; ++code) {
    const char* n = KeyTable[code].name;
    int i = 0;
    while (n[i] && n[i] == name[i]) ++i;
    if (n[i] == name[i]) return code;
  }
  return KEYCODE_UNASSIGNED;
}

KeyCode code_for_character(int c) {
  if (c == '^') return code_named("POWER");
  if (c < 32 || c > 126) return KEYCODE_UNASSIGNED;
  return key_code_for_char(c);
}

// The calculator key and modifier a key going down presses; false for none.
bool resolve(int symbol, int character, TiKey* key, TiKey* modifier) {
  KeyCode code = KEYCODE_UNASSIGNED;
  for (const NamedKey& k : named_keys)
    if (k.symbol == symbol) code = code_named(k.name);
  bool by_name = code >= 0;
  TiKey chosen_modifier = second.down ? TIKEY_2ND : diamond.down ? TIKEY_DIAMOND : -1;
  if (!by_name) {
    // With 2ND or DIAMOND the key itself counts, not what the desktop would
    // type with Ctrl or Alt.
    int c = chosen_modifier >= 0 ? (symbol < 128 ? symbol : 0) : character;
    code = code_for_character(c);
  }
  if (code < 0 || code >= KEY_TABLE_SIZE) return false;
  const KeyEntry& entry = KeyTable[code];
  *key = entry.key;
  if (chosen_modifier >= 0)
    *modifier = chosen_modifier;
  else if (entry.modifier >= 0)
    *modifier = entry.modifier;
  else
    // A typed character has its shift in it already; SHIFT with the arrows
    // and the other named keys is the calculator's own.
    *modifier = by_name && shift.down ? TIKEY_SHIFT : -1;
  return *key >= 0;
}

}  // namespace

void choose_key_layout() {
  bool desktop = keys_by_symbol();
  key_layout = desktop && key_layout_choice != KeyLayoutChoice::Console ? KeyLayout::PcKeyboard : KeyLayout::Console;
  // The typed character comes with the key event only when asked for.
  if (key_layout == KeyLayout::PcKeyboard || desktop) enable_typed_characters();
  if (desktop) show_key_layout(false);
}

void show_key_layout(bool notice) {
  bool pc = key_layout == KeyLayout::PcKeyboard;
  set_window_title(pc ? "pocket92 - PC keyboard (F10: console buttons)" : "pocket92 - console buttons (F10: PC keyboard)");
  if (notice) post_screen_notice(pc ? "PC keyboard: the keys type" : "Console buttons (see Help)");
}

ButtonMask menu_button_for_symbol(int sdl_symbol) {
  if (sdl_symbol == KEY_RETURN || sdl_symbol == KEY_KP_ENTER) return BUTTON_A;
  if (sdl_symbol == KEY_ESCAPE || sdl_symbol == KEY_F9 || sdl_symbol == KEY_BACKSPACE) return BUTTON_SELECT;
  if (sdl_symbol == KEY_DELETE) return BUTTON_RTRIGGER;
  if (sdl_symbol == KEY_INSERT) return BUTTON_START;
  return button_for_key(0, sdl_symbol, true);
}

namespace {

MenuTyping menu_typing = MenuTyping::None;

// A screen reads its keys at its own pace; a queue this long is more than
// anyone types between two of its polls.
constexpr size_t TEXT_QUEUE_LIMIT = 256;
std::deque<TextKey> text_keys;

struct TextKeySymbol {
  int symbol;
  TextKeyKind kind;
};
constexpr TextKeySymbol text_key_symbols[] = {
    {KEY_RETURN, TEXT_RETURN},     {KEY_KP_ENTER, TEXT_RETURN},    {KEY_BACKSPACE, TEXT_BACKSPACE},
    {KEY_DELETE, TEXT_DELETE},     {KEY_LEFT, TEXT_LEFT},          {KEY_RIGHT, TEXT_RIGHT},
    {KEY_UP, TEXT_UP},             {KEY_DOWN, TEXT_DOWN},          {KEY_HOME, TEXT_HOME},
    {KEY_END, TEXT_END},           {KEY_PAGEUP, TEXT_PAGE_UP},     {KEY_PAGEDOWN, TEXT_PAGE_DOWN},
};

}  // namespace

void set_menu_typing(MenuTyping typing) {
  menu_typing = typing;
  text_keys.clear();
  // Held keys repeat while typing, as in any text field.
  if (keys_by_symbol()) set_key_repeat(typing == MenuTyping::Text);
}

void queue_text_key(const TextKey& key) {
  if (text_keys.size() >= TEXT_QUEUE_LIMIT) text_keys.pop_front();
  text_keys.push_back(key);
}

bool take_text_key(TextKey* key) {
  if (text_keys.empty()) return false;
  *key = text_keys.front();
  text_keys.pop_front();
  return true;
}

bool text_key_waiting() { return !text_keys.empty(); }

bool type_into_menu(int sdl_symbol, int character, bool shift, bool ctrl, bool down, ButtonMask* held) {
  if (menu_typing == MenuTyping::None) return false;
  if (menu_typing == MenuTyping::Letters) {
    // Letters and digits jump; every other key stays the button it is.
    bool letter = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
                  (character >= '0' && character <= '9');
    if (!down || !letter || ctrl) return false;
    queue_text_key({TEXT_CHARACTER, character, shift, ctrl});
    return true;
  }
  if (sdl_symbol == KEY_ESCAPE || sdl_symbol == KEY_F9) return false;
  if (!down) {
    // A button held from before the editor opened comes up here.
    *held &= ~menu_button_for_symbol(sdl_symbol);
    return true;
  }
  for (const TextKeySymbol& k : text_key_symbols)
    if (k.symbol == sdl_symbol) {
      queue_text_key({k.kind, 0, shift, ctrl});
      return true;
    }
  if (ctrl) {
    // Ctrl+C and the like: the key itself, not the control code it types.
    if (sdl_symbol >= 'a' && sdl_symbol <= 'z') queue_text_key({TEXT_CHARACTER, sdl_symbol, shift, ctrl});
    return true;
  }
  if (sdl_symbol == KEY_TAB) character = '\t';
  if (character == '\t' || (character >= 32 && character <= 255 && character != 127))
    queue_text_key({TEXT_CHARACTER, character, shift, ctrl});
  return true;
}

const char* button_key_name(ButtonMask button) {
  struct Name {
    ButtonMask bit;
    const char *console, *pc;
  };
  static constexpr Name names[] = {
      {BUTTON_UP, "UP", "Up"},           {BUTTON_DOWN, "DOWN", "Down"},          {BUTTON_LEFT, "LEFT", "Left"},
      {BUTTON_RIGHT, "RIGHT", "Right"},  {BUTTON_A, "A", "Enter"},               {BUTTON_B, "B", "Alt"},
      {BUTTON_X, "X", "Space"},          {BUTTON_Y, "Y", "Shift"},               {BUTTON_SELECT, "SELECT", "Esc"},
      {BUTTON_START, "START", "Ins"},    {BUTTON_LTRIGGER, "L", "Tab"},          {BUTTON_RTRIGGER, "R", "Del"},
  };
  bool pc = key_layout == KeyLayout::PcKeyboard;
  constexpr ButtonMask PAD = BUTTON_UP | BUTTON_DOWN | BUTTON_LEFT | BUTTON_RIGHT;
  if ((button & PAD) == PAD) return pc ? "arrows" : "pad";
  if (button == (BUTTON_UP | BUTTON_DOWN)) return pc ? "Up/Down" : "UP/DOWN";
  if (button == (BUTTON_LEFT | BUTTON_RIGHT)) return pc ? "Left/Right" : "LEFT/RIGHT";
  for (const Name& n : names)
    if (button & n.bit) return pc ? n.pc : n.console;
  return "";
}

bool desktop_window_key(int sdl_symbol) {
  if (sdl_symbol == KEY_F10) {
    key_layout = key_layout == KeyLayout::Console ? KeyLayout::PcKeyboard : KeyLayout::Console;
    ++key_layout_switches;
    // Nothing typed stays down on the calculator across the switch.
    for (const Typed& t : typed) {
      let_go(t.key);
      if (t.modifier >= 0) let_go(t.modifier);
    }
    typed.clear();
    while (!steps.empty()) apply_typed_key();
    fast_key_held = false;
    show_key_layout(true);
    return true;
  }
  if (sdl_symbol == KEY_F11) {
    toggle_full_screen();
    return true;
  }
  return false;
}

void type_key_event(int sdl_symbol, int character, bool down, ButtonMask* held) {
  if (sdl_symbol == KEY_F9) {
    *held = down ? (*held | BUTTON_SELECT) : (*held & ~BUTTON_SELECT);
    return;
  }
  if (sdl_symbol == KEY_TAB) {
    fast_key_held = down;
    return;
  }
  // A key that went down in a menu comes up here: its button is let go.
  if (!down) *held &= ~menu_button_for_symbol(sdl_symbol);
  for (Modifier& m : modifiers) {
    if (sdl_symbol != m.symbol_a && sdl_symbol != m.symbol_b) continue;
    if (down) {
      m.down = true;
      m.alone = true;
    } else {
      if (m.alone) {
        hold(m.key);
        let_go(m.key);
      }
      m.down = false;
      m.alone = false;
    }
    return;
  }
  if (down) {
    for (Modifier& m : modifiers) m.alone = false;
    TiKey key, modifier;
    if (!resolve(sdl_symbol, character, &key, &modifier)) return;
    if (modifier >= 0) hold(modifier);
    hold(key);
    typed.push_back({sdl_symbol, key, modifier});
    return;
  }
  for (size_t i = typed.size(); i-- > 0;) {
    if (typed[i].symbol != sdl_symbol) continue;
    let_go(typed[i].key);
    if (typed[i].modifier >= 0) let_go(typed[i].modifier);
    typed.erase(typed.begin() + static_cast<long>(i));
    return;
  }
}

void apply_typed_key() {
  if (steps.empty()) return;
  Step s = steps.front();
  steps.pop_front();
  KeyState[s.key] = s.down ? 1 : 0;
}

void forget_typed_keys() {
  typed.clear();
  steps.clear();
  for (int& h : holders) h = 0;
  for (Modifier& m : modifiers) m.alone = false;
}
