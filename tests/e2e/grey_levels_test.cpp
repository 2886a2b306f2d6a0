// Grey levels end to end: 68000 images of ours move the LCD address between
// planes of bands as games do, the program runs them headless, and the
// shades are read back from screenshots taken several frames apart.
#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "firmware_fixture.h"
#include "platform/lcd_picture.h"

using namespace e2e;

namespace {

// A screenshot as 0xRRGGBB per screen pixel.
struct Shot {
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;
  uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
};

Shot load_shot(const fs::path& path) {
  Shot shot;
  SDL_Surface* s = IMG_Load(path.string().c_str());
  EXPECT_NE(s, nullptr) << path << ": " << IMG_GetError();
  if (!s) return shot;
  shot.w = s->w;
  shot.h = s->h;
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; y++)
    for (int x = 0; x < s->w; x++) {
      const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
      uint32_t value = 0;
      for (int b = 0; b < s->format->BytesPerPixel; b++) value |= static_cast<uint32_t>(p[b]) << (8 * b);
      uint8_t r, g, bl;
      SDL_GetRGB(value, s->format, &r, &g, &bl);
      shot.rgb.push_back(static_cast<uint32_t>(r) << 16 | g << 8 | bl);
    }
  SDL_UnlockSurface(s);
  SDL_FreeSurface(s);
  return shot;
}

// How dark a colour is between the LCD background (0) and black (1).
double darkness(uint32_t rgb, uint32_t background) {
  auto sum = [](uint32_t c) { return static_cast<double>((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)); };
  return 1.0 - sum(rgb) / sum(background);
}

// Screen pixels inside the LCD rectangle x0..x1, y0..y1, kept three LCD
// pixels from its edges: a grid of five across and three down, in a render
// mode.
std::vector<std::pair<int, int>> region_points(int mode, int x0, int x1, int y0, int y1) {
  const LcdPlacement* p = lcd_placement(mode);
  std::vector<std::pair<int, int>> points;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 5; ++j) {
      int lcd_y = y0 + 3 + i * (y1 - y0 - 6) / 2, lcd_x = x0 + 3 + j * (x1 - x0 - 6) / 4;
      points.push_back({p->x + (2 * lcd_x + 1) * p->w / 480, p->y + (2 * lcd_y + 1) * p->h / 256});
    }
  return points;
}

// Band `band` of `count` horizontal bands over the LCD's 128 rows.
std::vector<std::pair<int, int>> band_points(int mode, int band, int count) {
  int rows = 128 / count;
  return region_points(mode, 0, 239, band * rows, band * rows + rows - 1);
}

// The one colour of a region in every screenshot (a failure if not), as its
// darkness.
double steady_shade(const std::vector<Shot>& shots, const std::vector<std::pair<int, int>>& points,
                    uint32_t background, const char* what) {
  uint32_t colour = shots[0].at(points[0].first, points[0].second);
  for (const Shot& s : shots)
    for (auto [x, y] : points)
      if (s.at(x, y) != colour) {
        ADD_FAILURE() << what << " at " << x << "," << y << ": one shade over it and from one picture to the next";
        return -1;
      }
  return darkness(colour, background);
}

std::string listed(const std::vector<double>& shades) {
  std::ostringstream shown;
  for (double d : shades) shown << ' ' << d;
  return shown.str();
}

enum class Expect {
  Exact,     // share k / (levels - 1) of the way to black
  Ordered,   // distinct shades, darker with the level
  TwoTone,   // background and black only, black where `lit` says
};

struct GreyCase {
  const char* name;   // the test's name: image, mode, setting
  const char* image;  // a grey test image of the build
  int mode;           // render mode
  bool grey;          // ti92_grey_levels
  int bands;          // bands in the picture
  Expect expect;
  unsigned lit;       // TwoTone: bit b set when band b is black
};

