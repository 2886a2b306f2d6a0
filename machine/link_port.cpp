#include "machine/link_port.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cpu/byte_order.h"
#include "files/data_file.h"
#include "machine/link_device.h"
#include "machine/startup.h"

bool transfer_ever_started = false;
bool link_byte_waiting = false;
bool link_transfer_active = false;

namespace {

// Device side.
uint8_t waiting_byte = 0;
bool& byte_waiting = link_byte_waiting;

// Transfer side.
enum TransferMode { MODE_NONE = 0, MODE_BACKUP = 1, MODE_VARIABLE = 2 };
enum TransferState {
  STATE_IDLE = 0,
  STATE_WAIT_ACK = 1,     // backup header or chunk sent, waiting for the acknowledgement
  STATE_LAST_DATA = 2,    // the last data went out
  STATE_WAIT_CTS = 3,     // a header went out, waiting for clear to send
  STATE_FINISHED = 4,     // end of transmission queued
};

constexpr uint8_t SENDER = 0x09;
constexpr uint8_t CMD_HEADER = 0x06;
constexpr uint8_t CMD_CTS = 0x09;
constexpr uint8_t CMD_DATA = 0x15;
constexpr uint8_t CMD_ACK = 0x56;
constexpr uint8_t CMD_EOT = 0x92;
constexpr uint8_t BACKUP_TYPE = 0x1D;

constexpr uint32_t PACKET_BUFFER_SIZE = 32768;
constexpr uint32_t FILE_BUFFER_SIZE = 131072;
constexpr long FILE_DATA_OFFSET = 82;
constexpr long FILE_NAME_OFFSET = 64;
constexpr long FILE_TYPE_OFFSET = 72;
constexpr long FILE_SIZE_OFFSET = 76;
constexpr uint32_t BACKUP_CHUNK = 1024;
// An acknowledgement (4 bytes) and a data packet's own 6 bytes go with a
// variable's data.
constexpr uint32_t MAX_VARIABLE_SIZE = PACKET_BUFFER_SIZE - 10;

bool& active = link_transfer_active;
TransferOutcome outcome = TRANSFER_NONE;
const char* refusal = "";
TransferRefusal refusal_kind = TransferRefusal::None;
TransferMode mode = MODE_NONE;
TransferState state = STATE_IDLE;
int idle_periods = 0;

uint8_t outgoing_packets[PACKET_BUFFER_SIZE];
uint32_t out_read = 0;
uint32_t out_length = 0;
uint32_t last_packet_start = 0;

uint8_t incoming_packet[PACKET_BUFFER_SIZE];
uint32_t in_count = 0;
uint32_t in_expected = 0;

// Two file buffers: a new file is read into the one the running transfer
// does not use, so a refused start leaves that transfer's data intact.
uint8_t file_buffers[2][FILE_BUFFER_SIZE];
int current_buffer = 0;
const uint8_t* send_data = nullptr;
uint32_t send_size = 0;  // variable size, or backup bytes remaining

// Headers and data packets carry data and a checksum, even an empty one: the
// calculator reads them so, as the receiver below does.
bool carries_data(uint8_t command) { return command == CMD_HEADER || command == CMD_DATA; }

uint32_t packet_size(uint8_t command, uint32_t data_length) {
  return carries_data(command) ? data_length + 6 : 4;
}

// Fits: every start empties the buffer, and the largest packet is checked there.
void append_packet(uint8_t command, const uint8_t* data, uint32_t n) {
  last_packet_start = out_length;
  uint8_t* p = outgoing_packets + out_length;
  p[0] = SENDER;
  p[1] = command;
  put_le16(p + 2, n);
  if (carries_data(command)) {
    if (n) std::memcpy(p + 4, data, n);
    uint32_t sum = 0;
    for (uint32_t k = 0; k < n; ++k) sum += data[k];
    put_le16(p + 4 + n, sum);
  }
  out_length += packet_size(command, n);
}

void empty_outgoing() { out_read = out_length = last_packet_start = 0; }

void reset_transfer() {
  active = false;
  mode = MODE_NONE;
  state = STATE_IDLE;
  idle_periods = 0;
  empty_outgoing();
  in_count = in_expected = 0;
  send_data = nullptr;
  send_size = 0;
}

// True while the calculator has bytes to read; ends a finished transfer once
// it has read them all.
bool transfer_has_unread() {
  if (out_read >= out_length && state == STATE_FINISHED) {
    active = false;
    outcome = TRANSFER_TAKEN;
    return false;
  }
  return out_read < out_length;
}

bool read_device_byte() {
  uint8_t byte;
  if (!link_device_read(&byte)) return false;
  waiting_byte = byte;
  byte_waiting = true;
  return true;
}

void send_backup_chunk() {
  uint32_t chunk = send_size > BACKUP_CHUNK ? BACKUP_CHUNK : send_size;
  append_packet(CMD_ACK, nullptr, 0);
  append_packet(CMD_DATA, send_data, chunk);
  send_data += chunk;
  send_size -= chunk;
  state = send_size ? STATE_WAIT_ACK : STATE_LAST_DATA;
}

void handle_packet(uint8_t command, uint8_t parameter) {
  if (command == CMD_ACK && parameter != 0) {
    std::printf("Resending packet!");
    std::fflush(stdout);
    out_read = last_packet_start;
    return;
  }
  empty_outgoing();
  if (mode == MODE_VARIABLE) {
    if (state == STATE_WAIT_CTS && command == CMD_CTS) {
      append_packet(CMD_ACK, nullptr, 0);
      append_packet(CMD_DATA, send_data, send_size);
      state = STATE_LAST_DATA;
    } else if (state == STATE_LAST_DATA) {
      append_packet(CMD_EOT, nullptr, 0);
      state = STATE_FINISHED;
    }
  } else if (mode == MODE_BACKUP) {
    if (state == STATE_WAIT_ACK && command == CMD_ACK) {
      const uint8_t header[5] = {0, 0, 0, 0, BACKUP_TYPE};
      append_packet(CMD_HEADER, header, sizeof header);
      state = STATE_WAIT_CTS;
    } else if (state == STATE_WAIT_CTS && command == CMD_CTS) {
      send_backup_chunk();
    } else if (state == STATE_LAST_DATA) {
      append_packet(CMD_EOT, nullptr, 0);
      state = STATE_FINISHED;
    }
  }
}

// One byte of the packet the calculator is sending. Bytes past the buffer
// are counted but not kept: only the first four are ever looked at.
void receive_packet_byte(uint8_t byte) {
  if (in_count < PACKET_BUFFER_SIZE) incoming_packet[in_count] = byte;
  ++in_count;
  if (in_count == 4) {
    uint8_t command = incoming_packet[1];
    if (command == CMD_HEADER || command == CMD_DATA) {
      in_expected = get_le16(incoming_packet + 2);
    } else {
      in_count = 0;
      handle_packet(command, incoming_packet[3]);
    }
  } else if (in_count > 4 && in_count == in_expected + 6) {
    in_count = in_expected = 0;
    handle_packet(incoming_packet[1], incoming_packet[3]);
  }
}

// Reads the file's header and data (with its checksum); the data count, or
// -1 (errno set) if it cannot be read or holds more than the buffer.
long read_calculator_file(int fd, uint8_t* data, uint8_t header[FILE_DATA_OFFSET]) {
  FILE* file = fdopen(fd, "rb");
  if (!file) {
    close(fd);
    return -1;
  }
  std::memset(header, 0, FILE_DATA_OFFSET);
  size_t got = std::fread(header, 1, FILE_DATA_OFFSET, file);
  long count = 0;
  if (got == static_cast<size_t>(FILE_DATA_OFFSET)) count = static_cast<long>(std::fread(data, 1, FILE_BUFFER_SIZE, file));
  // Cut short, the file would go out with wrong data and a wrong size.
  if (count == static_cast<long>(FILE_BUFFER_SIZE) && std::fgetc(file) != EOF) {
    count = -1;
    errno = EFBIG;
  }
  if (std::ferror(file)) count = -1;
  std::fclose(file);
  return count;
}

}  // namespace

