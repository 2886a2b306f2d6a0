// The real main menu runs inside dispatch_input (at its first call and on
// SELECT) and waits for buttons. In-process tests that pass through it queue
// the events that leave it at once.
#pragma once
#include <SDL.h>

#include <cstdlib>

#include "input/dispatch.h"
#include "menus/main_menu.h"

namespace test_support {

// Queues: events that hold nothing (taken by the polls of the first
// dispatch call and by the menu's wait for release; extras are harmless
// empty samples), then Y pressed and released, which closes the menu.
// Starts SDL's dummy video driver when nothing has started SDL yet, and
// lets the dispatch open the real menu as the program does.
inline void queue_leaving_main_menu() {
  MainMenuHook = run_main_menu;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) std::abort();
  }
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  for (int i = 0; i < 3; ++i) SDL_PushEvent(&event);
  for (bool down : {true, false}) {
    event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = 42;  // Y
    SDL_PushEvent(&event);
  }
}

}  // namespace test_support
