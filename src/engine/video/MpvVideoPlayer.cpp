// libmpv's render API into a GL texture.
#include "engine/video/MpvVideoPlayer.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>

#include "engine/Log.h"
#include "engine/gl/GlDevice.h"
#include "engine/gl/GlTexture.h"
#include "engine/gl/StreamTexture.h"
#include "engine/video/LocalVideoFile.h"

namespace engine {

namespace {

// Observed properties, by their reply number.
enum : uint64_t { kTimePos = 1, kDuration, kEofReached, kWidth, kHeight, kAudioTrack };
// Replies of seek commands.
constexpr uint64_t kSeekReply = 100;

constexpr int kMaxLinesPerFile = 20;

// Everything libmpv could do besides decoding the one file it is given, switched off: reading
// configuration, watch-later or script files, downloaders, key bindings and input, on-screen
// controls, subtitles, external files next to the movie, references from inside a file (playlists,
// EDL, ordered chapters) and every protocol of libavformat but plain files.
constexpr const char* kOptions[][2] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-cursor", "no"},
    {"terminal", "no"},
    {"resume-playback", "no"},
    {"save-position-on-quit", "no"},
    {"access-references", "no"},
    {"load-unsafe-playlists", "no"},
    {"demuxer", "lavf"},
    {"demuxer-lavf-o", "protocol_whitelist=[file]"},
    {"autoload-files", "no"},
    {"sub-auto", "no"},
    {"audio-file-auto", "no"},
    {"cover-art-auto", "no"},
    {"sid", "no"},
    {"osd-level", "0"},
    {"hwdec", "no"},
    {"gpu-hwdec-interop", "no"},  // nor probe for decoder hardware
    {"vo", "libmpv"},
    {"idle", "yes"},
    {"keep-open", "yes"},
    {"pause", "yes"},
};

void* ProcAddress(void*, const char* name) { return SDL_GL_GetProcAddress(name); }

}  // namespace

