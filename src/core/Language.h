// The Chinese and English text tables of the interface and the current language. Every text shown
// to the user is looked up here by key; bound texts are refreshed when the language changes.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/GameObject.h"

class LanguageUIText;

enum class LANGUAGE : int { Chinese = 0, English = 1 };

// "Chinese" or "English".
const char* LanguageName(LANGUAGE language);

class Language : public engine::Component {
public:
    ~Language() override;

    static Language* Instance() { return m_Instance; }

    // The key's text in the current language with every backslash-n pair turned into a line break;
    // "" (and a warning) when the key or the component is missing.
    static std::string Get(std::string_view key);

    // The key's text as stored; "" and a warning when it is missing. No fall-back to the other language.
    std::string GetLanguageText(std::string_view key, std::string_view gameObjName) const;

    // Stores the preference "IsChinese", switches, and refreshes every bound text, shown or hidden.
    void SetCurrentLanguageValue(LANGUAGE language);

    LANGUAGE currentLanguage = LANGUAGE::Chinese;
    std::map<std::string, std::string, std::less<>> ChineseDictionary;
    std::map<std::string, std::string, std::less<>> EnglishDictionary;

    // Every backslash-n pair becomes '\n'.
    static std::string ExpandLineBreaks(std::string_view text);

    // Bound texts register while they exist, whether or not a Language component does.
    static void Register(LanguageUIText* text);
    static void Unregister(LanguageUIText* text);

    void Awake() override;

private:
    static inline Language* m_Instance = nullptr;
    static inline std::vector<LanguageUIText*> s_Texts;
};
