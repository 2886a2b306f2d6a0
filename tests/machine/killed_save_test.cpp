// A save killed at any point between its writes: the previous file is
// still there whole, or the new one is there complete; never a mixture,
// never nothing.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "hardware_fixture.h"
#include "files/data_file.h"
#include "platform/settings.h"
#include "input/key_mapping.h"
#include "machine/startup.h"
#include "machine/state_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A missing file and an empty one both come back as an empty vector, so the callers treat empty as
// "gone".
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

// Counted from 1. Zero matches no step, because the hook increments its count before comparing.
int kill_at_step = 0;
int steps_taken = 0;

// SIGKILL cannot be caught, so no handler, destructor or stream flush runs after it, and the disk
// keeps what the save had done by then.
void kill_at_the_chosen_step() {
  if (++steps_taken == kill_at_step) raise(SIGKILL);
}

// Versions 0 and 1 must give different contents in each listed file, and `save` returns 0 on
// success.
struct SaveKind {
  const char* what;
  std::vector<std::string> files;     // what the save writes, relative to the data directory
  std::function<void(int)> set_up;    // the machine, settings or mapping of version 0 or 1
  std::function<int()> save;
};

class KilledSave : public HardwareTest {
 protected:
  void SetUp() override {
    HardwareTest::SetUp();
    std::snprintf(saved_home_, sizeof saved_home_, "%s", HomeDir);
    std::snprintf(HomeDir, sizeof HomeDir, "%s", dir_.path().c_str());
    std::filesystem::create_directory(dir_.path() / "save");
  }
  // The set-ups run in the test process itself, so the settings and the mapping they changed are
  // put back for later tests.
  void TearDown() override {
    std::snprintf(HomeDir, sizeof HomeDir, "%s", saved_home_);
    ReplacementStepHook = nullptr;
    set_default_settings();
    reset_mapping_to_defaults();
  }

  std::vector<Bytes> contents(const SaveKind& kind) {
    std::vector<Bytes> out;
    for (const std::string& f : kind.files) out.push_back(read_file(dir_.file(f)));
    return out;
  }

