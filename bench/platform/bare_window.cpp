// The yardstick for the game's start: the least a program of the game's kind does before its
// first frame, and nothing more. A window with the OpenGL renderer, the mixer open on the
// device, one font and one picture; it draws the picture with a line of text over it, says
// "first frame presented" on standard output, and quits.
//
//   bare_window PICTURE FONT
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bare_window PICTURE FONT\n");
        return 2;
    }
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    IMG_Init(IMG_INIT_PNG);
    TTF_Init();
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960,
                                          SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    if (Mix_OpenAudioDevice(48000, MIX_DEFAULT_FORMAT, 2, 1024, nullptr, 0) != 0)
        std::fprintf(stderr, "bare_window: no mixer: %s\n", Mix_GetError());
    TTF_Font* font = TTF_OpenFont(argv[2], 32);
    SDL_Texture* picture = IMG_LoadTexture(renderer, argv[1]);
    if (!font || !picture) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Surface* line = TTF_RenderUTF8_Blended(font, "Four lanes", SDL_Color{255, 255, 255, 255});
    SDL_Texture* text = SDL_CreateTextureFromSurface(renderer, line);

    SDL_PumpEvents();
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, picture, nullptr, nullptr);
    const SDL_Rect at{20, 20, line->w, line->h};
    SDL_RenderCopy(renderer, text, nullptr, &at);
    SDL_RenderPresent(renderer);
    std::printf("first frame presented\n");
    std::fflush(stdout);

    SDL_FreeSurface(line);
    SDL_DestroyTexture(text);
    SDL_DestroyTexture(picture);
    TTF_CloseFont(font);
    Mix_CloseAudio();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
    return 0;
}
