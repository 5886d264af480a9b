// Texture loading: one decoding worker, uploads on the main thread.
#include "engine/gl/TextureStore.h"

#include <fstream>
#include <iterator>

#include "engine/Log.h"
#include "engine/gl/GlDevice.h"

namespace engine {
namespace {

// Turns files, encoded bytes and raw pixels into named textures. Load and LoadBytes queue a job
// and return the texture at once; the worker reads and decodes it in Work, and Upload later moves
// the result into GL on the main thread. m_Lock covers the two queues, the busy count and the stop
// flag that both threads share, while the name map is used only by the calling side. Jobs and
// results hold weak references, so they don't keep a texture alive.
bool ReadCapped(const std::filesystem::path& file, size_t cap, std::vector<uint8_t>& out,
                std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = "cannot read: " + ec.message();
        return false;
    }
    if (size > cap) {
        error = "file of " + std::to_string(size) + " bytes is too large";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open";
        return false;
    }
    out.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
    if (static_cast<size_t>(in.gcount()) != size) {
        error = "read cut short";
        return false;
    }
    return true;
}

}  // namespace

TextureStore::TextureStore(std::shared_ptr<GlDevice> device, PictureLimits limits)
    : m_Device(std::move(device)), m_Limits(limits) {
    // The smaller of the two sides wins: a limit of 4096 on a device with 2048 becomes 2048. A
    // limit of zero or less takes the device's value.
    if (m_Device && m_Device->MaxTextureSize() > 0) {
        m_Limits.maxSide = std::min(m_Limits.maxSide > 0 ? m_Limits.maxSide : m_Device->MaxTextureSize(),
                                    m_Device->MaxTextureSize());
    }
    m_White = std::make_shared<GlTexture>(m_Device, "white");
    const uint8_t white[4 * 4] = {255, 255, 255, 255, 255, 255, 255, 255,
                                  255, 255, 255, 255, 255, 255, 255, 255};
    m_White->Upload(2, 2, white, GlTexture::Filter::Nearest);
    // Started last, because the worker reads m_Limits without a lock and it must be final by then.
    m_Worker = std::thread([this] { Work(); });
}

// The worker finishes the picture it is on, then sees m_Stop and leaves; jobs still queued are
// dropped. The join has to come before the members it uses are destroyed.
TextureStore::~TextureStore() {
    {
        std::lock_guard lock(m_Lock);
        m_Stop = true;
    }
    m_Wake.notify_all();
    m_Worker.join();
}

// The map holds a strong reference and the job a weak one, so removing the name and releasing the
// handles lets the worker skip the job.
std::shared_ptr<GlTexture> TextureStore::Queue(const std::string& name, Job job) {
    auto tex = std::make_shared<GlTexture>(m_Device, name);
    job.texture = tex;
    {
        std::lock_guard lock(m_Lock);
        m_Jobs.push_back(std::move(job));
    }
    m_Wake.notify_one();
    m_ByName[name] = tex;
    return tex;
}

std::shared_ptr<GlTexture> TextureStore::Load(const std::filesystem::path& file) {
    const std::string name = file.string();
    // A texture that failed is found here too, so the file is not tried again until its name is
    // removed.
    if (auto it = m_ByName.find(name); it != m_ByName.end()) return it->second;
    Job job;
    job.file = file;
    return Queue(name, std::move(job));
}

// Unlike Load this looks nothing up: each call queues a new picture and takes over the name, while
// earlier holders keep the old texture. Empty bytes end as a Failed texture through Decode's
// "empty file".
std::shared_ptr<GlTexture> TextureStore::LoadBytes(const std::string& name, std::vector<uint8_t> bytes) {
    Job job;
    job.bytes = std::move(bytes);
    return Queue(name, std::move(job));
}

