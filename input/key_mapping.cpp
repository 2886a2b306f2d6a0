// The key tables' checks, the mapping layers and the .kbd files.
#include "input/key_mapping.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/data_file.h"
#include "files/key_value_file.h"
#include "input/dispatch.h"
#include "files/data_directory.h"

namespace {

constexpr bool character_codes_distinct() {
  for (int i = 0; i < KEY_TABLE_SIZE; ++i)
    for (int j = i + 1; j < KEY_TABLE_SIZE; ++j)
      if (CharKeyTable[i].character == CharKeyTable[j].character) return false;
  return true;
}

constexpr bool keys_valid() {
  for (const KeyEntry& entry : KeyTable) {
    // 62 only fills the empty matrix cells; nothing may press it.
    if (entry.key < 0 || entry.key > TIKEY_ON || entry.key == 62) return false;
    if (entry.modifier != -1 && entry.modifier != TIKEY_SHIFT &&
        entry.modifier != TIKEY_DIAMOND && entry.modifier != TIKEY_2ND)
      return false;
  }
  return true;
}

constexpr bool defaults_valid() {
  for (const auto& layer : DefaultButtonMap)
    for (KeyCode code : layer)
      if (code < KEYCODE_R_MAPPING || code >= KEY_TABLE_SIZE) return false;
  return true;
}

constexpr bool named(KeyCode code, const char* name) {
  const char* have = KeyTable[code].name;
  while (*have && *have == *name) ++have, ++name;
  return *have == *name;
}

static_assert(KeyTable.size() == 157);
// The first entry of every run, so a missing or extra entry cannot shift the rest.
static_assert(named(26, "a") && named(52, "0") && named(62, "(-)") && named(73, "EXP") &&
              named(80, "(") && named(84, "[") && named(111, "\"") && named(120, "HOME") &&
              named(130, "SHIFT") && named(144, "LEFT") && named(148, "F1") && named(156, "HAND"));
static_assert(CharKeyTable.size() == 157);
static_assert(keys_valid());
static_assert(character_codes_distinct());
static_assert(defaults_valid());
// The 128-upward run must end exactly on HAND.
static_assert(CharKeyTable[62].character == 128 && CharKeyTable[156].character == 199);
static_assert(CharKeyTable[83].character == 32 && CharKeyTable[111].character == '"');
static_assert(CharKeyTable[86].character == '[' && CharKeyTable[84].character == '{');
static_assert(DefaultButtonMap[LAYER_NORMAL][POSITION_A] == 83);
static_assert(DefaultButtonMap[LAYER_R][POSITION_JOY_LEFT] == 144);

constexpr int NAME_BUFFER = 32;

// Stores value under the file name it matches, ignoring case; false for none.
bool store_named(MappingLayers& map, const char* name, KeyCode value) {
  char candidate[NAME_BUFFER];
  for (int layer = 0; layer < MAPPING_LAYER_COUNT; ++layer) {
    for (int position = 0; position < BUTTON_POSITION_COUNT; ++position) {
      std::snprintf(candidate, sizeof candidate, "%s%s", MappingLayerPrefixes[layer],
                    ButtonPositionNames[position]);
      if (strcasecmp(name, candidate) == 0) {
        map[layer][position] = value;
        return true;
      }
    }
  }
  return false;
}

bool default_mapping_path(char* path) { return data_path(path, "default.kbd"); }

}  // namespace

MappingLayers ButtonMap = DefaultButtonMap;

void reset_mapping_to_defaults() { ButtonMap = DefaultButtonMap; }

int save_mapping_file(const char* path) {
  std::string text;
  char line[NAME_BUFFER + 16];
  for (int layer = 0; layer < MAPPING_LAYER_COUNT; ++layer)
    for (int position = 0; position < BUTTON_POSITION_COUNT; ++position) {
      std::snprintf(line, sizeof line, "%s%s=%d\n", MappingLayerPrefixes[layer], ButtonPositionNames[position],
                    ButtonMap[layer][position]);
      text += line;
    }
  // A full disk must not pass for "File saved !", nor cost the old file.
  return replace_file(path, text);
}

int load_mapping_file(const char* path) {
  const char* reason = nullptr;
  FILE* file = fopen_regular_file(path, &reason);
  if (!file) {
    if (errno != ENOENT) std::fprintf(stderr, "pocket92: \"%s\" was not read: %s\n", path, reason);
    clear_layer_latches();
    return 1;
  }
  // Positions the file does not name keep their built-in value, not the
  // current one, so a file always means the same mapping.
  MappingLayers working = DefaultButtonMap;
  char line[KEY_VALUE_LINE_BUFFER];
  const char* name;
  KeyCode value;
  while (next_key_value(file, line, &name, &value, path)) store_named(working, name, value);
  // A read that fails (a directory opens fine on Linux) must not replace
  // the current mapping with the defaults and report success.
  bool failed = std::ferror(file);
  std::fclose(file);
  clear_layer_latches();
  if (failed) return 1;
  ButtonMap = working;
  return 0;
}

int save_default_mapping() {
  char path[PATH_CAPACITY];
  if (!default_mapping_path(path)) return 1;
  return save_mapping_file(path);
}

int load_default_mapping() {
  char path[PATH_CAPACITY];
  if (!default_mapping_path(path)) return 1;
  struct stat info;
  if (int missing = stat(path, &info); missing != 0) return missing;
  return load_mapping_file(path);
}

KeyCode key_code_for_char(int character) {
  for (const CharKey& pair : CharKeyTable)
    if (pair.character == character) return pair.code;
  return KEYCODE_UNASSIGNED;
}

namespace {
void set_key_code(KeyCode code, uint8_t down) {
  if (code < 0 || code >= KEY_TABLE_SIZE) return;
  const KeyEntry& entry = KeyTable[code];
  KeyState[entry.key] = down;
  if (entry.modifier >= 0) KeyState[entry.modifier] = down;
}
}  // namespace

void press_key_code(KeyCode code) { set_key_code(code, 1); }
void release_key_code(KeyCode code) { set_key_code(code, 0); }
