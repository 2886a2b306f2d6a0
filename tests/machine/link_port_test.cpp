// The link port: the raw device side, and whole file transfers driven by a
// scripted calculator through ports 0x0D and 0x0F.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <vector>

#include "hardware_fixture.h"
#include "machine/startup.h"

namespace {

using Bytes = std::vector<uint8_t>;

class LinkTest : public HardwareTest {
 protected:
  // Everything the calculator can read right now, through its ports.
  static Bytes drain() {
    Bytes bytes;
    while (io_read_byte(0x0D) == 0x60) {
      bytes.push_back(io_read_byte(0x0F));
      if (bytes.size() > 70000) break;
    }
    return bytes;
  }

  static void send(const Bytes& packet) {
    for (uint8_t b : packet) io_write_byte(0x0F, b);
  }

  static Bytes packet(uint8_t command, const Bytes& data = {}) {
    uint16_t n = static_cast<uint16_t>(data.size());
    Bytes p;
    p.reserve(data.size() + 6);
    for (uint8_t b : {uint8_t{0x09}, command, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)})
      p.push_back(b);
    if (data.empty()) return p;
    uint32_t sum = 0;
    for (uint8_t b : data) {
      p.push_back(b);
      sum += b;
    }
    p.push_back(static_cast<uint8_t>(sum));
    p.push_back(static_cast<uint8_t>(sum >> 8));
    return p;
  }

  // A calculator file: 82 bytes of header with the signature, the name, the
  // type and the file's size, then the data and two bytes of the file's own
  // checksum, the sum of the data.
  std::string write_file(const std::string& name, const char* var_name, uint8_t type,
                         const Bytes& data, int checksum_error = 0) {
    return write_raw(name, calculator_file(var_name, type, data, checksum_error));
  }
  static Bytes calculator_file(const char* var_name, uint8_t type, const Bytes& data, int checksum_error = 0) {
    Bytes file(82, 0);
    std::memcpy(file.data(), "**TI92**", 8);
    std::memcpy(file.data() + 64, var_name, std::min<size_t>(std::strlen(var_name), 8));
    file[72] = type;
    file.insert(file.end(), data.begin(), data.end());
    uint32_t sum = checksum_error;
    for (uint8_t b : data) sum += b;
    file.push_back(static_cast<uint8_t>(sum));
    file.push_back(static_cast<uint8_t>(sum >> 8));
    uint32_t size = static_cast<uint32_t>(file.size());
    for (int k = 0; k < 4; ++k) file[76 + k] = static_cast<uint8_t>(size >> (8 * k));
    return file;
  }

  std::string write_raw(const std::string& name, const Bytes& content) {
    std::string path = dir_.file(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return path;
  }

  static Bytes pattern(size_t n, unsigned seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + seed + (i >> 7));
    return b;
  }

  static Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The calculator's side of a variable transfer after the header has been
  // read: acknowledgement, clear to send, then the data; returns the data.
  static Bytes receive_variable_body() {
    send(packet(0x56));
    EXPECT_TRUE(drain().empty()) << "nothing is sent for the acknowledgement alone";
    send(packet(0x09));
    Bytes got = drain();
    EXPECT_GE(got.size(), 10u);
    if (got.size() < 10) return {};
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), packet(0x56));
    size_t n = got[6] | got[7] << 8;
    EXPECT_EQ(got.size(), 4 + 4 + n + 2);
    Bytes data(got.begin() + 8, got.begin() + 8 + static_cast<long>(std::min(n, got.size() - 8)));
    EXPECT_EQ(Bytes(got.begin() + 4, got.end()), packet(0x15, data));
    send(packet(0x56));
    EXPECT_EQ(drain(), packet(0x92));
    return data;
  }

  TempDir dir_;
};

