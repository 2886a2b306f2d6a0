// The link port: a raw byte stream through the link device, and file
// transfers spoken with the calculator's packet protocol.
#pragma once
#include <cstdint>

#include "machine/link_device.h"

// Set by the first file transfer, never cleared.
extern bool transfer_ever_started;

// Opens the link device by what is there (see machine/link_device.h); the
// calculator never reads back its own bytes. Resets any transfer.
void link_open(const char* path);
// Closes the device, giving a terminal its settings back.
void link_close();

// The port side: 1 if the calculator has a byte to read; the next byte; a
// byte the calculator sends.
int link_byte_available();
uint8_t link_receive_byte();
void link_send_byte(uint8_t byte);
// From the tick and status-register writes: 1 if a byte is there for the
// calculator, reading at most one byte from the device. Inline, since most
// ticks find no transfer, and no device to read or a byte still unread.
extern bool link_byte_waiting;
extern bool link_transfer_active;
int poll_busy_link();
inline int link_poll() {
  if (!link_transfer_active && (link_byte_waiting || !link_device_has_input())) return 0;
  return poll_busy_link();
}

// Queues a calculator variable file, or a backup file (extension .9?b in
// any case), for the calculator's link routine to receive. 0 when the
// transfer started; 1 while another transfer runs, or when the file is
// missing, not a regular file, unreadable, shorter than its checksum,
// damaged (its checksum after the data is wrong), too large or has no name.
int start_file_transfer(const char* path);
// Null when the 82-byte header of a variable file with data_count bytes
// after it (its checksum included) is sound: the **TI92 signature, the
// file's size at offset 76 (little-endian), a name of 1 to 8 calculator
// characters at offset 64, zero-padded. Else why not.
const char* variable_header_fault(const uint8_t* header, long data_count);
// Why the last start_file_transfer refused, for messages.
const char* transfer_refusal_reason();
// The same, as the few kinds a menu names in a word.
enum class TransferRefusal : uint8_t { None, Busy, Checksum, NotCalculatorFile, Other };
TransferRefusal transfer_refusal_kind();
bool transfer_active();
// How the last transfer went: none since the link opened, still running,
// taken by the calculator (every packet read), or given up because the
// calculator stopped answering (a backup our firmware ignores, say).
enum TransferOutcome : uint8_t { TRANSFER_NONE, TRANSFER_RUNNING, TRANSFER_TAKEN, TRANSFER_NOT_ANSWERED };
TransferOutcome transfer_outcome();

// Called every sixteenth tick: a transfer the calculator leaves untouched
// for more than LINK_IDLE_LIMIT such periods is abandoned.
constexpr int LINK_IDLE_LIMIT = 100;
void link_idle_period();
