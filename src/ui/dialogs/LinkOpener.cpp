// Opening links.
#include "ui/dialogs/LinkOpener.h"

#include "core/Language.h"
#include "core/PlatformInterface.h"
#include "engine/Log.h"
#include "engine/io/WebAddress.h"
#include "ui/dialogs/HelpUI.h"
#include "ui/dialogs/LinkSpriteText.h"

// The handler captures nothing from this component, and its id is kept so that OnDestroy can take
// it off the text's event again.
void LinkOpener::Start() {
    m_Text = gameObject().GetComponent<LinkSpriteText>();
    if (m_Text) m_Listener = m_Text->onLinkClick.AddListener([](const std::string& id) { Open(id); });
}

void LinkOpener::OnDestroy() {
    if (m_Text && m_Listener) m_Text->onLinkClick.RemoveListener(m_Listener);
}

void LinkOpener::Open(const std::string& id) {
    // An id that starts with "http" ends in this branch, so a refused address is logged and is not
    // tried as a help page name.
    if (id.rfind("http", 0) == 0) {
        if (engine::IsWebAddress(id)) {
            PlatformInterface::OpenBrowser(id);
        } else {
            engine::Log::Warning("link not opened, not an http or https address: " + id);
        }
        return;
    }
    HelpUI::Show(Language::Get(id), id, 30, 1.1f);
}
