// Texture names, parameters and uploads: GL 1.1's internal formats 1 to 4 and GL_CLAMP
// become what WebGL 1 takes, and the layer remembers each texture's size and wrap so that
// the shader can repeat what WebGL cannot.
#include "platform/web/gl/gl_state.h"
#include "platform/web/gl/webgl.h"

namespace {

// WebGL wants the internal format to be the format itself.
GLenum baseFormat(GLint internalFormat) {
    switch (internalFormat) {
    case 1:
    case GL_LUMINANCE:
    case GL_LUMINANCE8: return GL_LUMINANCE;
    case 2:
    case GL_LUMINANCE_ALPHA:
    case GL_LUMINANCE8_ALPHA8: return GL_LUMINANCE_ALPHA;
    case 3:
    case GL_RGB:
    case GL_RGB8: return GL_RGB;
    case 4:
    case GL_RGBA:
    case GL_RGBA8: return GL_RGBA;
    case GL_ALPHA:
    case GL_ALPHA8: return GL_ALPHA;
    default: return 0;
    }
}

// WebGL cannot repeat a texture whose sides are not powers of two: it clamps, and the
// shader repeats the coordinate instead.
GLint webglWrap(const TextureInfo* info, GLint wrap) {
    if (wrap == GL_REPEAT && info && info->hasImage && !hasPowerOfTwoSides(*info))
        return GL_CLAMP_TO_EDGE;
    return wrap;
}

// Texture calls act on the bound texture: WebGL must have it bound, whatever the batch
// drew last, and what the batch holds is drawn before the texture changes.
void prepareTextureCall() {
    flushBatch();
    emscripten_glBindTexture(GL_TEXTURE_2D, glState.boundTexture);
    forgetAppliedTexture();
}

} // namespace

bool hasPowerOfTwoSides(const TextureInfo& info) {
    return (info.width & (info.width - 1)) == 0 && (info.height & (info.height - 1)) == 0;
}

TextureInfo* textureInfo(uint32_t name) {
    if (name == 0 || name >= glState.textures.size()) return nullptr;
    return &glState.textures[name];
}

extern "C" {

void glGenTextures(GLsizei n, GLuint* textures) {
    if (n <= 0 || !textures) return;
    emscripten_glGenTextures(n, textures);
    for (GLsizei k = 0; k < n; ++k) {
        const GLuint name = textures[k];
        if (name >= glState.textures.size()) glState.textures.resize(name + 1);
        glState.textures[name] = TextureInfo{0, 0, false, GL_REPEAT, GL_REPEAT};
    }
}

void glBindTexture(GLenum target, GLuint texture) {
    settleQuads();
    if (target != GL_TEXTURE_2D || glState.inBegin) return;
    // Names not from glGenTextures are taken on first bind, as GL 1.1 allows, but WebGL
    // cannot create them; they stay without an image and draw untextured.
    if (texture >= glState.textures.size() && texture < (1u << 16)) {
        glState.textures.resize(texture + 1, TextureInfo{0, 0, false, GL_REPEAT, GL_REPEAT});
    }
    glState.boundTexture = texture;
}

void glTexParameteri(GLenum target, GLenum pname, GLint param) {
    settleQuads();
    if (target != GL_TEXTURE_2D || glState.inBegin) return;
    TextureInfo* info = textureInfo(glState.boundTexture);
    if (pname == GL_TEXTURE_WRAP_S || pname == GL_TEXTURE_WRAP_T) {
        // GL_CLAMP's border blend only shows with linear filtering at the very edge; the
        // nearest edge texel is what it gives otherwise.
        if (param == GL_CLAMP) param = GL_CLAMP_TO_EDGE;
        if (info && pname == GL_TEXTURE_WRAP_S) info->wrapS = param;
        if (info && pname == GL_TEXTURE_WRAP_T) info->wrapT = param;
        param = webglWrap(info, param);
    }
    prepareTextureCall();
    emscripten_glTexParameteri(GL_TEXTURE_2D, pname, param);
}

void glPixelStorei(GLenum pname, GLint param) {
    if (pname == GL_UNPACK_ALIGNMENT && (param == 1 || param == 2 || param == 4 || param == 8)) {
        glState.unpackAlignment = param;
        emscripten_glPixelStorei(pname, param);
    }
}

void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    settleQuads();
    if (target != GL_TEXTURE_2D || glState.inBegin || border != 0) return;
    const GLenum base = baseFormat(internalformat);
    // WebGL converts nothing: an upload whose format differs from the internal one is
    // refused rather than sent to fail there.
    if (base == 0 || base != format || type != GL_UNSIGNED_BYTE) return;
    prepareTextureCall();
    emscripten_glTexImage2D(GL_TEXTURE_2D, level, GLint(base), width, height, 0, format, type,
                            pixels);
    TextureInfo* info = textureInfo(glState.boundTexture);
    if (!info || level != 0) return;
    info->width = width;
    info->height = height;
    info->hasImage = width > 0 && height > 0;
    // The wrap WebGL has was chosen before the size was known.
    emscripten_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, webglWrap(info, info->wrapS));
    emscripten_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, webglWrap(info, info->wrapT));
}

} // extern "C"