TEST_F(LinkTest, DeviceBytesReachTheCalculatorOneAtATime) {
  write_raw("ti.in", {'A', 'B'});
  link_open(dir_.file("ti").c_str());
  EXPECT_EQ(io_read_byte(0x0D), 0x40) << "nothing read before the tick";

  hardware_tick();
  EXPECT_EQ(IoRegisters[0x0C] & 0x02, 0x02);
  EXPECT_EQ(io_read_byte(0x0D), 0x60);
  hardware_tick();  // a byte still waits: nothing more is read
  EXPECT_EQ(io_read_byte(0x0F), 'A');
  EXPECT_EQ(io_read_byte(0x0D), 0x40);

  io_write_byte(0x0C, 0x00);
  hardware_tick();
  EXPECT_EQ(io_read_byte(0x0F), 'B');
  io_write_byte(0x0C, 0x00);
  hardware_tick();
  EXPECT_EQ(IoRegisters[0x0C] & 0x02, 0) << "end of the device";
  EXPECT_EQ(io_read_byte(0x0D), 0x40);
  EXPECT_EQ(io_read_byte(0x0F), 'B') << "the last byte again";
}

TEST_F(LinkTest, APlainFileCapturesThisRunAndIsNeverReadBack) {
  std::string device = write_raw("ti", {'o', 'l', 'd'});
  link_open(device.c_str());
  for (uint8_t b : {0x01, 0x00, 0xFF}) {
    io_write_byte(0x0F, b);
    hardware_tick();
    EXPECT_EQ(io_read_byte(0x0D), 0x40) << "neither the old run's bytes nor our own come in";
  }
  EXPECT_EQ(read_file(device), (Bytes{0x01, 0x00, 0xFF}));

  // Created where there is none yet.
  std::string fresh = dir_.file("fresh");
  link_open(fresh.c_str());
  struct stat status;
  ASSERT_EQ(stat(fresh.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  io_write_byte(0x0F, 0x5A);
  EXPECT_EQ(read_file(fresh), Bytes{0x5A});
}

Bytes read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A peer process on the other side of the link: after `delay_ms` it writes
// `give`, then collects everything that arrives until the other end closes
// (or ten seconds pass) into a file the test reads once it has ended. It is
// started before the link opens, so that it holds none of the link's own
// descriptors and sees the end when the link closes.
class Peer {
 public:
  // open(): the descriptor the peer talks through, made in the child.
  template <typename Open>
  Peer(const std::string& collected, Bytes give, Open open, int delay_ms = 0) : collected_(collected) {
    pid_ = fork();
    if (pid_ != 0) return;
    alarm(10);
    usleep(delay_ms * 1000);
    int fd = open();
    if (fd < 0) _exit(3);
    for (size_t done = 0; done < give.size();) {
      ssize_t n = write(fd, give.data() + done, give.size() - done);
      if (n <= 0) _exit(4);
      done += static_cast<size_t>(n);
    }
    int out = ::open(collected.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    uint8_t buffer[256];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
      if (write(out, buffer, static_cast<size_t>(n)) != n) _exit(5);
    close(out);
    _exit(0);
  }
  // Waits for the peer; what it collected.
  Bytes finish() {
    int status = 0;
    waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "peer status " << status;
    return read_whole(collected_);
  }

 private:
  std::string collected_;
  pid_t pid_;
};

// The bytes the calculator receives within a few hundred ticks.
Bytes calculator_reads(size_t expected) {
  Bytes got;
  for (int t = 0; t < 2000 && got.size() < expected; ++t) {
    hardware_tick();
    if (io_read_byte(0x0D) == 0x60) got.push_back(io_read_byte(0x0F));
    io_write_byte(0x0C, 0x00);
    if (got.size() < expected) usleep(200);
  }
  return got;
}

void calculator_sends(const Bytes& bytes) {
  for (uint8_t b : bytes) io_write_byte(0x0F, b);
}

// Bytes a terminal in its usual mode would change: line ends, interrupt,
// end of file, erase, and a byte with the high bit set.
const Bytes RAW_BYTES = {'\r', '\n', 0x03, 0x04, 0x7F, 0x11, 0x13, 0xFF, 'z'};

// The capture is made or emptied only inside the data directory, and it is
// never the calculator's input.
TEST_F(LinkTest, LinksUnderTheDeviceNameStayInsideTheDataDirectory) {
  TempDir outside;
  std::string saved_home = HomeDir;
  std::snprintf(HomeDir, sizeof HomeDir, "%s", dir_.path().c_str());
  std::string kept = outside.file("kept");
  std::ofstream(kept) << "keep";
  std::string inside = write_raw("capture.bin", {'o', 'l', 'd'});
  const struct {
    const char* what;
    std::string target;
    bool captured;
    const char* says;
  } cases[] = {
      {"a link to a file outside", kept, false, "outside the data directory"},
      {"a link to nothing outside", outside.file("made"), false, "link to nothing"},
      {"a link to nothing inside", dir_.file("missing"), false, "link to nothing"},
      {"a link to a file inside", inside, true, nullptr},
  };
  std::string device = dir_.file("ti");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(device.c_str());
    ASSERT_EQ(symlink(c.target.c_str(), device.c_str()), 0);
    testing::internal::CaptureStderr();
    link_open(device.c_str());
    std::string said = testing::internal::GetCapturedStderr();
    io_write_byte(0x0F, 0x5A);
    if (c.captured) {
      EXPECT_EQ(read_file(c.target), Bytes{0x5A});
    } else {
      EXPECT_NE(said.find(c.says), std::string::npos) << said;
      EXPECT_FALSE(access(outside.file("made").c_str(), F_OK) == 0) << "nothing created outside";
      EXPECT_FALSE(access(dir_.file("missing").c_str(), F_OK) == 0);
    }
  }
  EXPECT_EQ(read_file(kept), (Bytes{'k', 'e', 'e', 'p'}));

  // An input beside that names the capture itself gives nothing.
  unlink(device.c_str());
  write_raw("ti", {});
  ASSERT_EQ(symlink(device.c_str(), (device + ".in").c_str()), 0);
  testing::internal::CaptureStderr();
  link_open(device.c_str());
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("own capture"), std::string::npos) << said;
  calculator_sends({'x', 'y'});
  EXPECT_TRUE(calculator_reads(2).empty());
  link_open("");
  std::snprintf(HomeDir, sizeof HomeDir, "%s", saved_home.c_str());
}

TEST_F(LinkTest, AFifoCarriesOutputOnlyAndItsInputComesBeside) {
  std::string device = dir_.file("ti"), input = dir_.file("ti.in");
  ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
  // The reader comes first, as "cat dev/ti > got &" would.
  Peer reader(dir_.file("got"), {}, [&] { return open(device.c_str(), O_RDONLY); });
  link_open(device.c_str());
  calculator_sends(RAW_BYTES);
  EXPECT_TRUE(calculator_reads(1).empty()) << "the calculator must not read its own bytes";
  link_close();
  EXPECT_EQ(reader.finish(), RAW_BYTES) << "the peer gets every byte";

  // A reader that starts later still gets what was sent before it came.
  Peer late(dir_.file("late"), {}, [&] { return open(device.c_str(), O_RDONLY); }, 300);
  link_open(device.c_str());
  calculator_sends({'l', 'a', 't', 'e'});
  usleep(600000);
  calculator_sends({'r'});
  link_close();
  EXPECT_EQ(late.finish(), (Bytes{'l', 'a', 't', 'e', 'r'}));

  // With a second FIFO beside it, bytes come in through that one.
  ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
  Peer reader2(dir_.file("got2"), {}, [&] { return open(device.c_str(), O_RDONLY); });
  Peer writer(dir_.file("unused"), {'h', 'i', 0x00}, [&] { return open(input.c_str(), O_WRONLY); });
  link_open(device.c_str());
  EXPECT_EQ(calculator_reads(3), (Bytes{'h', 'i', 0x00}));
  calculator_sends({'o', 'k'});
  EXPECT_TRUE(calculator_reads(1).empty());
  writer.finish();
  link_close();
  EXPECT_EQ(reader2.finish(), (Bytes{'o', 'k'}));
}

// The link never waits for a peer: FIFOs at dev/ti and dev/ti.in with no
// one at their other ends open at once, and a megabyte sent where nobody
// reads (far more than a pipe holds) leaves the calculator running. Run in
// a child, so that a link that waits fails here instead of hanging.
TEST_F(LinkTest, FifosWithoutPeersNeverHoldTheCalculator) {
  std::string device = dir_.file("ti"), input = dir_.file("ti.in");
  ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    link_open(device.c_str());
    const Bytes lot = pattern(1 << 20, 7);
    calculator_sends(lot);
    if (!calculator_reads(1).empty()) _exit(3);
    // What the pipe could hold went out: the link did use the FIFO.
    int reader = open(device.c_str(), O_RDONLY | O_NONBLOCK);
    uint8_t first = 0;
    if (reader < 0 || read(reader, &first, 1) != 1 || first != lot[0]) _exit(4);
    link_close();
    _exit(0);
  }
  int status = -1;
  for (int i = 0; i < 200 && waitpid(child, &status, WNOHANG) != child; ++i) usleep(50000);
  if (!WIFEXITED(status)) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    FAIL() << "the link waited for a peer for 10 s";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(LinkTest, ATerminalIsUsedBothWaysInRawMode) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string device = dir_.file("ti");
  ASSERT_EQ(symlink(ptsname(master), device.c_str()), 0);
  termios before;
  ASSERT_EQ(tcgetattr(master, &before), 0);

  // The peer holds the other side, as socat does with its pty; it writes
  // once the link has set the terminal up.
  Peer peer(dir_.file("got"), RAW_BYTES, [&] { return dup(master); }, 300);
  link_open(device.c_str());
  EXPECT_EQ(calculator_reads(RAW_BYTES.size()), RAW_BYTES) << "unchanged, and not line by line";
  calculator_sends(RAW_BYTES);
  usleep(100000);
  link_close();  // gives the terminal its settings back
  termios after;
  ASSERT_EQ(tcgetattr(master, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  close(master);  // the peer reads to the end
  Bytes got = peer.finish();
  EXPECT_EQ(got, RAW_BYTES) << "no line end turned into two bytes, nothing echoed";
}

TEST_F(LinkTest, AUnixSocketIsConnectedAndUsedBothWays) {
  std::string device = dir_.file("ti");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(device.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, device.c_str());
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  Peer peer(dir_.file("got"), RAW_BYTES, [&] { return accept(listener, nullptr, nullptr); });
  close(listener);

  link_open(device.c_str());
  EXPECT_EQ(calculator_reads(RAW_BYTES.size()), RAW_BYTES);
  calculator_sends({'4', '2', '\n'});
  EXPECT_TRUE(calculator_reads(1).empty()) << "nothing of our own comes back";
  link_close();
  EXPECT_EQ(peer.finish(), (Bytes{'4', '2', '\n'}));
}

TEST_F(LinkTest, WhatCannotBeUsedIsNamedAndTheLinkIdles) {
  // The socket of the test above, nobody listening on it any more.
  std::string socket_path = dir_.file("gone");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket_path.c_str());
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(listener);
  std::string folder = dir_.file("folder");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const struct {
    std::string path;
    const char* says;
  } cases[] = {{socket_path, "cannot be connected to"}, {folder, "is a directory"}};
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    link_open(c.path.c_str());
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    calculator_sends({'x'});
    EXPECT_TRUE(calculator_reads(1).empty()) << c.path;
  }
}

