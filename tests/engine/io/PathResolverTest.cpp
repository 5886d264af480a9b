// The gate for outside paths: what is normalised, what is refused, and the case-blind match of
// each component under a root.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/io/PathResolver.h"
#include "support/TestApp.h"

// Tests the path functions in layers. NormaliseRelativePath works on text alone and either folds a
// path or refuses it; ResolveUnder applies the same refusals and then matches the parts against
// real folders in a temporary tree; PathComponents just splits. A refusal is an empty optional
// throughout, which is not the same as an empty path, the root itself.
TEST(PathResolver, NormalisesOrRefusesARelativePath) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
        const char* why;
    };
    // The NUL case passes its length, 3, because the literal would otherwise end at "a" and be
    // accepted as a good name.
    const Case cases[] = {
        {"Songs/Rock/a.dtx", "Songs/Rock/a.dtx", "already clean"},
        {"Songs\\Rock\\a.dtx", "Songs/Rock/a.dtx", "backslashes become slashes"},
        {"a/./b//c/", "a/b/c", "dots, doubled and trailing separators go"},
        {"a/../b", "b", "a climb that stays inside folds"},
        {"a/b/../../c", "c", "down two, up two"},
        {"a/..", "", "back at the root"},
        {"", "", "the root itself"},
        {"..a/b..", "..a/b..", "dots inside a name are a name"},
        {"../x", std::nullopt, "climbs above the root"},
        {"a\\..\\..\\x", std::nullopt, "climbs above the root with backslashes"},
        {"a/../../x", std::nullopt, "folds first, then climbs out"},
        {"/etc/passwd", std::nullopt, "absolute"},
        {"\\\\server\\share", std::nullopt, "a network path is absolute"},
        {"C:\\Windows", std::nullopt, "a drive letter"},
        {"c:relative", std::nullopt, "a drive-relative path"},
        {std::string("a\0b", 3), std::nullopt, "a NUL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(engine::NormaliseRelativePath(c.in), c.out);
    }
}

TEST(PathResolver, ResolvesEachComponentCaseBlindWhenTheExactNameIsMissing) {
    testsupport::TempDir dir;
    const auto root = dir.Path();
    testsupport::WriteFile(root / "Songs" / "Rock" / "Song.dtx", "chart");
    // Two folders whose names differ only in case, so this test needs a file system that tells
    // them apart.
    testsupport::WriteFile(root / "Songs" / "Dup" / "x", "upper");
    testsupport::WriteFile(root / "Songs" / "dup" / "x", "lower");
    testsupport::WriteFile(root / "plain", "file");
    struct Case {
        std::string in;
        std::optional<std::filesystem::path> out;
        const char* why;
    };
    // In "SONGS/Missing/a.wav" the first part is matched to "Songs", then "Missing" matches
    // nothing and the rest stays as written. A path that does not exist is thus still an answer;
    // only one that is absolute or leaves the root gives nullopt.
    const Case cases[] = {
        {"Songs/Rock/Song.dtx", root / "Songs/Rock/Song.dtx", "exact"},
        {"songs\\ROCK\\song.DTX", root / "Songs/Rock/Song.dtx", "every component matched case-blind"},
        {"Songs/dup/x", root / "Songs/dup/x", "an exact name wins over a case-blind one"},
        {"Songs/Dup/x", root / "Songs/Dup/x", "both ways"},
        {"SONGS/Missing/a.wav", root / "Songs/Missing/a.wav", "what matches nothing is kept as given"},
        {"plain/below", root / "plain/below", "below a regular file nothing is searched"},
        {"Songs/Rock/../Rock/./Song.dtx", root / "Songs/Rock/Song.dtx", "folded before resolving"},
        {"", root, "the root"},
        {"Songs/../../x", std::nullopt, "out of the root"},
        {"/Songs", std::nullopt, "absolute"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(engine::ResolveUnder(root, c.in), c.out);
    }
    EXPECT_EQ(testsupport::ReadFile(*engine::ResolveUnder(root, "songs/rock/song.dtx")), "chart");
}

TEST(PathResolver, PathComponentsAreTheNonEmptyPartsInOrder) {
    struct Case {
        const char* path;
        std::vector<std::string> parts;
    };
    // Splitting does not fold: ".." comes back as a part like any other, so a caller must not take
    // the parts for a normalised path.
    const Case cases[] = {{"a/b/c", {"a", "b", "c"}}, {"/a//b/", {"a", "b"}}, {"", {}}, {"/", {}}, {"..", {".."}}};
    for (const auto& c : cases) EXPECT_EQ(engine::PathComponents(c.path), c.parts) << c.path;
}
