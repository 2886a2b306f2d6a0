// The real gdb-multiarch against the real program: it attaches to the
// firmware booting headless, is interrupted with Ctrl-C, breaks in the
// evaluator, reads registers and variables, steps, watches, detaches, and
// the calculator finishes its sum.
#include <unistd.h>

#include "firmware_fixture.h"
#include "tests/support/free_port.h"

using namespace e2e;

namespace {

// The keypad moves that type `text`, as in the other runs: cells 0-9, then
// + - * / ( ) (-) DEL CLR =.
std::string keypad_typing(const std::string& text) {
  const std::string cells = "0123456789+-*/()";
  std::string out;
  int cell = 0;
  for (char c : text) {
    int target = c == '=' ? 19 : static_cast<int>(cells.find(c));
    if (cell / 10 != target / 10) {
      out += "tap DOWN\nwait 40\n";
      cell = (cell + 10) % 20;
    }
    while (cell != target) {
      bool right = (target - cell + 20) % 20 <= 10;
      out += right ? "tap RIGHT\nwait 40\n" : "tap LEFT\nwait 40\n";
      cell = (cell + (right ? 1 : 19)) % 20;
    }
    out += "tap A\nwait 60\n";
  }
  return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(FirmwareRun, GdbAttachesBreaksStepsWatchesAndDetaches) {
  if (std::system("command -v gdb-multiarch >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "gdb-multiarch is not installed (scripts/setup installs it: apt-get install gdb-multiarch)";
  int port = test_support::free_loopback_port();
  ASSERT_NE(port, 0);
  // Paced in wall time: gdb has four seconds to attach and be interrupted
  // before the typing starts, and the sum goes out over the link well
  // before the end.
  write_text(home / "script.txt", LEAVE_START_MENU + "wait 4000\ntap X\nwait 100\n" + keypad_typing("1+2=") +
                                      "wait 6000\nquit\n");
  std::string p = std::to_string(port);
  std::string elf = (BUILD / "firmware/pocket92.elf").string();
  std::string gdb_commands =
      " -ex 'set debug remote 1' -ex 'target remote 127.0.0.1:" + p +
      "'"
      " -ex continue"  // stopped with Ctrl-C below
      " -ex 'break evaluate' -ex continue -ex 'print line_len' -ex 'print line' -ex 'info registers pc'"
      " -ex 'print/x $d1' -ex 'set var $d1 = 0x1234' -ex 'print/x $d1' -ex stepi -ex 'info registers pc'"
      " -ex 'watch answer' -ex continue -ex 'print answer' -ex 'delete' -ex detach ";
  std::string command =
      "cd '" + home.string() + "' || exit 1; { timeout 120 '" + (BUILD / "pocket92").string() + "' --headless --speed 100 --gdb " +
      p + " --script script.txt >output.txt 2>&1; echo $? >status.txt; } & "
      "gdb-multiarch -batch -nx" + gdb_commands + "'" + elf +
      "' >gdb.txt 2>&1 & gdb_pid=$!; "
      // Ctrl-C once gdb runs the calculator: gdb sends the interrupt byte.
      "for i in $(seq 200); do grep -q vCont.c gdb.txt 2>/dev/null && break; sleep 0.05; done; sleep 0.5; "
      "kill -INT $gdb_pid; wait $gdb_pid; echo $? >gdb_status.txt; wait";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string gdb = read_text(home / "gdb.txt");
  EXPECT_EQ(read_text(home / "gdb_status.txt"), "0\n") << gdb;
  EXPECT_EQ(read_text(home / "status.txt"), "0\n") << read_text(home / "output.txt");
  EXPECT_TRUE(contains(gdb, "Program received signal SIGINT")) << gdb;
  EXPECT_TRUE(contains(gdb, "Breakpoint 1, evaluate ()")) << gdb;
  EXPECT_TRUE(contains(gdb, "$1 = 3\n")) << gdb;  // line_len of "1+2"
  EXPECT_TRUE(contains(gdb, "$2 = \"1+2\"")) << gdb;
  EXPECT_TRUE(contains(gdb, "<evaluate>\n")) << gdb;
  EXPECT_TRUE(contains(gdb, "$4 = 0x1234\n")) << gdb;
  EXPECT_TRUE(contains(gdb, "<evaluate+")) << gdb;  // after stepi
  EXPECT_TRUE(contains(gdb, "Hardware watchpoint 2: answer")) << gdb;
  EXPECT_TRUE(contains(gdb, "New value = 3")) << gdb;
  EXPECT_TRUE(contains(gdb, "[Inferior 1 (Remote target) detached]")) << gdb;
  // The breakpoint was a Z0 packet, not a word written into the program.
  EXPECT_TRUE(contains(gdb, "Sending packet: $Z0,")) << gdb;
  EXPECT_FALSE(contains(gdb, "Sending packet: $M")) << gdb;
  EXPECT_FALSE(contains(gdb, "Sending packet: $X")) << gdb;
  // After the detach the calculator finished the sum.
  EXPECT_EQ(link_text(), "1+2=3\n");
}

}  // namespace