TEST_F(LinkTest, WithoutDeviceTheLinkIsIdle) {
  hardware_tick();
  io_write_byte(0x0F, 0x33);
  EXPECT_EQ(io_read_byte(0x0D), 0x40);
  EXPECT_EQ(IoRegisters[0x0C] & 0x02, 0);
}

TEST_F(LinkTest, VariableTransferFromHeaderToEnd) {
  std::string device = dir_.file("ti");
  link_open(device.c_str());
  Bytes data = pattern(16, 3);
  std::string path = write_file("abc.92p", "abc", 0x0C, data);  // 100 bytes
  ASSERT_EQ(start_file_transfer(path.c_str()), 0);
  EXPECT_TRUE(transfer_ever_started);

  hardware_tick();
  EXPECT_EQ(IoRegisters[0x0C] & 0x02, 0x02) << "the header waits for the calculator";
  Bytes header = drain();
  EXPECT_EQ(header, packet(0x06, {0x10, 0, 0, 0, 0x0C, 3, 'a', 'b', 'c'}));
  EXPECT_EQ(receive_variable_body(), data);

  // The link is back on the device.
  EXPECT_FALSE(transfer_active());
  io_write_byte(0x0F, 0x77);
  EXPECT_EQ(read_file(device), Bytes{0x77});
}

