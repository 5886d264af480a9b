// Links and inline pictures of a text, found in its layout.
#include "ui/dialogs/LinkSpriteText.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/canvas/Image.h"
#include "engine/text/ITextMeasurer.h"

namespace {

// The tags are matched byte for byte. A second space, another attribute order or a quoted number
// makes the match fail, and the tag then stays in the output as ordinary text.
constexpr std::string_view kLinkOpen = "<a link=";
constexpr std::string_view kLinkClose = "</a>";
constexpr std::string_view kQuadOpen = "<quad name=";
constexpr std::string_view kQuadSize = " size=";
constexpr std::string_view kQuadWidth = " width=";
constexpr std::string_view kQuadClose = " />";
// Where a picture stands in the output: an ideographic space drawn at the picture's size.
constexpr std::string_view kQuadPlace = "\u3000";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// ASCII characters only, and not empty. By default the name becomes part of a texture path, so a
// slash or a dot must not get through.
bool IsIdentifier(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// A number as the tags write it: digits, an optional fraction, an optional "%". Its length, or 0.
size_t NumberLength(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i < s.size() && s[i] == '.') {
        size_t j = i + 1;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        // A point needs a digit after it but none before it: "12.5%" gives 5 and ".5" gives 2,
        // while "12." gives 0 and so rejects the whole tag.
        if (j == i + 1) return 0;
        i = j;
    } else if (i == 0) {
        return 0;
    }
    if (i < s.size() && s[i] == '%') ++i;
    return i;
}

// <a link=NAME>TEXT</a> at `at`: the name, the text and the end of the tag.
bool ParseLink(std::string_view s, size_t at, std::string_view& name, std::string_view& text, size_t& end) {
    if (s.substr(at, kLinkOpen.size()) != kLinkOpen) return false;
    const size_t nameAt = at + kLinkOpen.size();
    size_t i = nameAt;
    while (i < s.size() && s[i] != '>' && !IsSpace(s[i])) ++i;
    // The scan also stops at white space, so a name with a space in it, an empty name or a missing
    // ">" is no link.
    if (i == nameAt || i >= s.size() || s[i] != '>') return false;
    // The first closing tag ends the link, so links cannot be nested.
    const size_t close = s.find(kLinkClose, i + 1);
    if (close == std::string_view::npos) return false;
    name = s.substr(nameAt, i - nameAt);
    text = s.substr(i + 1, close - i - 1);
    end = close + kLinkClose.size();
    return true;
}

// <quad name=N size=S width=W /> at `at`.
bool ParseQuad(std::string_view s, size_t at, std::string_view& name, std::string_view& size, size_t& end) {
    if (s.substr(at, kQuadOpen.size()) != kQuadOpen) return false;
    const size_t nameAt = at + kQuadOpen.size();
    // Searching from one byte past the start keeps the name at least one byte long. Whatever
    // stands before " size=" is taken as the name here, spaces included; IsIdentifier judges it
    // later, before a picture is loaded.
    const size_t sizeTag = s.find(kQuadSize, nameAt + 1);
    if (sizeTag == std::string_view::npos) return false;
    const size_t sizeAt = sizeTag + kQuadSize.size();
    const size_t sizeLen = NumberLength(s.substr(sizeAt));
    // NumberLength stays within the text it is given, so these offsets are at most s.size() and
    // substr cannot throw.
    if (sizeLen == 0 || s.substr(sizeAt + sizeLen, kQuadWidth.size()) != kQuadWidth) return false;
    const size_t widthAt = sizeAt + sizeLen + kQuadWidth.size();
    const size_t widthLen = NumberLength(s.substr(widthAt));
    if (widthLen == 0 || s.substr(widthAt + widthLen, kQuadClose.size()) != kQuadClose) return false;
    // The results are written after the whole tag has matched. The width must be a valid number
    // but is not handed back, since pictures are drawn as squares of the size.
    name = s.substr(nameAt, sizeTag - nameAt);
    size = s.substr(sizeAt, sizeLen);
    end = widthAt + widthLen + kQuadClose.size();
    return true;
}

// Fills in names only and reads no file. The sprite's name must equal the requested one, because
// UpdateQuadImage compares the two to see whether the picture changed.
std::shared_ptr<const engine::Sprite> IconSprite(const std::string& name) {
    auto texture = std::make_shared<engine::Texture>();
    texture->name = "UI/Icons/" + name;
    auto sprite = std::make_shared<engine::Sprite>();
    sprite->name = name;
    sprite->texture = std::move(texture);
    return sprite;
}

}  // namespace

