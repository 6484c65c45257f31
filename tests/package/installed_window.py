#!/usr/bin/python3
"""The installed application started from its desktop entry's Exec line, as a desktop's
menu starts it: its window found through the accessibility bus by its Korean title,
with the bridge the person saved on its home list. Run by package-test inside an X
server and a D-Bus session with the accessibility bus (journeys-session).

Usage: installed_window.py --app EXEC_LINE --sim UNUSED --out DIR"""

import argparse
import os
import shlex
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "journeys"))

from atspi_driver import App  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--sim")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    command = shlex.split(args.app)
    # No field codes: the entry starts the program with no file or address.
    if len(command) != 1 or "%" in args.app:
        print(f"FAIL: the Exec line is {args.app!r}")
        return 1
    program = shutil.which(command[0], path=os.environ["PATH"])
    if program != "/usr/bin/qx7d":
        print(f"FAIL: the Exec line starts {program}, not the installed program")
        return 1
    env = dict(os.environ)
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    os.makedirs(args.out, exist_ok=True)
    app = App([program], env, os.path.join(args.out, "installed-qx7d.log"))
    try:
        # The window is the application's top-level object, named by its title.
        title = "전원 장치 관리"
        app.wait_for(lambda: any(app.root.getChildAtIndex(i).name == title for i in range(app.root.childCount)),
                     f"the window titled {title!r}", seconds=30)
        app.find("push button", contains="로비 앰프", seconds=30)
        app.screenshot(os.path.join(args.out, "installed.png"))
    finally:
        app.close()
    if app.process.returncode != 0:
        print(f"FAIL: qx7d ended with status {app.process.returncode}")
        return 1
    print("the installed qx7d showed its window \"전원 장치 관리\" with the saved bridge")
    return 0


if __name__ == "__main__":
    sys.exit(main())
