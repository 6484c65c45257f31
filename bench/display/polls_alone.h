#pragma once

// The floor of the display benchmark: the requests a screen sends its bridges, on the
// same timers, from a program with no window and no widgets. It reads the registry
// from APPDATA as the application does and runs until it is ended.
namespace PollsAlone {

enum class Screen {
    Home,  // every saved bridge every 2 s, all at once, as the home list
    Device // the first saved bridge every second, as its device screen
};

int run(int argc, char **argv, Screen screen);

} // namespace PollsAlone
