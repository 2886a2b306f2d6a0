// Machine-state files: the exact format, restores that apply all or nothing,
// saves that never lose the previous file, and the five slots.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "files/data_file.h"
#include "hardware_fixture.h"
#include "machine/lcd.h"
#include "tests/support/file_size_limit.h"
#include "machine/startup.h"
#include "machine/state_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A missing file gives an empty result, the same as an empty file, so callers that care must check
// for existence separately.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& content) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

// gzread hands a file without a gzip header through unchanged. A file that cannot be opened gives
// no bytes, and a read error ends the loop with what came before it, so tests check the size
// before they index the result.
Bytes uncompressed(const std::string& path) {
  gzFile gz = gzopen(path.c_str(), "rb");
  Bytes all;
  if (!gz) return all;
  uint8_t buffer[65536];
  int n;
  while ((n = gzread(gz, buffer, sizeof buffer)) > 0) all.insert(all.end(), buffer, buffer + n);
  gzclose(gz);
  return all;
}

// Lowest byte first: 00 00 04 00 is 4 << 16 = 262144, the size of 256 KB. The top byte is cast
// before its shift because a promoted int would run into the sign bit. The caller makes sure that
// at + 3 is inside the data.
uint32_t le32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

class StateFileTest : public HardwareTest {
 protected:
  // Fills RAM, ports, timer and flags from the seed. Saving under one seed and loading under
  // another shows that the values came from the file and were not simply still there.
  void mark_machine(unsigned seed) {
    for (uint32_t i = 0; i < ram_size; ++i) ram_buffer[i] = static_cast<uint8_t>(i * 13 + seed + (i >> 9));
    for (int p = 0; p < 32; ++p) IoRegisters[p] = static_cast<uint8_t>(p * 7 + seed) & 0xFD;
    timer_reload = static_cast<uint8_t>(0x90 + seed);
    // An odd seed also sets the stopped bit, so seeds 4 and 9 differ in the flags too. The
    // interrupt check bit is set for every seed because a restore adds it; without it here, flags
    // saved and loaded would not compare equal.
    SpecialFlags = SF_IRQ_CHECK | (seed & 1 ? uint32_t{SF_STOPPED} : 0u);
  }

  // Holds copies, so later changes to the machine do not reach it. Equality covers these four
  // members only; the processor registers have a test of their own.
  struct Snapshot {
    Bytes ram, ports;
    uint8_t timer;
    uint32_t flags;
    bool operator==(const Snapshot&) const = default;
  };
  static Snapshot snapshot() {
    return {Bytes(ram_buffer, ram_buffer + ram_size), Bytes(IoRegisters, IoRegisters + 32),
            timer_reload, SpecialFlags};
  }

  TempDir dir_;
};

TEST_F(StateFileTest, RoundTripIsByteExact) {
  mark_machine(4);
  Snapshot saved = snapshot();
  std::string path = dir_.file("ti92.mem");
  ASSERT_EQ(save_machine_state(path.c_str()), 0);

  Bytes image = uncompressed(path);
  // The image is a 4-byte RAM size, the RAM, 32 port bytes and further fields up to the timer at
  // 140 and the flags at 144, both counted past the RAM: 144 + 4 = 148.
  ASSERT_EQ(image.size(), ram_size + 148);
  EXPECT_EQ(le32(image, 0), ram_size);
  EXPECT_EQ(Bytes(image.begin() + 4, image.begin() + 4 + ram_size), saved.ram);
  EXPECT_EQ(Bytes(image.begin() + 4 + ram_size, image.begin() + 36 + ram_size), saved.ports);
  // The timer is a single byte in the machine but takes four in the file.
  EXPECT_EQ(le32(image, 140 + ram_size), saved.timer);
  EXPECT_EQ(le32(image, 144 + ram_size), saved.flags);

  mark_machine(9);
  ASSERT_EQ(load_machine_state(path.c_str()), 0);
  Snapshot loaded = snapshot();
  EXPECT_TRUE(loaded.ram == saved.ram);
  EXPECT_EQ(loaded.ports, saved.ports);
  EXPECT_EQ(loaded.timer, saved.timer);
  EXPECT_EQ(loaded.flags, saved.flags);

  // Saving what was just loaded must give the same image. This also compares the 104 bytes between
  // ports and timer, which are not checked one by one above. The unpacked content is compared, so
  // the gzip wrapping plays no part.
  std::string again = dir_.file("again.mem");
  ASSERT_EQ(save_machine_state(again.c_str()), 0);
  EXPECT_TRUE(uncompressed(again) == image);
}