  // Kills a child at every step of the save in turn; returns the steps seen.
  int kill_everywhere(const SaveKind& kind) {
    // Version 1 is set up last and stays in memory, so each forked child inherits it and saves the
    // new contents over the old files.
    kind.set_up(0);
    EXPECT_EQ(kind.save(), 0) << kind.what;
    const std::vector<Bytes> old_files = contents(kind);
    kind.set_up(1);
    EXPECT_EQ(kind.save(), 0) << kind.what;
    const std::vector<Bytes> new_files = contents(kind);
    // An empty old file would let a vanished one pass as "old", and equal versions would hide
    // which one is there.
    for (size_t i = 0; i < old_files.size(); ++i) {
      EXPECT_FALSE(old_files[i].empty()) << kind.what << " " << kind.files[i];
      EXPECT_NE(old_files[i], new_files[i]) << kind.what << " " << kind.files[i];
    }

    // Ends at the first child that outlives its save. With five hook calls, steps 1 to 5 are
    // killed, the sixth child exits normally and 5 is returned.
    for (int step = 1;; ++step) {
      // An earlier child may already have replaced some files, so each round starts from version 0
      // again.
      for (size_t i = 0; i < old_files.size(); ++i) write_file(dir_.file(kind.files[i]), old_files[i]);
      // Output still buffered here would be copied into the child and could be written twice.
      std::fflush(nullptr);
      pid_t child = fork();
      if (child == 0) {
        // Set only in the child's copy of memory; the parent's hook stays unset.
        kill_at_step = step;
        steps_taken = 0;
        ReplacementStepHook = kill_at_the_chosen_step;
        int result = kind.save();
        // Leaves without running the rest of the test or the exit handlers in the child.
        _exit(result == 0 ? 0 : 1);
      }
      int status = 0;
      EXPECT_EQ(waitpid(child, &status, 0), child);
      // Death by another signal counts as not killed and fails the exit check below.
      bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      if (!killed) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << kind.what << ": the save failed";
        return step - 1;
      }
      // Each file is judged alone: a new memory file beside an old ROM file passes.
      std::vector<Bytes> now = contents(kind);
      for (size_t i = 0; i < now.size(); ++i)
        EXPECT_TRUE(now[i] == old_files[i] || now[i] == new_files[i])
            << kind.what << ", killed at step " << step << ": " << kind.files[i] << " is "
            << (now[i].empty() ? "gone" : "a mixture");
      // The next start removes the temporary file a kill left, and only that.
      remove_stale_replacements(HomeDir);
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
        std::string name = entry.path().string().substr(dir_.path().string().size() + 1);
        // A leftover is the file's name, a dot and six characters: 15 in all for "ti92.mem". The
        // keepers miss this pattern by a character, by the dot or by the base name.
        for (const std::string& f : kind.files)
          EXPECT_FALSE(name.size() == f.size() + 7 && name.compare(0, f.size() + 1, f + ".") == 0)
              << kind.what << ", killed at step " << step << ": " << name << " is left";
      }
      for (const std::string& k : keepers_) EXPECT_TRUE(std::filesystem::exists(dir_.file(k))) << k;
      // Stops a save whose hook calls never run out.
      if (step > 1000) {
        ADD_FAILURE() << kind.what << ": the save never ends";
        return step;
      }
    }
  }

  // The user's files that the clean-up must leave alone.
  void add_keepers() {
    std::filesystem::create_directories(dir_.path() / "scr");
    for (const char* name : {"notes.txt.Ab12Cd", "ti92.mem.Ab12C", "ti92.mem-Ab12Cd", "save/other.stz.Ab12Cd",
                             "scr/picture.png.Ab12Cd"}) {
      write_file(dir_.file(name), {'k'});
      keepers_.push_back(name);
    }
  }

  std::vector<std::string> keepers_;
  char saved_home_[PATH_CAPACITY];
  TempDir dir_;
};

TEST_F(KilledSave, EverySaveLeavesTheOldFileOrTheWholeNewOne) {
  // The factor is 3 or 4, so byte 1 of the RAM is 3 or 4. The shifted term sets the 256-byte pages
  // apart: byte 256 is 1 where byte 0 is 0.
  auto machine = [](int version) {
    for (uint32_t i = 0; i < ram_size; ++i) ram_buffer[i] = static_cast<uint8_t>(i * (version + 3) + (i >> 8));
    std::memset(rom_buffer, 0x30 + version, rom_size);
  };
  const SaveKind kinds[] = {
      {"the memory file", {"ti92.mem", "ti92.mem.rom"}, machine,
       [] { return save_machine_state((std::string(HomeDir) + "/ti92.mem").c_str()); }},
      {"a save slot", {"save/sav_3.stz", "save/sav_3.stz.rom"}, machine, [] { return save_slot(3); }},
      {"the settings", {"ti92.cfg"},
       [](int version) {
         set_default_settings();
         settings.ti92_render_mode = version;
         settings.hhc_skip_max_frame = 7 * version;
       },
       [] { return save_settings(); }},
      {"a mapping", {"kbd/mine.kbd"},
       [&](int version) {
         std::filesystem::create_directories(dir_.path() / "kbd");
         reset_mapping_to_defaults();
         ButtonMap[LAYER_L][POSITION_A] = 100 + version;
       },
       [] { return save_mapping_file((std::string(HomeDir) + "/kbd/mine.kbd").c_str()); }},
  };
  // Must come before the loop, since the check on the keepers passes with an empty list.
  add_keepers();
  for (const SaveKind& kind : kinds) {
    int steps = kill_everywhere(kind);
    // Past the temporary file's creation, its writes, the sync and the rename.
    EXPECT_GE(steps, 4) << kind.what;
  }
}

}  // namespace
