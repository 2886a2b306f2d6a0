#include "machine/state_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "cpu/byte_order.h"
#include "cpu/state.h"
#include "machine/io_ports.h"
#include "machine/memory.h"
#include "machine/startup.h"

SlotEntry SlotInfo[SLOT_COUNT];

namespace {

constexpr uint32_t PORT_COUNT = 32;

// The processor's event bits a save can hold; anything else in a file is damage.
constexpr uint32_t SAVED_EVENT_BITS =
    SF_STOPPED | SF_IRQ_CHECK | SF_TRACE_ARMED | SF_TRACE_DUE | SF_IRQ_NOW | SF_ADDRESS_ERROR;

bool write_all(gzFile gz, const void* data, uint32_t length) {
  return gzwrite(gz, data, length) == static_cast<int>(length);
}

// Everything goes to a temporary file beside the target, which replaces the
// target only once every byte is on the disk: a failed save keeps the old one.
bool write_state(int fd) {
  // A second descriptor outlives gzclose, so the data can be synced after it.
  int sync_fd = dup(fd);
  gzFile gz = gzdopen(fd, "wb");
  if (!gz) {
    close(fd);
    if (sync_fd >= 0) close(sync_fd);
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
  put_le32(word, SpecialFlags);
  ok = ok && write_all(gz, word, 4);
  ok = gzclose(gz) == Z_OK && ok;
  ok = sync_fd >= 0 && fsync(sync_fd) == 0 && ok;
  if (sync_fd >= 0) ok = close(sync_fd) == 0 && ok;
  return ok;
}

bool slot_path(char* out, int n) {
  char relative[32];
  std::snprintf(relative, sizeof relative, "save/sav_%d.stz", n);
  return data_path(out, relative);
}

bool valid_slot(int n) { return n >= 0 && n < SLOT_COUNT; }

void note_slot(int n, const char* path) {
  struct stat status;
  if (stat(path, &status) == 0)
    SlotInfo[n] = {1, static_cast<uint32_t>(status.st_mtime)};
}

}  // namespace

int save_machine_state(const char* path) {
  char temp[PATH_CAPACITY + 8];
  int n = std::snprintf(temp, sizeof temp, "%s.XXXXXX", path);
  if (n < 0 || static_cast<size_t>(n) >= sizeof temp) return 1;
  int fd = mkstemp(temp);
  if (fd < 0) return 1;
  // The same permissions a plain create would have given.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  if (!write_state(fd) || std::rename(temp, path) != 0) {
    unlink(temp);
    return 1;
  }
  return 0;
}

int load_machine_state(const char* path) {
  gzFile gz = gzopen(path, "rb");
  if (!gz) return 1;
  uint8_t word[4];
  if (gzread(gz, word, 4) != 4 || get_le32(word) != ram_size) {
    gzclose(gz);
    return 1;
  }

  // Read and check the whole file before anything is applied; one byte more
  // than needed shows a file that is too long.
  const uint32_t rest = ram_size + STATE_FILE_OVERHEAD - 4;
  std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[rest + 1]);
  if (!image) {
    gzclose(gz);
    return 1;
  }
  int got = gzread(gz, image.get(), rest + 1);
  int error = Z_OK;
  gzerror(gz, &error);
  int closed = gzclose(gz);
  if (got != static_cast<int>(rest) || error != Z_OK || closed != Z_OK) return 1;

  const uint8_t* p = image.get();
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
  jump_to(cpu.pc_base);
  update_lcd_address();
  return 0;
}

int save_slot(int n) {
  if (!valid_slot(n)) return 1;
  char path[PATH_CAPACITY];
  if (!slot_path(path, n) || save_machine_state(path) != 0) return 1;
  note_slot(n, path);
  return 0;
}

int load_slot(int n) {
  if (!valid_slot(n)) return 1;
  char path[PATH_CAPACITY];
  if (!slot_path(path, n)) return 1;
  return load_machine_state(path);
}

int delete_slot(int n) {
  if (!valid_slot(n)) return 1;
  char path[PATH_CAPACITY];
  if (!slot_path(path, n)) return -1;
  int result = std::remove(path);
  if (result == 0) SlotInfo[n] = {0, 0};
  return result;
}

void scan_slots() {
  for (int n = 0; n < SLOT_COUNT; ++n) {
    SlotInfo[n] = {0, 0};
    char path[PATH_CAPACITY];
    if (slot_path(path, n)) note_slot(n, path);
  }
}

int save_memory_file_on_exit() {
  if (!machine_started || machine_config.memory_file_path[0] == '\0') return 0;
  return save_machine_state(machine_config.memory_file_path);
}
