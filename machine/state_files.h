// The memory file and the five save slots: one gzip format holding the RAM,
// the ports, the processor and the machine values outside them.
#pragma once
#include <cstdint>
#include <string>

// Uncompressed size of a state file beyond the RAM.
constexpr uint32_t STATE_FILE_OVERHEAD = 148;

// 0 on success, 1 on failure. A failed save leaves the previous file as it
// was; a failed load leaves the machine as it was. Every save also records
// the ROM's size and CRC-32 in PATH.rom; a load refuses a state whose record
// names another ROM (a state without a record loads as it always did).
int save_machine_state(const char* path);
int load_machine_state(const char* path);
// The file's contents from an open descriptor, which it closes (gzip or
// plain, as load_machine_state reads them); no ROM record is checked.
int load_machine_state_fd(int fd);
// Why the last load refused, or null when there was simply no file.
const char* state_refusal_reason();
// Renames a refused state file (and its ROM record) to PATH.bad, or
// PATH.bad.1 and so on, never over an older one; 0 on success.
int move_state_aside(const char* path, std::string* moved_to);

constexpr int SLOT_COUNT = 5;
struct SlotEntry {
  int present;
  uint32_t time;  // modification time, seconds since the epoch
  // Something other than a file (a folder, say) has the slot file's name:
  // not a slot to load, replace or delete.
  int unusable;
};
extern SlotEntry SlotInfo[SLOT_COUNT];

int save_slot(int n);
int load_slot(int n);
// The result of removing the file (0, or -1 if it failed or what has the
// name is no file); 1 for a bad n.
int delete_slot(int n);
void scan_slots();
// 0 when the memory file was written, or when there is nothing to save; 1
// when writing it failed.
int save_memory_file_on_exit();
