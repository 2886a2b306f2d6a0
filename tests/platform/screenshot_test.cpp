/*
 * Saves the screen as PNG files and reads them back with libpng to check colours, row order, file
 * numbering and failures. Paths are relative to the data copy that the fixture enters, and each
 * test starts with an empty scr folder and the counter at 0. Tests either call
 * write_png_screenshot with a name of their own or go through take_screenshot, which picks the
 * name from screenshot_counter. The failure tests also check what is left behind: the old picture,
 * the counter and the folder's contents.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/screen.h"
#include "platform/screenshot.h"
#include "screen_fixture.h"
#include "tests/support/file_size_limit.h"

namespace {

struct Picture {
  int width = 0, height = 0, colour_type = -1, bit_depth = 0;
  std::vector<png_byte> rgb;
};

// Reads a PNG back with libpng; false if it is not a readable PNG.
bool read_png(const char* path, Picture& out) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, so a damaged file ends here and both
  // the reader and the file are released. The fields of out may already be partly filled by then,
  // so they count only when true is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.colour_type = png_get_color_type(png, info);
  out.bit_depth = png_get_bit_depth(png, info);
  size_t row_bytes = png_get_rowbytes(png, info);
  // Rows follow one another without gaps. For 8-bit RGB a row of 400 pixels takes 1200 bytes, and
  // the tests index the data on that basis.
  out.rgb.assign(row_bytes * out.height, 0);
  for (int y = 0; y < out.height; ++y) png_read_row(png, out.rgb.data() + y * row_bytes, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

class Screenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::open_screen();
    // Files from an earlier test would change the next free number, so the folder is made anew.
    std::filesystem::remove_all("scr");
    std::filesystem::create_directory("scr");
    screenshot_counter = 0;
  }
};

TEST_F(Screenshot, ColoursAreTheFiveSixFiveBitsShiftedUp) {
  struct Case {
    int r, g, b;
    png_byte want_r, want_g, want_b;
  };
  // The lost low bits stay zero and are not filled from the high ones. For 181, 211, 242: 181 >> 3
  // = 22 gives 176, 211 >> 2 = 52 gives 208, and 242 >> 3 = 30 gives 240. White therefore reads
  // back as 248, 252, 248.
  for (Case k : {Case{255, 255, 255, 248, 252, 248}, Case{0, 0, 0, 0, 0, 0}, Case{181, 211, 242, 176, 208, 240},
                 Case{255, 0, 128, 248, 0, 128}}) {
    fill_screen(map_rgb(k.r, k.g, k.b));
    ASSERT_EQ(write_png_screenshot("scr/shot.png"), 0);
    Picture p;
    ASSERT_TRUE(read_png("scr/shot.png", p));
    EXPECT_EQ(p.width, 400);
    EXPECT_EQ(p.height, 240);
    EXPECT_EQ(p.colour_type, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(p.bit_depth, 8);
    ASSERT_EQ(p.rgb.size(), 400u * 240 * 3);
    for (size_t i = 0; i < p.rgb.size(); i += 3) {
      ASSERT_EQ(p.rgb[i], k.want_r) << k.r << " at " << i / 3;
      ASSERT_EQ(p.rgb[i + 1], k.want_g) << k.g << " at " << i / 3;
      ASSERT_EQ(p.rgb[i + 2], k.want_b) << k.b << " at " << i / 3;
    }
  }
}

TEST_F(Screenshot, RowsAreWrittenTopDown) {
  fill_screen(map_rgb(0, 0, 0));
  // Zero extents paint a single pixel: red at the top right, blue at the bottom left. A picture
  // written upside down would swap their rows.
  fill_rect(399, 0, 0, 0, map_rgb(255, 0, 0), 0);
  fill_rect(0, 239, 0, 0, map_rgb(0, 0, 255), 0);
  ASSERT_EQ(write_png_screenshot("scr/shot.png"), 0);
  Picture p;
  ASSERT_TRUE(read_png("scr/shot.png", p));
  // Byte 1197 is the red of the last pixel in the first row; the next check takes the blue of the
  // first pixel in the last row.
  EXPECT_EQ(p.rgb[399 * 3], 248);
  EXPECT_EQ(p.rgb[(239 * 400) * 3 + 2], 248);
  EXPECT_EQ(p.rgb[0], 0);
}

TEST_F(Screenshot, NumbersGoOnFromTheHighestFileAndNeverReplaceOne) {
  const struct {
    // Files present beforehand and the number expected next. Numbers are compared as numbers, not
    // as text, and only names of the form screenshot_N.png count: in the last case 40, 99 and 70
    // are passed over and 12 leads to 13.
    std::vector<const char*> there;
    int next;
  } cases[] = {
      {{}, 0},
      {{"screenshot_3.png"}, 4},
      {{"screenshot_9.png", "screenshot_2.png"}, 10},
      {{"screenshot_12.png", "screenshot_40.jpg", "screenshot_x.png", "screenshot_99.png.bak", "other_70.png"}, 13},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all("scr");
    std::filesystem::create_directory("scr");
    for (const char* name : c.there) std::ofstream(std::string("scr/") + name) << "mine";
    EXPECT_EQ(next_screenshot_number(), c.next) << (c.there.empty() ? "none" : c.there[0]);
  }

  // Past 9, and over a picture that appeared meanwhile (another run).
  std::filesystem::remove_all("scr");
  std::filesystem::create_directory("scr");
  screenshot_counter = next_screenshot_number();
  for (int i = 0; i < 11; ++i) take_screenshot();
  std::ofstream("scr/screenshot_20.png") << "mine";
  take_screenshot();
  // Eleven pictures took 0 to 10 and left the counter at 11. File 20 then appeared, so the next
  // picture went past it to 21, and the counter now stands at 22.
  EXPECT_EQ(screenshot_counter, 22);
  for (int n = 0; n < 11; ++n) EXPECT_TRUE(std::filesystem::exists("scr/screenshot_" + std::to_string(n) + ".png")) << n;
  EXPECT_TRUE(std::filesystem::exists("scr/screenshot_21.png"));
  std::ifstream kept("scr/screenshot_20.png");
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "mine");
}

// A failed screenshot says so and keeps its number for the next try.
TEST_F(Screenshot, FailuresAreReportedAndKeepTheNumber) {
  std::filesystem::remove_all("scr");
  testing::internal::CaptureStderr();
  EXPECT_EQ(take_screenshot(), 1);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("screenshot_0.png"), std::string::npos) << said;
  EXPECT_EQ(screenshot_counter, 0);
  // The missing folder is not created on the way; the user is told of the failure instead.
  EXPECT_FALSE(std::filesystem::exists("scr"));
  const char* reason = nullptr;
  EXPECT_EQ(write_png_screenshot("no/such/folder/shot.png", &reason), 1);
  ASSERT_NE(reason, nullptr);
  // The reason argument may be left out, and the result is the same.
  EXPECT_EQ(write_png_screenshot("no/such/folder/shot.png"), 1);
  // A FIFO or a device under the name is refused at once, never waited for
  // nor written to.
  std::filesystem::create_directories("scr");
  ASSERT_EQ(mkfifo("scr/pipe.png", 0600), 0);
  EXPECT_EQ(write_png_screenshot("scr/pipe.png"), 1);
  int reader = open("scr/pipe.png", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // With a reader present, opening the FIFO for writing would succeed at once, so the refusal has
  // to come from the kind of file. Without a reader, as in the call before, a plain open would
  // wait.
  EXPECT_EQ(write_png_screenshot("scr/pipe.png"), 1);
  char byte;
  EXPECT_LE(read(reader, &byte, 1), 0) << "nothing went into the FIFO";
  close(reader);
  EXPECT_EQ(write_png_screenshot("/dev/null"), 1);
}

TEST_F(Screenshot, WriteErrorsInsideLibpngDoNotEndTheProgram) {
  // Noise does not compress, so the writes pass the file-size limit while
  // libpng is still writing rows and it raises its error.
  uint32_t seed = 12345;
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      // A fixed seed gives the same noise on each run. The product wraps at 32 bits, and the upper
      // half is used as the pixel.
      seed = seed * 1103515245u + 12345u;
      *pixel_at(x, y) = static_cast<Colour>(seed >> 16);
    }
  // An older picture under the name stays whole.
  ASSERT_EQ(write_png_screenshot("scr/full.png"), 0);
  const auto old_size = std::filesystem::file_size("scr/full.png");
  {
    FileSizeLimit limit(4096);
    EXPECT_EQ(write_png_screenshot("scr/full.png"), 1);
  }
  // Both the size and a full read are checked, so neither a cut nor a replaced file would pass.
  EXPECT_EQ(std::filesystem::file_size("scr/full.png"), old_size);
  Picture old;
  EXPECT_TRUE(read_png("scr/full.png", old));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("scr"), std::filesystem::directory_iterator()), 1)
      << "no temporary file is left";
  // And the next picture is written as usual.
  EXPECT_EQ(write_png_screenshot("scr/after.png"), 0);
  Picture p;
  EXPECT_TRUE(read_png("scr/after.png", p));
}

}  // namespace
