// A private X server for tests that open a real window: Xvfb picks a free
// display itself and reports its number.
#pragma once
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

inline bool have_xvfb_and_xdotool() {
  return std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") == 0;
}

class XDisplay {
 public:
  // Starts Xvfb with a screen of the given size ("640x480x24"); false when
  // it does not come up. The number file goes into dir. Tests on a busy
  // machine start and stop many servers at once: a number just given up by
  // a server still shutting down can be handed out again while the old one
  // holds it, so the new server is asked for its size before it is used,
  // and another is started when it does not answer as itself.
  bool start(const std::filesystem::path& dir, const std::string& screen) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (start_once(dir, screen) && answers_as(screen)) return true;
      stop();
      number_ = -1;
      usleep(200000);
    }
    return false;
  }
  // Waits until the server is gone, so that the next one started here
  // cannot lose its socket to this one's clean-up.
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      for (int i = 0; i < 100 && kill(pid_, 0) == 0; ++i) usleep(50000);
    }
    pid_ = -1;
  }
  ~XDisplay() { stop(); }

  std::string name() const {
    char text[16];
    std::snprintf(text, sizeof text, ":%d", number_);
    return text;
  }
  // For a command line: the display, and ctest's dummy driver kept out.
  std::string env() const { return "env -u SDL_VIDEODRIVER DISPLAY=" + name(); }

 private:
  bool start_once(const std::filesystem::path& dir, const std::string& screen) {
    std::filesystem::path number_file = dir / "display.txt";
    std::filesystem::remove(number_file);
    // Only the abstract socket: a file in /tmp/.X11-unix can be removed by
    // another server's clean-up on the same number, the abstract name not.
    std::string command = "sh -c 'Xvfb -displayfd 3 -screen 0 " + screen + " -nolisten tcp -nolisten unix 3>" +
                          number_file.string() + " >/dev/null 2>&1 & echo $!'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    if (std::fscanf(p, "%d", &pid_) != 1) pid_ = -1;
    pclose(p);
    for (int i = 0; i < 200 && number_ < 0 && pid_ > 0; i++) {
      std::ifstream in(number_file);
      std::stringstream text;
      text << in.rdbuf();
      std::string s = text.str();
      if (!s.empty() && s.back() == '\n')
        number_ = std::atoi(s.c_str());
      else
        usleep(50000);
    }
    return number_ >= 0;
  }
  // The first screen's size as the server on our number reports it, the
  // same as asked for: "1024x768x24" gives "1024 768".
  bool answers_as(const std::string& screen) const {
    std::string want = screen.substr(0, screen.find('x')) + " " +
                       screen.substr(screen.find('x') + 1, screen.find('x', screen.find('x') + 1) - screen.find('x') - 1);
    std::string command = "DISPLAY=" + name() + ".0 timeout 10 xdotool getdisplaygeometry 2>/dev/null";
    std::string got;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buffer[64];
      while (std::fgets(buffer, sizeof buffer, p)) got += buffer;
      pclose(p);
    }
    return got.rfind(want, 0) == 0;
  }

  int pid_ = -1;
  int number_ = -1;
};

}  // namespace test_support
