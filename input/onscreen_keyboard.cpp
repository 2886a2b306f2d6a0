// The on-screen keyboard: its skins, its navigation and its turn in the
// emulation.
#include "input/onscreen_keyboard.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "files/data_file.h"
#include "files/file_listing.h"
#include "input/button_poll.h"
#include "input/dispatch.h"
#include "platform/lcd_picture.h"
#include "platform/screen.h"
#include "platform/settings.h"

KeyboardNavigation keyboard_navigation;
KeyboardEmulation keyboard_emulation;
bool keyboard_active = false;

char* KeyboardSkins[KEYBOARD_MAX_SKINS];
int KeyboardSkinCount = 0;
int CurrentKeyboardSkin = -1;

namespace {

const char* const SKIN_ROOT = "./graphics/";

// Per board: the whole board, the board behind a moving highlight, and the
// nine cells enlarged.
constexpr int PICTURES_PER_BOARD = 3;
const char* const BOARD_FILES[KEYBOARD_BOARDS] = {"keys1", "keys4", "keys3", "keys2", "keys5", "keys1"};
const char* const PICTURE_SUFFIXES[PICTURES_PER_BOARD] = {"", "_t", "_s"};

SDL_Surface* pictures[KEYBOARD_BOARDS][PICTURES_PER_BOARD];
bool pictures_loaded = false;
// The current skin's files are there; decoding them waits for the first
// drawing of the keyboard (most of the start-up's work otherwise).
bool pictures_checked = false;
bool skins_listed = false;

SDL_Surface* target = nullptr;
int origin_x = 0;
int origin_y = 0;

constexpr uint32_t KEY_PRESS_MICROSECONDS = 10000;
constexpr ButtonMask PAD = BUTTON_UP | BUTTON_RIGHT | BUTTON_DOWN | BUTTON_LEFT;

void free_pictures() {
  for (auto& board : pictures)
    for (SDL_Surface*& picture : board) {
      free_image(picture);
      picture = nullptr;
    }
  pictures_loaded = false;
  pictures_checked = false;
}

void list_skins() {
  KeyboardSkinCount = list_subdirectories(SKIN_ROOT, KEYBOARD_MAX_SKINS, KeyboardSkins);
  skins_listed = true;
  if (KeyboardSkinCount == 0) {
    std::fprintf(stderr, "no keyboard skin in %s directory !\n", SKIN_ROOT);
    shutdown_and_exit(1);
  }
  if (CurrentKeyboardSkin < 0) {
    // The skin chosen last time, while its folder is there; else "default".
    int chosen = -1;
    for (const char* wanted : {static_cast<const char*>(KeyboardSkinSetting), "default/"})
      for (int i = 0; chosen < 0 && *wanted && i < KeyboardSkinCount; ++i)
        if (strcasecmp(KeyboardSkins[i], wanted) == 0) chosen = i;
    CurrentKeyboardSkin = chosen < 0 ? 0 : chosen;
  }
}

}  // namespace

