#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What the Wi-Fi setup screen knows. The typed name and password and whether the
// password is shown live in their fields.
struct SetupState {
    // First contact reached the bridge; the network form is shown.
    bool contacted = false;
    // A first contact, a new survey or a save is under way.
    bool busy = false;
    // The bridge confirmed the stored network.
    bool saved = false;
    // Text of the message card; none hides the card.
    std::optional<QString> message;
    bool messageBad = false;
    // Network names read from the bridge, in the bridge's order.
    QStringList networks;
    // The drop-down list's value: one of networks, or SetupPage::manualEntry.
    std::optional<QString> selected;
};
