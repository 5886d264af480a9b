// The set.def / box.def reader: blocks, level slots and their finishing, the keyword values, and
// how a missing, empty or foreign-encoded file reaches the caller.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "charts/CSetDef.h"
#include "core/AppConst.h"
#include "support/TestApp.h"

namespace {

// One block as a line a reader can check by eye: title, level, then label:file per level slot.
std::string Describe(const CSetDef::CBlock& b) {
    std::string s = "'" + b.title + "' L" + std::to_string(b.level) + " [";
    // The two lists can differ in length, so the longer one sets the slot count and an index past
    // the end of the shorter prints as "-". An entry that exists but is empty prints as nothing,
    // so ":" is an empty slot while "-:a.dtx" is a file with no label entry at all.
    const size_t n = std::max(b.label.size(), b.files.size());
    for (size_t i = 0; i < n; ++i) {
        if (i) s += ",";
        s += (i < b.label.size() ? b.label[i] : "-") + ":" + (i < b.files.size() ? b.files[i] : "-");
    }
    return s + "]";
}

// A new reader is built for each text because loading appends to the blocks already held; with a
// shared one, a case would also show the blocks of the cases before it.
std::vector<std::string> Blocks(const std::string& text) {
    CSetDef def;
    def.LoadText(text);
    std::vector<std::string> out;
    for (const auto& b : def.blocks) out.push_back(Describe(b));
    return out;
}

}  // namespace

