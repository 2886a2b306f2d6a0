/*
 * Draws rectangles, glyphs and text on the real screen surface and checks the result pixel by
 * pixel. Each fixture test starts from an opened, black screen, draws, and compares either the
 * list of changed pixels or a full snapshot with what it expects. The font and the background
 * picture are globals that tests replace, so the fixture saves them first and puts them back
 * afterwards. The window scale is checked by plain calls without a screen, and the failing
 * start-up runs in a child process because it ends the program.
 */
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/font_6x10.h"
#include "platform/screen.h"
#include "app/version.h"
#include "platform/lcd_picture.h"
#include "screen_fixture.h"
#include "machine/lcd.h"

using host_test::pixel;

namespace {

// The surface is opened once and shared by the tests of the program, so SetUp paints it black each
// time. Without that, pixels from one test would turn up in the changed() list of the next.
class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::open_screen();
    saved_font = font;
    saved_background = BackgroundImage;
    black = map_rgb(0, 0, 0);
    fill_screen(black);
  }
  void TearDown() override {
    font = saved_font;
    BackgroundImage = saved_background;
  }

  // Pixels are stored row by row, so the one at (x, y) is element y * SCREEN_WIDTH + x, as the
  // background tests index it.
  std::vector<Colour> snapshot() const {
    std::vector<Colour> out;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
      for (int x = 0; x < SCREEN_WIDTH; ++x) out.push_back(pixel(x, y));
    return out;
  }

  // Every pixel that differs from fill.
  std::vector<std::pair<int, int>> changed(Colour fill) const {
    // The list runs row by row, left to right. Expected lists must be written in that order, since
    // the vectors are compared element by element.
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
      for (int x = 0; x < SCREEN_WIDTH; ++x)
        if (pixel(x, y) != fill) out.push_back({x, y});
    return out;
  }

  // A font whose every glyph is a solid 6x10 block, so that glyph cells
  // show where the layout put them.
  void use_solid_font() {
    // Static, because font keeps a pointer to it after this function returns. 0x3F sets the six
    // pixel bits of each row.
    static uint8_t solid[FONT_6X10_BYTES];
    std::memset(solid, 0x3F, sizeof solid);
    font = {solid, 6, 10};
  }

  Font saved_font{};
  SDL_Surface* saved_background = nullptr;
  Colour black = 0;
};

using Cells = std::vector<std::pair<int, int>>;

