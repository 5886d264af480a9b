// The home screen of the program while it has no window: every list the library hands it becomes a
// plain list in the log, and its item views are bare records a harness can click like a player.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "library/IItemView.h"
#include "library/ILibraryScreens.h"
#include "library/ProgressListener.h"
#include "program/IProgramHome.h"

namespace program {

class HeadlessHome : public IProgramHome {
public:
    // An item view: the entry it shows now and whether it is the song list's back row.
    class Item : public IItemView {
    public:
        explicit Item(bool isBack) : m_IsBack(isBack) {}
        std::shared_ptr<Folder> Entry() const override { return m_Entry; }
        bool IsBackRow() const override { return m_IsBack; }
        bool IsShown() const override { return m_Shown; }
        void Bind(std::shared_ptr<Folder> entry, bool shown);

    private:
        std::shared_ptr<Folder> m_Entry;
        bool m_IsBack;
        bool m_Shown = false;
    };

    HeadlessHome();

    // Shows the home screen: the local root's grid is listed.
    void Show() override;
    void Hide() override { m_Active = false; }

    bool HomeIsActive() override { return m_Active; }
    void CreateItemList(HomePanelType viewType, const std::vector<std::shared_ptr<Folder>>& dataList,
                        const std::shared_ptr<Folder>& backItem, const std::string& songPkgName) override;
    void DeactiveAllItem(HomePanelType viewType) override;
    void HomeShow(HomePanelType type) override { m_Panel = type; }
    void HomeHide() override { Hide(); }
    HomePanelType PanelType() override { return m_Panel; }
    std::vector<std::shared_ptr<IItemView>> SongListItems() override;
    void ResetStartButton() override;
    void PlayVideo(const std::string& path) override;
    // The top bar's download bar: the log gets every tenth of a fetch and every unpacked entry.
    std::shared_ptr<ProgressListener> TopNav() override { return m_TopNav; }

    // The item that shows the entry of this folder in the panel's current list; null when none.
    std::shared_ptr<IItemView> FindItem(HomePanelType panel, const std::string& curFolder) const;
    // Called after each list is bound.
    std::function<void(HomePanelType)> onList;

private:
    bool m_Active = false;
    HomePanelType m_Panel = HomePanelType::RootFolder;
    std::map<HomePanelType, std::vector<std::shared_ptr<Item>>> m_Items;
    std::shared_ptr<Item> m_Back = std::make_shared<Item>(true);
    std::shared_ptr<ProgressListener> m_TopNav = std::make_shared<ProgressListener>();
    std::map<std::string, std::pair<int, std::string>> m_Shown;  // per package: tenths, text
};

}  // namespace program