const GreyCase Cases[] = {
    {"FourLevelsPhase0Normal", "four_phase0", 0, true, 4, Expect::Exact, 0},
    {"FourLevelsPhase0Width", "four_phase0", 1, true, 4, Expect::Exact, 0},
    {"FourLevelsPhase0X125", "four_phase0", 2, true, 4, Expect::Exact, 0},
    {"FourLevelsPhase0Max", "four_phase0", 3, true, 4, Expect::Exact, 0},
    {"FourLevelsPhase1Normal", "four_phase1", 0, true, 4, Expect::Exact, 0},
    {"FourLevelsPhase1Max", "four_phase1", 3, true, 4, Expect::Exact, 0},
    {"FourLevelsPhase2Normal", "four_phase2", 0, true, 4, Expect::Exact, 0},
    {"FourLevelsPhase2X125", "four_phase2", 2, true, 4, Expect::Exact, 0},
    {"EightLevelsNormal", "eight", 0, true, 8, Expect::Exact, 0},
    {"EightLevelsWidth", "eight", 1, true, 8, Expect::Exact, 0},
    {"EightLevelsX125", "eight", 2, true, 8, Expect::Exact, 0},
    {"EightLevelsMax", "eight", 3, true, 8, Expect::Exact, 0},
    // Now and then the game masks its interrupts over one flip.
    {"FourLevelsMissingFlipsNormal", "four_missed", 0, true, 4, Expect::Exact, 0},
    {"EightLevelsMissingFlipsX125", "eight_missed", 2, true, 8, Expect::Exact, 0},
    {"TimerFlipNormal", "four_timer", 0, true, 4, Expect::Ordered, 0},
    {"TimerFlipMax", "four_timer", 3, true, 4, Expect::Ordered, 0},
    // One move of the address: no grey ghost left a second later.
    {"OneChangeLeavesNoGhostNormal", "once", 0, true, 4, Expect::TwoTone, 0b1100},
    {"OneChangeLeavesNoGhostMax", "once", 3, true, 4, Expect::TwoTone, 0b1100},
    // Off: lit in any plane is black, as without grey levels.
    {"SettingOffFourLevelsNormal", "four_phase0", 0, false, 4, Expect::TwoTone, 0b1110},
    {"SettingOffFourLevelsMax", "four_phase1", 3, false, 4, Expect::TwoTone, 0b1110},
};

void PrintTo(const GreyCase& c, std::ostream* out) { *out << c.image << " in mode " << c.mode; }

class GreyLevels : public FirmwareRun, public ::testing::WithParamInterface<GreyCase> {};

TEST_P(GreyLevels, ShadesAreDistinctOrderedAndSteady) {
  const GreyCase& c = GetParam();
  fs::copy_file(BUILD / "tests/grey" / (std::string(c.image) + ".rom"), home / "ti92.rom",
                fs::copy_options::overwrite_existing);
  write_text(home / "ti92.cfg",
             "ti92_render_mode=" + std::to_string(c.mode) + "\nti92_grey_levels=" + (c.grey ? "1" : "0") + "\n");
  // Three screenshots, 6, 10 and 17 composed images (of 48 ticks) apart.
  ASSERT_EQ(run("wait ticks 1229\nscreenshot scr/a.png\nwait ticks 297\nscreenshot scr/b.png\nwait ticks 492\n"
                "screenshot scr/c.png\nwait ticks 829\nscreenshot scr/d.png\nquit\n"),
            0)
      << read_text(home / "output.txt");
  std::vector<Shot> shots;
  for (const char* name : {"scr/a.png", "scr/b.png", "scr/c.png", "scr/d.png"}) shots.push_back(load_shot(home / name));
  for (const Shot& s : shots) ASSERT_EQ(s.w * s.h, 400 * 240);

  const LcdPlacement* p = lcd_placement(c.mode);
  // The border in the modes that have one, else the picture's band 0 (never
  // lit in any plane), is the background colour.
  uint32_t background = p->clear ? shots[0].at(0, 239) : shots[0].at(band_points(c.mode, 0, c.bands)[0].first,
                                                                      band_points(c.mode, 0, c.bands)[0].second);
  EXPECT_EQ(background, 0xB0D0F0u) << "the LCD background, 181 211 242 in 16 bits";

  std::vector<double> shade;
  for (int band = 0; band < c.bands; ++band)
    shade.push_back(steady_shade(shots, band_points(c.mode, band, c.bands), background,
                                 ("band " + std::to_string(band)).c_str()));
  ASSERT_FALSE(HasFailure());
  const std::string shades = listed(shade);
  RecordProperty("shades", shades);

  switch (c.expect) {
    case Expect::Exact:
      for (int band = 0; band < c.bands; ++band)
        EXPECT_NEAR(shade[band], static_cast<double>(band) / (c.bands - 1), 0.03) << "band " << band << ":" << shades;
      break;
    case Expect::Ordered:
      for (int band = 1; band < c.bands; ++band)
        EXPECT_GT(shade[band], shade[band - 1] + 0.1) << "band " << band << ":" << shades;
      EXPECT_EQ(shade[0], 0.0) << shades;
      EXPECT_NEAR(shade[c.bands - 1], 1.0, 0.001) << shades;
      break;
    case Expect::TwoTone:
      for (const Shot& s : shots)
        for (int y = p->y; y < p->y + p->h; ++y)
          for (int x = p->x; x < p->x + p->w; ++x)
            ASSERT_TRUE(s.at(x, y) == background || s.at(x, y) == 0) << x << "," << y << ": " << std::hex << s.at(x, y);
      for (int band = 0; band < c.bands; ++band)
        EXPECT_EQ(shade[band] == 1.0, (c.lit >> band & 1) != 0) << "band " << band << ":" << shades;
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GreyLevels, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<GreyCase>& info) { return std::string(info.param.name); });