// Each early return destroys the half-built player, so the destructor has to cope with any member
// still null. The order matters: options before mpv_initialize, then the core, then the render
// context on top of it, then the stream that draws through that context.
std::unique_ptr<MpvVideoPlayer> MpvVideoPlayer::Create(std::shared_ptr<GlDevice> device, Options options,
                                                       std::string& error) {
    // libmpv refuses to start unless numbers are read the C way.
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    // This changes the number format of the whole process and is not set back. Seek relies on it
    // too, when it turns seconds into text with a decimal point.
    if (!numeric || std::strcmp(numeric, "C") != 0) std::setlocale(LC_NUMERIC, "C");

    std::unique_ptr<MpvVideoPlayer> p(new MpvVideoPlayer());
    p->m_Options = std::move(options);
    p->m_Device = std::move(device);
    p->m_Mpv = mpv_create();
    if (!p->m_Mpv) {
        error = "libmpv did not start";
        return nullptr;
    }
    // A refused option ends the start-up instead of being skipped, since the player would
    // otherwise run with something left on that the table means to switch off.
    for (const auto& [name, value] : kOptions) {
        const int rc = mpv_set_option_string(p->m_Mpv, name, value);
        if (rc < 0) {
            error =
                std::string("libmpv refused the option ") + name + "=" + value + ": " + mpv_error_string(rc);
            return nullptr;
        }
    }
    if (!p->m_Options.audioOutput.empty()) {
        const int rc = mpv_set_option_string(p->m_Mpv, "ao", p->m_Options.audioOutput.c_str());
        if (rc < 0) {
            error =
                "libmpv refused the audio output " + p->m_Options.audioOutput + ": " + mpv_error_string(rc);
            return nullptr;
        }
    }
    mpv_request_log_messages(p->m_Mpv, "warn");
    if (const int rc = mpv_initialize(p->m_Mpv); rc < 0) {
        error = std::string("libmpv did not initialise: ") + mpv_error_string(rc);
        return nullptr;
    }
    // The number given here comes back as reply_userdata, by which Handle tells the properties
    // apart. A property without a value is reported with no format, so Handle checks the format
    // before it reads the data.
    mpv_observe_property(p->m_Mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(p->m_Mpv, kDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(p->m_Mpv, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(p->m_Mpv, kWidth, "dwidth", MPV_FORMAT_INT64);
    mpv_observe_property(p->m_Mpv, kHeight, "dheight", MPV_FORMAT_INT64);
    mpv_observe_property(p->m_Mpv, kAudioTrack, "current-tracks/audio/id", MPV_FORMAT_INT64);

    mpv_opengl_init_params gl{&ProcAddress, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // The destructor frees any render context that is not null, so the pointer is set to null
    // after a failure.
    if (const int rc = mpv_render_context_create(&p->m_Render, p->m_Mpv, params); rc < 0) {
        p->m_Render = nullptr;
        error = std::string("libmpv's GL renderer did not start: ") + mpv_error_string(rc);
        return nullptr;
    }
    // The update callback and the stream's producer both keep this bare pointer, so the player
    // must stay at its address, and the destructor has to unhook the producer. The callback runs
    // on a libmpv thread, where calls back into libmpv are not allowed; it just raises an atomic
    // flag that RenderFrame picks up.
    MpvVideoPlayer* self = p.get();
    mpv_render_context_set_update_callback(
        p->m_Render, [](void* player) { static_cast<MpvVideoPlayer*>(player)->m_RenderWanted = true; }, self);
    p->m_Stream = std::make_shared<StreamTexture>(p->m_Device, "Video");
    p->m_Stream->SetProducer([self](GlTexture& texture) { return self->RenderFrame(texture); });
    return p;
}

MpvVideoPlayer::~MpvVideoPlayer() {
    if (m_Stream) {
        // The renderer may still hold the stream: it then draws nothing.
        m_Stream->SetProducer(nullptr);
        m_Stream->Texture()->Release();
    }
    if (m_Fbo != 0) glDeleteFramebuffers(1, &m_Fbo);
    // The render context goes before the core, as libmpv requires.
    if (m_Render) mpv_render_context_free(m_Render);
    if (m_Mpv) mpv_terminate_destroy(m_Mpv);
}

// Both failure paths leave the Error state with the failed event queued, so the caller gets false
// now and the handler's call at the next Update. Stop has to come before Fail, because its Reset
// would wipe the reason and the queued event.
bool MpvVideoPlayer::Open(const std::filesystem::path& file) {
    std::string error;
    const auto checked = LocalVideoFile(file, error);
    if (!checked) {
        Stop();
        Fail(error);
        return false;
    }
    Reset();
    // In order: the file is loaded paused, so that it waits at its start until Play.
    mpv_set_property_string(m_Mpv, "pause", "yes");
    const std::string path = checked->string();
    const char* args[] = {"loadfile", path.c_str(), "replace", nullptr};
    mpv_node result{};
    // This command waits for its result, unlike the others, because the entry number in the reply
    // is what later separates this file's events from those of the file it replaces.
    if (const int rc = mpv_command_ret(m_Mpv, args, &result); rc < 0) {
        Fail(std::string("libmpv did not take the file: ") + mpv_error_string(rc));
        return false;
    }
    m_Entry = -1;  // any entry, when libmpv does not say which one it made
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                result.u.list->values[i].format == MPV_FORMAT_INT64) {
                m_Entry = result.u.list->values[i].u.int64;
            }
        }
    }
    mpv_free_node_contents(&result);
    m_File = *checked;
    m_State = EVideoState::Preparing;
    return true;
}

// The state changes at once, before libmpv has carried out the request. While preparing, the wish
// is only noted, and Loaded acts on it.
void MpvVideoPlayer::Play() {
    if (m_State == EVideoState::Prepared || m_State == EVideoState::Paused) {
        SetProperty("pause", "no");
        m_State = EVideoState::Playing;
    } else if (m_State == EVideoState::Preparing) {
        m_PlayWhenPrepared = true;
    }
}

void MpvVideoPlayer::Pause() {
    if (m_State == EVideoState::Playing) {
        SetProperty("pause", "yes");
        m_State = EVideoState::Paused;
    } else if (m_State == EVideoState::Preparing) {
        m_PlayWhenPrepared = false;
    }
}

void MpvVideoPlayer::Stop() {
    // Read before Reset, which makes the state Idle. From Idle or Error no stop command is sent.
    const bool loaded = m_State != EVideoState::Idle && m_State != EVideoState::Error;
    Reset();
    if (loaded) Command({"stop"});
}

// A duration of 0 means not known yet, so the upper bound is skipped then. For a movie of 90
// seconds, Seek(200) goes to 90 and Seek(-5) to 0; NaN and infinity are ignored.
void MpvVideoPlayer::Seek(double seconds) {
    if (!std::isfinite(seconds)) return;
    seconds = std::max(0.0, seconds);
    if (m_Duration > 0) seconds = std::min(seconds, m_Duration);
    switch (m_State) {
        case EVideoState::Preparing:
            // Loaded passes this through Seek again, where it is clamped to the duration known by
            // then. A later seek while preparing replaces an earlier one.
            m_PendingSeek = seconds;
            m_SeekWhenPrepared = true;
            return;
        case EVideoState::Ended:
            // keep-open has left libmpv paused on the last frame, so Paused matches what it is
            // doing, and Play works again from here.
            m_State = EVideoState::Paused;
            break;
        case EVideoState::Prepared:
        case EVideoState::Playing:
        case EVideoState::Paused:
            break;
        case EVideoState::Idle:
        case EVideoState::Error:
            return;
    }
    const std::string at = std::to_string(seconds);
    const char* args[] = {"seek", at.c_str(), "absolute+exact", nullptr};
    // Only a command that was queued will be answered, so only that one is counted; otherwise the
    // count would never return to zero and position reports would stay ignored.
    if (mpv_command_async(m_Mpv, kSeekReply, args) >= 0) ++m_SeeksInFlight;
    // Callers see the target right away, without waiting for libmpv to get there.
    m_Position = seconds;
}

// Zero, negative and non-finite speeds are ignored and keep the old speed; they are not clamped.
// Positive ones are: 500 becomes 100 and 0.001 becomes 0.01.
void MpvVideoPlayer::SetSpeed(double speed) {
    if (!std::isfinite(speed) || speed <= 0) return;
    m_Speed = std::clamp(speed, kMinSpeed, kMaxSpeed);
    double value = m_Speed;
    mpv_set_property_async(m_Mpv, 0, "speed", MPV_FORMAT_DOUBLE, &value);
}

void MpvVideoPlayer::SetMuted(bool muted) {
    m_Muted = muted;
    SetProperty("aid", muted ? "no" : "auto");
}

// Works in two steps: first libmpv's events are turned into state and queued notices, then the
// handlers are called. A handler therefore sees the state after all events of this round, not the
// one at the moment its notice was queued.
void MpvVideoPlayer::Update() {
    while (m_Mpv) {
        // A timeout of 0 returns at once with MPV_EVENT_NONE when nothing is waiting, so the frame
        // is never held up.
        const mpv_event* e = mpv_wait_event(m_Mpv, 0);
        if (e->event_id == MPV_EVENT_NONE) break;
        Handle(*e);
    }
    // One at a time: a handler that opens or stops drops what is left of the movie before.
    while (!m_Events.empty()) {
        const EEvent e = m_Events.front();
        // Removed before the handler runs, because the handler may call Open or Stop, which empty
        // this list through Reset. The loop looks at the list afresh each time and keeps no
        // iterator into it.
        m_Events.erase(m_Events.begin());
        if (e == EEvent::Prepared && m_Handlers.prepared) {
            m_Handlers.prepared();
        } else if (e == EEvent::Ended && m_Handlers.ended) {
            m_Handlers.ended();
        } else if (e == EEvent::Failed && m_Handlers.failed) {
            m_Handlers.failed(m_Error);
        }
    }
}

void MpvVideoPlayer::Handle(const mpv_event& e) {
    switch (e.event_id) {
        case MPV_EVENT_START_FILE: {
            const auto* start = static_cast<const mpv_event_start_file*>(e.data);
            // Until this entry begins, events may still belong to the movie before. If entry 1 is
            // replaced by entry 2, the end of entry 1 arrives while m_Started is false and is
            // passed over.
            if (m_State == EVideoState::Preparing && (m_Entry < 0 || start->playlist_entry_id == m_Entry)) {
                m_Started = true;
            }
            break;
        }
        case MPV_EVENT_FILE_LOADED:
            if (m_Started && m_State == EVideoState::Preparing) Loaded();
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(e.data);
            const bool ours = m_Started && (m_Entry < 0 || end->playlist_entry_id == m_Entry);
            if (!ours || m_State == EVideoState::Idle || m_State == EVideoState::Error) break;
            if (end->reason == MPV_END_FILE_REASON_ERROR) {
                std::string reason = std::string("cannot play ") + m_File.filename().string() + ": " +
                                     mpv_error_string(end->error);
                // libmpv's error code is often general; its last error line usually says more
                // about the file.
                if (!m_LastProblem.empty()) reason += " (" + m_LastProblem + ")";
                ReleaseFrame();
                m_Position = m_Duration = 0;
                m_PlayWhenPrepared = m_SeekWhenPrepared = false;
                Fail(reason);
            } else if (end->reason == MPV_END_FILE_REASON_EOF && m_State != EVideoState::Ended) {
                m_State = EVideoState::Ended;
                m_Events.push_back(EEvent::Ended);
            }
            break;
        }
        case MPV_EVENT_PLAYBACK_RESTART:
            // A seek has landed. While paused, libmpv may have announced the frame before the
            // seek's frame and not announce that one: draw what it shows now.
            m_RedrawWanted = true;
            break;
        case MPV_EVENT_COMMAND_REPLY:
            // Replies to seeks in an earlier file come in here as well. Reset leaves the count
            // alone for that reason: zeroing it would let an old reply cancel out a seek of the
            // new file.
            if (e.reply_userdata == kSeekReply && m_SeeksInFlight > 0) --m_SeeksInFlight;
            break;
        case MPV_EVENT_PROPERTY_CHANGE: {
            if (!m_Started || m_State == EVideoState::Idle || m_State == EVideoState::Error) break;
            const auto* p = static_cast<const mpv_event_property*>(e.data);
            const bool seeking = m_SeeksInFlight > 0;
            switch (e.reply_userdata) {
                case kTimePos:
                    // Reports from before the seek are dropped. After Seek(60) from second 10, a
                    // late 10.02 would otherwise make the position jump back.
                    if (p->format == MPV_FORMAT_DOUBLE && !seeking) {
                        m_Position = std::max(0.0, *static_cast<const double*>(p->data));
                    }
                    break;
                case kDuration:
                    if (p->format == MPV_FORMAT_DOUBLE) m_Duration = *static_cast<const double*>(p->data);
                    break;
                case kEofReached: {
                    const bool eof = p->format == MPV_FORMAT_FLAG && *static_cast<const int*>(p->data) != 0;
                    const bool running = m_State == EVideoState::Prepared ||
                                         m_State == EVideoState::Playing || m_State == EVideoState::Paused;
                    // An end reported while a seek is still queued may date from before it, and
                    // would mark a movie as ended that is about to move elsewhere.
                    if (eof && running && !seeking) {
                        m_State = EVideoState::Ended;
                        // The last frame's time lies a little before the duration, so the position
                        // is set to the full length.
                        if (m_Duration > 0) m_Position = m_Duration;
                        m_Events.push_back(EEvent::Ended);
                    }
                    break;
                }
                case kWidth:
                case kHeight: {
                    // A size without a value becomes 0, which makes TargetSize return {0, 0} and
                    // RenderFrame wait.
                    const int v = p->format == MPV_FORMAT_INT64
                                      ? static_cast<int>(std::clamp<int64_t>(
                                            *static_cast<const int64_t*>(p->data), 0, INT_MAX))
                                      : 0;
                    (e.reply_userdata == kWidth ? m_MovieSize.x : m_MovieSize.y) = v;
                    break;
                }
                case kAudioTrack:
                    // No selected track arrives without a number and becomes 0, so PlaysAudio
                    // turns false.
                    m_AudioTrack = p->format == MPV_FORMAT_INT64 ? *static_cast<const int64_t*>(p->data) : 0;
                    break;
                default:
                    break;
            }
            break;
        }
        case MPV_EVENT_LOG_MESSAGE: {
            const auto* m = static_cast<const mpv_event_log_message*>(e.data);
            std::string text = std::string(m->prefix) + ": " + m->text;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            // Lower levels are more severe in libmpv, so this takes errors and fatal ones but not
            // warnings. It comes before the line limit, so a failure reason stays current even
            // after the log has gone quiet for this file.
            if (m->log_level <= MPV_LOG_LEVEL_ERROR) m_LastProblem = text;
            if (m_LinesLogged < kMaxLinesPerFile) {
                ++m_LinesLogged;
                Log::Info("video: " + text);
            }
            break;
        }
        default:
            break;
    }
}

