// systemctl --user as the tests meet it: a user service manager of the test's own, so that
// no test reaches the person's. Built for Windows too, where Wine reports its end as it
// does for any Windows program (it never does for a program of this machine).
//
// QX7D_STAND_IN_MANAGER names a folder; without it (or without the folder) no manager
// runs, and every call fails as systemctl does without a user bus. In the folder:
//   calls      every call is appended, its arguments joined by spaces, one a line
//   enabled/U  unit U is enabled (enable --now makes it, disable --now removes it)
//   units      a file holding the unit folder: enable refuses a unit not in it
//   refuse     a file: enable refuses every unit, as a manager that may not take it
//
// Plain C++: it starts without Qt's libraries wherever it is copied to.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int fail(const std::string &why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
}

std::string firstLine(const fs::path &file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const char *folder = std::getenv("QX7D_STAND_IN_MANAGER");
    std::error_code error;
    if (!folder || !*folder || !fs::is_directory(folder, error))
        return fail("Failed to connect to bus: No medium found");
    const fs::path state(folder);
    {
        std::ofstream calls(state / "calls", std::ios::app);
        for (size_t i = 0; i < args.size(); ++i)
            calls << (i ? " " : "") << args[i];
        calls << "\n";
    }
    if (args.empty() || args[0] != "--user")
        return fail("this stand-in is a user manager: --user first");
    const std::string verb = args.size() > 1 ? args[1] : std::string();
    if (verb == "show-environment" || verb == "daemon-reload")
        return 0;
    const std::string unit = args.empty() ? std::string() : args.back();
    const fs::path mark = state / "enabled" / unit;
    if (verb == "is-enabled" && args.size() == 3) {
        const bool on = fs::exists(mark, error);
        std::printf("%s\n", on ? "enabled" : "disabled");
        return on ? 0 : 1;
    }
    if (verb == "enable" && args.size() == 4 && args[2] == "--now") {
        if (fs::exists(state / "refuse", error))
            return fail("Failed to enable unit: Access denied");
        const fs::path units = firstLine(state / "units");
        if (!units.empty() && !fs::exists(units / unit, error))
            return fail("Failed to enable unit: Unit file " + unit + " does not exist.");
        fs::create_directories(state / "enabled", error);
        std::ofstream(mark).put('\n');
        return 0;
    }
    if (verb == "disable" && args.size() == 4 && args[2] == "--now") {
        fs::remove(mark, error);
        return 0;
    }
    return fail("Unknown command verb " + verb + ".");
}
