#pragma once

#include "shell/screen.h"
#include "shell/still_shown.h"

#include <functional>
#include <memory>

class DeviceStore;
class LinkRouter;

// What the find flows need of the screen they start from: the screen itself, over which
// their dialogs and messages show and whose going away stops them; the store they
// register into; the router their requests go through; and the refresh of the list they
// start at their end.
struct FindHost {
    StillShown<Screen> screen;
    std::shared_ptr<DeviceStore> store;
    std::shared_ptr<LinkRouter> router;
    std::function<void()> refresh;
};
