// The file browser: a listing of one directory at a time, walked with the
// pad, a letter jump through the on-screen keyboard, and deletion.
#include "menus/file_browser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/screen.h"
#include "input/desktop_keys.h"
#include "input/key_mapping.h"
#include "input/onscreen_keyboard.h"
#include "machine/link_port.h"
#include "machine/startup.h"
#include "files/file_listing.h"
#include "menus/menu_common.h"

BrowserMemory browser_memory;

namespace {

const char* failure_reason = "";

// A refused transfer in the words of the menu's message.
const char* refusal_in_words() {
  switch (transfer_refusal_kind()) {
    case TransferRefusal::Busy: return "another file is being sent";
    case TransferRefusal::Checksum: return "checksum wrong";
    case TransferRefusal::NotCalculatorFile: return "not a calculator file";
    default: return transfer_refusal_reason();
  }
}

constexpr int VISIBLE_ROWS = 20;
constexpr int ROW_CHARACTERS = 30;
constexpr int FOLDER_CHARACTERS = 66;
constexpr int HINT_X = 200;
// The code the on-screen keyboard gives for its ENTER1 key.
constexpr int KEYBOARD_ENTER = 183;

int& cursor() { return browser_memory.cursor; }

const BrowserEntry& entry(int index) { return *ListingOrder[index]; }

bool is_parent_entry(const BrowserEntry& e) {
  return std::strcmp(e.name, "..") == 0 || std::strcmp(e.name, "../") == 0;
}

int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// dir + name into out when it holds at most limit characters.
bool join_path(char* out, int limit, const char* dir, const char* name) {
  size_t length = std::strlen(dir) + std::strlen(name);
  if (length > static_cast<size_t>(limit)) return false;
  std::snprintf(out, limit + 1, "%s%s", dir, name);
  return true;
}

bool copy_path(char* out, int limit, const char* path) { return join_path(out, limit, path, ""); }

bool file_exists(const char* path) {
  struct stat status;
  return stat(path, &status) == 0;
}

// The name itself, a dangling link too.
bool name_exists(const char* path) {
  struct stat status;
  return lstat(path, &status) == 0;
}

// Removes the entry at index from the display order; the rest move up.
void drop_from_listing(int index) {
  std::memmove(ListingOrder + index, ListingOrder + index + 1,
               sizeof ListingOrder[0] * static_cast<size_t>(ListingCount - index - 1));
  --ListingCount;
}

void build_remembered_directories() {
  BrowserMemory& m = browser_memory;
  if (m.directories_built) return;
  char path[PATH_CAPACITY];
  data_path(path, "92/");
  std::snprintf(m.calculator_directory, sizeof m.calculator_directory, "%s", path);
  data_path(path, "kbd/");
  std::snprintf(m.keyboard_directory, sizeof m.keyboard_directory, "%s", path);
  m.directories_built = true;
}

// Shows the two delete prompts over the screen and waits for the answer.
bool confirm_delete() {
  char prompt[40];
  std::snprintf(prompt, sizeof prompt, "press %s to confirm !", button_key_name(BUTTON_B));
  return ask_menu_prompt(nullptr, {{190, 70, "Delete a file"}, {170, 80, prompt}}) & BUTTON_B;
}

// One cell on the screen: draw_text shows it as the font's ellipsis.
constexpr char ELLIPSIS[] = "\xE2\x80\xA6";

}  // namespace

int classify_file(const char* name) {
  const char* extension = std::strrchr(name, '.');
  if (!extension) return FILE_CLASS_OTHER;
  if (extension[1] == '9') return FILE_CLASS_CALCULATOR;
  if (strcasecmp(extension, ".kbd") == 0) return FILE_CLASS_KEYBOARD;
  return FILE_CLASS_OTHER;
}

