// The gdb stub in process: packets go in through one end of a socket pair,
// the processor runs a small program on the machine's memory, and what
// comes back is compared byte for byte.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cpu/execution.h"
#include "runner/gdb_protocol.h"
#include "runner/gdb_stub.h"
#include "tests/machine/hardware_fixture.h"
#include "tests/support/free_port.h"

namespace {

constexpr uint16_t NOP = 0x4E71;
constexpr uint32_t PROGRAM = 0x4000;
constexpr uint32_t HANDLERS = 0x3000;  // vector v leads to HANDLERS + 4 v, two NOPs
constexpr uint32_t STACK = 0x8000;

std::string hex8(uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

std::string frame(const std::string& data) {
  unsigned sum = 0;
  for (unsigned char c : data) sum += c;
  char tail[4];
  std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
  std::string out = "$";
  out += data;
  out += tail;
  return out;
}

uint32_t handler(int vector) { return HANDLERS + 4 * static_cast<uint32_t>(vector); }

// One packet sent and what must come back for it: its acknowledgement and
// reply, or for a resume the acknowledgement and, once stopped, the stop
// reply.
struct Exchange {
  std::string send;
  std::string expect;
};
Exchange ask(const std::string& packet, const std::string& reply) { return {frame(packet), std::string("+") + frame(reply)}; }
Exchange raw(const std::string& bytes, const std::string& expect) { return {bytes, expect}; }

// Counts instructions and leaves after `count`; a stopped processor idles a
// bounded number of counts.
struct Steps {
  long count;
  long idle_budget = 200000;
  long executed_count = 0;
  void executed() { ++executed_count; }
  bool done() { return executed_count >= count; }
  bool idle() { return --idle_budget < 0; }
};

bool kill_called;
void note_kill() { kill_called = true; }

class GdbStubTest : public HardwareTest {
 protected:
  int peer = -1;

  static void SetUpTestSuite() { build_decoder(); }

  void SetUp() override {
    HardwareTest::SetUp();
    for (int v = 0; v < 64; ++v) {
      poke_long(4 * static_cast<uint32_t>(v), handler(v));
      poke_words(handler(v), {NOP, NOP});
    }
    cpu = CpuState{};
    CondFlags = 0;
    cpu.s = 1;
    cpu.a[7] = STACK;
    cpu.sr = 0x2700;
    write_sr();
    SpecialFlags = 0;
    instruction_counter = 0;
    tick_period = 640;
    kill_called = false;
    gdb_stub_hooks = {nullptr, note_kill};
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    peer = fds[1];
    gdb_stub_attach(fds[0]);
    gdb_stub_poll();  // the calculator stops at its next boundary
  }

  void TearDown() override {
    if (peer >= 0) close(peer);
    // The stub sees the end of the connection and lets the calculator go.
    if (gdb_stub_attached()) {
      Steps steps{1};
      execute(steps);
      gdb_stub_poll();
    }
    EXPECT_FALSE(gdb_stub_attached());
    EXPECT_EQ(SpecialFlags & SF_DEBUGGER, 0u);
    gdb_stub_hooks = {};
  }

  static void poke_words(uint32_t address, const std::vector<uint16_t>& words) {
    for (uint16_t w : words) {
      poke_byte(address, static_cast<uint8_t>(w >> 8));
      poke_byte(address + 1, static_cast<uint8_t>(w));
      address += 2;
    }
  }
  static void poke_long(uint32_t address, uint32_t v) {
    poke_words(address, {static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v)});
  }
  // The program at PROGRAM, then NOPs.
  static void program(const std::vector<uint16_t>& words) {
    std::vector<uint16_t> all = words;
    all.resize(all.size() + 64, NOP);
    poke_words(PROGRAM, all);
    jump_to(PROGRAM);
  }

  void send(const std::string& bytes) const {
    ASSERT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Ends what the debugger sends: once it has taken it all, the stub sees
  // the connection close.
  void end_sending() const { shutdown(peer, SHUT_WR); }

  std::string received() const {
    std::string all;
    char buffer[65536];
    for (;;) {
      ssize_t n = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      all.append(buffer, static_cast<size_t>(n));
    }
    return all;
  }

  static long run(long instructions) {
    Steps steps{instructions};
    execute(steps);
    return steps.executed_count;
  }

  // Sends the exchanges, runs, and compares everything that came back.
  void converse(const std::vector<Exchange>& exchanges, long instructions = 50) {
    std::string expect;
    for (const Exchange& e : exchanges) {
      send(e.send);
      expect += e.expect;
    }
    end_sending();
    run(instructions);
    EXPECT_EQ(received(), expect);
  }
};

TEST_F(GdbStubTest, RegistersReadAndWriteRoundTrip) {
  program({NOP});
  cpu.d[0] = 0x11223344;
  std::string all = hex8(0x11223344) + hex8(0xCAFEF00D);
  for (int r = 2; r < 15; ++r) all += hex8(0);
  all += hex8(STACK) + hex8(0x2700) + hex8(PROGRAM + 2);
  std::string changed = all;
  changed.replace(2 * 8, 8, hex8(0x00000001));  // d2
  converse({
      ask("?", "T05thread:1;"),
      ask("p0", "11223344"),
      ask("P1=cafef00d", "OK"),
      ask("p1", "cafef00d"),
      ask("p10", "00002700"),
      ask("p11", hex8(PROGRAM + 2)),
      ask("g", all),
      ask("G" + changed, "OK"),
      ask("p2", "00000001"),
      ask("P11=00004010", "OK"),
      ask("p11", "00004010"),
      ask("P10=00002004", "OK"),  // Z, the mask 0
      ask("p10", "00002004"),
      ask("p12", "E01"),
      ask("G1234", "E01"),
      ask("D", "OK"),
  });
  EXPECT_EQ(cpu.d[1], 0xCAFEF00Du);
  EXPECT_EQ(cpu.d[2], 1u);
  EXPECT_EQ(cpu.int_mask, 0);
  EXPECT_GT(current_pc(), 0x4010u);  // it ran on from the new program counter
}

TEST_F(GdbStubTest, MemoryReadAndWriteOnTheAddressSpace) {
  program({NOP});
  IoRegisters[0x18] = 0x12;
  IoRegisters[0x19] = 0x34;
  converse({
      ask("M4100,4:deadbeef", "OK"),
      ask("m4100,4", "deadbeef"),
      // Binary data with the escaped framing characters '#' and '}'.
      raw(frame(std::string("X4104,3:}\x03}]a")), std::string("+") + frame("OK")),
      ask("m4104,3", "237d61"),
      ask("m1004100,2", "dead"),  // 24 address bits
      ask("m600018,2", "1234"),   // the keyboard's row mask, as stored
      ask("m4100,zz", "E01"),
      ask("M4100,4:dead", "E01"),
      ask("M4100,2:deadbeef", "E01"),
      ask("D", "OK"),
  });
  EXPECT_EQ(peek_byte(0x4103), 0xEF);
}

TEST_F(GdbStubTest, BreakpointHitLeavesTheMemoryAsItWas) {
  program({NOP, NOP, NOP, NOP, 0x7001});  // ... MOVEQ #1,D0 at 0x4008
  converse({
      ask("Z0,4008,2", "OK"),
      ask("c", "T05thread:1;swbreak:;"),
      ask("p11", "00004008"),
      ask("p0", "00000000"),     // it stopped before the instruction
      ask("m4008,2", "7001"),    // nothing was written into the program
      ask("z0,4008,2", "OK"),
      ask("s", "T05thread:1;"),  // one instruction
      ask("p11", "0000400a"),
      ask("p0", "00000001"),
      ask("D", "OK"),
  });
}

struct StepCase {
  const char* name;
  std::vector<uint16_t> program;
  uint32_t a0;
  std::vector<Exchange> exchanges;
};

void PrintTo(const StepCase& c, std::ostream* out) { *out << c.name; }

class GdbStubSteps : public GdbStubTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(GdbStubSteps, Converse) {
  const StepCase& c = GetParam();
  program(c.program);
  cpu.a[0] = c.a0;
  converse(c.exchanges);
}

const std::string PC = "p11";

INSTANTIATE_TEST_SUITE_P(
    Cases, GdbStubSteps,
    ::testing::Values(
        // A step over a trap ends at the first instruction of its handler.
        StepCase{"TrapStepEndsInTheHandler",
                 {NOP, 0x4E40},  // TRAP #0
                 0,
                 {ask("s", "T05thread:1;"), ask(PC, hex8(handler(32))), ask("D", "OK")}},
        // An illegal word is reported with its signal before its frame is
        // pushed; the step after it is in the handler.
        StepCase{"IllegalInstructionReportedBeforeItIsTaken",
                 {NOP, 0x4AFC},
                 0,
                 {ask("c", "T04thread:1;"), ask(PC, hex8(PROGRAM + 2)), ask("p0f", hex8(STACK)),
                  ask("s", "T05thread:1;"), ask(PC, hex8(handler(4))), ask("p0f", hex8(STACK - 6)),
                  ask("D", "OK")}},
        StepCase{"AddressErrorReportedAfterItsInstruction",
                 {NOP, 0x3080},  // MOVE.W D0,(A0) with A0 odd
                 0x5001,
                 {ask("c", "T0athread:1;"), ask(PC, hex8(PROGRAM + 4)), ask("s", "T05thread:1;"),
                  ask(PC, hex8(handler(3))), ask("D", "OK")}},
        // Stepping a STOP runs the idle processor up to the next interrupt
        // (level 1 from the tick) and ends in its handler.
        StepCase{"StepOverStopEndsAtTheNextInterrupt",
                 {NOP, 0x4E72, 0x2000},  // STOP #$2000
                 0,
                 {ask("s", "T05thread:1;"), ask(PC, hex8(handler(25))), ask("D", "OK")}},
        StepCase{"WriteWatchpoint",
                 {NOP, NOP, 0x31C0, 0x5000, NOP},  // MOVE.W D0,$5000.W
                 0,
                 {ask("Z2,5001,1", "OK"), ask("c", "T05thread:1;watch:5001;"), ask(PC, hex8(PROGRAM + 8)),
                  ask("z2,5001,1", "OK"), ask("D", "OK")}},
        StepCase{"ReadWatchpointIgnoresWrites",
                 {NOP, 0x31C0, 0x5000, 0x3238, 0x5000, NOP},  // MOVE.W D0,$5000.W; MOVE.W $5000.W,D1
                 0,
                 {ask("Z3,5000,2", "OK"), ask("c", "T05thread:1;rwatch:5000;"), ask(PC, hex8(PROGRAM + 10)),
                  ask("D", "OK")}},
        StepCase{"AccessWatchpointOnAPort",
                 {NOP, NOP, 0x1239, 0x0060, 0x001B},  // MOVE.B $60001B,D1: the keyboard's row
                 0,
                 {ask("Z4,60001b,1", "OK"), ask("c", "T05thread:1;awatch:60001b;"), ask(PC, hex8(PROGRAM + 10)),
                  ask("D", "OK")}},
        StepCase{"VContStepsAndContinues",
                 {NOP, NOP, NOP},
                 0,
                 {ask("vCont?", "vCont;c;C;s;S"), ask("vCont;s:1", "T05thread:1;"), ask(PC, hex8(PROGRAM + 4)),
                  ask("Z0,4008,2", "OK"), ask("vCont;c", "T05thread:1;swbreak:;"), ask("S05", "T05thread:1;"),
                  ask(PC, hex8(PROGRAM + 10)), ask("vCont;x", "E01"), ask("D", "OK")}},
        // Malformed input: a refusal, the error reply or nothing, and the
        // session goes on.
        StepCase{"MalformedPacketsAreAnswered",
                 {NOP},
                 0,
                 {raw("$m4000,2#00", "-"), raw("$m4000,2#zz", "-"), raw("+junk", ""),
                  raw(frame(std::string(5000, 'a')), std::string("+") + frame("E01")),  // longer than PacketSize
                  raw("$m4000$?#3f", std::string("+") + frame("T05thread:1;")),  // a new '$' starts over
                  raw("-", frame("T05thread:1;")),                  // a refusal: the reply again
                  ask("Qunknown", ""), ask("vMustReplyEmpty", ""), ask("Z9,4000,2", ""), ask("", ""),
                  ask("Z0,4000", "E01"), ask("Z2,5000,0", "E01"), ask("m", "E01"), ask("p", "E01"),
                  ask("m123456789,1", "E01"), ask("sxyz", "E01"), ask("C", "E01"),
                  ask("qSupported:multiprocess+;swbreak+",
                      "PacketSize=1000;qXfer:features:read+;swbreak+;hwbreak+;vContSupported+"),
                  ask("qAttached", "1"), ask("qC", "QC1"), ask("qfThreadInfo", "m1"), ask("qsThreadInfo", "l"),
                  ask("Hg0", "OK"), ask("qXfer:features:read:other.xml:0,10", "E00"), ask("D", "OK")}}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST_F(GdbStubTest, TargetDescriptionNamesTheCoreRegisters) {
  program({NOP});
  std::string xml;
  std::string expect;
  for (int offset = 0; offset < 4096; offset += 0x100) {
    char packet[64];
    std::snprintf(packet, sizeof packet, "qXfer:features:read:target.xml:%x,100", offset);
    send(frame(packet));
  }
  end_sending();
  run(5);
  std::string back = received();
  // Replies "m..." and then "l..."; the data holds no framing characters.
  size_t at = 0;
  bool last = false;
  while (!last && (at = back.find("+$", at)) != std::string::npos) {
    size_t end = back.find('#', at);
    ASSERT_NE(end, std::string::npos);
    char kind = back[at + 2];
    ASSERT_TRUE(kind == 'm' || kind == 'l') << back.substr(at, 40);
    xml += back.substr(at + 3, end - at - 3);
    last = kind == 'l';
    at = end;
  }
  EXPECT_TRUE(last);
  EXPECT_NE(xml.find("<architecture>m68k</architecture>"), std::string::npos);
  EXPECT_NE(xml.find("<feature name=\"org.gnu.gdb.m68k.core\">"), std::string::npos);
  for (const char* r : {"d0", "d7", "a0", "a5", "fp", "sp", "ps", "pc"})
    EXPECT_NE(xml.find(std::string("<reg name=\"") + r + "\""), std::string::npos) << r;
  EXPECT_EQ(xml.find("fp0"), std::string::npos);  // no floating point
  EXPECT_EQ(xml.substr(xml.size() - 10), "</target>\n");
}

TEST_F(GdbStubTest, InterruptByteStopsTheRunningCalculator) {
  program({0x60FE});  // BRA.S to itself
  send(frame("c"));
  run(100);
  EXPECT_EQ(received(), "+");
  send("\x03");
  gdb_stub_poll();  // as the tick's frame work does
  send(frame("p11") + frame("D"));
  end_sending();
  run(100);
  EXPECT_EQ(received(), frame("T02thread:1;") + std::string("+") + frame(hex8(PROGRAM)) + std::string("+") + frame("OK"));
}

TEST_F(GdbStubTest, InterruptByteStopsAStoppedProcessorAtOnce) {
  program({NOP, 0x4E72, 0x2700});  // STOP with every interrupt masked: it never wakes
  send(frame("c"));
  Steps steps{100, 3000};
  execute(steps);
  EXPECT_TRUE(SpecialFlags & SF_STOPPED);
  send(std::string("\x03") + frame("p11") + frame("D"));
  end_sending();
  gdb_stub_poll();
  EXPECT_EQ(received(), std::string("+") + frame("T02thread:1;") + std::string("+") + frame(hex8(PROGRAM + 6)) + std::string("+") + frame("OK"));
  EXPECT_FALSE(gdb_stub_attached());
}

TEST_F(GdbStubTest, DroppedConnectionInAPacketLetsTheCalculatorRunOn) {
  program({NOP});
  send("$m4000,");
  end_sending();
  EXPECT_EQ(run(200), 200);
  EXPECT_FALSE(gdb_stub_attached());
}

TEST_F(GdbStubTest, DebuggerThatNeverReadsIsLetGo) {
  program({NOP});
  // Each reply is about 4 KB; none is read. The socket's buffer fills, the
  // stub's own stays bounded, and the connection is closed.
  std::string asks;
  for (int k = 0; k < 200; ++k) asks += frame("m4000,7f0");
  send(asks);
  EXPECT_EQ(run(200), 200);
  EXPECT_FALSE(gdb_stub_attached());
}

TEST_F(GdbStubTest, KillEndsTheProgramThroughItsHook) {
  program({NOP});
  send(frame("k"));
  run(10);
  EXPECT_TRUE(kill_called);
  EXPECT_FALSE(gdb_stub_attached());
  EXPECT_EQ(received(), "+");
}

// A free port of the loopback, the stub listening on it, and a second
// debugger connected to it.
int connect_second_debugger() {
  int port = test_support::free_loopback_port();
  EXPECT_NE(port, 0);
  std::string error;
  EXPECT_TRUE(gdb_stub_listen(port, &error)) << error;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  int second = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(connect(second, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return second;
}

TEST_F(GdbStubTest, SecondDebuggerIsTurnedAwayWhileOneIsAttached) {
  program({NOP});
  int second = connect_second_debugger();
  gdb_stub_poll();
  char byte;
  EXPECT_EQ(recv(second, &byte, 1, 0), 0);  // closed at once
  close(second);
  // The first one goes on as before.
  converse({ask("?", "T05thread:1;"), ask("D", "OK")});
}

// While the first debugger holds the calculator stopped, the window's
// hook looks at the second connection; once it is closed (or after a few
// seconds) the first debugger detaches.
int waiting_debugger = -1;
int first_debugger = -1;
bool waiting_debugger_closed = false;
bool detach_sent = false;
int stopped_rounds = 0;
void look_at_waiting_debugger() {
  char byte;
  if (recv(waiting_debugger, &byte, 1, MSG_DONTWAIT) == 0) waiting_debugger_closed = true;
  if (!detach_sent && (waiting_debugger_closed || ++stopped_rounds == 300)) {
    detach_sent = true;
    std::string detach = frame("D");
    EXPECT_EQ(write(first_debugger, detach.data(), detach.size()), static_cast<ssize_t>(detach.size()));
  }
}

TEST_F(GdbStubTest, SecondDebuggerIsTurnedAwayWhileTheCalculatorIsStopped) {
  program({NOP});
  waiting_debugger = connect_second_debugger();
  first_debugger = peer;
  waiting_debugger_closed = detach_sent = false;
  stopped_rounds = 0;
  gdb_stub_hooks.while_stopped = look_at_waiting_debugger;
  run(10);  // stops at the first boundary until the detach
  EXPECT_TRUE(waiting_debugger_closed) << "the second debugger waited while the calculator was stopped";
  EXPECT_FALSE(gdb_stub_attached());
  close(waiting_debugger);
}

}  // namespace