// A black-and-white program looks the same, pixel for pixel, with the
// setting on and off: our firmware typing, caught also just after a key.
TEST_F(FirmwareRun, BlackAndWhiteIsTheSameWithGreyLevelsOnAndOff) {
  const std::string script =
      "wait 1500\ntap X\nwait 100\ntap A\nwait 20\nscreenshot scr/a.png\ntap RIGHT\nwait 30\ntap A\nwait 45\n"
      "screenshot scr/b.png\ntap B\nwait 35\nscreenshot scr/c.png\nwait 500\nscreenshot scr/d.png\nquit\n";
  for (int mode : {0, 3}) {
    std::vector<std::string> pictures[2];
    for (int grey : {0, 1}) {
      write_text(home / "ti92.cfg",
                 "ti92_render_mode=" + std::to_string(mode) + "\nti92_grey_levels=" + std::to_string(grey) + "\n");
      fs::remove(home / "ti92.mem");
      ASSERT_EQ(run(script), 0) << read_text(home / "output.txt");
      for (const char* name : {"scr/a.png", "scr/b.png", "scr/c.png", "scr/d.png"})
        pictures[grey].push_back(read_text(home / name));
    }
    for (size_t i = 0; i < pictures[0].size(); ++i) {
      ASSERT_FALSE(pictures[0][i].empty());
      EXPECT_EQ(pictures[0][i], pictures[1][i]) << "mode " << mode << ", screenshot " << i;
    }
    EXPECT_NE(pictures[0][0], pictures[0][3]) << "the picture changed during the run";
  }
}

// Our firmware's grey test card, 2ND+F1 (L held: A, then UP): four bands of
// 0-3 above and eight of 0-7 below, in two render modes; any key goes back
// to the calculator's black and white.
TEST_F(FirmwareRun, TheGreyTestCardShowsFourAndEightLevels) {
  for (int mode : {0, 3}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    write_text(home / "ti92.cfg", "ti92_render_mode=" + std::to_string(mode) + "\n");
    fs::remove(home / "ti92.mem");
    ASSERT_EQ(run("wait 1500\ntap X\nwait 100\npress LTRIGGER\nwait 50\ntap A\nwait 50\ntap UP\nwait 50\n"
                  "release LTRIGGER\nwait 1000\nscreenshot scr/a.png\nwait 370\nscreenshot scr/b.png\nwait 590\n"
                  "screenshot scr/c.png\ntap DOWN\nwait 300\nscreenshot scr/after.png\nquit\n"),
              0)
        << read_text(home / "output.txt");
    std::vector<Shot> shots;
    for (const char* name : {"scr/a.png", "scr/b.png", "scr/c.png"}) shots.push_back(load_shot(home / name));
    Shot after = load_shot(home / "scr/after.png");
    ASSERT_EQ(after.w * after.h, 400 * 240);
    const LcdPlacement* p = lcd_placement(mode);
    const uint32_t background = 0xB0D0F0u;
    for (int levels : {4, 8}) {
      int width = 240 / levels, top = levels == 4 ? 0 : 64;
      std::vector<double> shade;
      for (int band = 0; band < levels; ++band)
        shade.push_back(steady_shade(shots, region_points(mode, band * width, band * width + width - 1, top, top + 63),
                                     background, ("band " + std::to_string(band)).c_str()));
      ASSERT_FALSE(HasFailure());
      RecordProperty(levels == 4 ? "four" : "eight", listed(shade));
      for (int band = 0; band < levels; ++band)
        EXPECT_NEAR(shade[band], static_cast<double>(band) / (levels - 1), 0.03)
            << levels << " levels, band " << band << ":" << listed(shade);
    }
    // Back at the calculator: its status line, black on the background.
    int grey_pixels = 0, black_pixels = 0;
    for (int y = p->y; y < p->y + p->h; ++y)
      for (int x = p->x; x < p->x + p->w; ++x) {
        uint32_t c = after.at(x, y);
        grey_pixels += c != 0 && c != background;
        black_pixels += c == 0;
      }
    EXPECT_EQ(grey_pixels, 0);
    EXPECT_GT(black_pixels, 1000);
  }
}

}  // namespace