LinkSpriteText::LinkSpriteText() {
    Settings().richText = true;
    // The loader is shared by all these texts, so one that was set before the first text is
    // constructed stays in place.
    if (!FunLoadSprite) FunLoadSprite = IconSprite;
}

void LinkSpriteText::SetText(const std::string& value) {
    if (value.empty()) {
        if (_outputText.empty()) return;
        originText.clear();
    } else if (value == originText) {
        return;
    } else {
        originText = value;
    }
    _mTextDirty = true;
    SetVerticesDirty();
}

void LinkSpriteText::SetLinkColor(const std::string& c) {
    customLinkColor = c;
    _mTextDirty = false;
}

// The output must be built first: it fills the link and picture records, whose byte offsets
// UpdateQuadImage then looks up in the layout of that same output.
void LinkSpriteText::SetVerticesDirty() {
    _mTextDirty = true;
    _outputText = GetOutputText(originText);
    // The base version is named on purpose, as this class's own SetText would lead straight back
    // here.
    engine::Text::SetText(_outputText);
    UpdateQuadImage();
}

// Goes through the text once from left to right and starts both records afresh. With the colour
// "blue", "a<a link=x>b</a>" becomes "a<color=blue>b</color>", and the link gets StartIndex 13 and
// EndIndex 14, the range of "b" alone.
std::string LinkSpriteText::GetOutputText(const std::string& text) {
    _mLinkInfos.clear();
    _mQuads.clear();
    std::string out;
    const std::string_view s = text;
    size_t i = 0;
    while (i < s.size()) {
        std::string_view name, body;
        size_t end = 0;
        if (s[i] == '<' && ParseLink(s, i, name, body, end)) {
            out += "<color=" + customLinkColor + ">";
            LinkInfo info;
            info.StartIndex = out.size();
            // The link's text is copied without a search for tags, so a picture tag inside a link
            // does not become a picture.
            out += body;
            info.EndIndex = out.size();
            info.Name = std::string(name);
            // Nothing of it is drawn, so nothing of it can be clicked.
            if (body.empty()) engine::Log::Error("超链接顶点解析错误");
            out += "</color>";
            _mLinkInfos.push_back(std::move(info));
            i = end;
            continue;
        }
        if (s[i] == '<' && ParseQuad(s, i, name, body, end)) {
            Quad quad;
            quad.name = std::string(name);
            // At this point body holds the size, not a link's text. Up to three plain digits are
            // accepted, which keeps stoi in range; "1000", "12.5" and "50%" leave the default size
            // of 16.
            if (!body.empty() &&
                std::all_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                body.size() < 4) {
                quad.size = static_cast<float>(std::stoi(std::string(body)));
            } else {
                engine::Log::Warning("无法正常解析大小");
            }
            out += "<size=" + std::to_string(static_cast<int>(quad.size)) + ">";
            // Taken after the size tag, so that it is the offset of the placeholder itself: for a
            // picture of size 16 at the very start, "<size=16>" puts it at 9.
            quad.outputIndex = out.size();
            out += kQuadPlace;
            out += "</size>";
            _mQuads.push_back(std::move(quad));
            i = end;
            continue;
        }
        // A "<" that begins neither tag is copied too, which is how colour and size tags reach the
        // rich text drawing.
        out += s[i];
        ++i;
    }
    _mTextDirty = false;
    return out;
}

