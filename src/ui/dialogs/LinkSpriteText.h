// A canvas text with two tags of its own: inline pictures, <quad name=N size=S width=W />, and
// clickable links, <a link=NAME>text</a>. Links are drawn in the link colour and raise onLinkClick
// (and onLinkDown on a press) with their name; a link that runs over several lines has one box per
// line. Pictures are child images placed where their tag stands, loaded by name through
// FunLoadSprite; a picture name is letters, digits and "_" only. Everything else of the text is
// drawn as rich text (colour and size tags), so only texts made here belong in it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/canvas/EventHandlers.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/UIEvent.h"
#include "engine/render/Sprite.h"

namespace engine {
class Image;
}

struct LinkInfo {
    size_t StartIndex = 0;  // byte range of the link's text in the output text
    size_t EndIndex = 0;    // one past its end
    std::string Name;
    // In the text's own frame, one per line the link's text covers.
    std::vector<engine::Rect> Boxes;
};

class LinkSpriteText : public engine::Text,
                       public engine::IPointerClickHandler,
                       public engine::IPointerDownHandler {
public:
    static constexpr float kDefaultQuadSize = 16;

    LinkSpriteText();
    std::unique_ptr<engine::Component> Clone() const override { return nullptr; }

    // The text as drawn (links coloured, picture tags turned into their places).
    const std::string& text() const { return _outputText; }
    // Takes a text with tags; the same text again changes nothing.
    void SetText(const std::string& value);
    void SetLinkColor(const std::string& c);

    // Turns the tags of `text` into the text to draw and records the links.
    virtual std::string GetOutputText(const std::string& text);
    // The output is rebuilt, and pictures and link boxes follow at the next layout.
    void SetVerticesDirty();
    // Places the pictures and measures the link boxes against the current layout.
    void UpdateQuadImage();

    const std::vector<LinkInfo>& Links();
    // The link under a point of the text's own frame; null when none.
    const LinkInfo* LinkAt(const glm::vec2& local);

    void OnPointerClick(engine::PointerEventData& e) override;
    void OnPointerDown(engine::PointerEventData& e) override;
    void Update() override;

    engine::UIEvent<std::string> onLinkClick;
    engine::UIEvent<std::string> onLinkDown;
    // Picture by name; by default the texture "UI/Icons/<name>".
    static inline std::function<std::shared_ptr<const engine::Sprite>(const std::string&)> FunLoadSprite;

    std::string originText;
    std::string customLinkColor = "blue";

private:
    struct Quad {
        std::string name;
        float size = kDefaultQuadSize;
        size_t outputIndex = 0;  // byte offset of its place in the output text
    };

    std::string _outputText;
    bool _mTextDirty = true;
    std::vector<engine::Image*> _mImagesPool;
    std::vector<Quad> _mQuads;
    std::vector<LinkInfo> _mLinkInfos;
};