TEST_F(LinkTest, EmptyVariableStillCarriesItsChecksum) {
  // A data packet keeps its checksum when it has no bytes: the calculator
  // reads header, data and checksum for every data packet, as we do.
  std::string path = write_file("e.92s", "e", 0x2D, {});
  ASSERT_EQ(start_file_transfer(path.c_str()), 0);
  EXPECT_EQ(drain(), packet(0x06, {0, 0, 0, 0, 0x2D, 1, 'e'}));
  send(packet(0x56));
  send(packet(0x09));
  EXPECT_EQ(drain(), (Bytes{0x09, 0x56, 0, 0, 0x09, 0x15, 0, 0, 0, 0}));
  send(packet(0x56));
  EXPECT_EQ(drain(), packet(0x92));
}

TEST_F(LinkTest, AcknowledgementWithParameterResendsTheLastPacket) {
  Bytes data = pattern(40, 9);
  std::string path = write_file("r.92s", "r", 0x2D, data);
  ASSERT_EQ(start_file_transfer(path.c_str()), 0);
  drain();
  send(packet(0x09));
  Bytes first = drain();

  testing::internal::CaptureStdout();
  send({0x09, 0x56, 0x00, 0x01});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Resending packet!");
  EXPECT_EQ(drain(), Bytes(first.begin() + 4, first.end())) << "the data packet, not the ack";

  send(packet(0x56));
  EXPECT_EQ(drain(), packet(0x92));
}

