/*
 * Writes the whole machine to one gzip stream and restores it, for the memory file and the save
 * slots alike. A save goes through a replacement file, and once that has taken the old file's
 * place, the current ROM's size and CRC are recorded beside it. A load compares that record first,
 * then reads the stream into a scratch buffer, and touches RAM, ports and processor only after its
 * checks pass. RAM and ROM must therefore be set up before a load. Failed loads leave their reason
 * in one shared pointer, which the next load clears.
 */
#include "machine/state_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "cpu/byte_order.h"
#include "cpu/state.h"
#include "files/data_file.h"
#include "machine/io_ports.h"
#include "machine/memory.h"
#include "machine/startup.h"

SlotEntry SlotInfo[SLOT_COUNT];

namespace {

// Only ports 0x00-0x1F are stored, not the spare bytes of IoRegisters. The count is part of the
// file layout: changing it shifts everything after the ports.
constexpr uint32_t PORT_COUNT = 32;

// The processor's event bits a save can hold; anything else in a file is damage.
constexpr uint32_t SAVED_EVENT_BITS =
    SF_STOPPED | SF_IRQ_CHECK | SF_TRACE_ARMED | SF_TRACE_DUE | SF_IRQ_NOW | SF_ADDRESS_ERROR;

bool write_all(gzFile gz, const void* data, uint32_t length) {
  bool ok = gzwrite(gz, data, length) == static_cast<int>(length);
  replacement_step();
  return ok;
}

// The descriptor stays open for the replacement to sync and close.
bool write_state(int fd) {
  // gzclose closes the descriptor its stream was opened on, so the stream gets a duplicate and fd
  // stays usable for the caller.
  int own = dup(fd);
  if (own < 0) return false;
  gzFile gz = gzdopen(own, "wb");
  if (!gz) {
    close(own);
    return false;
  }
  uint8_t word[4];
  put_le32(word, ram_size);
  bool ok = write_all(gz, word, 4) && write_all(gz, ram_buffer, ram_size) &&
            write_all(gz, IoRegisters, PORT_COUNT);
  ProcessorStateRecord record{};
  write_processor_record(record);
  ok = ok && write_all(gz, record.bytes, sizeof record.bytes);
  put_le32(word, timer_reload);
  ok = ok && write_all(gz, word, 4);
  put_le32(word, SpecialFlags & ~SF_DEBUGGER);  // a debugger is no part of the state
  ok = ok && write_all(gz, word, 4);
  // gzclose stands first so that it runs even after a failed write. It also flushes the last
  // compressed data, so its result decides success too.
  return gzclose(gz) == Z_OK && ok;
}

// Stays null when the state file simply does not exist; callers tell a fresh start from a refused
// state by this.
const char* refusal = nullptr;

int refuse(const char* why) {
  refusal = why;
  return 1;
}

// The ROM a state belongs to, in a small file beside it, so that the state
// file's own format stays as other programs know it.
std::string rom_record_path(const char* state_path) { return std::string(state_path) + ".rom"; }

uint32_t current_rom_crc() { return static_cast<uint32_t>(crc32(0L, rom_buffer, rom_buffer ? rom_size : 0)); }

std::string current_rom_record() {
  char text[48];
  std::snprintf(text, sizeof text, "%u %08x\n", rom_size, current_rom_crc());
  return text;
}

void write_rom_record(const char* state_path) {
  std::string path = rom_record_path(state_path);
  // Without a record the state restores as before; a stale one would refuse it.
  if (replace_file(path.c_str(), current_rom_record()) != 0) unlink(path.c_str());
}

// Null when the state may be restored on this ROM, else why not.
const char* rom_record_mismatch(const char* state_path) {
  std::string path = rom_record_path(state_path);
  const char* reason = nullptr;
  FILE* file = fopen_regular_file(path.c_str(), &reason);
  if (!file) return errno == ENOENT ? nullptr : "its ROM record cannot be read";
  char text[48] = {};
  size_t got = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  unsigned size = 0, crc = 0;
  char end = 0;
  // The %c must catch the newline right after the CRC. A record cut off before it yields two
  // conversions, and a ninth hex digit lands in end; both count as damage.
  if (got == 0 || std::sscanf(text, "%u %8x%c", &size, &crc, &end) != 3 || end != '\n')
    return "its ROM record is damaged";
  if (size != rom_size || crc != current_rom_crc()) return "it was saved with another ROM";
  return nullptr;
}

bool slot_path(char* out, int n) {
  char relative[32];
  std::snprintf(relative, sizeof relative, "save/sav_%d.stz", n);
  return data_path(out, relative);
}

bool valid_slot(int n) { return n >= 0 && n < SLOT_COUNT; }

// Leaves the entry as it was when stat fails, so a caller wanting an empty slot must clear it
// first. stat follows links, so a link to a regular file counts as present.
void note_slot(int n, const char* path) {
  struct stat status;
  if (stat(path, &status) != 0) return;
  if (S_ISREG(status.st_mode))
    SlotInfo[n] = {1, static_cast<uint32_t>(status.st_mtime), 0};
  else
    SlotInfo[n] = {0, 0, 1};
}

}  // namespace

int save_machine_state(const char* path) {
  Replacement replacement;
  if (!begin_replacement(&replacement, path)) return 1;
  bool ok = write_state(replacement.fd);
  if (!finish_replacement(&replacement, ok)) return 1;
  // Comes after the replacement has succeeded: a failed save then keeps the old state together
  // with the record that belongs to it.
  write_rom_record(path);
  return 0;
}

