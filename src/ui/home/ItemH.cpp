// Drawing an entry, the selection look, the preview picture and the download progress of a view.
#include "ui/home/ItemH.h"

#include <filesystem>

#include "core/Common.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/text/TextFormat.h"
#include "engine/tween/Tween.h"
#include "library/Folder.h"
#include "library/Home.h"
#include "ui/framework/TextureMgr.h"
#include "ui/framework/UIParts.h"
#include "ui/home/HomeUI.h"

using ui::Part;
using ui::SetActive;

namespace {

// Every path the view looks up in its template; absent parts are left alone.
struct Paths {
    // Binds one pooled view to a library entry and keeps its look in step with that entry. Awake
    // finds the template's parts and creates the shared View, through which the library and the
    // downloads reach the component; OnDestroy cuts that link. Refresh draws the bound entry,
    // LoadPreviewImage finds or requests its picture, and SetPreviewImage stores the picture in
    // the entry and shows it. Download progress and completion arrive through callbacks on the
    // View. The panel type chooses between the song row and package tile looks, and the entry's
    // download state drives the tile's mask, size label and delete button.
    static constexpr const char* BG = "BG";
    static constexpr const char* BGSelected = "BGSelected";
    static constexpr const char* Album = "Album";
    static constexpr const char* Default = "Default";
    static constexpr const char* Name = "Name";
    static constexpr const char* Size = "Size";
    static constexpr const char* New = "New";
    static constexpr const char* Del = "Del";
    static constexpr const char* Fav = "Fav";
    static constexpr const char* FavOn = "Fav/On";
    static constexpr const char* FavOff = "Fav/Off";
    static constexpr const char* Mask = "Mask";
    static constexpr const char* Progress = "Progress";
    static constexpr const char* ProgressFill = "Progress/Fill";
    static constexpr const char* ProgressText = "Progress/Text";
    static constexpr const char* Stars = "Stars";
};

}  // namespace

const ui::Needs& ItemH::TileNeeds() {
    static const ui::Needs needs = {{"", "Button"},
                                    {Paths::Album, "Image"},
                                    {Paths::Default, "Image"},
                                    {Paths::Mask, "Image"},
                                    {Paths::Size, "Text"},
                                    {Paths::Del, "Button"},
                                    {Paths::ProgressFill, "Image"},
                                    {Paths::Stars, ""}};
    return needs;
}

const ui::Needs& ItemH::RowNeeds() {
    static const ui::Needs needs = {{"", "Button"}, {Paths::Name, "Text"}, {Paths::Fav, "Button"}};
    return needs;
}

// Null both when the component is gone and when no entry is bound, so callers have one case to
// test.
std::shared_ptr<Folder> ItemH::View::Entry() const { return m_Item ? m_Item->m_Folder : nullptr; }

bool ItemH::View::IsShown() const { return m_Item && m_Item->gameObject().activeInHierarchy(); }

void ItemH::View::OnSelect(bool isSelected) {
    if (m_Item) m_Item->OnSelect(isSelected);
}

void ItemH::View::Refresh() {
    if (m_Item) m_Item->Refresh();
}

void ItemH::View::LoadPreviewImage(bool isScale) {
    if (m_Item) m_Item->LoadPreviewImage(isScale);
}

void ItemH::View::ScrollTo() {
    if (m_Item) m_Item->ScrollTo();
}

// Tiles and rows share this lookup although their templates differ. A part that a template lacks
// stays null, which is why later uses test the pointer first.
void ItemH::Awake() {
    const engine::GameObject& root = gameObject();
    rectTransform = root.GetComponent<engine::RectTransform>();
    m_BG = root.Find(Paths::BG);
    m_BGSelected = root.Find(Paths::BGSelected);
    m_AlbumImg = Part<engine::Image>(root, Paths::Album);
    m_DefaultImg = Part<engine::Image>(root, Paths::Default);
    m_AlbumName = Part<engine::Text>(root, Paths::Name);
    m_Size = Part<engine::Text>(root, Paths::Size);
    m_NewFlag = root.Find(Paths::New);
    m_DelButton = Part<engine::Button>(root, Paths::Del);
    m_Button = root.GetComponent<engine::Button>();
    m_FavButton = Part<engine::Button>(root, Paths::Fav);
    m_FavOn = root.Find(Paths::FavOn);
    m_FavOff = root.Find(Paths::FavOff);
    m_Mask = Part<engine::Image>(root, Paths::Mask);
    m_UnzipProgressRoot = root.Find(Paths::Progress);
    m_UnzipProgress = Part<engine::Image>(root, Paths::ProgressFill);
    m_UnzipProgressText = Part<engine::Text>(root, Paths::ProgressText);
    // The order of the children matters: Refresh lights them by index from the first.
    if (engine::GameObject* stars = root.Find(Paths::Stars)) m_Stars = stars->children();

    m_View = std::make_shared<View>();
    m_View->m_Item = this;
    if (m_Button) m_Button->onClick.AddListener([this] { OnClick(); });
    if (m_DelButton) m_DelButton->onClick.AddListener([this] { OnDelete(); });
    if (m_FavButton) m_FavButton->onClick.AddListener([this] { OnAddFavorites(); });
    // The download manager holds the view only weakly, and the view holds this component only
    // while it lives.
    std::weak_ptr<View> weak = m_View;
    // The callback is stored in the very view it refers to. Capturing a shared_ptr would form a
    // cycle and the view would never be freed.
    m_View->OnDownloadProgress = [weak](const std::string& pkg, float progress, const std::string& text) {
        if (auto v = weak.lock(); v && v->Item()) v->Item()->OnProgress(pkg, progress, text);
    };
    m_View->OnDownloadFinish = [weak] {
        if (auto v = weak.lock(); v && v->Item()) v->Item()->OnFinish();
    };
}

