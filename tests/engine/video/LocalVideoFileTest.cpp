// Which movie names reach a video backend: existing regular files only, never a name a player
// could read as an address, a protocol or a device.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/video/LocalVideoFile.h"
#include "support/TestApp.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// Runs with the folder as the working directory, so that relative names resolve inside it.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder) : m_Before(std::filesystem::current_path()) {
        // The working directory belongs to the whole process, so nothing else that uses relative
        // names may run at the same time. The old one is saved in the initialiser, before this
        // changes it.
        std::filesystem::current_path(folder);
    }
    // Being a destructor, this also restores the folder when an ASSERT leaves the test early.
    ~InFolder() { std::filesystem::current_path(m_Before); }

private:
    std::filesystem::path m_Before;
};

TEST(LocalVideoFile, RefusesWhatIsNotALocalRegularFile) {
    TempDir dir;
    WriteFile(dir / "song/movie.mp4", "not really a movie");
    WriteFile(dir / "http:/x", "a file in a folder named like a scheme");
    std::filesystem::create_directories(dir / "song/clips");
    // Asserted because without the pipe its case would be refused as a missing file and prove
    // nothing about pipes.
    ASSERT_EQ(mkfifo((dir / "song/pipe.mp4").c_str(), 0600), 0);
    std::filesystem::create_directory_symlink(dir / "song/clips", dir / "song/link-to-folder.mp4");
    std::filesystem::create_symlink(dir / "song/movie.mp4", dir / "song/link.mp4");
    // Declared after dir and so destroyed before it: the process leaves the folder before the
    // TempDir goes.
    InFolder cwd(dir.Path());

    struct Case {
        std::string name;
        bool accepted;
        std::string why;
    };
    // The name with the NUL is given its length, 14 + 1 + 4 = 19, as a std::string made from the
    // bare literal would stop at the NUL. The part before it names an existing file, which a C
    // call would open.
    const Case cases[] = {
        {(dir / "song/movie.mp4").string(), true, "an existing file"},
        {"song/movie.mp4", true, "a relative name is made absolute"},
        {(dir / "song/link.mp4").string(), true, "a link to a file is followed"},
        {(dir / "http:/x").string(), true, "an absolute name is a file whatever its folders are called"},
        {"", false, "no name"},
        {std::string("song/movie.mp4\0.txt", 19), false, "a NUL cuts the name short"},
        {(dir / "song/missing.mp4").string(), false, "a missing file"},
        {(dir / "song/clips").string(), false, "a folder"},
        {(dir / "song/link-to-folder.mp4").string(), false, "a link to a folder"},
        {(dir / "song/pipe.mp4").string(), false, "a named pipe would block the decoder"},
        {"/dev/zero", false, "a device"},
        {"http://x", false, "an address, even with a folder http: beside it"},
        {"https://example.com/movie.mp4", false, "an address"},
        {"ytdl://x", false, "a downloader's protocol"},
        {"av://lavfi:testsrc", false, "a decoder's own source"},
        {"file:song/movie.mp4", false, "a file address is refused too: names are passed as paths"},
        {"memory://abc", false, "bytes named inline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // New for each case, so an error text left by an earlier refusal cannot pass for this
        // one's.
        std::string error;
        const auto file = engine::LocalVideoFile(c.name, error);
        EXPECT_EQ(file.has_value(), c.accepted) << c.name << ": " << error;
        if (file) {
            EXPECT_TRUE(file->is_absolute());
            EXPECT_TRUE(error.empty());
            // canonical follows links and resolves relative names against the working directory,
            // so song/link.mp4 must come back as the path of movie.mp4 itself.
            EXPECT_EQ(std::filesystem::canonical(c.name), *file);
        } else {
            // A refusal must also say why.
            EXPECT_FALSE(error.empty());
        }
    }
}

// Names from a chart or a library entry: inside the song folder or nothing.
TEST(LocalVideoFile, ResolvesChartNamesInsideTheSongFolder) {
    TempDir dir;
    const auto song = dir / "songs/silver";
    WriteFile(song / "Movie.MP4", "a movie");
    WriteFile(song / "clips/intro.mp4", "another");
    // The neighbour's file really exists, so the names that lead to it must be refused for where
    // it lies, not for being missing.
    WriteFile(dir / "songs/other/secret.mp4", "a neighbour's file");
    std::filesystem::create_symlink(dir / "songs/other/secret.mp4", song / "escape.mp4");
    std::filesystem::create_directory_symlink(dir / "songs/other", song / "away");
    // The counterpart of escape.mp4: a link is judged by where it ends, and this one stays inside
    // the song folder.
    std::filesystem::create_symlink(song / "clips/intro.mp4", song / "alias.mp4");

    struct Case {
        std::string name;
        std::filesystem::path expected;  // empty: refused
        std::string why;
    };
    // An accepted name gives the file as it is on disk: "movie.mp4" finds Movie.MP4, and alias.mp4
    // gives clips/intro.mp4, not the link.
    const Case cases[] = {
        {"Movie.MP4", song / "Movie.MP4", "a file of the folder"},
        {"movie.mp4", song / "Movie.MP4", "letters in another case, as charts write them"},
        {"clips\\intro.mp4", song / "clips/intro.mp4", "a backslash separator"},
        {"./clips/../Movie.MP4", song / "Movie.MP4", "dots that stay inside"},
        {"alias.mp4", song / "clips/intro.mp4", "a link to a file of the folder"},
        {"", {}, "no name"},
        {"../other/secret.mp4", {}, "a name that climbs out"},
        {(dir / "songs/other/secret.mp4").string(), {}, "an absolute name"},
        {"escape.mp4", {}, "a link that leads out"},
        {"away/secret.mp4", {}, "a folder link that leads out"},
        {"clips", {}, "a folder"},
        {"missing.mp4", {}, "a missing file"},
        {"http://x/movie.mp4", {}, "an address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string error;
        const auto file = engine::LocalVideoFile(song, c.name, error);
        if (c.expected.empty()) {
            EXPECT_FALSE(file) << c.name << " gave " << (file ? file->string() : "");
            EXPECT_FALSE(error.empty());
        } else {
            // ASSERT, not EXPECT, because the next line reads the value; a failure here ends the
            // whole test, later cases included.
            ASSERT_TRUE(file) << c.name << ": " << error;
            // The expected path is made canonical too, as the temporary folder may itself be
            // reached through a link.
            EXPECT_EQ(*file, std::filesystem::canonical(c.expected));
        }
    }
}

}  // namespace