TEST_F(LinkTest, BackupGoesOutInChunksOf1024) {
  Bytes data = pattern(2498, 5);
  for (const char* name : {"all.92b", "ALL.92B"}) {
    fresh_machine(256);
    std::string path = write_file(name, "", 0, data);
    ASSERT_EQ(start_file_transfer(path.c_str()), 0) << name;
    EXPECT_EQ(drain(), packet(0x06, {0xC2, 0x09, 0, 0, 0x1D})) << name;

    Bytes received;
    std::vector<size_t> chunks;
    for (int round = 0; round < 3; ++round) {
      send(packet(0x56));
      ASSERT_EQ(drain(), packet(0x06, {0, 0, 0, 0, 0x1D})) << name << " " << round;
      send(packet(0x09));
      Bytes got = drain();
      ASSERT_GT(got.size(), 10u);
      size_t n = got[6] | got[7] << 8;
      Bytes chunk(got.begin() + 8, got.begin() + 8 + static_cast<long>(n));
      EXPECT_EQ(Bytes(got.begin() + 4, got.end()), packet(0x15, chunk));
      chunks.push_back(n);
      received.insert(received.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(chunks, (std::vector<size_t>{1024, 1024, 450})) << name;
    EXPECT_EQ(received, data) << name;
    send(packet(0x56));
    EXPECT_EQ(drain(), packet(0x92)) << name;
    EXPECT_FALSE(transfer_active()) << name;
  }
}

// A sound file named "abc" with one header byte changed, the signature's
// first for offset 0.
Bytes unsigned_file(size_t offset, uint8_t byte) {
  Bytes file(82, 0);
  std::memcpy(file.data(), "**TI92**", 8);
  std::memcpy(file.data() + 64, "abc", 3);
  file[72] = 0x0C;
  for (uint8_t b : {1, 2, 3, 6, 0}) file.push_back(b);  // data, then its sum 6
  file[76] = static_cast<uint8_t>(file.size());
  file[offset] = byte;
  return file;
}

TEST_F(LinkTest, UnusableFilesAreRefusedAndStartNothing) {
  struct Case {
    const char* what;
    std::string path;
    const char* reason;
  };
  Bytes big(32768 - 10 + 1, 0x11);
  std::string fifo = dir_.file("pipe.92p");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Case cases[] = {
      {"missing", dir_.file("none.92p"), "No such file"},
      {"header only", write_raw("short.92p", Bytes(82, 1)), "too short"},
      {"shorter than the header", write_raw("tiny.92p", Bytes(40, 1)), "too short"},
      {"one byte of data", write_raw("one.92p", Bytes(83, 1)), "too short"},
      {"empty backup", write_raw("short.92b", Bytes(82, 0)), "too short"},
      {"no name", write_file("noname.92p", "", 0x0C, pattern(10, 1)), "no name"},
      {"does not fit", write_file("big.92p", "big", 0x0C, big), "too large"},
      {"a directory", dir_.path().string(), "directory"},
      {"a FIFO, which must not block", fifo, "not a regular file"},
      {"backup larger than the file buffer", write_raw("huge.92b", Bytes(82 + 131073, 3)), "too large"},
      {"damaged variable", write_file("bad.92p", "bad", 0x0C, pattern(30, 2), 1), "checksum"},
      {"damaged backup", write_file("bad.92b", "", 0, pattern(3000, 2), 0x100), "checksum"},
      // The header is checked before anything is sent.
      {"no signature", write_raw("plain.92p", unsigned_file(0, 0)), "not a calculator file"},
      {"a size that is not the file's", write_raw("size.92p", unsigned_file(76, 0x30)), "size does not match"},
      {"a control character in the name", write_raw("ctl.92p", unsigned_file(65, 0x07)), "calculator name"},
      {"a blank in the name", write_raw("blank.92p", unsigned_file(66, ' ')), "calculator name"},
      {"bytes after the name's end", write_raw("tail.92p", unsigned_file(68, 'x')), "calculator name"},
  };
  for (const Case& c : cases) {
    fresh_machine(256);
    EXPECT_EQ(start_file_transfer(c.path.c_str()), 1) << c.what;
    EXPECT_FALSE(transfer_active()) << c.what;
    EXPECT_EQ(io_read_byte(0x0D), 0x40) << c.what << ": nothing queued";
    EXPECT_NE(std::string(transfer_refusal_reason()).find(c.reason), std::string::npos)
        << c.what << ": " << transfer_refusal_reason();
  }
}

TEST_F(LinkTest, ASecondTransferWaitsUntilTheFirstHasEnded) {
  Bytes first = pattern(30, 7), second = pattern(12, 9);
  std::string one = write_file("one.92p", "one", 0x0C, first);
  std::string two = write_file("two.92s", "two", 0x2D, second);
  ASSERT_EQ(start_file_transfer(one.c_str()), 0);
  EXPECT_EQ(start_file_transfer(two.c_str()), 1) << "refused while the first runs";
  Bytes header = drain();
  ASSERT_GE(header.size(), 13u);
  EXPECT_EQ(std::string(header.begin() + 10, header.begin() + 13), "one");
  EXPECT_EQ(start_file_transfer(two.c_str()), 1) << "still running after the header";
  EXPECT_EQ(receive_variable_body(), first);
  EXPECT_FALSE(transfer_active());

  ASSERT_EQ(start_file_transfer(two.c_str()), 0);
  header = drain();
  ASSERT_GE(header.size(), 13u);
  EXPECT_EQ(header[8], 0x2D);
  EXPECT_EQ(std::string(header.begin() + 10, header.begin() + 13), "two");
  EXPECT_EQ(receive_variable_body(), second);
}

TEST_F(LinkTest, OnlyTheExtensionMakesABackup) {
  std::filesystem::create_directories(dir_.path() / "92");
  struct Case {
    const char* name;
    bool backup;
  } cases[] = {{"92/tab", false}, {"92/x.92b", true}, {"92/X.9XB", true}, {"92/x.b", false},
               {"92/x.92bb", false}, {"92/.92b", false}, {"92b.dir/tab", false}};
  std::filesystem::create_directories(dir_.path() / "92b.dir");
  for (const Case& c : cases) {
    fresh_machine(256);
    std::string path = write_file(c.name, "tab", 0x0C, pattern(20, 3));
    ASSERT_EQ(start_file_transfer(path.c_str()), 0) << c.name;
    Bytes header = drain();
    ASSERT_GE(header.size(), 9u) << c.name;
    EXPECT_EQ(header[8] == 0x1D, c.backup) << c.name;
    EXPECT_EQ(header.size(), c.backup ? 11u : 15u) << c.name;
  }
}

TEST_F(LinkTest, LargestFilesThatFitAreSentWhole) {
  Bytes backup = pattern(131070, 4);
  std::string backup_path = write_file("max.92b", "", 0, backup);
  ASSERT_EQ(start_file_transfer(backup_path.c_str()), 0);
  EXPECT_EQ(drain(), packet(0x06, {0xFE, 0xFF, 0x01, 0x00, 0x1D}));
  Bytes received;
  for (int round = 0; round < 128; ++round) {  // 127 chunks of 1024 and one of 1022
    send(packet(0x56));
    drain();
    send(packet(0x09));
    Bytes got = drain();
    ASSERT_GT(got.size(), 10u);
    received.insert(received.end(), got.begin() + 8, got.end() - 2);
  }
  EXPECT_TRUE(received == backup);
  send(packet(0x56));
  EXPECT_EQ(drain(), packet(0x92));


  fresh_machine(256);
  Bytes data = pattern(32768 - 10, 2);
  std::string path = write_file("max.92p", "max", 0x0C, data);
  ASSERT_EQ(start_file_transfer(path.c_str()), 0);
  drain();
  EXPECT_EQ(receive_variable_body(), data);
}

TEST_F(LinkTest, OverlongCalculatorPacketIsTakenWhole) {
  std::string path = write_file("v.92p", "v", 0x0C, pattern(8, 1));
  ASSERT_EQ(start_file_transfer(path.c_str()), 0);
  drain();
  send(packet(0x09));
  drain();
  // A data packet of 65535 bytes, twice the receiving buffer.
  Bytes header = {0x09, 0x15, 0xFF, 0xFF};
  send(header);
  send(Bytes(65535, 0xAB));
  send({0x00});
  EXPECT_EQ(io_read_byte(0x0D), 0x40) << "still one checksum byte to come";
  send({0x00});
  EXPECT_EQ(drain(), packet(0x92));
}

TEST_F(LinkTest, StalledTransferIsAbandoned) {
  write_raw("ti.in", {0x42});
  link_open(dir_.file("ti").c_str());
  std::string path = write_file("s.92p", "s", 0x0C, pattern(8, 1));
  ASSERT_EQ(start_file_transfer(path.c_str()), 0);
  ticks(16 * 50);
  io_read_byte(0x0F);  // the calculator touches the port: the count starts over
  ticks(16 * LINK_IDLE_LIMIT);
  EXPECT_TRUE(transfer_active());
  ticks(16);
  EXPECT_FALSE(transfer_active());
  // Back on the device, whose byte is offered next.
  hardware_tick();
  EXPECT_EQ(io_read_byte(0x0D), 0x60);
  EXPECT_EQ(io_read_byte(0x0F), 0x42);
}

TEST_F(LinkTest, StatusRegisterHookRequestsLevelFourOnceATransferStarted) {
  // Before any transfer the hook stays silent even with the bit set.
  IoRegisters[0x0C] = 0x02;
  link_check_on_mask_lowered();
  EXPECT_EQ(PendingIrqLevel, -1);
  IoRegisters[0x0C] = 0;
  std::string path = write_file("h.92p", "h", 0x0C, pattern(8, 1));
  ASSERT_EQ(start_file_transfer(path.c_str()), 0);
  link_check_on_mask_lowered();
  EXPECT_EQ(PendingIrqLevel, 4);
  EXPECT_EQ(IoRegisters[0x0C] & 0x02, 0x02);

  drain();
  IoRegisters[0x0C] = 0;
  PendingIrqLevel = -1;
  link_check_on_mask_lowered();
  EXPECT_EQ(PendingIrqLevel, -1) << "nothing for the calculator";
}

}  // namespace
