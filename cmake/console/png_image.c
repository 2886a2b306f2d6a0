/* IMG_Load for the console's static build: PNG pictures through libpng's
 * simplified reader, as 32-bit surfaces. A picture with an alpha channel (or
 * a transparent colour) blends when blitted, as SDL_image's do; an opaque one
 * is copied. */
#include "SDL_image.h"

#include <png.h>
#include <string.h>

SDL_Surface* IMG_Load(const char* path) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    SDL_SetError("%s: %s", path, image.message);
    return NULL;
  }
  int alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_RGBA;
  /* Bytes R, G, B, A in memory whatever the byte order of a word. */
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
  Uint32 rmask = 0x000000ff, gmask = 0x0000ff00, bmask = 0x00ff0000, amask = 0xff000000;
#else
  Uint32 rmask = 0xff000000, gmask = 0x00ff0000, bmask = 0x0000ff00, amask = 0x000000ff;
#endif
  SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, (int)image.width, (int)image.height, 32, rmask, gmask,
                                              bmask, alpha ? amask : 0);
  if (!surface) {
    png_image_free(&image);
    return NULL;
  }
  if (!png_image_finish_read(&image, NULL, surface->pixels, surface->pitch, NULL)) {
    SDL_SetError("%s: %s", path, image.message);
    png_image_free(&image);
    SDL_FreeSurface(surface);
    return NULL;
  }
  if (alpha) SDL_SetAlpha(surface, SDL_SRCALPHA, SDL_ALPHA_OPAQUE);
  return surface;
}
