// Fetch, save and unpack of one song package.
#include "library/DownloadTask.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "core/AppConst.h"
#include "core/AppServices.h"
#include "core/Language.h"
#include "core/Loom.h"
#include "engine/Log.h"
#include "engine/io/PathResolver.h"
#include "engine/io/WebAddress.h"
#include "engine/text/TextFormat.h"
#include "library/Folder.h"

namespace fs = std::filesystem;

namespace {

void ShowDialog(const std::string& title, const std::string& text) {
    AppServices::Screens().MessageBoxShow(title, text, MessageBoxType::Done, nullptr, nullptr, 30);
}

// The package folder is the archive's path below the root without ".zip".
std::string PackageFolderOf(const std::string& rootPath, const std::string& zipFile) {
    // With the root "/g/NetDTXFiles", the archive "/g/NetDTXFiles/Box/Song.zip" gives "Box/Song".
    // A path that fails the safety check gives an empty name, which WebRequest refuses before it
    // touches the disk.
    fs::path relative = fs::path(zipFile).lexically_relative(rootPath);
    if (relative.extension() == ".zip") relative.replace_extension();
    const std::string folder = relative.generic_string();
    return engine::IsSafeRelativePath(folder) ? folder : std::string();
}

// What a body that is no archive was, from its first bytes and its type.
std::string NotAPackageReason(const engine::HttpRequest* request) {
    if (!request) return Language::Get("DownloadErrDamaged");
    const std::string& head = request->BodyStart();
    // The casts matter: where char is signed, the byte 0x8b would be negative and never equal the
    // constant.
    if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0x1f &&
        static_cast<unsigned char>(head[1]) == 0x8b) {
        return Language::Get("DownloadErrGzip");
    }
    // Leading white space is skipped, so a body of two line breaks and "<html>" counts as markup
    // even when the content type says otherwise.
    const size_t first = head.find_first_not_of(" \t\r\n");
    const bool markup = first != std::string::npos && head[first] == '<';
    if (markup || request->ContentType().find("text/html") != std::string::npos)
        return Language::Get("DownloadErrHtml");
    return Language::Get("DownloadErrDamaged");
}

}  // namespace

// m_PackageFolder is computed from the members, whose separators are already replaced, not from
// the parameters. This relies on m_ZipFile and m_RootPath being declared before it in the class,
// since members are initialised in that order.
DownloadTask::DownloadTask(std::weak_ptr<Folder> folder, std::string rootPath, std::string zipFile,
                           std::string url, int32_t totalSize)
    : m_Folder(std::move(folder)),
      m_ZipFile(AppConst::ReplaceSeparatorChar(zipFile)),
      m_RootPath(AppConst::ReplaceSeparatorChar(rootPath)),
      m_Url(std::move(url)),
      m_TotalSize(totalSize),
      m_PackageFolder(PackageFolderOf(m_RootPath, m_ZipFile)) {}

DownloadTask::~DownloadTask() { Abandon(); }

void DownloadTask::Abandon() {
    m_WebRequest.reset();
    m_Unpacker.reset();
}

// Marks the task before ending the request, so that WebRequest, once its wait ends, takes the
// cancelled branch and sets no error. Run still carries the task to Done.
bool DownloadTask::Cancel() {
    if (m_State != State::Downloading || !m_WebRequest || m_WebRequest->Finished()) return false;
    m_Cancelled = true;
    m_WebRequest->Cancel();
    return true;
}

// Built from the package folder alone, so a new attempt finds and removes what an earlier one
// left. If the short name were "k7", the fetch would write ".dl-k7.zip.part" and the unpacker
// would be given ".dl-k7.zip" as the archive's name.
fs::path DownloadTask::PartFile() const {
    return fs::path(m_RootPath) / (".dl-" + PackageUnpacker::ShortName(m_PackageFolder) + ".zip.part");
}

fs::path DownloadTask::ArchiveFile() const {
    return fs::path(m_RootPath) / (".dl-" + PackageUnpacker::ShortName(m_PackageFolder) + ".zip");
}