// Without --scale a desktop window takes the largest of 1 to 3 that fits,
// with room for the frame and the panels; a small display gets 1.
TEST(WindowScale, TheLargestThatFitsUpToThree) {
  // The limits agree with 400 * scale + 32 across and 240 * scale + 96 down: scale 3 needs 1232 x
  // 816 and scale 2 needs 832 x 576. Both must fit, so 1280 x 720 is wide enough for 3 but only
  // high enough for 2. A display smaller than the screen itself still gets 1.
  const struct {
    int width, height, scale;
  } cases[] = {
      {3840, 2160, 3}, {1920, 1080, 3}, {1232, 816, 3},  // 3 just fits
      {1231, 816, 2},  {1232, 815, 2},  {1280, 720, 2},   // one pixel short, or too low
      {832, 576, 2},   {831, 576, 1},   {800, 480, 1},   {320, 240, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fitting_window_scale(c.width, c.height), c.scale) << c.width << "x" << c.height;
}

TEST_F(Screen, OpensTheScreenInSixteenBitFiveSixFive) {
  ASSERT_NE(ScreenSurface, nullptr);
  EXPECT_EQ(ScreenSurface->w, 400);
  EXPECT_EQ(ScreenSurface->h, 240);
  EXPECT_EQ(ScreenSurface->format->BitsPerPixel, 16);
  EXPECT_EQ(map_rgb(255, 255, 255), 0xFFFF);
  // Red fills the top five of sixteen bits, which gives 0xF800.
  EXPECT_EQ(map_rgb(255, 0, 0), 0xF800);
  ASSERT_NE(LcdSurface, nullptr);
  EXPECT_EQ(LcdSurface->w, 240);
  EXPECT_EQ(LcdSurface->h, 128);
  EXPECT_EQ(LcdSurface->format->Gmask, ScreenSurface->format->Gmask);
}

TEST_F(Screen, FillRectCoversTheInclusiveArea) {
  Colour c = map_rgb(255, 255, 255);
  // The third and fourth arguments are the distance to the last column and row, not a size: 0, 0
  // paints one pixel, and 2, 1 paints three columns by two rows. The last argument selects
  // inversion.
  fill_rect(10, 20, 0, 0, c, 0);
  EXPECT_EQ(changed(black), (Cells{{10, 20}}));

  fill_screen(black);
  fill_rect(10, 20, 2, 1, c, 0);
  EXPECT_EQ(changed(black), (Cells{{10, 20}, {11, 20}, {12, 20}, {10, 21}, {11, 21}, {12, 21}}));

  fill_screen(black);
  // A negative extent in either direction means an empty area, for the plain and for the inverted
  // rectangle.
  fill_rect(10, 20, -1, 5, c, 0);
  fill_rect(10, 20, 5, -1, c, 1);
  EXPECT_TRUE(changed(black).empty());
}

TEST_F(Screen, InvertedRectLeavesTheCornersAlone) {
  Colour c = map_rgb(255, 255, 255);
  // Columns 10 to 13 and rows 20 to 21 are covered. Both rows are edge rows, so each loses its
  // first and last pixel and only columns 11 and 12 change.
  fill_rect(10, 20, 3, 1, c, 1);
  EXPECT_EQ(changed(black), (Cells{{11, 20}, {12, 20}, {11, 21}, {12, 21}}));

  fill_screen(black);
  fill_rect(0, 0, 3, 3, c, 1);
  Cells expected;
  for (int y = 0; y <= 3; ++y)
    for (int x = 0; x <= 3; ++x)
      if (!((x == 0 || x == 3) && (y == 0 || y == 3))) expected.push_back({x, y});
  EXPECT_EQ(changed(black), expected);
}

TEST_F(Screen, InvertingTwiceRestoresThePicture) {
  show_menu_background();
  std::vector<Colour> before = snapshot();
  Colour c = map_rgb(0, 255, 255);
  fill_rect(48, 93, 80, 11, c, 1);
  // Shows that the first call did change something; otherwise the restored picture below would
  // prove nothing.
  EXPECT_NE(snapshot(), before);
  fill_rect(48, 93, 80, 11, c, 1);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Screen, RectanglesClipAtTheScreenEdges) {
  Colour c = map_rgb(255, 255, 255);
  fill_rect(396, 237, 100, 100, c, 0);
  // Columns 396 to 399 and rows 237 to 239 are what remains on the screen.
  EXPECT_EQ(changed(black).size(), 4u * 3u);
  EXPECT_EQ(pixel(399, 239), c);
  fill_screen(black);
  // Columns and rows -5..1: four pixels show, and (1, 1) is a cut corner.
  fill_rect(-5, -5, 6, 6, c, 1);
  EXPECT_EQ(changed(black), (Cells{{0, 0}, {1, 0}, {0, 1}}));
  // The start plus the extent is 4000000000, more than a 32-bit int holds, so clipping cannot rest
  // on that sum.
  fill_rect(2000000000, 10, 2000000000, 10, c, 0);
  BackgroundImage = nullptr;
  fill_screen(c);
  // Without a background picture the area is restored to black, which is why it shows up against
  // the white fill: columns 390 to 399 by rows 230 to 239.
  restore_rect(390, 230, 1000, 1000);
  EXPECT_EQ(changed(c).size(), 10u * 10u);
}

TEST_F(Screen, RestoreRectCopiesTheBackgroundPicture) {
  show_help_background();
  std::vector<Colour> picture = snapshot();
  Colour c = map_rgb(255, 0, 0);
  fill_screen(c);
  restore_rect(0, 15, 190, 200);
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      // The extents are inclusive here as in fill_rect: from column 0 to 190 and from row 15 to 15
      // + 200 = 215.
      bool inside = x <= 190 && y >= 15 && y <= 215;
      ASSERT_EQ(pixel(x, y), inside ? picture[y * SCREEN_WIDTH + x] : c) << x << "," << y;
    }

  BackgroundImage = nullptr;
  fill_screen(c);
  restore_rect(5, 5, 1, 1);
  EXPECT_EQ(pixel(5, 5), black);
  EXPECT_EQ(pixel(6, 6), black);
  EXPECT_EQ(changed(c).size(), 4u);
}