// Others may still share the View after this component dies. Clearing the back pointer turns their
// calls into no-ops and makes Entry return null.
void ItemH::OnDestroy() {
    if (m_View) m_View->m_Item = nullptr;
}

// The entry decides what a click does; the view just passes itself along. An unbound view or an
// entry without a handler ignores the click.
void ItemH::OnClick() {
    if (m_Folder && m_Folder->onClick) m_Folder->onClick(m_View);
}

void ItemH::OnDelete() {
    if (m_Folder && m_Folder->onClickDelete) m_Folder->onClickDelete(m_View);
}

void ItemH::OnAddFavorites() {
    if (!m_Folder) return;
    Home::AddFavorites(*m_Folder);
    // The favourite state is read again from Home, so the buttons show what was really stored.
    Refresh();
}

// Redraws from the bound entry and may run repeatedly. Because views are rebound to other entries,
// parts left over from the previous entry have to be switched off as well as on.
void ItemH::Refresh() {
    if (!m_Folder) return;
    const Folder& entry = *m_Folder;
    if (m_AlbumName) m_AlbumName->SetText(entry.title);
    if (m_SongItemType == HomePanelType::SubFolder) {
        const bool song = entry.folderType == FolderType::Song;
        // A song row hides the album image; a box row shows it and has no favourite button.
        SetActive(m_AlbumImg, !song);
        if (song) {
            SetActive(m_FavButton, true);
            const bool fav = Home::IsFavorites(entry);
            // One of the two parts shows at a time: Fav/On while the song is not a favourite,
            // Fav/Off once it is.
            SetActive(m_FavOn, !fav);
            SetActive(m_FavOff, fav);
        } else {
            SetActive(m_FavButton, false);
        }
    } else {
        // Switched off first, because an entry that is not a package skips the branch below and
        // would keep the flag of the entry shown before.
        SetActive(m_NewFlag, false);
        if (entry.folderType == FolderType::Folder) {
            SetActive(m_NewFlag, entry.isNew);
            for (size_t k = 0; k < m_Stars.size(); ++k) {
                // Level 3 lights the stars at index 0, 1 and 2; level 0 lights none.
                m_Stars[k]->SetActive(static_cast<int>(k) < entry.level);
            }
        }
        // The delete button and the size label exclude each other: a downloaded package can be
        // deleted, one still to be fetched shows its size under a dark mask.
        const bool done = entry.state == DownloadState::Done;
        if (m_Mask) m_Mask->color = {0, 0, 0, done ? 0.f : kMaskAlpha};
        SetActive(m_DelButton, done);
        SetActive(m_Size, !done);
        if (!done && m_Size) {
            // The conversion to double comes before the divisions, so the fraction survives:
            // 5767168 bytes give "Size 5.5M".
            m_Size->SetText(
                engine::FormatText("Size {0:F1}M", static_cast<double>(entry.size) / 1024.0 / 1024.0));
        }
    }
    // Showing the picture the entry already holds: its download state stays as it is.
    if (entry.preImageSprite) {
        const auto picture = entry.preImageSprite;
        // SetPreviewImage marks the entry as Done and clears a package's mask. The state is
        // therefore copied before the call and written back after it, and a tile not yet
        // downloaded gets its mask and size label again.
        const DownloadState state = m_Folder->state;
        SetPreviewImage(picture->sprite, false);
        m_Folder->state = state;
        if (m_SongItemType == HomePanelType::RootFolder && state != DownloadState::Done) {
            if (m_Mask) m_Mask->color = {0, 0, 0, kMaskAlpha};
            SetActive(m_DelButton, false);
            SetActive(m_Size, true);
        }
    }
}

// A row changes its text colour and swaps its two backgrounds. A tile instead grows to 1.07 times
// its size over 0.1 seconds and shows the selected background, leaving the normal one as it is.
void ItemH::OnSelect(bool isSelected) {
    if (m_SongItemType == HomePanelType::SubFolder) {
        if (m_AlbumName) m_AlbumName->color = Common::HexToColor(isSelected ? "005745ff" : "ffffffff");
        SetActive(m_BGSelected, isSelected);
        SetActive(m_BG, !isSelected);
        return;
    }
    const float s = isSelected ? kSelectedScale : 1.f;
    engine::Tween::Scale(transform(), {s, s, 1}, 0.1f);
    SetActive(m_BGSelected, isSelected);
}