TEST_F(StateFileTest, RestoreShowsTheSavedLcdBlock) {
  // Saved with the LCD at RAM 0x4000, restored over a machine showing 0.
  IoRegisters[0x10] = 0x08;
  // The two ports together hold 0x0800, which times 8 is the RAM address 0x4000.
  IoRegisters[0x11] = 0x00;
  // The upper four bits are lit and the lower four dark, so pixels 0 and 4 tell the block from one
  // of a single shade.
  ram_buffer[0x4000] = 0xF0;
  std::string path = dir_.file("ti92.mem");
  ASSERT_EQ(save_machine_state(path.c_str()), 0);
  // The address ports are wiped and the LCD is pointed at the start of RAM, so only the load can
  // bring the picture back to 0x4000.
  std::memset(IoRegisters, 0, IO_REGISTER_COUNT);
  setup_lcd();
  set_lcd_source(ram_buffer);
  ASSERT_EQ(load_machine_state(path.c_str()), 0);
  for (int i = 0; i < 3; ++i) lcd_refresh();  // one blend of three snapshots
  EXPECT_EQ(LcdPixels[0], 3);
  EXPECT_EQ(LcdPixels[4], 0);
}

TEST_F(StateFileTest, ProcessorRegistersAndStoppedStateSurvive) {
  // Each register gets its own value, d[0] 0x11111111 up to d[7] 0x88888888, so that two swapped
  // in the file would be noticed.
  for (int i = 0; i < 8; ++i) {
    cpu.d[i] = 0x11111111u * static_cast<uint32_t>(i + 1);
    cpu.a[i] = 0x00010000u + 0x100u * static_cast<uint32_t>(i);
  }
  cpu.other_sp = 0x0003FF00;
  // Agrees with the supervisor bit in the status word below, so writing that word does not change
  // the mode.
  cpu.s = 1;
  cpu.sr = 0x2513;  // supervisor, mask 5, X, V and C
  write_sr();
  jump_to(0x001234);
  // The stopped state lives in two places, the processor and the event flags, and both must come
  // back. The flags are assigned after the status write so that nothing it raised remains.
  cpu.stopped = 1;
  SpecialFlags = SF_STOPPED;
  CpuState saved = cpu;
  std::string path = dir_.file("stopped.stz");
  ASSERT_EQ(save_machine_state(path.c_str()), 0);

  // Everything is replaced, with interrupt mask 7 in place of 5, so that a load which skipped a
  // field would fail the checks below.
  cpu = CpuState{};
  cpu.sr = 0x2700;
  write_sr();
  jump_to(0);
  SpecialFlags = 0;
  ASSERT_EQ(load_machine_state(path.c_str()), 0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(cpu.d[i], saved.d[i]) << i;
    EXPECT_EQ(cpu.a[i], saved.a[i]) << i;
  }
  EXPECT_EQ(cpu.other_sp, saved.other_sp);
  EXPECT_EQ(current_pc(), 0x001234u);
  EXPECT_EQ(cpu.stopped, 1);
  EXPECT_TRUE(SpecialFlags & SF_STOPPED);
  // Must run before cpu.sr is read, so that the word reflects the restored processor.
  compose_sr();
  EXPECT_EQ(cpu.sr, 0x2513);
}