std::shared_ptr<GlTexture> TextureStore::AddPixels(const std::string& name, int width, int height,
                                                   const std::vector<uint8_t>& rgba,
                                                   GlTexture::Filter filter) {
    auto tex = std::make_shared<GlTexture>(m_Device, name);
    int fw = width, fh = height;
    // The zeros switch off the pixel budget, so the size changes only when a side is over the
    // limit. Raw pixels are never scaled here; a changed size means refusal.
    PictureDecoder::FitSize(fw, fh, PictureLimits{m_Limits.maxSide, 0, 0, 0});
    const bool sane = width > 0 && height > 0 && fw == width && fh == height &&
                      rgba.size() >= static_cast<size_t>(width) * height * 4;
    if (sane) {
        tex->Upload(width, height, rgba.data(), filter);
    } else {
        Log::Error("texture " + name + ": " + std::to_string(width) + "x" + std::to_string(height) +
                   " pixels do not fit the GL limit or the data");
        tex->MarkFailed();
    }
    m_ByName[name] = tex;
    return tex;
}

std::shared_ptr<GlTexture> TextureStore::Find(const std::string& name) const {
    auto it = m_ByName.find(name);
    return it == m_ByName.end() ? nullptr : it->second;
}

void TextureStore::Remove(const std::string& name) { m_ByName.erase(name); }

void TextureStore::Clear() { m_ByName.clear(); }

void TextureStore::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_Lock);
            m_Wake.wait(lock, [this] { return m_Stop || !m_Jobs.empty(); });
            // Tested before the queue, so that stopping does not wait for the remaining jobs.
            if (m_Stop) return;
            job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
            // Raised under the same lock that takes the job out. Otherwise Idle and Finish could
            // see an empty queue and no work while a picture is in hand.
            ++m_Busy;
        }
        Done done{job.texture, {}};
        try {
            // A texture nobody holds any more is not worth decoding.
            if (!job.texture.expired()) {
                std::vector<uint8_t> bytes = std::move(job.bytes);
                std::string error;
                if (!job.file.empty() && !ReadCapped(job.file, m_Limits.maxFileBytes, bytes, error)) {
                    done.picture.error = error;
                } else {
                    done.picture = PictureDecoder::Decode(bytes, m_Limits);
                }
            }
        } catch (const std::exception& e) {
            // Caught here because an exception leaving a thread's function ends the program. The
            // picture is cleared so that no partial result goes along with the error.
            done.picture = {};
            done.picture.error = e.what();
        }
        {
            // The result goes in and the count goes down under one lock, so a waiter that sees no
            // work left also finds the result in m_Done.
            std::lock_guard lock(m_Lock);
            m_Done.push_back(std::move(done));
            --m_Busy;
        }
        m_Drained.notify_all();
    }
}

void TextureStore::Upload() {
    std::vector<Done> done;
    {
        std::lock_guard lock(m_Lock);
        // Takes the whole list at once, so the worker can add results while the GL uploads run
        // without the lock.
        done.swap(m_Done);
    }
    for (auto& d : done) {
        auto tex = d.texture.lock();
        // Its last holder let go while it was queued or decoded. Jobs the worker skipped also end
        // here, with an empty picture and no error to log.
        if (!tex) continue;
        if (d.picture.ok()) {
            tex->Upload(d.picture.width, d.picture.height, d.picture.rgba.data());
        } else {
            Log::Error("picture " + tex->Name() + ": " + d.picture.error);
            tex->MarkFailed();
        }
    }
}

// Results not yet uploaded count as work, so this stays false after the last decode until Upload
// has run.
bool TextureStore::Idle() const {
    std::lock_guard lock(m_Lock);
    return m_Jobs.empty() && m_Busy == 0 && m_Done.empty();
}

// Waits for the decoding only, then uploads on the calling thread, which therefore needs the GL
// context. The lock is released first because Upload takes it again.
void TextureStore::Finish() {
    {
        std::unique_lock lock(m_Lock);
        m_Drained.wait(lock, [this] { return m_Jobs.empty() && m_Busy == 0; });
    }
    Upload();
}

}  // namespace engine
