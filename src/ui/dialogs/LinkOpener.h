// Makes the links of a help text work: a web address (http or https only) opens in the system
// browser through the platform bridge; any other link opens the help page of that name, whose id
// must be letters, digits and "_" so that nothing outside the help texts is ever read.
#pragma once

#include <cstdint>
#include <string>

#include "engine/GameObject.h"

class LinkSpriteText;

class LinkOpener : public engine::Component {
public:
    void Start() override;
    void OnDestroy() override;

    // What a click on the link of that id does.
    static void Open(const std::string& id);

private:
    LinkSpriteText* m_Text = nullptr;
    uint64_t m_Listener = 0;
};