TEST_F(StateFileTest, UnknownEventBitsOfADamagedFileAreNotRestored) {
  mark_machine(0);
  SpecialFlags = 0;
  std::string path = dir_.file("flags.stz");
  ASSERT_EQ(save_machine_state(path.c_str()), 0);
  Bytes raw = uncompressed(path);
  ASSERT_EQ(raw.size(), ram_size + 148u);
  // Only SF_STOPPED is a bit to keep here; the upper twenty bits and bit 0 are the damage.
  const uint32_t damaged = 0xFFFFF000u | SF_STOPPED | 0x001;
  for (int k = 0; k < 4; ++k) raw[ram_size + 144 + k] = static_cast<uint8_t>(damaged >> (8 * k));
  // The altered image is packed again as a valid gzip file. Its checksum therefore matches, and
  // the load gets as far as the flags instead of refusing the file as corrupt.
  gzFile gz = gzopen(path.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzwrite(gz, raw.data(), static_cast<unsigned>(raw.size())), static_cast<int>(raw.size()));
  ASSERT_EQ(gzclose(gz), Z_OK);

  ASSERT_EQ(load_machine_state(path.c_str()), 0);
  // Bits no save ever writes would keep the processor in its slow path for
  // good; the known ones still arrive, and the restore's status write adds
  // its interrupt check.
  EXPECT_EQ(SpecialFlags, static_cast<uint32_t>(SF_STOPPED | SF_IRQ_CHECK));
}

TEST_F(StateFileTest, FileOfTheOtherRamSizeIsRefused) {
  fresh_machine(128);
  mark_machine(1);
  std::string path = dir_.file("small.mem");
  ASSERT_EQ(save_machine_state(path.c_str()), 0);
  fresh_machine(256);
  mark_machine(2);
  // Taken after the machine was rebuilt with 256 KB and marked anew, so equality afterwards means
  // that not even part of the 128 KB file was applied.
  Snapshot before = snapshot();
  EXPECT_EQ(load_machine_state(path.c_str()), 1);
  EXPECT_TRUE(snapshot() == before);
}

TEST_F(StateFileTest, DamagedFilesAreRefusedWithTheMachineUnchanged) {
  mark_machine(3);
  std::string good = dir_.file("good.mem");
  ASSERT_EQ(save_machine_state(good.c_str()), 0);
  Bytes compressed = read_file(good);
  Bytes raw = uncompressed(good);
  ASSERT_EQ(raw.size(), ram_size + 148);

  auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); };
  // The byte in the middle lies in the packed data, not in the header, so the damage shows only
  // while unpacking or at the checksum.
  Bytes flipped = compressed;
  flipped[flipped.size() / 2] ^= 0x40;
  Bytes longer = raw;
  longer.push_back(0);
  struct Case {
    const char* what;
    Bytes content;
  };
  // A gzip file ends in a 4-byte checksum and a 4-byte length. Cutting four bytes leaves all the
  // data readable, so that case is refused only if the load also looks at how the stream ends.
  const Case cases[] = {
      {"compressed, cut in half", cut(compressed, compressed.size() / 2)},
      {"compressed, trailer cut", cut(compressed, compressed.size() - 4)},
      {"compressed, one byte damaged", flipped},
      {"plain, one byte short", cut(raw, raw.size() - 1)},
      {"plain, only the size", cut(raw, 4)},
      {"plain, one byte too many", longer},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    std::string path = dir_.file("bad.mem");
    write_file(path, c.content);
    // The good file was saved with seed 3; seed 8 makes any part of it that slipped in visible.
    mark_machine(8);
    Snapshot before = snapshot();
    EXPECT_EQ(load_machine_state(path.c_str()), 1) << c.what;
    EXPECT_TRUE(snapshot() == before) << c.what;
  }

  // The gz reader takes a plain file of the exact length.
  std::string plain = dir_.file("plain.mem");
  write_file(plain, raw);
  mark_machine(8);
  EXPECT_EQ(load_machine_state(plain.c_str()), 0);
  // The RAM starts after the 4-byte size, hence 4 + 1000.
  EXPECT_EQ(ram_buffer[1000], raw[4 + 1000]);
  EXPECT_EQ(timer_reload, raw[140 + ram_size]);
}