namespace {

void picture_path(int skin, int board, int picture, char* path, size_t size) {
  // The skin name ends in "/" and the file begins with one.
  std::snprintf(path, size, "%s%s/%s%s.png", SKIN_ROOT, KeyboardSkins[skin], BOARD_FILES[board],
                PICTURE_SUFFIXES[picture]);
}

// The 18 pictures of a skin, in board order. On a picture that cannot be
// loaded, those loaded so far are freed and its path is left in failed.
bool load_skin_pictures(int skin, SDL_Surface* into[KEYBOARD_BOARDS][PICTURES_PER_BOARD], char* failed,
                        size_t size) {
  for (int b = 0; b < KEYBOARD_BOARDS; ++b) {
    for (int p = 0; p < PICTURES_PER_BOARD; ++p) {
      char path[512];
      picture_path(skin, b, p, path, sizeof path);
      into[b][p] = load_image(path);
      if (!into[b][p]) {
        for (int i = 0; i < b * PICTURES_PER_BOARD + p; ++i) {
          free_image(into[i / PICTURES_PER_BOARD][i % PICTURES_PER_BOARD]);
          into[i / PICTURES_PER_BOARD][i % PICTURES_PER_BOARD] = nullptr;
        }
        std::snprintf(failed, size, "%s", path);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

namespace {

// Whether every picture of the skin is there; the first missing one's path
// in missing otherwise.
bool skin_pictures_there(int skin, char* missing, size_t size) {
  for (int b = 0; b < KEYBOARD_BOARDS; ++b) {
    for (int p = 0; p < PICTURES_PER_BOARD; ++p) {
      char path[512];
      picture_path(skin, b, p, path, sizeof path);
      int fd = open_regular_file(path);
      if (fd < 0) {
        std::snprintf(missing, size, "%s", path);
        return false;
      }
      close(fd);
    }
  }
  return true;
}

// A skin that cannot be used gives way to the next whole one in the list;
// the program ends only when none is. check_only looks for the pictures,
// otherwise they are decoded into pictures.
void use_a_whole_skin(bool check_only) {
  char failed[512] = "";
  for (int k = 0; k < KeyboardSkinCount; ++k) {
    int skin = (CurrentKeyboardSkin + k) % KeyboardSkinCount;
    char why[512];
    bool whole = check_only ? skin_pictures_there(skin, why, sizeof why)
                            : load_skin_pictures(skin, pictures, why, sizeof why);
    if (!whole) {
      if (!failed[0]) std::snprintf(failed, sizeof failed, "%s", why);
      continue;
    }
    if (k > 0)
      std::fprintf(stderr, "pocket92: can't load image %s; the keyboard skin \"%s\" is used instead\n", failed,
                   KeyboardSkins[skin]);
    CurrentKeyboardSkin = skin;
    pictures_checked = true;
    pictures_loaded = !check_only;
    return;
  }
  std::fprintf(stderr, "pocket92: can't load image %s, and no other keyboard skin is whole\n", failed);
  shutdown_and_exit(1);
}

}  // namespace

int load_keyboard_skin() {
  if (pictures_loaded || pictures_checked) return 1;
  if (!skins_listed) list_skins();
  use_a_whole_skin(true);
  return 1;
}

namespace {

void decode_checked_pictures() {
  if (pictures_loaded || !pictures_checked) return;
  use_a_whole_skin(false);
}

}  // namespace

void reload_keyboard_skin() {
  if (pictures_loaded) free_pictures();
  load_keyboard_skin();
}

int change_keyboard_skin(int skin) {
  if (skin < 0 || skin >= KeyboardSkinCount) return 1;
  SDL_Surface* loaded[KEYBOARD_BOARDS][PICTURES_PER_BOARD];
  char failed[512];
  if (!load_skin_pictures(skin, loaded, failed, sizeof failed)) {
    std::fprintf(stderr, "pocket92: can't load image %s\n", failed);
    return 1;
  }
  free_pictures();
  std::memcpy(pictures, loaded, sizeof pictures);
  pictures_loaded = true;
  pictures_checked = true;
  CurrentKeyboardSkin = skin;
  // Remembered in ti92.cfg with the other settings.
  std::snprintf(KeyboardSkinSetting, sizeof KeyboardSkinSetting, "%s", KeyboardSkins[skin]);
  return 0;
}

void set_keyboard_target(SDL_Surface* surface) {
  target = surface;
  set_keyboard_offset(0, 0);
}

void set_keyboard_offset(int x, int y) {
  origin_x = surface_width(target) - KEYBOARD_SIZE + x;
  origin_y = surface_height(target) - KEYBOARD_SIZE + y;
}

int keyboard_board() {
  const KeyboardNavigation& n = keyboard_navigation;
  return (n.page * 2 + n.shift) % KEYBOARD_BOARDS;
}

void draw_keyboard(bool quiet) {
  if (!target) return;
  decode_checked_pictures();
  if (!pictures_loaded) return;
  const KeyboardNavigation& n = keyboard_navigation;
  SDL_Surface* const* board = pictures[keyboard_board()];
  const bool neutral = n.column == 1 && n.row == 1;
  draw_image(neutral && !quiet ? board[0] : board[1], 0, 0, 0, 0, target, origin_x, origin_y);
  if (neutral && quiet) return;
  draw_image(board[2], n.column * KEYBOARD_CELL_ZOOM, n.row * KEYBOARD_CELL_ZOOM, KEYBOARD_CELL_ZOOM,
             KEYBOARD_CELL_ZOOM, target, origin_x + n.column * KEYBOARD_CELL_STEP,
             origin_y + n.row * KEYBOARD_CELL_STEP);
}

int navigate_keyboard(const ButtonSample& sample) {
  KeyboardNavigation& n = keyboard_navigation;
  const ButtonMask m = sample.mask;
  n.column = 1 - ((m & BUTTON_LEFT) ? 1 : 0) + ((m & BUTTON_RIGHT) ? 1 : 0);
  n.row = 1 - ((m & BUTTON_UP) ? 1 : 0) + ((m & BUTTON_DOWN) ? 1 : 0);
  // A button acts only in a sample after one without any button but the pad.
  const bool fresh = n.previous == 0;
  n.previous = m & ~PAD;
  if (!fresh) return KEYBOARD_NOTHING;

  if (m & (BUTTON_X | BUTTON_Y | BUTTON_B | BUTTON_A)) {
    const int face = (m & BUTTON_X) ? 0 : (m & BUTTON_Y) ? 1 : (m & BUTTON_B) ? 2 : 3;
    return KeyboardCells[keyboard_board()][n.row][n.column][face];
  }
  if (m & BUTTON_LTRIGGER) {
    n.page = (n.page + 1) % KEYBOARD_PAGES;
  } else if (m & BUTTON_RTRIGGER) {
    n.shift = 1 - n.shift;
  } else if (m & BUTTON_SELECT) {
    return KEYBOARD_SELECT;
  } else if (m & BUTTON_START) {
    return KEYBOARD_START;
  }
  return KEYBOARD_NOTHING;
}

void onscreen_keyboard_step() {
  KeyboardEmulation& e = keyboard_emulation;
  if (!keyboard_active) {
    release_all_keys();
    keyboard_active = true;
    // The START that opened the keyboard is not also the one that closes it.
    keyboard_navigation.previous |= BUTTON_START;
  }
  ButtonSample sample{};
  poll_buttons(&sample);

  // A chosen key is held for one short press; nothing else happens meanwhile.
  if (e.key_held) {
    if (sample.time - e.last_time > KEY_PRESS_MICROSECONDS) {
      release_key_code(e.held_key);
      e.last_time = sample.time;
      e.key_held = false;
    }
    return;
  }
  if (sample.time - e.last_time > KEY_PRESS_MICROSECONDS) e.last_time = sample.time;

  const int r = navigate_keyboard(sample);
  if (r > KEYBOARD_START) {
    const KeyCode k = key_code_for_char(r);
    if (k < 0) return;
    press_key_code(k);
    e.held_key = k;
    e.key_held = true;
  } else if (r == KEYBOARD_START || r == KEYBOARD_SELECT) {
    keyboard_active = false;
    e.key_held = false;
    e.held_key = 0;
    if (r == KEYBOARD_START) {
      wait_for_release();
      // The board leaves no trace beside a smaller picture of the LCD.
      clear_to_emulation_background();
    } else {
      open_main_menu();
      release_all_keys();
      wait_for_release();
    }
  }
}
