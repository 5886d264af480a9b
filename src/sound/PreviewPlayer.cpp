// Song previews: the delay on the frame loop, one loader thread where the latest request wins, and
// the check that a stale load never plays.
#include "sound/PreviewPlayer.h"

#include <pthread.h>

#include <exception>
#include <system_error>
#include <utility>

#include "engine/Log.h"
#include "engine/io/PathResolver.h"

namespace {

// The file name part after the last separator of either kind.
std::string_view FileNamePart(std::string_view path) {
    // Both separators count, so a path ending in one gives an empty name, which PlayPreviewSound
    // refuses.
    const auto cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The file as named, or its case-insensitive match in the same folder (song folders come from
// case-blind file systems).
std::filesystem::path Locate(const std::string& realPath) {
    const std::filesystem::path path(realPath);
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;
    const std::string name(FileNamePart(realPath));
    if (auto found = engine::ResolveUnder(path.parent_path(), name)) return *found;
    return path;
}

}  // namespace

PreviewPlayer::PreviewPlayer(engine::AudioSystem& system, engine::ChannelGroupPtr previewGroup,
                             engine::FrameLoop& loop, Opener open)
    : m_System(system), previewGroup(std::move(previewGroup)), m_Loop(loop), m_Open(std::move(open)) {
    if (!m_Open) {
        m_Open = [this](const std::filesystem::path& path) {
            return m_System.CreateSound(path, engine::SoundMode::Stream | engine::SoundMode::LoopNormal);
        };
    }
}

PreviewPlayer::~PreviewPlayer() { Dispose(); }

std::string PreviewPlayer::CurPreSoundPath() const {
    std::lock_guard lock(m_Mutex);
    return curPreSoundPath;
}

engine::SoundPtr PreviewPlayer::CurPreSound() const {
    std::lock_guard lock(m_Mutex);
    return curPreSound;
}

// The caller must hold m_Mutex. Raising m_Request makes whatever was asked before stale, whether
// it waits on the delay, sits in the job slot or is being opened; RealPlayPreviewSound and Load
// compare their number with it. Afterwards curPreSound is null.
void PreviewPlayer::CutLocked() {
    ++m_Request;
    m_HasJob = false;
    if (previewGroup) previewGroup->Stop();
    if (curPreSound) curPreSound->Release();
    curPreSound.reset();
}

// Cuts the current preview at once and asks for the new one after kDelay_s, so calls that follow
// each other within the delay open only the last file. A path without a file name changes nothing.
void PreviewPlayer::PlayPreviewSound(const std::string& realPath) {
    if (FileNamePart(realPath).empty()) return;
    std::uint64_t request = 0;
    {
        std::lock_guard lock(m_Mutex);
        if (m_Quit) return;
        CutLocked();
        curPreSoundPath = realPath;
        request = m_Request;
    }
    // m_PreSoundCoroutine is used without m_Mutex, so calls that start, stop or fire the delay
    // belong on the frame loop's thread.
    if (m_PreSoundCoroutine) m_Loop.CancelInvoke(m_PreSoundCoroutine);
    m_PreSoundCoroutine = m_Loop.InvokeAfter(
        this, kDelay_s, [this, request, realPath] { RealPlayPreviewSound(request, realPath); });
}

void PreviewPlayer::RealPlayPreviewSound(std::uint64_t request, const std::string& realPath) {
    m_PreSoundCoroutine = 0;
    std::lock_guard lock(m_Mutex);
    if (m_Quit || request != m_Request) return;
    m_HasJob = true;
    m_JobRequest = request;
    m_JobPath = realPath;
    // The thread is made at the first preview and reused. It blocks on m_Mutex until this call
    // lets go, by which time the job is set.
    if (!m_ThreadCreatePreSound.joinable()) {
        m_ThreadCreatePreSound = std::thread([this] { LoaderMain(); });
    }
    m_Wake.notify_one();
}

void PreviewPlayer::StopPreviewSound() {
    if (m_PreSoundCoroutine) m_Loop.CancelInvoke(m_PreSoundCoroutine);
    m_PreSoundCoroutine = 0;
    std::lock_guard lock(m_Mutex);
    CutLocked();
    curPreSoundPath.clear();
}

// m_Quit is set under the lock but the join is made without it, because the loader needs m_Mutex
// to wake and see the flag. A second call, such as the destructor's after an explicit one, finds
// no joinable thread and returns.
void PreviewPlayer::Dispose() {
    StopPreviewSound();
    {
        std::lock_guard lock(m_Mutex);
        m_Quit = true;
    }
    m_Wake.notify_all();
    if (m_ThreadCreatePreSound.joinable()) m_ThreadCreatePreSound.join();
}

void PreviewPlayer::LoaderMain() {
    pthread_setname_np(pthread_self(), kThreadName);
    for (;;) {
        std::uint64_t request = 0;
        std::string path;
        {
            std::unique_lock lock(m_Mutex);
            m_Wake.wait(lock, [this] { return m_Quit || m_HasJob; });
            if (m_Quit) return;
            m_HasJob = false;
            request = m_JobRequest;
            path = std::move(m_JobPath);
        }
        // An exception leaving the thread function would end the program, so it is logged and the
        // loop waits for the next job.
        try {
            Load(request, path);
        } catch (const std::exception& e) {
            engine::Log::Exception(std::string("Preview loader: ") + e.what());
        } catch (...) {
            engine::Log::Exception("Preview loader: unknown exception");
        }
    }
}

void PreviewPlayer::Load(std::uint64_t request, const std::string& realPath) {
    const std::filesystem::path file = Locate(realPath);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        engine::Log::Warning("Preview file not found: " + realPath);
        return;
    }
    // Opened without the lock, so a slow file does not hold up PlayPreviewSound or
    // StopPreviewSound.
    auto opened = m_Open(file);
    if (opened.result != engine::AudioResult::OK || !opened.sound) {
        engine::Log::Warning("Preview file cannot be opened (" +
                             std::string(engine::ResultName(opened.result)) + "): " + realPath);
        return;
    }
    std::lock_guard lock(m_Mutex);
    // If request 5 is opening when another song is chosen, m_Request becomes 6 and this sound is
    // released unplayed. The lock stays held until curPreSound is set, so no cut can fall between
    // the check and the start.
    if (m_Quit || request != m_Request) {
        // A newer request or a stop came while the file was opening.
        opened.sound->Release();
        return;
    }
    // The group's volume first, so that no block sounds at the old one.
    if (previewGroup) previewGroup->SetVolume(kVolume);
    engine::PlayOptions options;
    options.priority = 0;
    options.loopCount = -1;
    const auto played = m_System.PlaySound(opened.sound, previewGroup, options);
    if (played.result != engine::AudioResult::OK) {
        engine::Log::Warning("Preview cannot be played (" + std::string(engine::ResultName(played.result)) +
                             "): " + realPath);
        opened.sound->Release();
        return;
    }
    curPreSound = std::move(opened.sound);
}
