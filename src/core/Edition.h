// What a distribution channel's edition changes, asked as questions ("does this edition hide the
// help button?"), so that screens never compare channel names. The channels and what each one
// changes are one table, in Edition.cpp.
#pragma once

#include <string_view>

class Edition {
public:
    // The edition of a channel ("Ch_Global"); an unknown channel is the normal edition.
    static Edition Of(std::string_view channel);

    // English resources (the local-folder help) in place of the Chinese ones.
    bool UsesEnglishResources() const { return m_English; }
    // A plain start button on the home screen in place of the create-room button.
    bool HasPlainStartButton() const { return m_PlainStart; }
    // The composer row of the home screen's right panel.
    bool HidesComposer() const { return m_NoComposer; }
    // The top bar's help button.
    bool HidesHelpButton() const { return m_NoHelp; }
    // The server notices of the login reply.
    bool KeepsLoginNotices() const { return !m_NoNotices; }
    // The top bar's second library tab.
    bool HidesSecondLibraryTab() const { return m_NoSecondTab; }
    // The skin chooser of the general settings.
    bool HasSkinChoice() const { return !m_NoSkins; }
    // The home screen's first-use start hint.
    bool ShowsStartHint() const { return !m_NoStartHint; }
    // The Bluetooth LE scan at start-up.
    bool HasBluetooth() const { return !m_NoBluetooth; }

private:
    bool m_English = false;
    bool m_PlainStart = false;
    bool m_NoComposer = false;
    bool m_NoHelp = false;
    bool m_NoNotices = false;
    bool m_NoSecondTab = false;
    bool m_NoSkins = false;
    bool m_NoStartHint = false;
    bool m_NoBluetooth = false;
};