TEST_F(StateFileTest, FailedSaveKeepsTheOldFile) {
  struct Case {
    const char* what;
    bool random_ram;  // incompressible: fails while writing; else at close
  };
  for (Case c : {Case{"fails in a write", true}, Case{"fails at close", false}}) {
    std::string path = dir_.file("ti92.mem");
    mark_machine(5);
    ASSERT_EQ(save_machine_state(path.c_str()), 0);
    Bytes old = read_file(path);
    Snapshot saved = snapshot();

    mark_machine(6);
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < ram_size; ++i) {
      seed = seed * 1103515245 + 12345;
      // The byte comes from bits 16 to 23 because the low bits of such a generator repeat after a
      // short period. Zeros, in contrast, pack so small that the data stays buffered until the
      // file is closed.
      ram_buffer[i] = c.random_ram ? static_cast<uint8_t>(seed >> 16) : 0;
    }
    int result;
    {
      // The limit holds only inside this block, so the checks below run without it. Zeroed RAM
      // packs to well under 4096 bytes, which is why that case needs a limit as low as 16.
      FileSizeLimit limit(c.random_ram ? 4096 : 16);
      result = save_machine_state(path.c_str());
    }
    EXPECT_EQ(result, 1) << c.what;
    EXPECT_TRUE(read_file(path) == old) << c.what;
    // The full listing is compared: the state and its ROM record must be there and nothing else.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"ti92.mem", "ti92.mem.rom"})) << c.what << ": no temporary file is left behind";
    // The machine now holds other RAM, so this shows that the old file is not just present but
    // still restores.
    ASSERT_EQ(load_machine_state(path.c_str()), 0);
    EXPECT_TRUE(snapshot() == saved) << c.what;
  }
  EXPECT_EQ(save_machine_state(dir_.file("missing/ti92.mem").c_str()), 1);
}

class SlotTest : public StateFileTest {
 protected:
  // The order matters: HomeDir has to name the temporary folder and save/ has to exist before the
  // scan, which fills SlotInfo from what it finds there.
  void SetUp() override {
    StateFileTest::SetUp();
    std::snprintf(HomeDir, sizeof HomeDir, "%s", dir_.path().c_str());
    std::filesystem::create_directory(dir_.path() / "save");
    scan_slots();
  }
  void TearDown() override { std::snprintf(HomeDir, sizeof HomeDir, "."); }
  std::string slot_file(int n) { return dir_.file("save/sav_" + std::to_string(n) + ".stz"); }
};