TEST_F(Screen, GlyphFlagsChooseWhichPixelsAreWritten) {
  Colour fg = map_rgb(255, 255, 255), bg = map_rgb(0, 0, 255), fill = map_rgb(0, 255, 0);
  const uint8_t* a = font.glyphs + 'A' * 10;
  struct Case {
    int draw_fg, draw_bg;
  };
  for (Case k : {Case{1, 1}, Case{1, 0}, Case{0, 1}, Case{0, 0}}) {
    fill_screen(fill);
    draw_glyph(100, 50, fg, bg, 'A' + 256, k.draw_fg, k.draw_bg);  // index taken modulo 256
    for (int j = 0; j < 10; ++j)
      for (int i = 0; i < 6; ++i) {
        // Bit 5 is the leftmost of the six columns, bit 0 the rightmost.
        bool set = (a[j] >> (5 - i)) & 1;
        Colour want = set ? (k.draw_fg ? fg : fill) : (k.draw_bg ? bg : fill);
        ASSERT_EQ(pixel(100 + i, 50 + j), want) << k.draw_fg << k.draw_bg << " at " << i << "," << j;
      }
    // The cell covers columns 100 to 105 and rows 50 to 59, so these two pixels lie just outside
    // it on either side.
    EXPECT_EQ(pixel(99, 50), fill);
    EXPECT_EQ(pixel(106, 59), fill);
  }
  // Clipped at the bottom right corner.
  draw_glyph(397, 235, fg, bg, 'A', 1, 1);
  // Pixel (399, 239) is column 2, row 4 of the glyph, hence byte 4 shifted by 5 - 2 = 3.
  EXPECT_EQ(pixel(399, 239), (a[4] >> 3) & 1 ? fg : bg);
}

TEST_F(Screen, TextShowsTheBackgroundPictureBetweenItsPixels) {
  show_menu_background();
  std::vector<Colour> picture = snapshot();
  Colour fill = map_rgb(255, 0, 255), colour = map_rgb(0, 255, 255);
  // The screen no longer shows the picture when the text is drawn, so the pixels between the
  // strokes can only come from BackgroundImage.
  fill_screen(fill);
  draw_text(50, 75, "Help", colour);
  const char* text = "Help";
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      bool in_text = x >= 50 && x < 50 + 24 && y >= 75 && y < 85;
      Colour want = fill;
      if (in_text) {
        int glyph = static_cast<uint8_t>(text[(x - 50) / 6]);
        bool set = (font.glyphs[glyph * 10 + (y - 75)] >> (5 - (x - 50) % 6)) & 1;
        want = set ? colour : picture[y * SCREEN_WIDTH + x];
      }
      ASSERT_EQ(pixel(x, y), want) << x << "," << y;
    }
}

TEST_F(Screen, TextWithoutBackgroundPictureHasBlackGround) {
  BackgroundImage = nullptr;
  Colour fill = map_rgb(255, 0, 255), colour = map_rgb(255, 255, 255);
  fill_screen(fill);
  draw_text(0, 0, "\x01", colour);
  int set = 0, clear = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 6; ++x) {
      if (pixel(x, y) == colour) ++set;
      if (pixel(x, y) == black) ++clear;
    }
  EXPECT_GT(set, 0);  // the tab glyph is visible
  // All 6 * 10 pixels of the cell are either text or black, so none of the magenta fill shows
  // through.
  EXPECT_EQ(set + clear, 60);
}

TEST_F(Screen, OpaqueTextUsesBothColours) {
  Colour fg = map_rgb(0, 0, 0), bg = map_rgb(181, 211, 242);
  fill_screen(map_rgb(255, 0, 0));
  draw_text_opaque(0, 0, " 42", fg, bg);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 18; ++x) ASSERT_TRUE(pixel(x, y) == fg || pixel(x, y) == bg);
  // Three glyphs of 6 pixels end at column 17, and the cells end at row 9. The next column and row
  // keep the fill.
  EXPECT_EQ(pixel(18, 0), map_rgb(255, 0, 0));
  EXPECT_EQ(pixel(0, 10), map_rgb(255, 0, 0));
}

TEST_F(Screen, TextWrapsBeforeColumn394) {
  use_solid_font();
  Colour c = map_rgb(255, 255, 255);
  draw_text_opaque(0, 0, std::string(70, 'x').c_str(), c, black);
  // 66 glyphs on the first line (the last at x = 390), four on the second.
  for (int x = 0; x < 400; ++x) {
    // The pen moves 6 per glyph and wraps when it is at 394 or more. After 66 glyphs it is at 396,
    // so the remaining four go to the next line and cover 4 * 6 = 24 columns.
    ASSERT_EQ(pixel(x, 0), x < 396 ? c : black) << x;
    ASSERT_EQ(pixel(x, 10), x < 24 ? c : black) << x;
  }
  EXPECT_EQ(pixel(0, 20), black);

  // A text started further right wraps back to its own start.
  fill_screen(black);
  // Glyphs at 380, 386 and 392 (the pen at 392 is still below 394).
  draw_text_opaque(380, 100, "xxxx", c, black);
  // The third glyph covers columns 392 to 397. The fourth goes back to 380, ten rows lower.
  EXPECT_EQ(pixel(397, 100), c);
  EXPECT_EQ(pixel(398, 100), black);
  EXPECT_EQ(pixel(380, 110), c);
  EXPECT_EQ(pixel(385, 110), c);
  EXPECT_EQ(pixel(386, 110), black);
}