void shorten_name(const char* name, int cells, char* out, int size) {
  int length = static_cast<int>(std::strlen(name));
  if (length <= cells) {
    std::snprintf(out, static_cast<size_t>(size), "%-*s", cells, name);
    return;
  }
  // The part kept whole at the end: ".92p", or the "/" of a folder.
  int suffix = 0;
  if (name[length - 1] == '/') {
    suffix = 1;
  } else if (const char* dot = std::strrchr(name, '.'); dot && dot != name) {
    suffix = static_cast<int>(name + length - dot);
  }
  if (suffix > cells / 2) suffix = 0;
  int room = cells - 1 - suffix;
  int tail = room / 3, head = room - tail;
  int stem = length - suffix;
  std::snprintf(out, static_cast<size_t>(size), "%.*s%s%.*s%s", head, name, ELLIPSIS, tail, name + stem - tail,
                name + stem);
}

void browser_list(BrowserRun& run) {
  list_directory(run.directory, classify_file, browser_memory.wanted_class);
  if (const char* why = listing_failure())
    std::fprintf(stderr, "pocket92: cannot read the folder %s: %s\n", run.directory, why);
}

void say_too_long(const char* dir, const char* name) {
  std::fprintf(stderr, "pocket92: cannot open %s%s: the path is too long\n", dir, name);
}

void browser_fix_window(BrowserRun& run) {
  int count = ListingCount;
  run.top = std::max(0, std::min(run.top, count - VISIBLE_ROWS));
  cursor() = std::clamp(cursor(), 0, std::max(count - 1, 0));
  if (cursor() >= run.top + VISIBLE_ROWS) run.top = cursor() - (VISIBLE_ROWS - 1);
  if (cursor() < run.top) run.top = cursor();
}

void browser_go_to_parent(BrowserRun& run) {
  run.jumped = false;
  // The data directory is as far up as the browser goes.
  if (std::strcmp(run.directory, "./") == 0) return;
  size_t length = std::strlen(run.directory);
  if (length < 2 || run.directory[length - 1] != '/') return;
  char* last_slash = nullptr;
  for (char* p = run.directory + length - 2; p >= run.directory; --p)
    if (*p == '/') {
      last_slash = p;
      break;
    }
  if (!last_slash) return;
  char component[LISTING_NAME_CAPACITY];
  std::snprintf(component, sizeof component, "%s", last_slash + 1);  // still ends in "/"
  last_slash[1] = '\0';
  browser_list(run);
  cursor() = 0;
  for (int i = 0; i < ListingCount; ++i)
    if (!is_parent_entry(entry(i)) && std::strcmp(entry(i).name, component) == 0) {
      cursor() = i;
      run.top = i - 3;
      break;
    }
}

int browser_open_highlighted(BrowserRun& run, char* chosen) {
  if (ListingCount == 0) return 0;
  const BrowserEntry& e = entry(cursor());
  // The note of entries left out, and a link out of the data directory,
  // open nothing.
  if (e.note || e.outside_link) return 0;
  if (!e.is_directory) {
    if (!join_path(chosen, BROWSER_PATH_LIMIT, run.directory, e.name)) {
      say_too_long(run.directory, e.name);
      return 0;
    }
    copy_path(run.start_directory, BROWSER_PATH_LIMIT, run.directory);
    return 1;
  }
  if (is_parent_entry(e)) {
    browser_go_to_parent(run);
    return 0;
  }
  char deeper[BROWSER_DIRECTORY_LIMIT + 1];
  if (!join_path(deeper, BROWSER_DIRECTORY_LIMIT, run.directory, e.name)) {
    say_too_long(run.directory, e.name);
    return 0;
  }
  std::memcpy(run.directory, deeper, sizeof deeper);
  browser_list(run);
  cursor() = 0;
  run.jumped = false;
  return 0;
}

