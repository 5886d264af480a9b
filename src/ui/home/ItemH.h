// One item view of the home screen: a package tile of the grid or a song (or box) row of the song
// list, bound to one library entry. Views are pooled by the home screen and rebound by position;
// the library holds each through its IItemView, which lets go of the component when it dies.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/render/Sprite.h"
#include "library/IItemView.h"
#include "library/ILibraryScreens.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Button;
class Image;
class RectTransform;
class Text;
}  // namespace engine

class Folder;
class HomeUI;

// A decoded preview picture, as the library keeps it in its entries.
struct PreviewPicture {
    std::shared_ptr<const engine::Sprite> sprite;
};

class ItemH : public engine::Component {
public:
    // What a package tile and a song row look up in their templates.
    static const ui::Needs& TileNeeds();
    static const ui::Needs& RowNeeds();
    static constexpr float kSelectedScale = 1.07f;
    static constexpr float kMaskAlpha = 0.69f;

    explicit ItemH(HomePanelType type, bool isBack = false) : m_SongItemType(type), m_IsBack(isBack) {}

    // What the library holds of the view; its calls do nothing once the view is gone.
    class View : public IItemView {
    public:
        std::shared_ptr<Folder> Entry() const override;
        bool IsBackRow() const override { return m_Item && m_Item->m_IsBack; }
        bool IsShown() const override;
        void OnSelect(bool isSelected) override;
        void Refresh() override;
        void LoadPreviewImage(bool isScale) override;
        void ScrollTo() override;
        ItemH* Item() const { return m_Item; }

    private:
        friend class ItemH;
        ItemH* m_Item = nullptr;
    };

    void Awake() override;
    void OnDestroy() override;

    const std::shared_ptr<View>& view() const { return m_View; }

    void OnClick();
    void OnDelete();
    void OnAddFavorites();
    void Refresh();
    void OnSelect(bool isSelected);
    void LoadPreviewImage(bool isScale);
    void SetPreviewImage(std::shared_ptr<const engine::Sprite> previewImage, bool isFadeOut);
    void ScrollTo();

    // The package a download names: the entry's folder, or its directory part for a song row.
    std::string PackageName() const;
    void OnProgress(const std::string& pkgName, float progress, const std::string& text);
    void OnFinish();

    HomeUI* m_HomeUI = nullptr;
    engine::RectTransform* rectTransform = nullptr;
    HomePanelType m_SongItemType;
    engine::GameObject* m_BGSelected = nullptr;
    engine::GameObject* m_BG = nullptr;
    engine::Image* m_AlbumImg = nullptr;
    engine::Image* m_DefaultImg = nullptr;
    engine::Text* m_AlbumName = nullptr;
    engine::Text* m_Size = nullptr;
    engine::GameObject* m_NewFlag = nullptr;
    engine::Button* m_DelButton = nullptr;
    engine::Button* m_Button = nullptr;
    engine::Button* m_FavButton = nullptr;
    engine::GameObject* m_FavOn = nullptr;
    engine::GameObject* m_FavOff = nullptr;
    engine::Image* m_Mask = nullptr;
    engine::GameObject* m_UnzipProgressRoot = nullptr;
    engine::Image* m_UnzipProgress = nullptr;
    engine::Text* m_UnzipProgressText = nullptr;
    std::vector<engine::GameObject*> m_Stars;
    int m_Index = -1;
    std::shared_ptr<Folder> m_Folder;

private:
    bool m_IsBack;
    std::shared_ptr<View> m_View;
};
