#pragma once

// The number of files (sockets included) the process may have open at once.
class OpenFileLimit {
public:
    // Raises the soft limit to the hard one, where the system has such limits; the
    // programs do this at start, before anything is opened. A desktop session's default
    // soft limit (1,024) is far below what a registry of thousands of bridges asks for,
    // while the hard limit is usually much higher.
    static void raise();
    // The soft limit in force; where the system sets none that counts here, a figure
    // that leaves the request window at its largest.
    static long long current();
};
