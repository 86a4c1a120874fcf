// Every generated picture binds as a texture through pngBind in a real GL context.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>

#include <string>

#include "data_support.h"
#include "glpng/glpng.h"

namespace {

TEST(DataPicturesGl, EveryPictureBindsWithItsSizeAndAlpha) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // The hidden 64 by 64 window exists only so that a GL context can be made current for pngBind
    // and the texture queries.
    SDL_Window* window =
        SDL_CreateWindow("data", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    for (int n = 1; n <= 43; n++) {
        // Pictures 1 to 11 end in ".png" and 12 to 42 in ".PNG", so n = 12 gives "12.PNG"; n = 43
        // is back.png.
        std::string name = n == 43 ? "back.png" : std::to_string(n) + (n <= 11 ? ".png" : ".PNG");
        SCOPED_TRACE(name);
        // Zeroed, so a failed bind leaves width 0 and the size checks below fail too.
        PngInfo info{};
        std::string path = builtDataDir() + "/" + name;
        uint32_t texture =
            pngBind(path.c_str(), PNG_NOMIPMAP, PNG_ALPHA, &info, GL_CLAMP, GL_NEAREST, GL_NEAREST);
        EXPECT_NE(texture, 0u);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        GLint width = 0, height = 0;
        // These read whatever texture is bound to GL_TEXTURE_2D at level 0, so the comparison with
        // info holds only if pngBind leaves its texture bound.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(uint32_t(width), info.width);
        EXPECT_EQ(uint32_t(height), info.height);
        // Only the width is limited to 128, 256 or 512; the height is not checked.
        EXPECT_TRUE(info.width == 128 || info.width == 256 || info.width == 512);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

} // namespace