// The state is set first because Seek and Play depend on it, and the seek goes before the play so
// that playback begins at the wanted second. If Play was asked for while preparing, the state is
// already Playing when the prepared handler runs.
void MpvVideoPlayer::Loaded() {
    double duration = 0;
    // Asked for directly, since the change event for the duration may not have come yet and the
    // pending seek needs it for clamping.
    if (mpv_get_property(m_Mpv, "duration", MPV_FORMAT_DOUBLE, &duration) >= 0 && std::isfinite(duration)) {
        m_Duration = std::max(0.0, duration);
    }
    m_State = EVideoState::Prepared;
    m_Position = 0;
    if (m_SeekWhenPrepared) {
        m_SeekWhenPrepared = false;
        Seek(m_PendingSeek);
    }
    if (m_PlayWhenPrepared) {
        m_PlayWhenPrepared = false;
        Play();
    }
    m_Events.push_back(EEvent::Prepared);
}

// Clears what belongs to one movie. Speed, muting, handlers and the frame count carry on into the
// next one. Dropping the queued events keeps handlers from hearing about a movie that is gone.
void MpvVideoPlayer::Reset() {
    m_State = EVideoState::Idle;
    m_File.clear();
    m_Error.clear();
    m_LastProblem.clear();
    m_Entry = 0;
    m_Started = false;
    m_PlayWhenPrepared = m_SeekWhenPrepared = false;
    m_PendingSeek = 0;
    m_Position = m_Duration = 0;
    m_MovieSize = {0, 0};
    m_AudioTrack = 0;
    m_LinesLogged = 0;
    m_Events.clear();
    ReleaseFrame();
}