const char* state_refusal_reason() { return refusal; }

int load_machine_state(const char* path) {
  refusal = nullptr;
  const char* reason = nullptr;
  int fd = open_regular_file(path, &reason);
  if (fd < 0) return errno == ENOENT ? 1 : refuse(reason);
  if (const char* mismatch = rom_record_mismatch(path)) {
    close(fd);
    return refuse(mismatch);
  }
  return load_machine_state_fd(fd);
}

// Owns fd from the start: it is closed by hand if gzdopen fails, and by gzclose on the other
// paths.
int load_machine_state_fd(int fd) {
  refusal = nullptr;
  gzFile gz = gzdopen(fd, "rb");
  if (!gz) {
    close(fd);
    return refuse("it cannot be read");
  }
  uint8_t word[4];
  int head = gzread(gz, word, 4);
  if (head != 4 || get_le32(word) != ram_size) {
    gzclose(gz);
    return refuse(head == 4 ? "it was saved with another RAM size, or is no state file" : "it is damaged or cut short");
  }

  // Read and check the whole file before anything is applied; one byte more
  // than needed shows a file that is too long.
  const uint32_t rest = ram_size + STATE_FILE_OVERHEAD - 4;
  // With 262144 bytes of RAM, rest is 262144 + 148 - 4 = 262288, as the size word is already read,
  // and the buffer holds 262289.
  std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[rest + 1]);
  if (!image) {
    gzclose(gz);
    return refuse("there is not enough memory to read it");
  }
  int got = gzread(gz, image.get(), rest + 1);
  int error = Z_OK;
  // Has to be asked before gzclose, which frees the stream along with its error.
  gzerror(gz, &error);
  int closed = gzclose(gz);
  if (got != static_cast<int>(rest) || error != Z_OK || closed != Z_OK)
    return refuse(got > static_cast<int>(rest) ? "it is longer than a state file" : "it is damaged or cut short");

  const uint8_t* p = image.get();
  // Nothing from here on can refuse, so the machine is never left half restored.
  std::memcpy(ram_buffer, p, ram_size);
  p += ram_size;
  std::memcpy(IoRegisters, p, PORT_COUNT);
  p += PORT_COUNT;
  ProcessorStateRecord record;
  std::memcpy(record.bytes, p, sizeof record.bytes);
  p += sizeof record.bytes;
  timer_reload = static_cast<uint8_t>(get_le32(p));
  SpecialFlags = get_le32(p + 4) & SAVED_EVENT_BITS;

  read_processor_record(record);
  write_sr();
  // Needs the processor record already applied, since it is handed cpu.pc_base. Likewise,
  // update_lcd_address follows the copying of the ports.
  jump_to(cpu.pc_base);
  update_lcd_address();
  return 0;
}

int move_state_aside(const char* path, std::string* moved_to) {
  struct stat status;
  std::string target;
  // Tries .bad, then .bad.1 to .bad.99. Only ENOENT marks a name as free, so a dangling link or an
  // unreadable path is passed over; with none free, the state stays where it is.
  for (int n = 0; n < 100 && target.empty(); ++n) {
    std::string name = path;
    name += ".bad";
    if (n) {
      name += '.';
      name += std::to_string(n);
    }
    if (lstat(name.c_str(), &status) != 0 && errno == ENOENT) target = name;
  }
  if (target.empty() || std::rename(path, target.c_str()) != 0) return 1;
  std::string record = rom_record_path(path);
  // The record follows the new name, as from x.rom to x.bad.1.rom. A failure here is ignored, as
  // the state itself has already moved.
  if (lstat(record.c_str(), &status) == 0) std::rename(record.c_str(), rom_record_path(target.c_str()).c_str());
  if (moved_to) *moved_to = target;
  return 0;
}

int save_slot(int n) {
  if (!valid_slot(n)) return 1;
  char path[PATH_CAPACITY];
  if (!slot_path(path, n)) {
    set_save_failure_reason("the path is too long");
    return 1;
  }
  if (save_machine_state(path) != 0) return 1;
  note_slot(n, path);
  return 0;
}

int load_slot(int n) {
  if (!valid_slot(n)) return 1;
  char path[PATH_CAPACITY];
  if (!slot_path(path, n)) return 1;
  if (load_machine_state(path) == 0) return 0;
  if (refusal) std::fprintf(stderr, "pocket92: \"%s\" was not loaded: %s\n", path, refusal);
  return 1;
}

int delete_slot(int n) {
  if (!valid_slot(n)) return 1;
  char path[PATH_CAPACITY];
  if (!slot_path(path, n)) return -1;
  // Only a file: remove() would take an empty folder of that name too.
  struct stat status;
  if (lstat(path, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) return -1;
  int result = unlink(path);
  if (result == 0) {
    SlotInfo[n] = {0, 0, 0};
    // A record left behind would be checked against whatever state file later appears under this
    // slot's name.
    unlink(rom_record_path(path).c_str());
  }
  return result;
}

void scan_slots() {
  for (int n = 0; n < SLOT_COUNT; ++n) {
    // Cleared first because note_slot does not touch the entry of a missing file.
    SlotInfo[n] = {0, 0, 0};
    char path[PATH_CAPACITY];
    if (slot_path(path, n)) note_slot(n, path);
  }
}

int save_memory_file_on_exit() {
  // Until the machine has started, RAM may not hold the restored state, and saving it would
  // overwrite the user's memory file.
  if (!machine_started || machine_config.memory_file_path[0] == '\0') return 0;
  return save_machine_state(machine_config.memory_file_path);
}
