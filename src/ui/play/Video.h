// The background layer behind every play scene: the chart's still picture and its movie, drawn
// full-screen behind the lanes with an opacity the player sets for the spline lane scene. The play
// logics drive it through the run's screens; movie-only songs play on it from the video screen.
// It draws nothing itself: its picture, its movie and their colours go to an output (the window's
// renderer). Main thread only, the movie's preparation handler included.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/Color.h"
#include "engine/GameObject.h"
#include "ui/play/IVideoOutput.h"

namespace engine {
class IVideoPlayer;
class StreamTexture;
struct Texture;
}  // namespace engine

class Video : public engine::Component {
public:
    static Video* Instance() { return m_Instance; }
    // Set: movie playback is switched off (play, pause, stop and speed do nothing).
    static inline bool isWin7 = false;
    // The movie started last; "" after a stop or a reset.
    static const std::string& URL() { return s_URL; }

    // What the program gives the layer: how to make its player (none: no movie) and where it is
    // drawn (none: nowhere). Both must outlive the layer; the player is made at the layer's set-up.
    static void Install(std::function<std::unique_ptr<engine::IVideoPlayer>()> makePlayer,
                        IVideoOutput* output);
    // The opacity applies on the spline lane scene only; this says whether the current run has it.
    static inline std::function<bool()> isSplineScene;

    Video();
    ~Video() override;
    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    // With a path, starts that movie at `time` seconds; without one, resumes the current movie.
    void PlayVideo(bool mute, const std::string& path, float time = 0);
    void PlayVideo(bool mute);
    void PauseVideo();
    void StopVideo();
    void ResetAll();
    void ChangeVideoSpeed(float speed);
    // The still picture; null hides it.
    void SetBga(std::shared_ptr<const engine::Texture> picture);
    // A picture file (a chart's background picture), read once into the texture cache.
    void SetBga(const std::filesystem::path& file);
    void SetBgAlpha(float a);
    void SetDepth(int depth) { m_Depth = depth; }
    // The player goes now (the window it draws into is closing); movie calls then do nothing.
    void ReleasePlayer();

    // What is shown now.
    engine::IVideoPlayer* Player() const { return m_Player.get(); }
    const std::shared_ptr<const engine::Texture>& Picture() const { return m_Bga; }
    const engine::Color& PictureColor() const { return m_BgaColor; }
    const engine::Color& MovieColor() const { return m_MovieColor; }
    bool MovieVisible() const { return m_MovieVisible; }
    int Depth() const { return m_Depth; }
    double startTimeInSeconds = 0;

private:
    engine::Color OpacityColor() const;

    static inline Video* m_Instance = nullptr;
    static inline std::string s_URL;
    static inline std::function<std::unique_ptr<engine::IVideoPlayer>()> s_MakePlayer;
    static inline IVideoOutput* s_Output = nullptr;

    std::unique_ptr<engine::IVideoPlayer> m_Player;
    std::shared_ptr<const engine::Texture> m_Bga;
    engine::Color m_BgaColor{0, 0, 0, 0};
    engine::Color m_MovieColor{1, 1, 1, 1};
    bool m_MovieVisible = false;
    int m_Depth = 0;
};
