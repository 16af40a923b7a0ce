// SPDX-License-Identifier: MIT
// Loaded with LD_PRELOAD into a whole ORBFINE process by orbit_bench, to see
// the window from outside: every frame the window presents is told, one
// byte each, on the descriptor named by ORBIT_PRESENT_FD: 'C' for a frame
// with new content from the screen (a texture update came before it), 'P'
// for one presented again unchanged. Nothing else changes: each call goes
// on to SDL's own.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;

namespace {

int probeFd() {
  static const int fd = [] {
    const char* v = std::getenv("ORBIT_PRESENT_FD");
    return v != nullptr ? std::atoi(v) : -1;
  }();
  return fd;
}

bool textureUpdated = false;

// SDL's own function `name`. The programs load SDL with their window
// module, in the module's own scope, where RTLD_NEXT does not look: SDL
// is then asked directly.
void* real(const char* name) {
  if (void* f = dlsym(RTLD_NEXT, name)) return f;
  void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
  return sdl != nullptr ? dlsym(sdl, name) : nullptr;
}

}  // namespace

extern "C" int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels,
                                 int pitch) {
  using Real = int (*)(SDL_Texture*, const SDL_Rect*, const void*, int);
  static const Real sdl = reinterpret_cast<Real>(real("SDL_UpdateTexture"));
  textureUpdated = true;
  return sdl(texture, rect, pixels, pitch);
}

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
  using Real = void (*)(SDL_Renderer*);
  static const Real sdl = reinterpret_cast<Real>(real("SDL_RenderPresent"));
  sdl(renderer);
  const char mark = textureUpdated ? 'C' : 'P';
  textureUpdated = false;
  if (probeFd() >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(probeFd(), &mark, 1);
  }
}
