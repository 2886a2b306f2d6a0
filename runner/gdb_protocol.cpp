/*
 * Speaks gdb's remote serial protocol for the emulated m68k: raw bytes enter through gdb_receive,
 * and answers gather in s.out for the caller to pass on. A state machine unframes each packet and
 * checks its sum, then handle_packet parses it with a Cursor and reads or changes registers,
 * memory or the session's stop lists. Commands that run, detach or kill only leave a wish in
 * s.action, and gdb_receive returns at once so that the caller can act on it. A resume command
 * gets its answer later, when gdb_report_stop queues the stop reply.
 */
#include "runner/gdb_protocol.h"

#include <cstring>

#include "cpu/state.h"
#include "machine/memory.h"

namespace {

constexpr char HEX[] = "0123456789abcdef";

// Registers in the order of gdb's m68k core feature: d0-d7, a0-a5, fp (a6),
// sp (a7), ps (the status register) and pc, 32 bits each.
constexpr int REGISTER_COUNT = 18;
// Numbers below 16 index cpu.r directly; these two need calls of their own.
constexpr int REG_PS = 16;
constexpr int REG_PC = 17;

// gdb knows the registers by these names; fp, sp and ps are a6, a7 and sr.
constexpr char TARGET_XML[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
    "<target version=\"1.0\">\n"
    "  <architecture>m68k</architecture>\n"
    "  <feature name=\"org.gnu.gdb.m68k.core\">\n"
    "    <reg name=\"d0\" bitsize=\"32\"/>\n"
    "    <reg name=\"d1\" bitsize=\"32\"/>\n"
    "    <reg name=\"d2\" bitsize=\"32\"/>\n"
    "    <reg name=\"d3\" bitsize=\"32\"/>\n"
    "    <reg name=\"d4\" bitsize=\"32\"/>\n"
    "    <reg name=\"d5\" bitsize=\"32\"/>\n"
    "    <reg name=\"d6\" bitsize=\"32\"/>\n"
    "    <reg name=\"d7\" bitsize=\"32\"/>\n"
    "    <reg name=\"a0\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a1\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a2\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a3\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a4\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a5\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"fp\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"sp\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"ps\" bitsize=\"32\"/>\n"
    "    <reg name=\"pc\" bitsize=\"32\" type=\"code_ptr\"/>\n"
    "  </feature>\n"
    "</target>\n";

// Reads the packet data front to back; every parse fails softly.
struct Cursor {
  // The unread bytes are [p, end) of a buffer the cursor does not own, so that buffer must outlive
  // it.
  const uint8_t* p;
  const uint8_t* end;

  bool at_end() const { return p == end; }
  // A mismatch consumes nothing, so callers can try one alternative after another on the same
  // cursor.
  bool take(char c) {
    if (p == end || *p != static_cast<uint8_t>(c)) return false;
    ++p;
    return true;
  }
  bool take(const char* word) {
    size_t n = std::strlen(word);
    // The length is compared first, so memcmp stays within the packet.
    if (static_cast<size_t>(end - p) < n || std::memcmp(p, word, n) != 0) return false;
    p += n;
    return true;
  }
  // One to eight hex digits.
  bool hex(uint32_t* out) {
    uint32_t v = 0;
    int digits = 0;
    while (p != end) {
      int d = digit(*p);
      if (d < 0) break;
      // A ninth digit fails rather than pushing the first out of the 32 bits. Any other character
      // just ends the number: "10,4" gives 0x10 and leaves ",4".
      if (++digits > 8) return false;
      v = v << 4 | static_cast<uint32_t>(d);
      ++p;
    }
    *out = v;
    return digits > 0;
  }
  // Exactly `bytes` bytes as hex, most significant first.
  bool hex_bytes(uint32_t* out, int bytes) {
    // The position moves only once all the digits have proved valid. With bytes = 4, "00002700"
    // gives 0x2700, while a missing digit or a separator among them fails.
    if (end - p < 2 * bytes) return false;
    uint32_t v = 0;
    for (int k = 0; k < 2 * bytes; ++k) {
      int d = digit(p[k]);
      if (d < 0) return false;
      v = v << 4 | static_cast<uint32_t>(d);
    }
    p += 2 * bytes;
    *out = v;
    return true;
  }
  static int digit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
};

// Fixed width, most significant digit first: the m68k's byte order, in which gdb expects register
// values.
void put_hex32(std::string& r, uint32_t v) {
  for (int shift = 28; shift >= 0; shift -= 4) r += HEX[(v >> shift) & 15];
}

void put_hex8(std::string& r, uint8_t v) {
  r += HEX[v >> 4];
  r += HEX[v & 15];
}

// Without leading zeros, for numbers inside a reply: 0x400 becomes "400". The test for shift == 0
// keeps a plain 0 from becoming an empty string.
void put_hex(std::string& r, uint32_t v) {
  bool started = false;
  for (int shift = 28; shift >= 0; shift -= 4) {
    uint32_t d = (v >> shift) & 15;
    if (d || started || shift == 0) {
      r += HEX[d];
      started = true;
    }
  }
}

// Frames data as "$data#sum" and queues it, the sum being that of the bytes modulo 256 in two hex
// digits.
void send_framed(GdbSession& s, const std::string& data) {
  std::string framed = "$";
  uint8_t sum = 0;
  for (char c : data) {
    // Binary data (a qXfer reply) must not show the framing characters.
    if (c == '$' || c == '#' || c == '}' || c == '*') {
      framed += '}';
      // The sum covers the bytes as sent, so the '}' and the changed character both count. A '}'
      // (0x7D) goes out as "}]", since 0x7D ^ 0x20 is 0x5D.
      sum = static_cast<uint8_t>(sum + '}');
      c = static_cast<char>(c ^ 0x20);
    }
    framed += c;
    sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  }
  framed += '#';
  put_hex8(framed, sum);
  // A reply is queued whole or not at all. Once overrun is set, gdb_receive takes no more bytes
  // until gdb_session_reset clears it.
  if (s.out.size() + framed.size() > GDB_OUT_LIMIT) s.overrun = true;
  else s.out += framed;
  // Kept in framed form for a '-' from gdb, which asks for the same bytes again.
  s.last_reply = std::move(framed);
}

uint32_t read_register(int n) {
  if (n < 16) return cpu.r[n];
  if (n == REG_PS) {
    // compose_sr has to come before the read, or gdb would get whatever cpu.sr held earlier.
    compose_sr();
    return cpu.sr;
  }
  static_assert(REG_PC == REGISTER_COUNT - 1, "the program counter comes last");
  return current_pc();
}

// n must be below REGISTER_COUNT, which the callers check: any number above REG_PS ends up as a
// jump.
void write_register(int n, uint32_t v) {
  if (n < 16) {
    cpu.r[n] = v;
  } else if (n == REG_PS) {
    // As a MOVE to SR would: a change of S exchanges the stack pointers.
    cpu.sr = static_cast<uint16_t>(v & 0xA71F);
    write_sr();
  } else {
    jump_to(v);
  }
}

// Address and length of "ADDR,LENGTH".
bool address_and_length(Cursor& c, uint32_t* address, uint32_t* length) {
  return c.hex(address) && c.take(',') && c.hex(length);
}

void reply_memory(Cursor& c, std::string& r) {
  uint32_t address, length;
  if (!address_and_length(c, &address, &length) || !c.at_end()) {
    r = "E01";
    return;
  }
  // A shorter answer is allowed; gdb asks again for the rest.
  uint32_t most = (GDB_PACKET_SIZE - 8) / 2;
  // Each byte takes two digits, so this cut keeps the answer within GDB_PACKET_SIZE - 8
  // characters.
  if (length > most) length = most;
  for (uint32_t k = 0; k < length; ++k) put_hex8(r, peek_byte(address + k));
}

// "M ADDR,LENGTH:HEX" and "X ADDR,LENGTH:BINARY" (already unescaped).
void write_memory(Cursor& c, std::string& r, bool binary) {
  uint32_t address, length;
  if (!address_and_length(c, &address, &length) || !c.take(':')) {
    r = "E01";
    return;
  }
  size_t have = static_cast<size_t>(c.end - c.p);
  // The data must match the announced length exactly: "M1000,2:0aff" has 4 digits for 2 bytes. The
  // parity test is needed because 3 digits would also halve to 1 and pass for a length of 1. A
  // length of 0 with no data is fine and writes nothing.
  if ((binary ? have : have / 2) != length || (!binary && have % 2)) {
    r = "E01";
    return;
  }
  for (uint32_t k = 0; k < length; ++k) {
    uint32_t v;
    if (binary) {
      v = c.p[k];
    } else if (!c.hex_bytes(&v, 1)) {
      r = "E01";
      return;
    }
    poke_byte(address + k, static_cast<uint8_t>(v));
  }
  r = "OK";
}

void read_all_registers(std::string& r) {
  for (int n = 0; n < REGISTER_COUNT; ++n) put_hex32(r, read_register(n));
}

void write_all_registers(Cursor& c, std::string& r) {
  // All values are parsed before the first is written, so a short or malformed packet leaves every
  // register as it was.
  uint32_t values[REGISTER_COUNT];
  for (uint32_t& v : values)
    if (!c.hex_bytes(&v, 4)) {
      r = "E01";
      return;
    }
  if (!c.at_end()) {
    r = "E01";
    return;
  }
  for (int n = 0; n < REGISTER_COUNT; ++n) write_register(n, values[n]);
  r = "OK";
}

// An address already listed succeeds without a second entry, so one removal clears it. False means
// that the table is full.
bool add_breakpoint(GdbSession& s, uint32_t address) {
  if (gdb_breakpoint_at(s, address)) return true;
  if (s.breakpoint_count == GDB_MAX_BREAKPOINTS) return false;
  s.breakpoints[s.breakpoint_count++] = address;
  return true;
}

void remove_breakpoint(GdbSession& s, uint32_t address) {
  for (int k = 0; k < s.breakpoint_count; ++k)
    if (s.breakpoints[k] == address) {
      // The last entry fills the gap, so the order of the list is not kept. An address that is not
      // listed is passed over quietly.
      s.breakpoints[k] = s.breakpoints[--s.breakpoint_count];
      return;
    }
}

// Address, length and type together identify a watchpoint: a read and a write watch on the same
// bytes are two entries.
bool add_watchpoint(GdbSession& s, const GdbWatchpoint& w) {
  for (int k = 0; k < s.watchpoint_count; ++k) {
    const GdbWatchpoint& o = s.watchpoints[k];
    if (o.address == w.address && o.length == w.length && o.type == w.type) return true;
  }
  if (s.watchpoint_count == GDB_MAX_WATCHPOINTS) return false;
  s.watchpoints[s.watchpoint_count++] = w;
  return true;
}

void remove_watchpoint(GdbSession& s, const GdbWatchpoint& w) {
  for (int k = 0; k < s.watchpoint_count; ++k) {
    const GdbWatchpoint& o = s.watchpoints[k];
    if (o.address == w.address && o.length == w.length && o.type == w.type) {
      s.watchpoints[k] = s.watchpoints[--s.watchpoint_count];
      return;
    }
  }
}

// "Z type,addr,kind" and "z type,addr,kind" (conditions after ';' are ignored:
// gdb evaluates them itself unless told otherwise).
void breakpoint_command(GdbSession& s, Cursor& c, std::string& r, bool insert) {
  uint32_t type, address, kind;
  if (!c.hex(&type) || !c.take(',') || !c.hex(&address) || !c.take(',') || !c.hex(&kind) ||
      !(c.at_end() || c.take(';'))) {
    r = "E01";
    return;
  }
  // The 68000 has a 24-bit address bus, so 0xFF001000 and 0x001000 are the same place and must be
  // stored alike for the later comparisons.
  address &= 0xFFFFFF;
  // In gdb's numbering 0 and 1 are software and hardware breakpoints, which share one list here;
  // 2, 3 and 4 watch writes, reads and both.
  if (type <= 1) {
    if (insert && !add_breakpoint(s, address)) {
      r = "E0c";
      return;
    }
    if (!insert) remove_breakpoint(s, address);
    r = "OK";
  } else if (type <= 4) {
    // For a watchpoint, kind is the number of bytes watched.
    if (kind == 0 || kind > 0x10000) {
      r = "E01";
      return;
    }
    GdbWatchpoint w{address, kind, static_cast<uint8_t>(type)};
    if (insert && !add_watchpoint(s, w)) {
      r = "E0c";
      return;
    }
    if (!insert) remove_watchpoint(s, w);
    r = "OK";
  }
  // Other kinds stay unsupported: an empty reply.
}

// "c [ADDR]", "s [ADDR]", "C SIG[;ADDR]", "S SIG[;ADDR]". The calculator
// takes a reported exception whatever signal gdb passes on: there is no
// such thing as a program going on without its exception.
bool resume_command(GdbSession& s, Cursor& c, bool step, bool with_signal) {
  if (with_signal) {
    uint32_t signal;
    if (!c.hex(&signal)) return false;
    if (!c.at_end() && !c.take(';')) return false;
    // "C05" and "C05;" end here; "C05;1000" goes on to the address below. The signal number is
    // parsed only to get past it.
    if (c.at_end()) {
      s.action = step ? GdbAction::Step : GdbAction::Continue;
      return true;
    }
  }
  if (!c.at_end()) {
    uint32_t address;
    if (!c.hex(&address) || !c.at_end()) return false;
    // The jump waits until the whole packet has parsed, so a refused command leaves the program
    // counter alone.
    jump_to(address);
  }
  s.action = step ? GdbAction::Step : GdbAction::Continue;
  return true;
}

// "vCont;ACTION[:THREAD][;ACTION[:THREAD]]...": one thread, so the first
// action is the one.
bool vcont_command(GdbSession& s, Cursor& c) {
  if (!c.take(';') || c.at_end()) return false;
  // Thread numbers and further actions after this one are left unread.
  uint8_t a = *c.p++;
  bool step = a == 's' || a == 'S';
  if (a == 'C' || a == 'S') {
    uint32_t signal;
    if (!c.hex(&signal)) return false;
  } else if (a != 'c' && a != 's') {
    return false;
  }
  s.action = step ? GdbAction::Step : GdbAction::Continue;
  return true;
}

// "qXfer:features:read:target.xml:OFFSET,LENGTH"
void xfer_features(Cursor& c, std::string& r) {
  uint32_t offset, length;
  if (!c.take("target.xml:") || !address_and_length(c, &offset, &length) || !c.at_end()) {
    r = "E00";
    return;
  }
  // Leaves out the literal's closing zero byte.
  size_t size = sizeof TARGET_XML - 1;
  // Reading at or past the end is a normal finish, not an error. This test also keeps size -
  // offset below from wrapping around.
  if (offset >= size) {
    r = "l";
    return;
  }
  size_t most = GDB_PACKET_SIZE / 2;  // room for escapes
  size_t n = length < most ? length : most;
  if (n > size - offset) n = size - offset;
  // "l" marks the last piece; "m" makes gdb ask again from offset + n.
  r = offset + n == size ? "l" : "m";
  r.append(TARGET_XML + offset, n);
}

// Tries the names one by one; an unknown one leaves r empty, which tells gdb that the query is
// unsupported. "qC" must also be at the end, or a longer name such as "qCRC" would be taken for
// it.
void query(Cursor& c, std::string& r) {
  if (c.take("qSupported")) {
    r = "PacketSize=";
    put_hex(r, GDB_PACKET_SIZE);
    r += ";qXfer:features:read+;swbreak+;hwbreak+;vContSupported+";
  } else if (c.take("qXfer:features:read:")) {
    xfer_features(c, r);
  } else if (c.take("qAttached")) {
    r = "1";  // detaching leaves the calculator running
  } else if (c.take("qC") && c.at_end()) {
    r = "QC1";
  } else if (c.take("qfThreadInfo")) {
    r = "m1";
  } else if (c.take("qsThreadInfo")) {
    r = "l";
  } else if (c.take("qSymbol")) {
    r = "OK";
  }
}

// One whole packet of data, unescaped; the reply goes out framed.
void handle_packet(GdbSession& s, const uint8_t* data, size_t size) {
  Cursor c{data, data + size};
  std::string r;
  // An empty packet has no command letter to read.
  if (size == 0) {
    send_framed(s, r);
    return;
  }
  uint8_t command = *c.p++;
  switch (command) {
    case '?':
      r = gdb_stop_reply(s);
      break;
    case 'g':
      if (c.at_end()) read_all_registers(r);
      else r = "E01";
      break;
    case 'G':
      write_all_registers(c, r);
      break;
    case 'p': {
      uint32_t n;
      // Register numbers are hex as well: "p11" asks for register 17, the program counter.
      if (c.hex(&n) && c.at_end() && n < REGISTER_COUNT) put_hex32(r, read_register(static_cast<int>(n)));
      else r = "E01";
      break;
    }
    case 'P': {
      uint32_t n, v;
      if (c.hex(&n) && c.take('=') && c.hex_bytes(&v, 4) && c.at_end() && n < REGISTER_COUNT) {
        write_register(static_cast<int>(n), v);
        r = "OK";
      } else {
        r = "E01";
      }
      break;
    }
    case 'm':
      reply_memory(c, r);
      break;
    case 'M':
      write_memory(c, r, false);
      break;
    case 'X':
      write_memory(c, r, true);
      break;
    case 'c':
    case 's':
    case 'C':
    case 'S':
      // No reply now: the stop reply answers when the calculator stops.
      if (resume_command(s, c, command == 's' || command == 'S', command == 'C' || command == 'S')) return;
      r = "E01";
      break;
    case 'v':
      // The longer word comes first, because "Cont" would match "Cont?" too.
      if (c.take("Cont?")) {
        r = "vCont;c;C;s;S";
      } else if (c.take("Cont")) {
        if (vcont_command(s, c)) return;
        r = "E01";
      } else if (c.take("Kill")) {
        // Unlike 'k', this form expects an answer, which is queued before gdb_receive returns with
        // the action.
        s.action = GdbAction::Kill;
        r = "OK";
      }
      // vMustReplyEmpty and the rest: empty.
      break;
    case 'Z':
    case 'z':
      breakpoint_command(s, c, r, command == 'Z');
      break;
    case 'D':
      s.action = GdbAction::Detach;
      r = "OK";
      break;
    case 'k':
      // No reply: gdb closes the connection.
      s.action = GdbAction::Kill;
      return;
    case 'H':
    case 'T':
      r = "OK";  // the one thread
      break;
    case 'q':
      // Steps back over the 'q', since query matches the names with it.
      --c.p;
      query(c, r);
      break;
    default:
      break;  // unsupported: the empty reply
  }
  send_framed(s, r);
}

}  // namespace

// Forgets the old connection entirely, its breakpoints and unsent output included. A '?' that
// comes first is then answered with a plain SIGTRAP stop.
void gdb_session_reset(GdbSession& s) {
  s.state = GdbSession::IDLE;
  s.length = 0;
  s.overflow = false;
  s.out.clear();
  s.last_reply.clear();
  s.breakpoint_count = 0;
  s.watchpoint_count = 0;
  s.stop = GdbStop::Attach;
  s.stop_signal = GDB_SIGTRAP;
  s.action = GdbAction::Stay;
  s.interrupt = false;
  s.overrun = false;
}

// Returns how many bytes were taken. That is less than size when an overrun, an interrupt or a
// packet that sets an action comes before the end; the rest still has to be offered again.
size_t gdb_receive(GdbSession& s, const uint8_t* data, size_t size) {
  size_t k = 0;
  while (k < size) {
    if (s.overrun) return k;
    uint8_t b = data[k++];
    switch (s.state) {
      case GdbSession::IDLE:
        if (b == '$') {
          s.state = GdbSession::DATA;
          s.length = 0;
          s.overflow = false;
          s.sum = 0;
        } else if (b == 0x03) {
          // Only between packets is 0x03 gdb's interrupt request; inside one it is ordinary data.
          s.interrupt = true;
          return k;
        } else if (b == '-' && !s.last_reply.empty()) {
          if (s.out.size() + s.last_reply.size() > GDB_OUT_LIMIT) s.overrun = true;
          else s.out += s.last_reply;
        }
        // '+' and anything else between packets: nothing to do.
        break;
      case GdbSession::DATA:
      case GdbSession::ESCAPE:
        if (b == '$') {
          // A packet that never ended: start over with the new one.
          s.length = 0;
          s.overflow = false;
          s.sum = 0;
          s.state = GdbSession::DATA;
          break;
        }
        if (b == '#' && s.state == GdbSession::DATA) {
          s.state = GdbSession::SUM_HIGH;
          break;
        }
        // Summed before the escape is undone, because the sender counts the bytes as they travel.
        s.sum = static_cast<uint8_t>(s.sum + b);
        if (s.state == GdbSession::DATA && b == '}') {
          s.state = GdbSession::ESCAPE;
          break;
        }
        if (s.state == GdbSession::ESCAPE) b ^= 0x20;
        s.state = GdbSession::DATA;
        // A packet that is too long is still read and summed to its end, so that it can be
        // acknowledged and then answered with E01 instead of being carried out in part.
        if (s.length < GDB_PACKET_SIZE) s.packet[s.length++] = b;
        else s.overflow = true;
        break;
      case GdbSession::SUM_HIGH: {
        int d = Cursor::digit(b);
        s.checksum = static_cast<uint8_t>((d < 0 ? 0 : d) << 4);
        s.state = d < 0 ? GdbSession::IDLE : GdbSession::SUM_LOW;
        if (d < 0) s.out += '-';
        break;
      }
      case GdbSession::SUM_LOW: {
        int d = Cursor::digit(b);
        s.state = GdbSession::IDLE;
        // For "$g#67" the sum is 0x67, the code of 'g'; the digits give 0x60 | 7, so the packet is
        // accepted. A mismatch sends '-', asking gdb to repeat it.
        if (d < 0 || (s.checksum | d) != s.sum) {
          s.out += '-';
          break;
        }
        // The acknowledgement has to stand in the output before the reply.
        s.out += '+';
        if (s.overflow) {
          send_framed(s, "E01");
          break;
        }
        handle_packet(s, s.packet, s.length);
        // Later bytes wait until the caller has dealt with the action, as they may belong to the
        // time after the next stop.
        if (s.action != GdbAction::Stay) return k;
        break;
      }
    }
  }
  return k;
}

// Built from the stored stop alone, so '?' can repeat it at any time. A write to a watched 0x4c00
// with signal 5 gives "T05thread:1;watch:4c00;".
std::string gdb_stop_reply(const GdbSession& s) {
  std::string r = "T";
  put_hex8(r, static_cast<uint8_t>(s.stop_signal));
  r += "thread:1;";
  if (s.stop == GdbStop::Breakpoint) {
    r += "swbreak:;";
  } else if (s.stop == GdbStop::Watch) {
    r += s.watch_type == GDB_WATCH_WRITE ? "watch:" : s.watch_type == GDB_WATCH_READ ? "rwatch:" : "awatch:";
    put_hex(r, s.watch_address);
    r += ';';
  }
  return r;
}

// Records a stop without sending anything; a later '?' reports it. Setting Stay lets gdb_receive
// handle packet after packet again.
void gdb_note_stop(GdbSession& s, GdbStop why, int signal) {
  s.stop = why;
  s.stop_signal = signal;
  s.action = GdbAction::Stay;
}

void gdb_report_stop(GdbSession& s, GdbStop why, int signal, uint32_t watch_address, uint8_t watch_type) {
  gdb_note_stop(s, why, signal);
  // The watch fields must be set before gdb_stop_reply reads them.
  s.watch_address = watch_address;
  s.watch_type = watch_type;
  send_framed(s, gdb_stop_reply(s));
}

// 0 means that the vector has no signal assigned here.
int gdb_signal_for_vector(int vector) {
  switch (vector) {
    case 3:
      return GDB_SIGBUS;  // address error
    case 4:
    case 10:
    case 11:
      return GDB_SIGILL;  // illegal instruction, line A, line F
    case 6:
    case 7:
      return GDB_SIGFPE;  // CHK, TRAPV
    case 8:
      return GDB_SIGSEGV;  // privilege violation
    default:
      return 0;
  }
}

// Compares exactly, and the list holds 24-bit addresses, so the caller must pass one without
// higher bits.
bool gdb_breakpoint_at(const GdbSession& s, uint32_t address) {
  for (int k = 0; k < s.breakpoint_count; ++k)
    if (s.breakpoints[k] == address) return true;
  return false;
}

// Gives the first match in list order, or null. The pointer leads into the session's own table,
// where a removal may put another entry in its place.
const GdbWatchpoint* gdb_watchpoint_hit(const GdbSession& s, uint32_t address, uint32_t size, bool write) {
  for (int k = 0; k < s.watchpoint_count; ++k) {
    const GdbWatchpoint& w = s.watchpoints[k];
    if (w.type == GDB_WATCH_WRITE && !write) continue;
    if (w.type == GDB_WATCH_READ && write) continue;
    // Overlap of [address, address + size) and the watched range, in 24 bits.
    uint32_t from = (address - w.address) & 0xFFFFFF;
    // One of the two distances is small when the ranges overlap. With 4 bytes watched at 0x1000, a
    // 4-byte access at 0xFFE has back = 2, a hit; one at 0x1004 has from = 4 and back = 0xFFFFFC,
    // a miss.
    uint32_t back = (w.address - address) & 0xFFFFFF;
    if (from < w.length || back < size) return &w;
  }
  return nullptr;
}