void LinkSpriteText::UpdateQuadImage() {
    // A filled pool alone is reason to go on, because pictures left from an earlier text still
    // have to be hidden.
    if (_mQuads.empty() && _mLinkInfos.empty() && _mImagesPool.empty()) return;
    const auto* rt = rectTransform();
    if (!rt) return;
    const engine::TextLayout& layout = Layout();
    const engine::Rect& r = rt->rect();
    const auto& measurer = runtime().TextMeasurer();
    const std::string& font = settings().font;
    const auto& glyphs = layout.Glyphs();
    auto glyphAt = [&](size_t outputIndex) -> const engine::Glyph* {
        for (const auto& g : glyphs) {
            if (g.sourceIndex == outputIndex) return &g;
        }
        return nullptr;
    };

    // Pictures: one child image per tag, made when the pool is short.
    std::erase_if(_mImagesPool,
                  [](engine::Image* image) { return !image || image->gameObject().IsDestroyed(); });
    // The pool grows to the largest number of pictures needed so far; images beyond the present
    // number are hidden below and used again later.
    while (_mImagesPool.size() < _mQuads.size()) {
        auto& object = runtime().CreateObject("Quad" + std::to_string(_mImagesPool.size()), &gameObject());
        object.SetLayer(gameObject().layer());
        auto& rect = object.AddComponent<engine::RectTransform>();
        // Anchor and pivot are both the top left corner, so a glyph's position can be used
        // directly, with y negated because the layout counts downwards.
        rect.anchorMin = rect.anchorMax = {0, 1};
        rect.pivot = {0, 1};
        auto& image = object.AddComponent<engine::Image>();
        image.raycastTarget = false;
        _mImagesPool.push_back(&image);
    }
    for (size_t k = 0; k < _mImagesPool.size(); ++k) {
        engine::Image* image = _mImagesPool[k];
        // Null for a surplus image and also for a picture whose placeholder has no glyph in the
        // layout; both are hidden.
        const engine::Glyph* g = k < _mQuads.size() ? glyphAt(_mQuads[k].outputIndex) : nullptr;
        if (!g) {
            image->gameObject().SetActive(false);
            continue;
        }
        const Quad& quad = _mQuads[k];
        if (!image->sprite || image->sprite->name != quad.name) {
            // The name is checked before the loader sees it, and a refused name leaves the image
            // without a sprite, so it is hidden below.
            image->sprite = IsIdentifier(quad.name) && FunLoadSprite ? FunLoadSprite(quad.name) : nullptr;
            if (!IsIdentifier(quad.name)) engine::Log::Warning("picture name refused: " + quad.name);
        }
        auto* rect = image->rectTransform();
        const float cell = measurer.LineHeight(font, g->size);
        rect->sizeDelta = {quad.size, quad.size};
        // Centres the square in the placeholder's cell. With an advance of 20, a line height of 24
        // and a size of 16, it moves 2 to the right and 4 down.
        rect->anchoredPosition = {g->position.x + (g->advance - quad.size) * 0.5f,
                                  -(g->position.y + (cell - quad.size) * 0.5f)};
        image->gameObject().SetActive(image->sprite != nullptr);
    }

    // Link boxes: one per line the link's glyphs stand on.
    for (LinkInfo& info : _mLinkInfos) {
        // Measured anew on each call; without the clearing, boxes of earlier layouts would pile up
        // and stay clickable.
        info.Boxes.clear();
        int line = -1;
        for (const auto& g : glyphs) {
            if (g.sourceIndex < info.StartIndex || g.sourceIndex >= info.EndIndex || g.codePoint == U'\n')
                continue;
            const float h = measurer.LineHeight(font, g.size);
            // Glyphs are measured down from the top edge, boxes up from the bottom one. In a frame
            // with y 0 and height 100, a glyph at 10 with line height 20 gets a box at y 70.
            const engine::Rect cell{r.x + g.position.x, r.y + r.height - g.position.y - h, g.advance, h};
            if (info.Boxes.empty() || g.line != line) {
                info.Boxes.push_back(cell);
                line = g.line;
                continue;
            }
            engine::Rect& box = info.Boxes.back();
            // The right edge is worked out before box.x may move left, since the width below is
            // taken from the new box.x. A box from 10 to 30 joined by a cell from 30 to 45 then
            // runs from 10 to 45.
            const float x1 = std::max(box.x + box.width, cell.x + cell.width);
            const float y0 = std::min(box.y, cell.y), y1 = std::max(box.y + box.height, cell.y + cell.height);
            box.x = std::min(box.x, cell.x);
            box.width = x1 - box.x;
            box.y = y0;
            box.height = y1 - y0;
        }
    }
}

// Measures first, so the boxes fit the current layout. The reference is to the live list, which
// the next rebuild of the text clears.
const std::vector<LinkInfo>& LinkSpriteText::Links() {
    UpdateQuadImage();
    return _mLinkInfos;
}

// Tests the single boxes and not one frame around the whole link, so the empty space beside a
// wrapped link does not count. The pointer is good until the text is rebuilt.
const LinkInfo* LinkSpriteText::LinkAt(const glm::vec2& local) {
    for (const LinkInfo& info : Links()) {
        for (const engine::Rect& box : info.Boxes) {
            if (box.Contains(local)) return &info;
        }
    }
    return nullptr;
}

void LinkSpriteText::OnPointerClick(engine::PointerEventData& e) {
    const auto* rt = rectTransform();
    if (!rt) return;
    if (const LinkInfo* link = LinkAt(rt->ScreenToLocal(e.position))) onLinkClick.Invoke(link->Name);
}

void LinkSpriteText::OnPointerDown(engine::PointerEventData& e) {
    const auto* rt = rectTransform();
    if (!rt) return;
    if (const LinkInfo* link = LinkAt(rt->ScreenToLocal(e.position))) onLinkDown.Invoke(link->Name);
}

// Repeated on each update, so pictures and boxes follow a layout that changed without a new text.
void LinkSpriteText::Update() { UpdateQuadImage(); }
