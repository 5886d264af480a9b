// Frame read-back and PNG writing.
#include "engine/gl/Screenshot.h"

#include <SDL.h>
#include <SDL_image.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/Log.h"
#include "engine/io/AtomicFile.h"

namespace engine {
namespace {

// An SDL stream that writes into a string, so that the PNG reaches the disk through the one
// file writer.
struct StringStream {
    // Borrowed from the caller of EncodePng, who keeps the finished bytes.
    std::string* out;
    Sint64 pos = 0;
};

Sint64 StreamSize(SDL_RWops* rw) {
    return static_cast<Sint64>(static_cast<StringStream*>(rw->hidden.unknown.data1)->out->size());
}

// Moves the write position only. A target past the end is accepted, and the next write grows the
// string to reach it; a target before the start gives -1 and leaves the position alone.
Sint64 StreamSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    auto* s = static_cast<StringStream*>(rw->hidden.unknown.data1);
    Sint64 base = whence == RW_SEEK_SET   ? 0
                  : whence == RW_SEEK_CUR ? s->pos
                                          : static_cast<Sint64>(s->out->size());
    const Sint64 to = base + offset;
    if (to < 0) return -1;
    s->pos = to;
    return to;
}

// The stream is write-only, so every read reports nothing read.
size_t StreamRead(SDL_RWops*, void*, size_t, size_t) { return 0; }

// Overwrites at the position and grows the string only when the write runs past its end. With 10
// bytes held and the position at 8, writing 4 bytes replaces the last two and makes the length 12.
size_t StreamWrite(SDL_RWops* rw, const void* data, size_t size, size_t count) {
    auto* s = static_cast<StringStream*>(rw->hidden.unknown.data1);
    const size_t n = size * count;
    const auto end = static_cast<size_t>(s->pos) + n;
    if (s->out->size() < end) s->out->resize(end);
    std::memcpy(s->out->data() + s->pos, data, n);
    s->pos = static_cast<Sint64>(end);
    return count;
}

// Frees the SDL_RWops only; the StringStream and its string belong to others.
int StreamClose(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

// `state` lives on this stack frame, which works because the final 1 has the save call close the
// stream before returning. The callbacks all reach it through data1.
bool EncodePng(SDL_Surface* surface, std::string& bytes) {
    StringStream state{&bytes};
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return false;
    rw->size = StreamSize;
    rw->seek = StreamSeek;
    rw->read = StreamRead;
    rw->write = StreamWrite;
    rw->close = StreamClose;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &state;
    return IMG_SavePNG_RW(surface, rw, 1) == 0;
}

}  // namespace

Picture Screenshot::Capture(glm::ivec2 size) {
    Picture p;
    if (size.x <= 0 || size.y <= 0) {
        p.error = "empty framebuffer";
        return p;
    }
    p.width = size.x;
    p.height = size.y;
    const size_t row = static_cast<size_t>(size.x) * 4;
    std::vector<uint8_t> bottomUp(row * static_cast<size_t>(size.y));
    glFinish();
    // The back buffer holds the frame just drawn; after a swap its contents are undefined.
    glReadBuffer(GL_BACK);
    // Rows of four-byte pixels are already multiples of 4, so this alignment adds no padding and
    // `row` matches GL's stride.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    // GL's rows come bottom-up; pictures are stored top row first.
    p.rgba.resize(bottomUp.size());
    // Output row y comes from GL row size.y - 1 - y: with three rows, 0, 1, 2 are filled from 2,
    // 1, 0.
    for (int y = 0; y < size.y; ++y) {
        std::memcpy(&p.rgba[static_cast<size_t>(y) * row],
                    &bottomUp[static_cast<size_t>(size.y - 1 - y) * row], row);
    }
    // The window has no use for the framebuffer's alpha; a picture file should be opaque.
    for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
    return p;
}

// Encodes the whole PNG in memory before touching the disk, so a failed encoding leaves an
// existing file as it was.
bool Screenshot::SavePng(const Picture& picture, const std::filesystem::path& file) {
    if (!picture.ok()) {
        Log::Error("screenshot " + file.string() + ": " +
                   (picture.error.empty() ? "no picture" : picture.error));
        return false;
    }
    // The surface borrows the picture's pixels without copying them, so the picture must outlive
    // it. The const_cast only satisfies SDL's signature, and freeing the surface leaves the pixels
    // alone.
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(picture.rgba.data()), picture.width,
                                           picture.height, 32, picture.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        Log::Error(std::string("screenshot: ") + SDL_GetError());
        return false;
    }
    std::string bytes;
    const bool encoded = EncodePng(s, bytes);
    SDL_FreeSurface(s);
    if (!encoded) {
        Log::Error("screenshot " + file.string() + ": " + IMG_GetError());
        return false;
    }
    std::error_code ec;
    // The error_code form does not throw; the result of the write below decides what is returned
    // and logged.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    const WriteResult w = WriteFileAtomic(file, bytes);
    if (!w.ok) Log::Error("screenshot " + file.string() + ": " + w.error);
    return w.ok;
}

}  // namespace engine
