// The background layer's picture, movie and opacity.
#include "ui/play/Video.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "core/LocalConfig.h"
#include "engine/Log.h"
#include "engine/render/Texture.h"
#include "engine/video/IVideoPlayer.h"
#include "ui/framework/TextureMgr.h"

namespace {

// Background pictures are read whole; anything larger than this is no picture of a chart.
constexpr std::uintmax_t kMaxPictureBytes = 64u << 20;

}  // namespace

// Has to run before the layer's Awake, which asks for a player once; an output set later is still
// picked up by the next Update.
void Video::Install(std::function<std::unique_ptr<engine::IVideoPlayer>()> makePlayer, IVideoOutput* output) {
    s_MakePlayer = std::move(makePlayer);
    s_Output = output;
}

Video::Video() = default;
// Defined here because the header only forward-declares IVideoPlayer, and unique_ptr needs the
// full type to delete it.
Video::~Video() = default;

void Video::Awake() {
    m_Instance = this;
    if (s_MakePlayer) m_Player = s_MakePlayer();
    if (m_Player) {
        engine::IVideoPlayer::Handlers handlers;
        handlers.prepared = [this] {
            // Playback begins here once the movie is prepared, not in PlayVideo, which therefore
            // stores the start time before it calls Open.
            m_Player->Seek(startTimeInSeconds);
            m_Player->Play();
        };
        handlers.failed = [](const std::string& reason) { engine::Log::Warning("Video: " + reason); };
        m_Player->SetHandlers(std::move(handlers));
    }
}

void Video::OnDestroy() {
    // Only the current layer clears the shared state, so an old layer destroyed after a new one
    // woke leaves the new one's pointer and URL alone.
    if (m_Instance == this) {
        m_Instance = nullptr;
        s_URL.clear();
    }
    // The output is told to show nothing before the player, which supplies the movie's stream, is
    // destroyed.
    if (s_Output) s_Output->Present(nullptr, {0, 0, 0, 0}, nullptr, {0, 0, 0, 0});
    ReleasePlayer();
}

void Video::ReleasePlayer() {
    if (m_Player) m_Player->Stop();
    m_Player.reset();
    m_MovieVisible = false;
}

void Video::Update() {
    if (m_Player) m_Player->Update();
    if (!s_Output) return;
    const auto movie = m_Player && m_MovieVisible ? m_Player->Stream() : nullptr;
    // A picture with zero opacity is handed over as null; the movie depends on m_MovieVisible, not
    // on its alpha.
    s_Output->Present(m_BgaColor.a > 0 ? m_Bga : nullptr, m_BgaColor, movie, m_MovieColor);
}

engine::Color Video::OpacityColor() const {
    const bool spline = isSplineScene && isSplineScene();
    return {1, 1, 1, spline ? static_cast<float>(LocalConfig::bgAlpha) : 1.0f};
}

void Video::PlayVideo(bool mute, const std::string& path, float time) {
    if (isWin7 || !m_Player) return;
    m_Player->SetMuted(mute);
    m_MovieVisible = true;
    // The movie before goes, with its last frame.
    m_Player->Stop();
    startTimeInSeconds = time;
    s_URL = path;
    m_MovieColor = OpacityColor();
    // The player lets local regular files through only; a refused one never starts.
    m_Player->Open(path);
}

void Video::PlayVideo(bool mute) {
    if (isWin7 || !m_Player) return;
    m_Player->SetMuted(mute);
    if (m_MovieVisible) m_Player->Play();
}

void Video::PauseVideo() {
    if (!isWin7 && m_Player) m_Player->Pause();
}

void Video::StopVideo() {
    if (isWin7) return;
    s_URL.clear();
    if (m_Player && m_Player->State() != engine::EVideoState::Idle) m_Player->Stop();
}

// Goes further than StopVideo: the picture and m_MovieVisible are cleared too, so PlayVideo
// without a path starts nothing until a movie is opened by path.
void Video::ResetAll() {
    m_BgaColor = {0, 0, 0, 0};
    m_Bga.reset();
    s_URL.clear();
    if (m_Player) m_Player->Stop();
    m_MovieVisible = false;
}

void Video::ChangeVideoSpeed(float speed) {
    if (!isWin7 && m_Player) m_Player->SetSpeed(speed);
}

void Video::SetBga(std::shared_ptr<const engine::Texture> picture) {
    m_BgaColor = OpacityColor();
    m_Bga = std::move(picture);
}

void Video::SetBga(const std::filesystem::path& file) {
    const std::string key = file.string();
    auto cached = TextureMgr::m_Textures.find(key);
    if (cached == TextureMgr::m_Textures.end()) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(file, ec);
        std::shared_ptr<engine::Texture> texture;
        // A missing file sets ec instead of throwing. That, a file over 64 MiB or a failed decode
        // ends in the warning below: the picture shown before stays, and nothing is cached, so the
        // next call tries again.
        if (!ec && size <= kMaxPictureBytes) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
            texture = TextureMgr::DecodeTexture(key, bytes);
        }
        if (!texture) {
            engine::Log::Warning("Video: the background picture cannot be read: " + key);
            return;
        }
        cached = TextureMgr::m_Textures.emplace(key, std::move(texture)).first;
    }
    SetBga(cached->second);
}

void Video::SetBgAlpha(float a) {
    // Changes only what is shown now. A picture or movie set later takes its opacity from
    // LocalConfig::bgAlpha through OpacityColor, so a lasting value has to be stored there as
    // well.
    if (!isSplineScene || !isSplineScene()) return;
    m_BgaColor = {1, 1, 1, a};
    m_MovieColor = {1, 1, 1, a};
}
