// The rank-list requests of the screens to the game server: the two global lists and one song's
// list. The screens call them through hooks of their own, which tests replace.
#pragma once

#include <string>

namespace ui {

// "skill" or "score".
void RequestRankList(const std::string& type);
void RequestSongRankList(int songID);

}  // namespace ui