TEST_F(Screen, TextStopsOnceTheLineStartReachesRow234) {
  use_solid_font();
  Colour c = map_rgb(255, 255, 255);
  // From y = 220 the second line (y = 230) is drawn, the third is not.
  draw_text_opaque(0, 220, std::string(200, 'x').c_str(), c, black);
  EXPECT_EQ(pixel(395, 230), c);
  EXPECT_EQ(pixel(395, 239), c);
  // Two lines of 66 solid glyphs with 60 pixels each. Two hundred glyphs would need four lines.
  EXPECT_EQ(changed(black).size(), 2u * 66 * 60);

  // From y = 234 only the first glyph, clipped at the bottom.
  fill_screen(black);
  draw_text_opaque(10, 234, "xxxx", c, black);
  EXPECT_EQ(changed(black).size(), 6u * 6);
  fill_screen(black);
  draw_text_opaque(10, 250, "xxxx", c, black);
  // The last of these glyphs reaches columns 0 to 3, but its rows run from -20 to -11, all above
  // the screen.
  draw_text_opaque(-20, -20, "xxxx", c, black);
  EXPECT_TRUE(changed(black).empty());
}

TEST_F(Screen, UtfEightPairsBecomeOneLatinOneGlyph) {
  struct Case {
    uint8_t lead, next, glyph;
  };
  // After 0xC2 the second byte is the Latin-1 code itself; after 0xC3 it is that byte plus 64, so
  // 0xA9 gives 169 + 64 = 233. The second byte is not checked, as 0x41 shows. Any other lead byte
  // here gives 0, meaning no pair.
  for (Case k : {Case{0xC2, 0xB0, 176}, Case{0xC3, 0xA9, 233}, Case{0xC3, 0x80, 192}, Case{0xC2, 0x41, 0x41},
                 Case{0xC4, 0x80, 0}, Case{'a', 'b', 0}})
    EXPECT_EQ(latin1_from_utf8_pair(k.lead, k.next), k.glyph) << int(k.lead) << " " << int(k.next);

  // Draw the same text as text and as single glyphs, and compare.
  struct Text {
    const char* bytes;
    std::vector<int> glyphs;
  };
  Colour fg = map_rgb(255, 255, 255);
  // The literal is split before "b" because a hex escape takes in all hex digits that follow, and
  // b is one. A lone 0xC3 at the end, or bytes that form no pair, are drawn as single Latin-1
  // glyphs.
  for (const Text& t : {Text{"\xC3\xA9", {233}}, Text{"a\xC2\xB0" "b", {'a', 176, 'b'}}, Text{"x\xC3", {'x', 195}},
                        Text{"\xE9\xC4", {0xE9, 0xC4}}}) {
    fill_screen(black);
    draw_text_opaque(0, 0, t.bytes, fg, black);
    std::vector<Colour> drawn = snapshot();
    fill_screen(black);
    for (size_t i = 0; i < t.glyphs.size(); ++i) draw_glyph(6 * static_cast<int>(i), 0, fg, black, t.glyphs[i], 1, 1);
    EXPECT_EQ(drawn, snapshot()) << t.bytes;
  }
}

TEST_F(Screen, SplashShowsTheVersionInGrey) {
  draw_splash(POCKET92_VERSION);
  EXPECT_NE(BackgroundImage, nullptr);
  Colour grey = map_rgb(160, 160, 160);
  // Written out apart from POCKET92_VERSION, so a new version number must be entered here too, and
  // the loop bound of 5 must match its length.
  const char* version = "1.1.0";
  for (int g = 0; g < 5; ++g)
    for (int j = 0; j < 10; ++j)
      for (int i = 0; i < 6; ++i)
        if ((font.glyphs[version[g] * 10 + j] >> (5 - i)) & 1) {
          // Only the set pixels are compared, since the splash picture may show any colour between
          // them.
          ASSERT_EQ(pixel(180 + 6 * g + i, 224 + j), grey);
        }
}

TEST_F(Screen, ClearToEmulationBackgroundUsesTheLcdColour) {
  lcd_background_colour = map_rgb(181, 211, 242);
  clear_to_emulation_background();
  EXPECT_TRUE(changed(lcd_background_colour).empty());
}

TEST(ScreenStart, MissingPictureEndsStartUpWithCodeOne) {
  char pattern[] = "/tmp/pocket92-nopictures-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  ASSERT_EQ(chdir(pattern), 0);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  // The exit happens in a child process, so the test program goes on. The working directory does
  // change here; open_screen enters the data copy on each call, so later fixture tests find their
  // files again.
  EXPECT_EXIT(init_screen(), ::testing::ExitedWithCode(1), "");
  rmdir(pattern);
}

}  // namespace