// Calls no handler itself; the event waits for the delivery loop in Update, so a failure inside
// Open does not call back into the caller.
void MpvVideoPlayer::Fail(std::string reason) {
    m_State = EVideoState::Error;
    m_Error = std::move(reason);
    m_Events.push_back(EEvent::Failed);
}

void MpvVideoPlayer::Command(std::initializer_list<const char*> args) {
    std::vector<const char*> argv(args);
    // libmpv finds the end of the arguments by a null pointer. The reply number 0 differs from
    // kSeekReply, so the answer does not touch the seek count.
    argv.push_back(nullptr);
    mpv_command_async(m_Mpv, 0, argv.data());
}

void MpvVideoPlayer::SetProperty(const char* name, const char* value) {
    // For the string format libmpv expects a pointer to the char pointer, hence the address of
    // `value`.
    mpv_set_property_async(m_Mpv, 0, name, MPV_FORMAT_STRING, &value);
}

// Forgetting the texture's name along with the framebuffer makes the next RenderFrame attach anew,
// even if GL hands out the same name again.
void MpvVideoPlayer::ReleaseFrame() {
    if (m_Fbo != 0) {
        glDeleteFramebuffers(1, &m_Fbo);
        m_Fbo = 0;
    }
    m_FboTexture = 0;
    if (m_Stream) m_Stream->Texture()->Release();
}