// The coroutine keeps its own shared pointer, so the task outlives every wait below even if its
// library entry is replaced; the nested coroutines rely on this when they capture `this`.
engine::Task DownloadTask::Run(std::shared_ptr<DownloadTask> self, bool /*retry*/) {
    self->m_Succeeded = false;
    self->m_Cancelled = false;
    self->m_UnpackResult.reset();
    self->m_Progress = 0;
    self->m_ProgressText.clear();
    co_await self->WebRequest(self->m_Url);
    // Both tests are needed: a cancelled fetch leaves errCode at None, yet there is no body to
    // unpack.
    if (self->errCode == ErrorType::None && !self->m_Cancelled) {
        self->m_State = State::Unzip;
        co_await self->UnZipFolderCoroutine();
    }
    // Kept until the unpack is over, because NotAPackageReason reads the body's first bytes and
    // content type from the request.
    self->m_WebRequest.reset();
    self->m_State = State::Done;
}

engine::Task DownloadTask::WebRequest(std::string url) {
    const auto escaped = engine::EscapeWebAddress(url);
    if (!escaped || m_PackageFolder.empty()) {
        engine::Log::Error("Not an http or https address of a package: " + url);
        errCode = ErrorType::NetworkError;
        errMsg = Language::Get("DownloadErrAddress");
        co_return;
    }
    // Every attempt starts clean.
    std::error_code ec;
    fs::create_directories(m_RootPath, ec);
    // Set before the folder error is looked at, since SaveFailed puts this path into its message.
    m_ZipFilePath = PartFile().string();
    if (ec) {
        SaveFailed(ec.value(), ec.message());
        co_return;
    }
    fs::remove(PartFile(), ec);
    engine::HttpRequest::Options options;
    options.referer = AppConst::DownloadReferer;
    options.connectTimeout_s = connectTimeout_s;
    options.stallTimeout_s = stallTimeout_s;
    options.deadline_s = deadline_s;
    options.minAverageRate = minAverageRate;
    options.rateGrace_s = rateGrace_s;
    // The announced size is also the limit: 5000000 allows that many bytes. Zero or a negative
    // size means none was announced and falls back to 2 GiB.
    options.maxBodyBytes = m_TotalSize > 0 ? m_TotalSize : kMaxBodyWithoutSize;
    m_WebRequest = std::make_unique<engine::HttpRequest>(*escaped, PartFile(), options);
    // This only waits; the transfer itself is moved on by Poll in _FixedUpdate, so the task must
    // stay listed and in Downloading until the request finishes.
    co_await engine::WaitUntil([this] { return m_WebRequest->Finished(); });
    // On success the part file stays, as it is the unpacker's input; every other end removes it
    // below.
    if (m_WebRequest->GetStatus() == engine::HttpRequest::Status::Succeeded) co_return;
    fs::remove(PartFile(), ec);
    // Cancel is tested first so that it never turns into an error message. A write errno then
    // tells a local disk failure from a network one.
    if (m_Cancelled) {
        engine::Log::Info("The download of " + m_PackageFolder + " was cancelled");
    } else if (m_WebRequest->WriteErrno() != 0) {
        SaveFailed(m_WebRequest->WriteErrno(), m_WebRequest->Error());
    } else {
        FetchFailed();
    }
}

// Turns the request's failure into errCode and errMsg without showing a dialog. The log gets the
// raw error text; the player gets a translated reason, in which a stall, a low rate and a passed
// deadline read the same.
void DownloadTask::FetchFailed() {
    using F = engine::HttpRequest::EFailure;
    const engine::HttpRequest& r = *m_WebRequest;
    engine::Log::Error("The download of " + m_PackageFolder + " failed: " + r.Error());
    errCode = ErrorType::NetworkError;
    switch (r.Failure()) {
        case F::Connect:
            errMsg = Language::Get("DownloadErrConnect");
            break;
        case F::Status:
            errMsg = engine::FormatText(Language::Get("DownloadErrStatus"), std::to_string(r.ResponseCode()));
            break;
        case F::Broken:
            errMsg = Language::Get("DownloadErrBroken");
            break;
        case F::Stalled:
        case F::TooSlow:
        case F::Deadline:
            errMsg = Language::Get("DownloadErrSlow");
            break;
        case F::TooLarge:
            errMsg = Language::Get("DownloadErrTooLarge");
            break;
        case F::Redirect:
            errMsg = Language::Get("DownloadErrRedirect");
            break;
        default:
            errMsg = engine::FormatText(Language::Get("DownloadErrOther"), r.Error());
            break;
    }
}

