/* The part of SDL_image that pocket92 uses, for the console's static build:
 * PNG pictures only, read with libpng. */
#ifndef POCKET92_CONSOLE_SDL_IMAGE_H
#define POCKET92_CONSOLE_SDL_IMAGE_H

#include "SDL.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A new surface holding the PNG picture at path, or NULL with the reason
 * for SDL_GetError. */
SDL_Surface* IMG_Load(const char* path);

#define IMG_GetError SDL_GetError

#ifdef __cplusplus
}
#endif

#endif