void browser_letter_jump(BrowserRun& run, int letter) {
  BrowserMemory& m = browser_memory;
  auto starts_with = [letter](int index) { return upper(static_cast<unsigned char>(entry(index).name[0])) == letter; };
  bool done = false;
  if (run.jumped && m.last_jump_index >= 0 && letter == m.last_jump_letter) {
    int next = m.last_jump_index + 1;
    if (next < ListingCount && starts_with(next)) {
      cursor() = m.last_jump_index = next;
      done = true;
    }
  }
  if (!done) {
    // From the first entry; the highlight stays when nothing matches.
    m.last_jump_index = -1;
    for (int i = 0; i < ListingCount; ++i)
      if (starts_with(i)) {
        cursor() = m.last_jump_index = i;
        m.last_jump_letter = letter;
        break;
      }
  }
  run.jumped = true;
}

void browser_delete_highlighted(BrowserRun& run, bool confirmed) {
  run.jumped = false;
  if (ListingCount == 0 || entry(cursor()).is_directory || entry(cursor()).note) return;
  // Asked about a file here, the next opening starts here, whatever the answer.
  copy_path(run.start_directory, BROWSER_PATH_LIMIT, run.directory);
  if (!confirmed) return;
  char path[BROWSER_DIRECTORY_LIMIT + LISTING_NAME_CAPACITY];
  std::snprintf(path, sizeof path, "%s%s", run.directory, entry(cursor()).name);
  // A file that is still there stays in the list, so the user sees it.
  if (unlink(path) == 0 || !name_exists(path)) drop_from_listing(cursor());
}

int browser_sample(BrowserRun& run, const ButtonSample& sample, char* chosen) {
  ButtonMask mask = sample.mask;
  int result = -1;
  if (run.keyboard_shown) {
    int r = navigate_keyboard(sample);
    if (r == KEYBOARD_SELECT || r == KEYBOARD_START) {
      wait_for_release();
      run.keyboard_shown = false;
    } else if (r >= 33) {
      browser_letter_jump(run, upper(r & 0xFF));
      if (r == KEYBOARD_ENTER && browser_memory.last_jump_index < 0 && !(mask & BUTTON_START))
        result = browser_open_highlighted(run, chosen) == 1 ? 1 : -1;
    }
  } else if (mask & BUTTON_START) {
    run.keyboard_shown = true;
    // The START that opened the keyboard is not also the one that closes it.
    keyboard_navigation.previous |= BUTTON_START;
  } else if (mask & (BUTTON_A | BUTTON_B)) {
    if (browser_open_highlighted(run, chosen) == 1) result = 1;
  } else if (mask & BUTTON_X) {
    browser_go_to_parent(run);
  } else if (mask & (BUTTON_Y | BUTTON_SELECT)) {
    result = 0;
  } else if (mask & (BUTTON_UP | BUTTON_DOWN | BUTTON_LEFT | BUTTON_RIGHT)) {
    cursor() += mask & BUTTON_UP ? -1 : mask & BUTTON_DOWN ? 1 : mask & BUTTON_LEFT ? -10 : 10;
    run.jumped = false;
  } else if (mask & BUTTON_RTRIGGER) {
    if (ListingCount > 0 && !entry(cursor()).is_directory) browser_delete_highlighted(run, confirm_delete());
  }
  browser_fix_window(run);
  return result;
}