// Works in three ways: an entry without a picture requests its file, one without a usable file
// shows the default image, and one that already holds a picture shows it directly.
void ItemH::LoadPreviewImage(bool isScale) {
    if (!m_Folder) return;
    if (!m_Folder->preImageSprite) {
        const std::string path = m_Folder->PreviewImagePath();
        std::error_code ec;
        // With the error code overload, a path that cannot be read counts as no picture instead of
        // throwing.
        if (!path.empty() && std::filesystem::is_regular_file(path, ec)) {
            // The load may finish after the view has died; the weak pointer then fails to lock and
            // the sprite is dropped.
            std::weak_ptr<View> weak = m_View;
            TextureMgr::LoadPreviewTexture(
                path,
                [weak](std::shared_ptr<const engine::Sprite> sprite, bool fade) {
                    if (auto v = weak.lock(); v && v->Item())
                        v->Item()->SetPreviewImage(std::move(sprite), fade);
                },
                isScale);
        } else if (m_DefaultImg) {
            m_DefaultImg->color = {1, 1, 1, 1};
        }
        return;
    }
    // An album image that already shows this sprite is left alone, so repeated calls do not
    // restart the fade.
    if (m_AlbumImg && m_AlbumImg->sprite != m_Folder->preImageSprite->sprite) {
        SetPreviewImage(m_Folder->preImageSprite->sprite, true);
    }
}

// Stores the picture in the entry before showing it, so that a later Refresh or another view of
// the same entry can use it without loading. It also changes the download state, which callers
// that merely redraw must restore.
void ItemH::SetPreviewImage(std::shared_ptr<const engine::Sprite> previewImage, bool isFadeOut) {
    if (!m_Folder) return;
    // A package whose picture is on storage has been downloaded.
    m_Folder->state = DownloadState::Done;
    if (m_Folder->folderType == FolderType::Folder) {
        if (m_Mask) m_Mask->color = {0, 0, 0, 0};
        SetActive(m_DelButton, true);
        SetActive(m_Size, false);
    }
    // The existing holder is kept when it has the same sprite, so its other owners go on sharing
    // one object.
    if (!m_Folder->preImageSprite || m_Folder->preImageSprite->sprite != previewImage) {
        m_Folder->preImageSprite = std::make_shared<const PreviewPicture>(PreviewPicture{previewImage});
    }
    // A row does not draw the picture itself; Home puts it in the right panel.
    if (m_SongItemType == HomePanelType::SubFolder) {
        Home::SetRightPreviewImage(m_View);
        return;
    }
    // The move must stay after the comparison and the store above, which still need the pointer.
    if (m_AlbumImg) m_AlbumImg->sprite = std::move(previewImage);
    if (!m_DefaultImg) return;
    if (isFadeOut) {
        engine::Tween::ColorTo(*m_DefaultImg, m_DefaultImg->gameObject(), {1, 1, 1, 0}, 1.f)
            .SetEase(engine::Ease::OutQuad);
    } else {
        m_DefaultImg->color = {0, 0, 0, 0};
    }
}

void ItemH::ScrollTo() {
    if (m_HomeUI && rectTransform) m_HomeUI->ScrollTo(*rectTransform);
}

// Cuts off the last path part: "Pack/Song" gives "Pack", "a/b/c" gives "a/b", and "Pack" stays
// whole. Without an entry the name is empty.
std::string ItemH::PackageName() const {
    if (!m_Folder) return {};
    const std::string& folder = m_Folder->curFolder;
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(0, slash);
}

void ItemH::OnProgress(const std::string& pkgName, float progress, const std::string& text) {
    // A pooled view may have been rebound since the last report, so a name that does not match
    // hides the bar left from the earlier entry.
    if (!m_Folder || pkgName != PackageName()) {
        SetActive(m_UnzipProgressRoot, false);
        return;
    }
    SetActive(m_Size, false);
    SetActive(m_UnzipProgressRoot, true);
    if (m_UnzipProgress) m_UnzipProgress->SetFillAmount(progress);
    if (m_UnzipProgressText) m_UnzipProgressText->SetText(text);
}

void ItemH::OnFinish() {
    if (m_Folder) m_Folder->state = DownloadState::Done;
    if (m_Mask) {
        engine::Tween::ColorTo(*m_Mask, m_Mask->gameObject(), {0, 0, 0, 0}, 0.5f)
            .SetEase(engine::Ease::OutQuad);
    }
    SetActive(m_UnzipProgressRoot, false);
    SetActive(m_DelButton, true);
    // Asks for the picture again, since the file may exist now. If there is still none, the
    // default image is made opaque.
    LoadPreviewImage(true);
}
