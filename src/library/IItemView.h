// One item view of the home screen as the library sees it: a tile of the grid or a row of the song
// list, bound to one library entry. The home screen owns the views and rebinds them as lists change.
// Each view follows the downloads it is registered for.
#pragma once

#include <memory>

#include "library/ProgressListener.h"

class Folder;

class IItemView : public ProgressListener {
public:
    // The entry the view shows now (none while it is unbound).
    virtual std::shared_ptr<Folder> Entry() const = 0;
    // The song list's back row (the view's object is named "Back").
    virtual bool IsBackRow() const { return false; }
    // Shown on screen (its object is active).
    virtual bool IsShown() const { return true; }

    virtual void OnSelect(bool /*isSelected*/) {}
    // Redraws the view from its entry.
    virtual void Refresh() {}
    virtual void LoadPreviewImage(bool /*isScale*/) {}
    // Scrolls its list so that the view is visible.
    virtual void ScrollTo() {}
};