TEST_F(SlotTest, SaveLoadAndDeleteSlots) {
  for (int n = 0; n < SLOT_COUNT; ++n) EXPECT_EQ(SlotInfo[n].present, 0) << n;
  // Slots run from 0 to 4, so 5 is the first number past the end. A number out of range gives 1,
  // while a removal that fails gives -1.
  EXPECT_EQ(save_slot(5), 1);
  EXPECT_EQ(save_slot(-1), 1);
  EXPECT_EQ(load_slot(5), 1);
  EXPECT_EQ(delete_slot(5), 1);
  EXPECT_FALSE(std::filesystem::exists(slot_file(5)));

  mark_machine(2);
  Snapshot saved = snapshot();
  uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  ASSERT_EQ(save_slot(2), 0);
  EXPECT_EQ(SlotInfo[2].present, 1);
  // In unsigned arithmetic this accepts five seconds either way: now - 5 gives 0 and now + 5 gives
  // 10, while now - 6 wraps to a huge number and fails.
  EXPECT_LE(SlotInfo[2].time - now + 5, 10u) << "about now";
  EXPECT_EQ(SlotInfo[1].present, 0);

  // The entry is emptied so that the scan has to find the slot on disk, where its time is that of
  // the file's last change.
  SlotInfo[2] = {0, 0, 0};
  scan_slots();
  EXPECT_EQ(SlotInfo[2].present, 1);
  struct stat status;
  ASSERT_EQ(stat(slot_file(2).c_str(), &status), 0);
  EXPECT_EQ(SlotInfo[2].time, static_cast<uint32_t>(status.st_mtime));

  mark_machine(7);
  EXPECT_EQ(load_slot(3), 1) << "empty slot";
  EXPECT_EQ(load_slot(2), 0);
  EXPECT_TRUE(snapshot() == saved);

  EXPECT_EQ(delete_slot(2), 0);
  EXPECT_EQ(SlotInfo[2].present, 0);
  EXPECT_FALSE(std::filesystem::exists(slot_file(2)));
  SlotInfo[2] = {1, 99, 0};  // a stale entry stays as it is when removal fails
  EXPECT_EQ(delete_slot(2), -1);
  EXPECT_EQ(SlotInfo[2].present, 1);
  EXPECT_EQ(SlotInfo[2].time, 99u);

  // This removes only an empty folder, so it also relies on the deletion above having taken the
  // slot's ROM record along.
  std::filesystem::remove(dir_.path() / "save");
  EXPECT_EQ(save_slot(0), 1) << "no save directory";
  EXPECT_STREQ(save_failure_reason(), "its folder is not there");
  EXPECT_EQ(SlotInfo[0].present, 0);
}

// A folder under a slot file's name is no slot: it is shown as unusable and
// never removed as one, empty or not.
TEST_F(SlotTest, AFolderNamedLikeASlotIsUnusableAndKept) {
  // The empty folder is the critical case: a plain remove() would delete it, while one with
  // content resists by itself.
  for (bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty" : "with a file");
    std::filesystem::create_directory(slot_file(1));
    if (!empty) std::ofstream(slot_file(1) + "/mine.txt") << "mine";
    scan_slots();
    EXPECT_EQ(SlotInfo[1].present, 0);
    EXPECT_EQ(SlotInfo[1].unusable, 1);
    EXPECT_EQ(delete_slot(1), -1);
    EXPECT_TRUE(std::filesystem::is_directory(slot_file(1)));
    EXPECT_EQ(save_slot(1), 1);
    EXPECT_TRUE(std::filesystem::is_directory(slot_file(1)));
    std::filesystem::remove_all(slot_file(1));
  }
  // With the folder gone, a new scan must take the unusable mark back.
  scan_slots();
  EXPECT_EQ(SlotInfo[1].unusable, 0);
}

TEST_F(SlotTest, MemoryFileIsWrittenOnExitOnlyOnceTheMachineRuns) {
  std::string path = dir_.file("ti92.mem");
  std::snprintf(machine_config.memory_file_path, PATH_CAPACITY, "%s", path.c_str());
  // Set by hand because the test never starts the machine; it is put back to false at the end so
  // that later tests do not inherit it.
  machine_started = false;
  EXPECT_EQ(save_memory_file_on_exit(), 0) << "nothing to save is no failure";
  EXPECT_FALSE(std::filesystem::exists(path));
  machine_started = true;
  EXPECT_EQ(save_memory_file_on_exit(), 0);
  EXPECT_EQ(uncompressed(path).size(), ram_size + 148);

  // A directory where the file should be fails even for root.
  std::string blocked = dir_.file("blocked.mem");
  std::filesystem::create_directory(blocked);
  std::snprintf(machine_config.memory_file_path, PATH_CAPACITY, "%s", blocked.c_str());
  EXPECT_EQ(save_memory_file_on_exit(), 1);
  machine_started = false;
}

}  // namespace

