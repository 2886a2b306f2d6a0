/*
 * Checks which entries of a folder the browser lists, in what order, and how it shows links,
 * missing folders and folders too large to list. The tests fill real temporary folders, call
 * list_directory with a function that sorts names into classes, and read the rows back through
 * ListingOrder and ListingCount. Those are shared and refilled by each listing, so a result has to
 * be read before the next call. list_subdirectories hands out copies instead, which the tests
 * free. The sort order is also tested alone, on entries built by hand.
 */
#include "files/file_listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/data_directory.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A failed ASSERT here ends only this helper. The test that called it is marked as failed but runs
// on.
void touch(const fs::path& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fclose(f);
}

// The test's own class rule: 1 for names with ".9" in them, 0 otherwise.
int calculator_class(const char* name) { return std::strstr(name, ".9") ? 1 : 0; }

std::string numbered(char prefix, int i, const char* suffix) {
  char name[32];
  std::snprintf(name, sizeof name, "%c%d%s", prefix, i, suffix);
  return name;
}

std::vector<std::string> shown() {
  std::vector<std::string> names;
  for (int i = 0; i < ListingCount; ++i) names.push_back(ListingOrder[i]->name);
  return names;
}

class FileListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"b", "A", ".hidden", "Zeta"}) fs::create_directory(temp_.path() / dir);
    for (const char* file : {"game.92p", "GAME2.92P", "notes", ".secret.92p", "a.txt", "_x.92p"})
      touch(temp_.path() / file);
  }
  TempDir temp_;
};

TEST_F(FileListingTest, BrowserListsParentThenDirectoriesThenWantedFilesSorted) {
  // Seven rows: the parent, three folders and three files of class 1. Names starting with a dot
  // are left out, even .secret.92p, which has the wanted class.
  EXPECT_EQ(list_directory(temp_.str().c_str(), calculator_class, 1), 7);
  // Letters compare as capitals, so _ comes after all of them and _x.92p is last. game.92p
  // precedes GAME2.92P because a dot sorts before the digit 2.
  EXPECT_EQ(shown(), (std::vector<std::string>{"..", "A/", "b/", "Zeta/", "game.92p", "GAME2.92P", "_x.92p"}));
  EXPECT_TRUE(ListingOrder[0]->is_directory);
  EXPECT_FALSE(ListingOrder[4]->is_directory);

  // The class filters files only; the folders stay the same.
  list_directory(temp_.str().c_str(), calculator_class, 0);
  EXPECT_EQ(shown(), (std::vector<std::string>{"..", "A/", "b/", "Zeta/", "a.txt", "notes"}));
}

TEST_F(FileListingTest, UnreadableDirectoryShowsOnlyTheParentAndRootHasNone) {
  EXPECT_EQ(list_directory((temp_.str() + "/missing/").c_str(), calculator_class, 1), 1);
  EXPECT_EQ(shown(), std::vector<std::string>{".."});
  ASSERT_NE(listing_failure(), nullptr) << "and says why";
  EXPECT_STREQ(listing_failure(), "No such file or directory");
  // A listing that succeeds clears the reason left by the failed one.
  list_directory(temp_.str().c_str(), calculator_class, 1);
  EXPECT_EQ(listing_failure(), nullptr);

  list_directory("/", calculator_class, 1);
  for (const std::string& name : shown()) EXPECT_NE(name, "..");
}

TEST_F(FileListingTest, SubdirectoriesAreSortedCopiesUpToTheMaximum) {
  char* names[8] = {};
  ASSERT_EQ(list_subdirectories(temp_.str().c_str(), 8, names), 3);
  EXPECT_STREQ(names[0], "A/");
  EXPECT_STREQ(names[1], "b/");
  EXPECT_STREQ(names[2], "Zeta/");
  // Copies, not views of the shared listing that the next listing refills.
  list_directory(temp_.str().c_str(), calculator_class, 1);
  EXPECT_STREQ(names[0], "A/");
  // Only three of the eight slots were filled; the others are still null, which free accepts.
  for (char* name : names) std::free(name);

  char* two[2] = {};
  EXPECT_EQ(list_subdirectories(temp_.str().c_str(), 2, two), 2);
  for (char* name : two) std::free(name);

  EXPECT_EQ(list_subdirectories((temp_.str() + "/missing").c_str(), 8, names), 0);
}