void DownloadTask::ShowNotAPackage(const std::string& reason) {
    ShowDialog(Language::Get("DownloadErr"), reason);
}

// Serves the fetch and the unpack alike. Setting Done here already stops _FixedUpdate from polling
// and reporting, before Run gets there. A full disk has its own text and returns before the log
// line.
void DownloadTask::SaveFailed(int error, const std::string& message) {
    m_State = State::Done;
    errCode = ErrorType::CreateFileError;
    if (error == ENOSPC) {
        errMsg = Language::Get("DownloadErr6");
        return;
    }
    engine::Log::Error("曲包下载发生错误！错误 : " + message);
    errMsg = engine::FormatText(Language::Get("DownloadErrWrite"), m_ZipFilePath);
}

engine::Task DownloadTask::UnZipFolderCoroutine() {
    co_await engine::EndOfFrame();
    PackageUnpacker::Job job;
    job.bodyFile = PartFile();
    job.zipFile = ArchiveFile();
    job.packageRoot = m_RootPath;
    job.packageFolder = m_PackageFolder;
    job.password = AppConst::UnzipPassword;
    job.progressPattern = Language::Get("UnzipHoldOn");
    m_Unpacker = std::make_unique<PackageUnpacker>();
    // Comes before Start, because the worker's callback queues its result through this dispatcher.
    Loom::Initialize();
    // A weak pointer, so that a result arriving after the task is gone is dropped and a running
    // worker does not keep the task alive.
    const std::weak_ptr<DownloadTask> weak = weak_from_this();
    m_Unpacker->Start(std::move(job), [weak](PackageUnpacker::Result result) {
        // The result is stored from the main-thread queue, not from the callback, so
        // m_UnpackResult needs no lock: the wait below reads it on the main thread too.
        Loom::QueueOnMainThread([weak, result = std::move(result)] {
            if (const auto self = weak.lock()) self->m_UnpackResult = result;
        });
    });
    // Run has emptied the result of any earlier run, so this cannot end on an old one.
    co_await engine::WaitUntil([this] { return m_UnpackResult.has_value(); });
    OnUnpacked(*m_UnpackResult);
    m_Unpacker.reset();
    // State stays Unzip for one more frame, which gives a fixed step the chance to report the
    // final progress.
    co_await engine::NextFrame();
}