namespace {

TEST_F(SlotTest, AStateBelongsToTheRomItWasSavedWith) {
  std::memset(rom_buffer, 0x4E, rom_size);
  mark_machine(3);
  Snapshot saved = snapshot();
  ASSERT_EQ(save_slot(1), 0);
  // The record is one line, the ROM size in decimal and its CRC-32 as eight hex digits. For
  // 1048576 bytes that is 7 + 1 + 8 + 1 = 17 characters.
  char record[32];
  std::snprintf(record, sizeof record, "%u %08x\n", rom_size,
                static_cast<unsigned>(crc32(0L, rom_buffer, rom_size)));
  const Bytes record_bytes(record, record + std::strlen(record));
  EXPECT_EQ(read_file(slot_file(1) + ".rom"), record_bytes);

  mark_machine(4);
  Snapshot other = snapshot();
  // One flipped bit leaves the size as it was, so only the checksum can tell the two ROMs apart.
  // Flipping it again further down brings the first ROM back.
  rom_buffer[rom_size / 2] ^= 1;
  EXPECT_EQ(load_slot(1), 1);
  EXPECT_STREQ(state_refusal_reason(), "it was saved with another ROM");
  EXPECT_TRUE(snapshot() == other) << "nothing applied";
  EXPECT_TRUE(std::filesystem::exists(slot_file(1))) << "a slot stays where the user saved it";

  rom_buffer[rom_size / 2] ^= 1;
  ASSERT_EQ(load_slot(1), 0);
  EXPECT_TRUE(snapshot() == saved);

  // A damaged record refuses too; none at all restores as always.
  write_file(slot_file(1) + ".rom", Bytes{'1', '2', 'x'});
  EXPECT_EQ(load_slot(1), 1);
  EXPECT_STREQ(state_refusal_reason(), "its ROM record is damaged");
  std::filesystem::remove(slot_file(1) + ".rom");
  mark_machine(4);
  ASSERT_EQ(load_slot(1), 0);
  EXPECT_TRUE(snapshot() == saved);

  // The record was removed above, so the slot is saved again to give the deletion one to take
  // along.
  ASSERT_EQ(save_slot(1), 0);
  ASSERT_EQ(delete_slot(1), 0);
  EXPECT_FALSE(std::filesystem::exists(slot_file(1) + ".rom")) << "the record goes with its slot";
}

TEST_F(StateFileTest, RefusedFilesAreMovedAsideNeverOverAnOlderOne) {
  std::string path = dir_.file("ti92.mem");
  for (int round = 0; round < 3; ++round) {
    // Each round writes its own letter, small for the state and capital for the record, so a pair
    // that was mixed up or overwritten can be recognised.
    write_file(path, Bytes{static_cast<uint8_t>('a' + round)});
    write_file(path + ".rom", Bytes{static_cast<uint8_t>('A' + round)});
    std::string moved;
    ASSERT_EQ(move_state_aside(path.c_str(), &moved), 0);
    // The names go .bad, .bad.1, .bad.2: the first has no number, and each later one takes the
    // next that is free.
    EXPECT_EQ(moved, path + (round == 0 ? ".bad" : ".bad." + std::to_string(round)));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".rom"));
  }
  // Read back only after all three moves, since an older file could be overwritten by any later
  // one.
  for (int round = 0; round < 3; ++round) {
    std::string moved = path + (round == 0 ? ".bad" : ".bad." + std::to_string(round));
    EXPECT_EQ(read_file(moved), Bytes{static_cast<uint8_t>('a' + round)});
    EXPECT_EQ(read_file(moved + ".rom"), Bytes{static_cast<uint8_t>('A' + round)});
  }
  EXPECT_EQ(move_state_aside(dir_.file("none").c_str(), nullptr), 1);
}

}  // namespace
