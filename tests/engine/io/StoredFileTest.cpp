// The bounded reader of stored files: whole small files, a refusal without reading for anything far
// too large, nothing for what is not a regular file, and a damaged file kept aside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "engine/io/StoredFile.h"
#include "support/TestApp.h"

namespace {

namespace fs = std::filesystem;
using Status = engine::StoredRead::Status;

// Tries the stored-file reader on each kind of thing that may lie at a path, and then the setting
// aside of a damaged file. MakeSparse gives a file of great length without writing its data, so a
// gigabyte case costs next to nothing. It returns void because the ASSERT macros leave a function
// with a bare return.
void MakeSparse(const fs::path& path, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

}  // namespace

TEST(StoredFile, ReadsSmallFilesWholeAndRefusesLargeOnes) {
    testsupport::TempDir dir;
    const std::uintmax_t limit = 64;
    struct Case {
        const char* name;
        // Puts the case's file in place just before it is read; for "missing" it does nothing.
        std::function<void(const fs::path&)> make;
        Status status;
        std::string bytes;
        const char* why;
    };
    // The sizes 64 and 65 stand on either side of the limit, which is itself allowed. The fifo has
    // no writer, so a plain blocking open for reading would hang the test instead of failing it.
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, Status::Missing, "", "nothing there"},
        {"folder", [](const fs::path& p) { fs::create_directories(p); }, Status::Missing, "",
         "a folder is not the file"},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, Status::Missing, "",
         "a pipe is not waited on"},
        {"empty", [](const fs::path& p) { testsupport::WriteFile(p, ""); }, Status::Ok, "", "empty is read"},
        {"small", [](const fs::path& p) { testsupport::WriteFile(p, "{\"a\":1}\n"); }, Status::Ok,
         "{\"a\":1}\n", "read as it is"},
        {"limit", [](const fs::path& p) { testsupport::WriteFile(p, std::string(64, 'x')); }, Status::Ok,
         std::string(64, 'x'), "exactly the bound"},
        {"over", [](const fs::path& p) { testsupport::WriteFile(p, std::string(65, 'x')); }, Status::TooLarge,
         "", "one byte over"},
        {"sparse", [](const fs::path& p) { MakeSparse(p, off_t{1} << 30); }, Status::TooLarge, "",
         "a gigabyte is refused unread"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto path = dir / c.name;
        c.make(path);
        const auto read = engine::ReadStoredFile(path, limit);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.bytes, c.bytes);
        // Of the statuses here only TooLarge counts as damaged. A missing file does not, so a
        // caller can tell a first start from a file worth keeping aside.
        EXPECT_EQ(read.Damaged(), c.status == Status::TooLarge);
        if (read.Damaged()) {
            // The message has to name the bound that was passed, 64.
            EXPECT_NE(read.error.find("64"), std::string::npos) << read.error;
        }
    }
    EXPECT_EQ(engine::ReadStoredFile(dir / "limit").status, Status::Ok) << "the default bound is larger";
    // Without a limit argument a bound still holds, and it lies below the 1 << 30 bytes of this
    // file.
    EXPECT_EQ(engine::ReadStoredFile(dir / "sparse").status, Status::TooLarge);
}

TEST(StoredFile, ADamagedFileIsKeptBesideItsPlace) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "prefs.json", "old damage");
    // An earlier damaged copy already has the name. The newer one must replace it, so there is one
    // ".bad" file and it holds the latest damage.
    testsupport::WriteFile(dir / "prefs.json.bad", "older damage");
    const auto kept = engine::KeepAsDamaged(dir / "prefs.json");
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, dir / "prefs.json.bad");
    EXPECT_EQ(testsupport::ReadFile(*kept), "old damage");
    EXPECT_FALSE(fs::exists(dir / "prefs.json"));
    EXPECT_FALSE(engine::KeepAsDamaged(dir / "prefs.json")) << "nothing left to keep";
}
