// Masks listed words in a text (nicknames): a listed word is found even with separators between
// its letters, and is masked with them. The word list is a text resource, one word per line.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FilterHelper {
public:
    // The tails (words without their first character) of the listed words that share one first
    // character, in the order they were added.
    class WordGroup {
    public:
        void Add(std::u32string word) { groupList.push_back(std::move(word)); }
        const std::u32string& GetWord(size_t index) const { return groupList.at(index); }
        size_t Count() const { return groupList.size(); }

    private:
        std::vector<std::u32string> groupList;
    };

    // Characters U+0000 to U+FFFE have a slot; others start no listed word.
    static constexpr size_t kLexiconSlots = 65535;

    FilterHelper();
    explicit FilterHelper(std::string dictionaryPath);

    const std::string& DictionaryPath() const { return dictionaryPath; }
    void SetDictionaryPath(std::string path) { dictionaryPath = std::move(path); }
    // UTF-8.
    const std::string& SourctText() const { return sourctText; }
    void SetSourctText(std::string text) { sourctText = std::move(text); }

    // Ideographic space to ' ', full-width U+FF01..U+FF5E to ASCII, then lower case; one character
    // in, one character out.
    static std::u32string ToDBC(std::u32string_view input);
    static std::string ToDBC(std::string_view utf8);

    // Rebuilds the lexicon from the word list; nothing when there is no path.
    void LoadDictionary();

    // `sourctText` with each found word, separators inside it included, replaced by one
    // `replaceChar` per character. Rebuilds the lexicon first.
    std::string Filter(char32_t replaceChar);

private:
    // Whether the tail follows the character at `cursor` in `m_Text`; sets `wordlenght`.
    bool Check(std::u32string_view blackWord);

    std::string dictionaryPath;
    std::vector<std::unique_ptr<WordGroup>> MEMORYLEXICON;
    std::vector<char16_t> m_UsedSlots;  // slots to empty at the next rebuild
    std::string sourctText;
    std::u32string m_Text;  // `sourctText` decoded, during Filter
    int cursor = 0;
    int wordlenght = 0;
    int nextCursor = 0;
};
