// The versus client's state the screens share. The client itself (its connection, rooms and
// messages) comes with the versus mode; for now this holds only what the home screen and the
// song-loading dialog exchange. Main thread only.
#pragma once

struct VS {
    // The song on the home screen's right panel lies outside the downloaded packages: a versus
    // wait for it says so.
    static inline bool IsLocalPK = false;
};
