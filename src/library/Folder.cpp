// The library entry's constructor and its preview picture path.
#include "library/Folder.h"

#include <filesystem>

#include "core/AppConst.h"
#include "engine/io/PathResolver.h"

Folder::Folder(FolderType type) : folderType(type) {}

std::string Folder::PreviewImagePath() const {
    // Joining keeps a rooted curFolder whole, as search results hold absolute folders.
    const std::filesystem::path folder = std::filesystem::path(AppConst::ReplaceSeparatorChar(rootFolder)) /
                                         AppConst::ReplaceSeparatorChar(curFolder);
    // The picture name comes from box.def or set.def: it stays inside the entry's folder.
    const auto picture = engine::ResolveUnder(folder, preImage);
    return picture ? picture->string() : std::string();
}
