// Accepting, driving and clearing the song-package downloads.
#include "library/SongDownloadManager.h"

#include <algorithm>

#include "core/AppServices.h"
#include "core/Language.h"
#include "engine/Runtime.h"
#include "library/DownloadTask.h"

namespace {

// Downloads enter through AddDownloadTask, which starts the task's coroutine on the manager's
// object and then lists the task. _FixedUpdate drives each listed task until its state is Done,
// then notifies, erases and reports. The list is static, so these functions share it without an
// instance, and OnDestroy of the registered manager abandons and empties it.
constexpr const char* kObject = "SongDownloadManager";

void ShowDialog(const std::string& title, const std::string& text) {
    AppServices::Screens().MessageBoxShow(title, text, MessageBoxType::Done, nullptr, nullptr, 30);
}

}  // namespace

// Null without a runtime or during its shutdown, so callers must check. Registering the new
// component is left to Awake.
SongDownloadManager* SongDownloadManager::Instance() {
    if (m_Instance) return m_Instance;
    engine::Runtime* rt = engine::Runtime::TryCurrent();
    if (!rt || rt->IsShuttingDown()) return nullptr;
    engine::GameObject& object = rt->CreateObject(kObject);
    object.DontDestroyOnLoad();
    return &object.AddComponent<SongDownloadManager>();
}

void SongDownloadManager::Awake() {
    if (!m_Instance) m_Instance = this;
}

void SongDownloadManager::OnDestroy() {
    // A manager that is not the registered one must leave the shared list alone.
    if (m_Instance != this) return;
    m_Instance = nullptr;
    for (const auto& task : m_DownloadTasks) task->Abandon();
    m_DownloadTasks.clear();
}

void SongDownloadManager::ShowWaitDownload() {
    ShowDialog(Language::Get("Tips"), Language::Get("WaitDownload"));
}

void SongDownloadManager::AddDownloadTask(const std::shared_ptr<DownloadTask>& task,
                                          std::shared_ptr<ProgressListenerList> listener, bool retry) {
    if (!task) return;
    // A finished task counts until it is erased: with five listed, a finish callback that adds
    // another is refused.
    if (TaskNumber() >= kMaxTasks) {
        ShowWaitDownload();
        return;
    }
    SongDownloadManager* manager = Instance();
    if (!manager) return;
    task->m_Listener = std::move(listener);
    task->m_State = DownloadTask::State::Downloading;
    task->errCode = DownloadTask::ErrorType::None;
    task->errMsg.clear();
    manager->StartCoroutine(DownloadTask::Run(task, retry));
    m_DownloadTasks.push_back(task);
}

void SongDownloadManager::_FixedUpdate() {
    for (size_t i = 0; i < m_DownloadTasks.size();) {
        // This copy keeps the task alive past the erase, since errCode and errMsg are read after
        // it.
        const std::shared_ptr<DownloadTask> task = m_DownloadTasks[i];
        if (task->m_State != DownloadTask::State::Done) {
            task->_FixedUpdate();
            ++i;
            continue;
        }
        task->CallDownloadFinish();
        // A finish callback may have changed the list: the task is found again.
        const auto at = std::find(m_DownloadTasks.begin(), m_DownloadTasks.end(), task);
        if (at != m_DownloadTasks.end()) m_DownloadTasks.erase(at);
        if (task->errCode != DownloadTask::ErrorType::None && !task->Cancelled())
            ShowDialog(Language::Get("DownloadErr"), task->errMsg);
    }
}