void draw_browser(const BrowserRun& run) {
  show_help_background();
  restore_rect(0, 15, 190, 200);
  // The folder listed, as a path in the data directory.
  const char* folder = run.directory;
  if (std::strncmp(folder, "./", 2) == 0) folder += 2;
  char line[FOLDER_CHARACTERS * 3 + 8];
  char shown[FOLDER_CHARACTERS * 3 + 1];
  int length = static_cast<int>(std::strlen(folder));
  if (length > FOLDER_CHARACTERS - 8)
    std::snprintf(shown, sizeof shown, "%s%s", ELLIPSIS, folder + length - (FOLDER_CHARACTERS - 9));
  else
    std::snprintf(shown, sizeof shown, "%s", *folder ? folder : "./");
  std::snprintf(line, sizeof line, "Folder: %s", shown);
  draw_text(0, 2, line, menu_hint_colour());
  for (int row = 0; row < VISIBLE_ROWS && run.top + row < ListingCount; ++row) {
    int index = run.top + row;
    char text[ROW_CHARACTERS * 2];
    shorten_name(entry(index).name, ROW_CHARACTERS, text, sizeof text);
    draw_text(0, 15 + 10 * row, text, menu_item_colour(index, cursor(), nullptr));
  }
  // The keys, right of the list. On the PC keyboard the letters jump.
  int y = 15;
  for (KeyHint hint : {KeyHint{BUTTON_A, "open"}, KeyHint{BUTTON_X, "parent folder"},
                       KeyHint{BUTTON_RTRIGGER, "delete file"}, KeyHint{BUTTON_START, "jump to a letter"},
                       KeyHint{BUTTON_SELECT, "cancel"}}) {
    if (hint.buttons == BUTTON_START && key_layout == KeyLayout::PcKeyboard)
      draw_text(HINT_X, y, "a-z: jump to a letter", menu_hint_colour());
    else
      draw_key_hints(HINT_X, y, {hint});
    y += 10;
  }
  if (run.keyboard_shown) {
    set_keyboard_offset(-20, -20);
    draw_keyboard(false);
  }
}

int browse_files(char* chosen, char* start_directory) {
  BrowserRun run;
  run.start_directory = start_directory;
  if (!copy_path(run.directory, BROWSER_DIRECTORY_LIMIT, start_directory)) return 0;
  browser_list(run);
  if (cursor() >= ListingCount) cursor() = 0;
  browser_fix_window(run);
  MenuPoll poll;
  // On the PC keyboard a letter jumps as the on-screen keyboard's do.
  set_menu_typing(MenuTyping::Letters);
  // The repeat with nothing held, after nothing held and nothing typed,
  // leaves the frame (unless F10 changed the keys its hints name).
  bool changed = true;
  while (true) {
    if (changed) {
      draw_browser(run);
      present_screen();
    }
    ButtonMask before = poll.previous_mask;
    ButtonSample sample = poll.next();
    changed = sample.mask != 0 || before != 0 || poll.layout_switched;
    for (TextKey key; take_text_key(&key);) {
      browser_letter_jump(run, upper(key.character));
      browser_fix_window(run);
      changed = true;
    }
    int result = browser_sample(run, sample, chosen);
    if (result >= 0) {
      set_menu_typing(MenuTyping::None);
      return result;
    }
  }
}

int open_file_browser(int file_class) {
  BrowserMemory& m = browser_memory;
  m.wanted_class = file_class;
  build_remembered_directories();
  char* start = file_class == FILE_CLASS_KEYBOARD ? m.keyboard_directory : m.calculator_directory;
  wait_for_release();
  char chosen[BROWSER_PATH_LIMIT + 1];
  int result = 0;
  failure_reason = "";
  if (browse_files(chosen, start) == 1) {
    if (!file_exists(chosen)) {
      std::fprintf(stderr, "pocket92: cannot open %s: it is no longer there\n", chosen);
      result = -1;
      failure_reason = "the file is gone";
    } else {
      switch (classify_file(chosen)) {
        case FILE_CLASS_CALCULATOR:
          result = start_file_transfer(chosen) == 0 ? 1 : -1;
          if (result < 0) {
            std::fprintf(stderr, "pocket92: cannot send %s: %s\n", chosen, transfer_refusal_reason());
            failure_reason = refusal_in_words();
          }
          break;
        case FILE_CLASS_KEYBOARD: result = load_mapping_file(chosen) == 0 ? 1 : -1; break;
        default: result = 1; break;
      }
    }
  }
  wait_for_release();
  return result;
}

const char* browser_failure_reason() { return failure_reason; }