// A linked folder inside the data directory is a folder; one leading out of
// it is shown as a link, not as a folder to open; skins list neither.
TEST_F(FileListingTest, LinkedFoldersInsideAreFoldersAndOutsideAreMarked) {
  TempDir outside;
  char saved_home[PATH_CAPACITY];
  std::snprintf(saved_home, sizeof saved_home, "%s", HomeDir);
  // HomeDir sets what counts as inside, so the test folder takes its place and the old value is
  // restored at the end.
  std::snprintf(HomeDir, sizeof HomeDir, "%s", temp_.str().c_str());
  fs::create_directory_symlink(temp_.path() / "A", temp_.path() / "inside");
  fs::create_directory_symlink(outside.path(), temp_.path() / "away");
  touch(outside.path() / "far.92p");
  list_directory(temp_.str().c_str(), calculator_class, 1);
  // The outside link sorts among the files, after Zeta/, and is shown although its name is not of
  // class 1.
  EXPECT_EQ(shown(), (std::vector<std::string>{"..", "A/", "b/", "inside/", "Zeta/", "away@", "game.92p",
                                               "GAME2.92P", "_x.92p"}));
  EXPECT_TRUE(ListingOrder[3]->is_directory);
  EXPECT_FALSE(ListingOrder[5]->is_directory);
  EXPECT_TRUE(ListingOrder[5]->outside_link);
  char* names[8] = {};
  ASSERT_EQ(list_subdirectories(temp_.str().c_str(), 8, names), 4);
  EXPECT_STREQ(names[2], "inside/");
  for (char* name : names) std::free(name);
  std::snprintf(HomeDir, sizeof HomeDir, "%s", saved_home);
}

TEST(FileListingCapacity, AFullDirectoryIsCutAtTheListingsCapacity) {
  TempDir temp;
  for (int i = 0; i < LISTING_CAPACITY + 40; ++i) touch(temp.path() / numbered('f', i, ".92p"));
  // One row goes to the parent and one to the note, which leaves 2046 for files.
  EXPECT_EQ(list_directory(temp.str().c_str(), calculator_class, 1), LISTING_CAPACITY);
  EXPECT_STREQ(ListingOrder[0]->name, "..");
  // The last row says how many were left out: 2048 + 40 files, 2046 shown.
  const BrowserEntry& last = *ListingOrder[LISTING_CAPACITY - 1];
  EXPECT_TRUE(last.note);
  EXPECT_STREQ(last.name, "\xE2\x80\xA6 42 more not shown");
  EXPECT_FALSE(ListingOrder[LISTING_CAPACITY - 2]->note);

  static char* names[LISTING_CAPACITY];
  for (int i = 0; i < LISTING_CAPACITY + 40; ++i) fs::create_directory(temp.path() / numbered('d', i, ""));
  // Asks for 100 more than a listing holds. With 2088 folders present, the count still stops at
  // 2048.
  const int n = list_subdirectories(temp.str().c_str(), LISTING_CAPACITY + 100, names);
  EXPECT_EQ(n, LISTING_CAPACITY);
  for (int i = 0; i < n; ++i) std::free(names[i]);
}

struct OrderCase {
  const char* a;
  bool a_directory;
  const char* b;
  bool b_directory;
  int sign;  // of compare_entries(a, b)
};

TEST(SortOrder, ComparesLikeTheBrowserShowsThem) {
  const OrderCase cases[] = {
      {"zz/", true, "a", false, -1},          // directories before files
      {"b", false, "A", false, 1},            // letters ignore case
      {"abc", false, "ABC", false, 0},
      {"a", false, "_", false, -1},           // "a" sorts as "A", before "_"
      {"ab", false, "abc", false, -1},        // the shorter name first
      {"\xc3z", false, "z", false, -1},       // bytes from 0x80 count as negative
      {"\x81" "a", false, "\x81" "B", false, 1},  // second byte of a pair keeps its case
      {"\xe0" "b", false, "\xe0" "B", false, 1},
      {"\x81", false, "\x81", false, 0},      // a lead byte at the end
  };
  // In the pair case, a is 0x61 and B is 0x42, so a sorts later. Had the second byte been
  // capitalized, A would come before B and the sign would flip.
  for (const OrderCase& c : cases) {
    BrowserEntry a{c.a_directory, false, false, {}};
    BrowserEntry b{c.b_directory, false, false, {}};
    std::strcpy(a.name, c.a);
    std::strcpy(b.name, c.b);
    const int result = compare_entries(a, b);
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    // Swapping the two entries must flip the sign, and equal names must stay equal, or sorting
    // with this comparison would be unreliable.
    const int reverse = compare_entries(b, a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << c.b << " vs " << c.a;
  }
}

}  // namespace
