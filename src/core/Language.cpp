// The language tables, loaded from the text resource "Txt/Language".
#include "core/Language.h"

#include <algorithm>

#include "core/CSV.h"
#include "core/LanguageUIText.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

// Loads rows of key, Chinese text and English text into two dictionaries when the component wakes,
// and answers lookups from the one the current language selects. The instance that woke last
// serves the static Get. Bound texts sit in a static list of plain pointers, which a language
// switch walks to refresh them, so a text has to unregister before it is gone.
const char* LanguageName(LANGUAGE language) { return language == LANGUAGE::English ? "English" : "Chinese"; }

Language::~Language() {
    // An older instance that is destroyed after a newer one woke must not clear the newer one's
    // pointer.
    if (m_Instance == this) m_Instance = nullptr;
}

void Language::Awake() {
    m_Instance = this;
    auto& csv = CSV::GetInstancce();
    // Only the rows of this load: the reader keeps the rows of every earlier load too.
    const size_t first = csv.m_ArrayData.size();
    csv.LoadFile("Txt/Language", "Language");
    for (size_t i = first; i < csv.m_ArrayData.size(); ++i) {
        const auto& row = csv.m_ArrayData[i];
        if (row.size() < 3) {
            std::string line;
            for (size_t f = 0; f < row.size(); ++f) line += (f ? "," : "") + row[f];
            engine::Log::Warning("Language: row with fewer than 3 fields skipped: " + line);
            continue;
        }
        if (ChineseDictionary.contains(row[0])) {
            engine::Log::Warning("Language: duplicate key, the later row wins: " + row[0]);
        }
        ChineseDictionary[row[0]] = row[1];
        EnglishDictionary[row[0]] = row[2];
    }
}

std::string Language::Get(std::string_view key) {
    if (!m_Instance) {
        engine::Log::Warning("Language: no tables loaded for key " + std::string(key));
        return {};
    }
    return ExpandLineBreaks(m_Instance->GetLanguageText(key, ""));
}

std::string Language::GetLanguageText(std::string_view key, std::string_view gameObjName) const {
    if (currentLanguage == LANGUAGE::English) {
        if (auto it = EnglishDictionary.find(key); it != EnglishDictionary.end()) return it->second;
        engine::Log::Warning("EN \xEF\xBC\x9A" + std::string(key));  // full-width colon
        return {};
    }
    if (auto it = ChineseDictionary.find(key); it != ChineseDictionary.end()) return it->second;
    engine::Log::Warning("CN : " + std::string(key) + " gameObject : " + std::string(gameObjName));
    return {};
}

void Language::SetCurrentLanguageValue(LANGUAGE language) {
    runtime().Prefs().SetInt("IsChinese", language == LANGUAGE::Chinese ? 1 : 0);
    // The language changes before the refresh because each text reads it during its lookup.
    currentLanguage = language;
    // A refresh may create or destroy texts; only those still registered are refreshed.
    const auto texts = s_Texts;
    for (auto* text : texts) {
        // A pointer from the copy may already be dead, so it is only compared with the live list
        // until it is found there.
        if (std::find(s_Texts.begin(), s_Texts.end(), text) != s_Texts.end()) text->SetLanguageTextName();
    }
}

std::string Language::ExpandLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The length test lets a lone backslash at the end of the text through unchanged.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void Language::Register(LanguageUIText* text) {
    if (std::find(s_Texts.begin(), s_Texts.end(), text) == s_Texts.end()) s_Texts.push_back(text);
}

// Erasing a pointer that is not in the list does nothing, so a text that never woke can be
// destroyed too.
void Language::Unregister(LanguageUIText* text) { std::erase(s_Texts, text); }