TEST(SetDef, ReadsBlocksAndLevelSlots) {
    struct Case {
        const char* text;
        std::vector<std::string> blocks;
        const char* why;
    };
    // A block starts with five slots and levels count from 1. #L6FILE is therefore one past the
    // end and appends a slot, after which #L7FILE is one past the end too; alone, #L7FILE is two
    // past and is dropped without creating a block.
    const Case cases[] = {
        {"#TITLE Song\n#L1LABEL EASY\n#L1FILE easy.dtx\n#L3FILE hard.dtx\n",
         {"'Song' L1 [EASY:easy.dtx,:,EXTREME:hard.dtx,:,:]"},
         "a file without a label gets its level's default name"},
        {"#L2LABEL NORMAL\n",
         {"'' L1 [:,:,:,:,:]"},
         "a label without a file is blanked, the block still counts"},
        {"#L6FILE x.dtx\n#L7FILE y.dtx\n",
         {"'' L1 [:,:,:,:,:,Label6:x.dtx,Label7:y.dtx]"},
         "each level one past the end appends a slot"},
        {"#L7FILE y.dtx\n", {}, "a level two past the end is ignored and marks nothing"},
        {"#L0FILE z.dtx\n", {}, "level 0 is ignored"},
        {"#L99999999999FILE a.dtx\n#L1FILE b.dtx\n",
         {"'' L1 [BASIC:b.dtx,:,:,:,:]"},
         "a level number too big for an int drops only its line"},
        {"#L2147483647LABEL x\n", {}, "the largest int is a number, but far past the end"},
        {"#LEVEL 3\n#TITLE A\n#L1FILE a.dtx\n#TITLE B\n",
         {"'' L3 [:,:,:,:,:]", "'A' L1 [BASIC:a.dtx,:,:,:,:]", "'B' L1 [:,:,:,:,:]"},
         "lines before the first title make a block of their own; each title starts one"},
        {"#TITLE A\n#TITLE B\n", {"'A' L1 [:,:,:,:,:]", "'B' L1 [:,:,:,:,:]"}, "two titles, two blocks"},
        {"#LEVEL abc\n", {"'' L0 [:,:,:,:,:]"}, "a level that is not a number gives 0"},
        {"#LEVEL 5 ; stars\n", {"'' L5 [:,:,:,:,:]"}, "blanks before a comment do not spoil the number"},
        {"#LEVEL 99999999999\n", {"'' L0 [:,:,:,:,:]"}, "a level that does not fit an int gives 0"},
        {"  #title: Song ; note\n",
         {"'Song ' L1 [:,:,:,:,:]"},
         "only leading characters of a value are trimmed"},
        {"\t#TITLE\tTab\r\n#l2file: b.dtx :\r\n#L02Label Two\r\n",
         {"'Tab' L1 [:,Two:b.dtx,:,:,:]"},
         "CRs go; level tags in any case, leading zeros, colons trimmed at both ends"},
        {"#Lx #L2FILE b.dtx\n",
         {"'' L1 [:,ADVANCED:b.dtx,:,:,:]"},
         "the level tag is found after other text"},
        {"#L1FILE a.dtx ; #L2FILE b.dtx\n",
         {"'' L1 [BASIC:a.dtx,:,:,:,:]"},
         "a tag in the comment is not read"},
        {"#L1LABEL ; gone\n", {"'' L1 [:,:,:,:,:]"}, "an empty label is still a set slot"},
        {"#ARTIST x\n#BPM 120\n#LX\n#\nTITLE y\n", {}, "unknown keywords and lines without # mark nothing"},
        {"", {}, "no lines, no blocks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The whole list is compared, so an extra, lost or reordered block fails just as a wrong
        // slot does.
        EXPECT_EQ(Blocks(c.text), c.blocks);
    }
}

TEST(SetDef, ReadsTheMediaKeywords) {
    CSetDef def;
    def.LoadText(
        "#TITLE Song\n#COMBO combo.txt\n#PREIMAGE Pre.PNG\n#PREVIEW pre.ogg\n#MPEG movie.mp4\n"
        "#BGM bgm.ogg\n#OFFSET -120\n#IMAGE back.jpg\n#SKIN Neon\n#METRO On\n#IS3D true\n");
    // This has to be an ASSERT: the next line takes a reference to the first block, which would be
    // invalid if none had been read.
    ASSERT_EQ(def.blocks.size(), 1u);
    const auto& b = def.blocks[0];
    EXPECT_TRUE(b.isUse);
    EXPECT_EQ(b.combo, "combo.txt");
    EXPECT_EQ(b.preImage, "Pre.PNG");
    EXPECT_EQ(b.preSound, "pre.ogg");
    EXPECT_EQ(b.mpeg, "movie.mp4");
    EXPECT_EQ(b.bgmFile, "bgm.ogg");
    EXPECT_EQ(b.bgmOffset, -120);
    EXPECT_EQ(b.bgImage, "back.jpg");
    EXPECT_EQ(b.skin, "Neon");
    // Both switches are kept as the text that was written, with its case, and are not turned into
    // a bool by the reader.
    EXPECT_EQ(b.metro, "On");
    EXPECT_EQ(b.is3D, "true");

    CSetDef bad;
    bad.LoadText("#OFFSET 2147483648\n#SKIN\n");
    ASSERT_EQ(bad.blocks.size(), 1u);
    EXPECT_EQ(bad.blocks[0].bgmOffset, 0) << "one past the int range is not a number";
    EXPECT_EQ(bad.blocks[0].skin, "") << "a keyword without a value still marks the block";
}

TEST(SetDef, FinishingKeepsLabelsInTheirOwnSlot) {
    // Level 6 has no file, level 7 has one: the label of 7 must not fall into slot 6.
    CSetDef::CBlock b;
    b.files = {"", "", "", "", "", "", "g.dtx"};
    b.label = {"", "", "", "", "Fifth"};
    // There are seven files but five labels, so a default name simply appended would land at index
    // 5, which is level 6. The result must have "Label7" at index 6, and "Fifth" is blanked
    // because level 5 has no file.
    CSetDef::FillDefaultLabels(b);
    CSetDef::DropLabelsWithoutFile(b);
    EXPECT_EQ(b.label, (std::vector<std::string>{"", "", "", "", "", "", "Label7"}));

    // The argument is the level number, not the slot index, so it starts at 1. Levels above the
    // five named ones fall back to "Label" plus the number.
    EXPECT_EQ(CSetDef::DefaultLabel(1), "BASIC");
    EXPECT_EQ(CSetDef::DefaultLabel(5), "ULTIMATE");
    EXPECT_EQ(CSetDef::DefaultLabel(12), "Label12");
}

TEST(SetDef, LoadsFilesThroughTheTextReader) {
    testsupport::TempDir dir;
    // UTF-16LE with a byte-order mark: read only if the file goes through the decoding reader.
    const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("#\0T\0I\0T\0L\0E\0 \0A\0\n\0", 18);
    // The explicit lengths matter: nine characters of two bytes make 18, and without a length the
    // string would end at the first zero byte.
    testsupport::WriteFile(dir / "set.def", utf16);
    testsupport::WriteFile(dir / "empty.def", "");

    CSetDef def(dir / "set.def");
    ASSERT_EQ(def.blocks.size(), 1u);
    EXPECT_EQ(def.blocks[0].title, "A");

    def.Load(dir / "set.def");
    EXPECT_EQ(def.blocks.size(), 2u) << "a second load appends";

    // An absent file and an empty one differ on purpose: the first adds no blocks and raises
    // nothing, the second throws.
    EXPECT_NO_THROW(def.Load(dir / "missing.def")) << "an unreadable file reads as no text";
    EXPECT_EQ(def.blocks.size(), 2u);

    EXPECT_THROW(def.Load(dir / "empty.def"), TextDecodeError) << "an empty file fails the whole load";
    EXPECT_EQ(def.blocks.size(), 2u) << "and leaves the blocks read before";
    EXPECT_THROW(CSetDef{dir / "empty.def"}, TextDecodeError);
    EXPECT_THROW(def.LoadBytes({}), TextDecodeError);

    // A definition of more than a megabyte is refused unread; one of exactly that size is read.
    const std::string head = "#TITLE Big\n";
    // The padding is made of blank lines, which mark no block, so the file reaches the exact cap
    // and still yields one block.
    testsupport::WriteFile(dir / "at-cap.def",
                           head + std::string(CSetDef::kMaxFileBytes - head.size(), '\n'));
    testsupport::WriteFile(dir / "over-cap.def",
                           head + std::string(CSetDef::kMaxFileBytes - head.size() + 1, '\n'));
    EXPECT_NO_THROW(def.Load(dir / "at-cap.def"));
    ASSERT_EQ(def.blocks.size(), 3u);
    EXPECT_EQ(def.blocks[2].title, "Big");
    // A try block is used instead of EXPECT_THROW because the message is checked as well: it must
    // name the refused file.
    try {
        def.Load(dir / "over-cap.def");
        ADD_FAILURE() << "an over-cap file is refused";
    } catch (const std::length_error& e) {
        EXPECT_NE(std::string(e.what()).find((dir / "over-cap.def").string()), std::string::npos) << "named";
    }
    EXPECT_EQ(def.blocks.size(), 3u);
}