const char* variable_header_fault(const uint8_t* header, long data_count) {
  // **TI92** and the TI-92 Plus's **TI92P*.
  if (std::memcmp(header, "**TI92", 6) != 0) return "it is not a calculator file (no **TI92 signature)";
  if (get_le32(header + FILE_SIZE_OFFSET) != static_cast<uint32_t>(FILE_DATA_OFFSET + data_count))
    return "its header's size does not match the file";
  const uint8_t* name = header + FILE_NAME_OFFSET;
  int length = 0;
  while (length < 8 && name[length] != 0) ++length;
  if (length == 0) return "the variable has no name";
  for (int k = 0; k < length; ++k) {
    // Letters, digits, the underscore and the calculator's own characters
    // above 127; nothing a calculator name cannot hold.
    uint8_t c = name[k];
    if (!(std::isalnum(c) || c == '_' || c >= 0x80)) return "the variable's name holds characters a calculator name cannot";
  }
  for (int k = length; k < 8; ++k)
    if (name[k] != 0) return "the variable's name holds characters a calculator name cannot";
  return nullptr;
}

namespace {

// Backups are told by their extension, .92b and the like, in any case.
bool names_backup(const char* path) {
  const char* base = std::strrchr(path, '/');
  base = base ? base + 1 : path;
  const char* dot = std::strrchr(base, '.');
  return dot && dot != base && std::strlen(dot) == 4 && dot[1] == '9' &&
         std::tolower(static_cast<unsigned char>(dot[3])) == 'b';
}

}  // namespace