glm::ivec2 MpvVideoPlayer::TargetSize() const {
    glm::ivec2 size =
        m_Options.frameSize.x > 0 && m_Options.frameSize.y > 0 ? m_Options.frameSize : m_MovieSize;
    if (size.x <= 0 || size.y <= 0) return {0, 0};
    int limit = m_Options.maxSide > 0 ? m_Options.maxSide : INT_MAX;
    if (m_Device && m_Device->MaxTextureSize() > 0) limit = std::min(limit, m_Device->MaxTextureSize());
    const int longest = std::max(size.x, size.y);
    if (longest > limit) {
        // Both sides shrink by one factor, keeping the shape: 3840x2160 with a limit of 1920 gives
        // 0.5 and 1920x1080. The lower bound of 1 matters for extreme shapes: 4000x1 would
        // otherwise come out with height 0.
        const double f = static_cast<double>(limit) / longest;
        size = {std::max(1, static_cast<int>(size.x * f)), std::max(1, static_cast<int>(size.y * f))};
    }
    return size;
}

bool MpvVideoPlayer::RenderFrame(GlTexture& texture, bool force) {
    if (!m_Render) return false;
    // The flag is lowered before libmpv is asked, so a callback arriving in between raises it
    // again for the next call. This happens even with no movie open, so that libmpv's notices are
    // still taken.
    const uint64_t flags = m_RenderWanted.exchange(false) ? mpv_render_context_update(m_Render) : 0;
    if (m_State == EVideoState::Idle || m_State == EVideoState::Error) return false;
    const glm::ivec2 size = TargetSize();
    if (size.x <= 0) return false;  // the movie's size is not known yet

    // The renderer calls this in the middle of its own work, so its framebuffer binding is
    // remembered and put back after each change.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    bool fresh = false;
    if (!texture.Ready() || texture.Width() != size.x || texture.Height() != size.y) {
        // Without pixels this just makes room of the right size. The new storage holds no picture,
        // so `fresh` forces a draw even when libmpv has no new frame, as with a paused movie.
        texture.Upload(size.x, size.y, nullptr);
        // No wrapping in of the opposite edge where the picture is filtered at its border.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        fresh = true;
    }
    // The framebuffer is kept from frame to frame and attached again only when the texture has
    // another GL name.
    if (m_Fbo == 0 || m_FboTexture != texture.GlName()) {
        if (m_Fbo == 0) glGenFramebuffers(1, &m_Fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.GlName(), 0);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            Log::Error("video: the movie's texture cannot be drawn into (framebuffer status " +
                       std::to_string(status) + ")");
            texture.MarkFailed();
            return false;
        }
        m_FboTexture = texture.GlName();
        fresh = true;
    }
    // Taken only here, once there is a target to draw into; the early returns above leave the
    // request standing for a later call.
    const bool redraw = m_RedrawWanted;
    m_RedrawWanted = false;
    // Nothing to do if libmpv has no new frame, the target is unchanged, no seek has landed and
    // the caller does not insist. The texture then keeps its picture, and false tells the caller
    // that nothing was drawn.
    if (!(flags & MPV_RENDER_UPDATE_FRAME) && !fresh && !force && !redraw) return false;

    mpv_opengl_fbo fbo{static_cast<int>(m_Fbo), size.x, size.y, GL_RGBA8};
    int flip = 0;  // row 0 of the texture holds the movie's top row, as every texture here does
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flip},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_Render, params);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    // Counts draws, so a frame drawn again after a seek or by force adds one as well.
    ++m_Frames;
    return true;
}

}  // namespace engine