// Unpacked alone sets m_Succeeded. Of the failures, SaveFailed alone sets errCode; the others show
// a dialog or just log and leave it as it was, so the end of a run must be judged by Succeeded(),
// not by errCode.
void DownloadTask::OnUnpacked(const PackageUnpacker::Result& r) {
    using Outcome = PackageUnpacker::Outcome;
    switch (r.outcome) {
        case Outcome::Unpacked:
            m_Progress = 1;
            m_Succeeded = true;
            return;
        case Outcome::SaveFailed:
            SaveFailed(r.error, r.message);
            return;
        case Outcome::NoTarget:
            engine::Log::Error(r.message);
            ShowNotAPackage(engine::FormatText(Language::Get("DownloadErrOther"), r.message));
            return;
        case Outcome::Cancelled:
            engine::Log::Error(r.message);
            return;
        case Outcome::NotAnArchive:
            engine::Log::Error("解压错误 " + r.message);
            ShowNotAPackage(NotAPackageReason(m_WebRequest.get()));
            return;
        case Outcome::HeaderFailed:
            engine::Log::Error("解压过程中断 " + r.lastEntry);
            ShowNotAPackage(Language::Get("DownloadErrDamaged"));
            return;
        case Outcome::FolderFailed:
            ShowDialog(Language::Get("DownloadTips1"), r.message);
            return;
        case Outcome::NoRoom:
            engine::Log::Error("解压错误 " + r.message);
            ShowDialog(Language::Get("DownloadTips2"), Language::Get("DownloadErr6"));
            return;
        case Outcome::TooManyEntries:
        case Outcome::TooLarge:
        case Outcome::AbsurdRatio:
        case Outcome::Overran: {
            engine::Log::Error("解压错误 " + r.message);
            // The text is nested: for TooLarge at the entry "a.wav", "UnzipTooLarge" is filled
            // with "a.wav", and that sentence then fills "DownloadErr5".
            const char* key = r.outcome == Outcome::TooManyEntries ? "UnzipTooManyEntries"
                              : r.outcome == Outcome::TooLarge     ? "UnzipTooLarge"
                              : r.outcome == Outcome::AbsurdRatio  ? "UnzipAbsurdRatio"
                                                                   : "UnzipEntryOverran";
            ShowDialog(Language::Get("DownloadTips1"),
                       engine::FormatText(Language::Get("DownloadErr5"),
                                          engine::FormatText(Language::Get(key), r.lastEntry)));
            return;
        }
        case Outcome::UnsafeEntry:
        case Outcome::NothingInside:
        case Outcome::EntryFailed:
            // Storage that fills up in the middle of an entry gets the same dialog as NoRoom.
            if (r.error == ENOSPC) {
                ShowDialog(Language::Get("DownloadTips2"), Language::Get("DownloadErr6"));
            } else {
                ShowDialog(Language::Get("DownloadTips1"),
                           engine::FormatText(Language::Get("DownloadErr5"), r.message));
            }
            return;
    }
}

void DownloadTask::_FixedUpdate() {
    switch (m_State) {
        case State::Downloading: {
            if (m_WebRequest) m_WebRequest->Poll();
            // 1500000 of 6000000 bytes give 0.25. Without an announced size the share is unknown
            // and stays 0, which also avoids a division by zero.
            const float progress =
                m_TotalSize > 0 ? static_cast<float>(GetCurrentLength()) / static_cast<float>(m_TotalSize)
                                : 0.0f;
            RefreshProgress(progress, "");
            break;
        }
        case State::Unzip:
            // There is no unpacker in the first moments of Unzip or after its result was handled;
            // then the stored values are reported, 0 at the start and 1 after a success.
            if (m_Unpacker) {
                m_Progress = m_Unpacker->Progress();
                m_ProgressText = m_Unpacker->ProgressText();
            }
            RefreshProgress(m_Progress, m_ProgressText);
            break;
        case State::Done:
            break;
    }
}

int32_t DownloadTask::GetCurrentLength() const {
    if (!m_WebRequest) return 0;
    const int64_t n = m_WebRequest->BytesReceived();
    // The clamp can be reached: kMaxBodyWithoutSize is 2147483648, one more than an int32_t holds.
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

void DownloadTask::RefreshProgress(float progress, const std::string& text) {
    if (!m_Listener) return;
    const auto folder = m_Folder.lock();
    // If the library entry is gone, progress still goes out under the package folder's name.
    const std::string name = folder ? folder->curFolder : m_PackageFolder;
    // A copy: a listener may register or drop listeners while it is called.
    const ProgressListenerList listeners = *m_Listener;
    for (const auto& weak : listeners) {
        // Locking skips listeners that no longer exist and keeps the others alive during their
        // call.
        const auto listener = weak.lock();
        if (listener && listener->OnDownloadProgress) listener->OnDownloadProgress(name, progress, text);
    }
}

void DownloadTask::CallDownloadFinish() {
    const auto folder = m_Folder.lock();
    // Unlike progress, the finish is not reported to anyone once the entry is gone. The locked
    // pointer also keeps the entry alive while the listeners run, so its own action can still be
    // called after them.
    if (!m_Listener || !folder) return;
    const ProgressListenerList listeners = *m_Listener;
    for (const auto& weak : listeners) {
        const auto listener = weak.lock();
        if (listener && listener->OnDownloadFinish) listener->OnDownloadFinish();
    }
    if (folder->onDownloadFinish) folder->onDownloadFinish();
}