void link_open(const char* path) {
  byte_waiting = false;
  reset_transfer();
  outcome = TRANSFER_NONE;
  link_device_open(path);
}

void link_close() { link_device_close(); }

int link_byte_available() {
  if (active) return transfer_has_unread() ? 1 : 0;
  return byte_waiting ? 1 : 0;
}

uint8_t link_receive_byte() {
  idle_periods = 0;
  if (active) return out_read < out_length ? outgoing_packets[out_read++] : 0;
  byte_waiting = false;
  return waiting_byte;
}

void link_send_byte(uint8_t byte) {
  idle_periods = 0;
  if (active) {
    receive_packet_byte(byte);
    return;
  }
  link_device_write(byte);
}

int poll_busy_link() {
  if (active) return transfer_has_unread() ? 1 : 0;
  return read_device_byte() ? 1 : 0;
}

bool transfer_active() { return active; }

TransferOutcome transfer_outcome() { return outcome; }

TransferRefusal transfer_refusal_kind() { return refusal_kind; }

const char* transfer_refusal_reason() { return refusal; }

namespace {
int refuse(const char* why, TransferRefusal kind = TransferRefusal::Other) {
  refusal = why;
  refusal_kind = kind;
  return 1;
}
}  // namespace

void link_idle_period() {
  if (!active) {
    idle_periods = 0;
    return;
  }
  if (++idle_periods > LINK_IDLE_LIMIT) {
    reset_transfer();
    outcome = TRANSFER_NOT_ANSWERED;
  }
}

int start_file_transfer(const char* path) {
  // Two transfers at once would mix one file's header with the other's data.
  if (active) return refuse("another transfer is still running", TransferRefusal::Busy);
  const char* reason = nullptr;
  int fd = open_regular_file(path, &reason);
  if (fd < 0) return refuse(reason);

  uint8_t file_header[FILE_DATA_OFFSET];
  uint8_t* data = file_buffers[1 - current_buffer];
  long count = read_calculator_file(fd, data, file_header);
  const uint8_t* name = file_header + FILE_NAME_OFFSET;
  const uint8_t type = file_header[FILE_TYPE_OFFSET];
  if (count < 0) return refuse(errno == EFBIG ? "it is too large" : std::strerror(errno));
  if (count < 2) return refuse("it is too short", TransferRefusal::NotCalculatorFile);
  // The last two bytes are the file's own checksum of the data, not sent.
  uint32_t size = static_cast<uint32_t>(count - 2);
  uint32_t sum = 0;
  for (uint32_t k = 0; k < size; ++k) sum += data[k];
  if ((sum & 0xFFFF) != get_le16(data + size))
    return refuse("its checksum is wrong: the file is damaged", TransferRefusal::Checksum);

  bool backup = names_backup(path);
  if (!backup) {
    if (const char* why = variable_header_fault(file_header, count))
      return refuse(why, TransferRefusal::NotCalculatorFile);
  }
  empty_outgoing();
  uint8_t header[6 + 8];
  uint32_t header_length;
  put_le32(header, size);
  if (backup) {
    header[4] = BACKUP_TYPE;
    header_length = 5;
  } else {
    uint32_t name_length = 0;
    while (name_length < 8 && name[name_length] != 0) ++name_length;
    // Without a name there is no header and the calculator would never answer.
    if (name_length == 0) return refuse("the variable has no name");
    if (size > MAX_VARIABLE_SIZE) return refuse("the variable is too large");
    header[4] = type;
    header[5] = static_cast<uint8_t>(name_length);
    std::memcpy(header + 6, name, name_length);
    header_length = name_length + 6;
  }

  mode = backup ? MODE_BACKUP : MODE_VARIABLE;
  current_buffer = 1 - current_buffer;
  send_data = data;
  send_size = size;
  transfer_ever_started = true;
  active = true;
  outcome = TRANSFER_RUNNING;
  idle_periods = 0;
  append_packet(CMD_HEADER, header, header_length);
  state = backup ? STATE_WAIT_ACK : STATE_WAIT_CTS;
  return 0;
}
