// Song-package downloads against the local server's web port on the loopback: the library world of
// the other tests, plus an in-process game server whose web port serves a temporary folder, zips
// made here with libzip, and the download manager driven on the fixed step.
#pragma once

#include <zip.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Loom.h"
#include "library/DownloadTask.h"
#include "library/FolderInfo.h"
#include "library/LibraryWorld.h"
#include "library/SongDownloadManager.h"
#include "server/GameServer.h"
#include "server/ServerStore.h"

namespace librarytest {

// One entry of a zip made by a test. `name` is written as its bytes stand (raw, no UTF-8 mark)
// unless `utf8` is set.
struct ZipEntry {
    ZipEntry(std::string n, std::string d, bool u = false, std::string p = {})
        : name(std::move(n)), data(std::move(d)), utf8(u), password(std::move(p)) {}
    std::string name;
    std::string data;
    bool utf8 = false;
    std::string password;  // encrypts the entry (traditional PKWARE) when set
};

inline void MakeZip(const fs::path& file, const std::vector<ZipEntry>& entries) {
    int code = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr);
    for (const ZipEntry& e : entries) {
        const zip_flags_t enc = e.utf8 ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437;
        zip_int64_t index;
        if (!e.name.empty() && e.name.back() == '/') {
            index = zip_dir_add(z, e.name.c_str(), enc);
        } else {
            zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
            index = zip_file_add(z, e.name.c_str(), src, enc);
        }
        ASSERT_GE(index, 0) << zip_strerror(z);
        if (!e.password.empty()) {
            ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE,
                                              e.password.c_str()),
                      0);
        }
    }
    ASSERT_EQ(zip_close(z), 0);
}

// Gives the entry `name` a declared (uncompressed) size of `size` in its local and its central
// header, leaving its data as it is.
inline void Declare(const fs::path& zip, const std::string& name, uint32_t size) {
    std::string bytes = testsupport::ReadFile(zip);
    const auto u16 = [&](size_t at) {
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        return static_cast<size_t>(b[0] | b[1] << 8);
    };
    int patched = 0;
    for (size_t i = 0; i + 46 <= bytes.size(); ++i) {
        if (bytes.compare(i, 4, "PK\x03\x04") == 0 && bytes.compare(i + 30, name.size(), name) == 0 &&
            u16(i + 26) == name.size()) {
            std::memcpy(&bytes[i + 22], &size, 4);
            ++patched;
        } else if (bytes.compare(i, 4, "PK\x01\x02") == 0 && bytes.compare(i + 46, name.size(), name) == 0 &&
                   u16(i + 28) == name.size()) {
            std::memcpy(&bytes[i + 24], &size, 4);
            ++patched;
        }
    }
    ASSERT_EQ(patched, 2) << name;
    std::ofstream(zip, std::ios::binary | std::ios::trunc) << bytes;
}

struct PackageWorld : LibraryWorld {
    testsupport::TempDir served;
    std::unique_ptr<ServerStore> store;
    std::unique_ptr<GameServer> server;
    nlohmann::json tree = {{"folderList", nlohmann::json::array()}};

    PackageWorld() {
        AppConst::UnzipPassword = "Secret1234";
        Loom::Initialize();
        app.Runtime().Loop().AddFixedUpdate([] { SongDownloadManager::_FixedUpdate(); });
        std::string error;
        store = ServerStore::Open(served / "server.db", error);
        EXPECT_TRUE(store) << error;
        ServerSettings settings = ServerSettings::Defaults("TestKey-16-bytes");
        settings.gameSrvWebPort = 0;
        settings.packageFolder = served.Path().string();
        server = std::make_unique<GameServer>(settings, *store);
        EXPECT_TRUE(server->Start("127.0.0.1", 0, error)) << error;
    }
    ~PackageWorld() {
        SongDownloadManager::m_DownloadTasks.clear();
        if (server) server->Stop();
        AppConst::UnzipPassword.clear();
    }

    // A package the server offers: its archive is `file` of the served folder.
    void Offer(const std::string& folder, const std::string& file, int size = 0) {
        OfferAt(folder, server->WebAddress() + file, size);
    }
    // A package whose archive is at that address.
    void OfferAt(const std::string& folder, const std::string& address, int size = 0) {
        tree["folderList"].push_back({{"folderid", 1},
                                      {"folderPath", folder},
                                      {"folderName", folder},
                                      {"genre", Home::kHomeGenre},
                                      {"size", size},
                                      {"folderZipPath", address}});
        Home::CombineServerFolderInfo(FolderInfo::FromJson(tree));
    }

    // Frames of 10 ms of frame time, each after a moment of real time for the network and the
    // unpacking thread; false when the condition does not hold within `seconds` of real time.
    bool Run(const std::function<bool()>& condition, double seconds = 60) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            app.Step(0.01);
        }
        return true;
    }
    bool RunUntilIdle() {
        return Run([] { return SongDownloadManager::TaskNumber() == 0; });
    }

    const testsupport::QueuedDialog* Dialog(const std::string& title) const {
        for (const auto& d : services.screens.dialogs) {
            if (d.title == title) return &d;
        }
        return nullptr;
    }

    // Nothing of a package that did not finish: no folder, no hidden unpack folder, no archive.
    static std::vector<std::string> Leftovers() {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(Net())) out.push_back(e.path().string());
        return out;
    }
};

// A song folder of a package: set.def and a chart.
inline std::vector<ZipEntry> SongEntries(const std::string& folder, const std::string& title = "Song") {
    return {{folder + "/", ""},
            {folder + "/set.def", "#TITLE " + title + "\n#L1LABEL BASIC\n#L1FILE a.dtx\n"},
            {folder + "/a.dtx", Chart(title)}};
}

}  // namespace librarytest
