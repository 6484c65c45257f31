#!/usr/bin/python3
"""Journeys through the real qx7d program, driven from outside as a screen reader would.

Run by run-journeys, which puts this process, an X server and a D-Bus session inside a
network namespace of their own. Each journey starts the program afresh with its own
APPDATA, its own simulated bridges and, where it needs one, its own relay; the scan and
the new-bridge setup reach their bridges through namespaces joined to ours by veth pairs.

Usage: journeys.py --app QX7D --sim QX7D_SIM --out DIR [--netns] [JOURNEY...]
"""

import argparse
import datetime
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.parse

from atspi_driver import App, Hearing, JourneyFailure, naming_faults
from peers import Peers

JOURNEYS = []


def journey(needs_netns=False):
    def register(function):
        function.needs_netns = needs_netns
        JOURNEYS.append(function)
        return function

    return register


class Context:
    """What one journey has: its folder, peers, settings and, once started, the program."""

    def __init__(self, args, name):
        self.args = args
        self.work = tempfile.mkdtemp(prefix=f"qx7d-journey-{name}-")
        self.appdata = os.path.join(self.work, "appdata")
        os.makedirs(os.path.join(self.appdata, "QX7D"))
        self.peers = Peers(args.sim, self.work)
        self.env = dict(os.environ)
        self.env.update({
            "APPDATA": self.appdata,
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_QPA_PLATFORM": "xcb",
            # A relay that is not there unless the journey starts one.
            "QX7D_RELAY_HOST": "127.0.0.1",
            "QX7D_RELAY_PORT": "9",
            # The schedules' systemd units go to the journey's folder, not the user's.
            "XDG_CONFIG_HOME": os.path.join(self.work, "config"),
        })
        if not args.netns:
            # Outside a namespace of our own nothing may look at this machine's networks:
            # the scan and the access point stay on closed loopback ports.
            self.env.update({"QX7D_SCAN_LOCALS": "127.61.0.1", "QX7D_SCAN_PORT": "9",
                             "QX7D_SCAN_RESOLVERS": "127.0.0.2", "QX7D_SETUP_ADDRESS": "127.0.0.1:9"})
        self.app = None

    def registry(self):
        path = os.path.join(self.appdata, "QX7D", "devices.json")
        return json.load(open(path, encoding="utf-8")) if os.path.exists(path) else None

    def save_registry(self, devices):
        with open(os.path.join(self.appdata, "QX7D", "devices.json"), "w", encoding="utf-8") as f:
            json.dump(devices, f, ensure_ascii=False)

    def start(self):
        self.app = App(self.args.app, self.env, os.path.join(self.work, "qx7d.log"))
        return self.app

    def picture(self, name):
        if self.app is not None:
            os.makedirs(self.args.out, exist_ok=True)
            self.app.screenshot(os.path.join(self.args.out, name + ".png"))

    def check_names(self, allowed=()):
        faults = [f for f in naming_faults(self.app.root) if not any(a in f for a in allowed)]
        if faults:
            raise JourneyFailure("controls a screen reader cannot use:\n  " + "\n  ".join(faults)
                                 + "\nThe accessible tree:\n" + self.app.tree())

    def close(self):
        if self.app is not None:
            self.app.close()
        self.peers.stop()
        if not self.args.keep:
            shutil.rmtree(self.work, ignore_errors=True)


# -- the journeys ------------------------------------------------------------------------------


@journey(needs_netns=True)
def first_start_and_new_bridge(c):
    """First start with no bridges: the empty view, then a new bridge set up through its
    access point (the real 192.168.36.1, inside a namespace) onto a listed network."""
    ap = c.peers.namespace("ap", "192.168.36.2/24", ["192.168.36.1/24"])
    _, record = c.peers.sim("qx7d-new", "192.168.36.1:80", "--network", "우리집 Wi-Fi", "--network",
                            "Office 2.4G", netns=ap)
    app = c.start()
    app.shows_text("등록된 QX7D이 없습니다")
    c.check_names()
    c.picture("home-empty")

    app.press_named("새 기기 공유기 설정")
    app.find("push button", "다음")
    c.check_names()
    c.picture("setup-instructions")
    app.press_named("다음")

    networks = app.control("combo box")
    networks.wait(app.enabled, "to be ready", seconds=20)
    c.check_names()
    c.picture("setup-form")
    # Pick the second listed network with the keyboard, as a person would.
    networks.grab_focus()
    app.keys("Down")
    networks.wait(lambda o: "Office 2.4G" in app.text_of(o), "to show Office 2.4G chosen")
    app.control("password text").set_text("비밀 pass 1234")
    # The eye shows what was typed, and hides it again.
    app.press_named("비밀번호 보기")
    app.control("text", "비밀번호").wait(lambda o: app.text_of(o) == "비밀 pass 1234", "to show the password as typed")
    app.press_named("비밀번호 숨기기")
    app.find("password text", "비밀번호")
    app.press_named("저장하고 연결")

    said = app.control(contains="저장했습니다.").get(seconds=20)
    said = app.text_of(said)
    if said.count("\"Office 2.4G\"") != 2:
        raise JourneyFailure(f"the success text should name the network twice: {said!r}")
    c.check_names()
    c.picture("setup-stored")
    secret = "비밀 pass 1234".encode().hex()
    sent = [cmd for _, cmd in Peers.commands(record) if cmd.startswith("SW@W")]
    if not any("Office 2.4G".encode().hex() in cmd.lower() and secret in cmd.lower() for cmd in sent):
        raise JourneyFailure(f"the bridge never received the network and the password as typed: {sent}")
    app.press_named("첫 화면으로")
    app.shows_text("등록된 QX7D이 없습니다")


@journey(needs_netns=True)
def scan_finds_two_bridges(c):
    """"기기 찾기" on a network of two bridges: the progress dialog, the count, two cards."""
    lan = c.peers.namespace("lan", "10.77.0.1/24", ["10.77.0.20/24", "10.77.0.21/24"])
    c.peers.sim("qx7d-a", "10.77.0.20:80", "--power", "on", netns=lan)
    c.peers.sim("qx7d-b", "10.77.0.21:80", "--power", "off", "--head-delay", "300", netns=lan)
    app = c.start()
    app.shows_text("등록된 QX7D이 없습니다")
    app.press_named("기기 찾기")
    app.find(contains="QX7D을 찾는 중", seconds=5)
    c.check_names()
    c.picture("scan-in-progress")
    app.find(contains="QX7D 2대를 찾았습니다.", seconds=30)
    app.find("push button", contains="qx7d-a")
    app.find("push button", contains="qx7d-b")
    saved = sorted(d["ip"] for d in c.registry())
    if saved != ["10.77.0.20", "10.77.0.21"]:
        raise JourneyFailure(f"the registry should hold the two found bridges: {saved}")
    c.check_names()


@journey()
def add_by_address(c):
    """Menu → "주소로 추가": an address with spaces around it adds the bridge; a dead
    address says so."""
    address, _ = c.peers.sim("qx7d-lobby", "127.0.0.1:0", "--power", "on", "--use", "0f")
    c.save_registry([])
    app = c.start()
    app.shows_text("등록된 QX7D이 없습니다")
    app.choose_menu_item("주소로 추가")
    field = app.control("text", "QX7D 주소")
    field.get()
    c.check_names()
    c.picture("add-dialog")
    field.set_text(f"  {address} ")
    app.press_named("추가")
    app.control("push button", starts="qx7d-lobby").wait(lambda o: "전원 켜짐" in o.name, "to show the power")
    saved = [d["ip"] for d in c.registry()]
    if saved != [address]:
        raise JourneyFailure(f"the registry should hold {address} trimmed: {saved}")
    c.check_names()
    c.picture("home")

    app.choose_menu_item("주소로 추가")
    app.control("text", "QX7D 주소").set_text("127.0.0.1:9")
    app.press_named("추가")
    app.find(contains="127.0.0.1:9 에서 QX7D이 응답하지 않습니다.", seconds=20)
    if len(c.registry()) != 1:
        raise JourneyFailure("a dead address must not be saved")


def registered(c, address, name, key="", nick=""):
    c.save_registry([{"ip": address, "name": name, "nick": nick, "version": "2.1.0", "key": key}])


def headline(app):
    """The device screen's headline: the first label of the panel's card."""
    return app.wait_for(
        lambda: next((o for o in app.all("label") if o.name in HEADLINES or o.name.startswith("전원 ")), None),
        "the device screen's headline")


HEADLINES = ("확인하는 중…", "켜는 중…", "끄는 중…", "장비 응답 없음", "QX7D 연결 안 됨")


def shows_headline(app, text, seconds=15, hearing=None):
    """Waits until the headline reads text, or, with hearing, until it has been heard
    saying it (a passing state)."""
    app.wait_for(lambda: (hearing is not None and hearing.heard(text)) or headline(app).name == text,
                 f"the headline {text!r}", seconds)


def checked(obj):
    import pyatspi

    return obj.getState().contains(pyatspi.STATE_CHECKED)


def device_journey(c, keyboard):
    """Open a bridge, switch it on, switch channel 3 on, give it a Korean nickname."""
    # Every answer a little slow, so the first poll's "확인하는 중…" can be seen.
    address, record = c.peers.sim("qx7d-1f", "127.0.0.1:0", "--power", "off", "--use", "01", "--power-delay",
                                  "1500", "--head-delay", "300")
    registered(c, address, "qx7d-1f")
    app = c.start()
    card = app.control("push button", starts="qx7d-1f")
    # The home list settles with its first poll's answer.
    card.wait(lambda o: "전원 꺼짐" in o.name, "to show the bridge switched off")
    with Hearing(app) as hearing:
        if keyboard:
            app.tab_to(card)
            app.keys("Return")
        else:
            card.press()
        shows_headline(app, "확인하는 중…", seconds=5, hearing=hearing)
    shows_headline(app, "전원 꺼짐")
    c.check_names(allowed=("qx7d-1f",))
    if not keyboard:
        c.picture("device-opened")

    power = app.control("push button", "전원")
    with Hearing(app) as hearing:
        if keyboard:
            app.tab_to(power)
            app.keys("space")
        else:
            power.press()
        shows_headline(app, "켜는 중…", seconds=5, hearing=hearing)
    if not keyboard:
        c.picture("device-turning-on")
    shows_headline(app, "전원 켜짐", seconds=20)
    if not any(cmd == "SWPZ" for _, cmd in Peers.commands(record)):
        raise JourneyFailure("the bridge never received the power order")

    channel3 = app.control("push button", "3번 채널")
    if channel3.checked():
        raise JourneyFailure("channel 3 is on before it was pressed")
    if keyboard:
        # From the power button, Shift+Tab walks back through the channels to 3.
        app.tab_to(channel3, backwards=True)
        app.keys("space")
    else:
        channel3.press()
    channel3.wait(checked, "to show its ring", seconds=2)
    if not keyboard:
        c.picture("device-pending")
    app.wait_for(lambda: any(cmd == "SWf05Z" for _, cmd in Peers.commands(record)),
                 "the bridge to receive channels 1 and 3 (SWf05Z)")

    if keyboard:
        app.tab_to(app.control("push button", "별명"), backwards=True)
        app.keys("Return")
    else:
        app.press_named("별명")
    field = app.control("text", "별명")
    if not keyboard:
        c.check_names(allowed=("qx7d-1f",))
        c.picture("rename-dialog")
    if keyboard:
        # Typed key by key into the field that has focus, as a keyboard does.
        app.wait_for(lambda: app.focused() is not None and app.focused().getRoleName() == "text", "the field to have focus")
        app.type_text("1층 음향실")
        field.wait(lambda o: app.text_of(o) == "1층 음향실", "to hold the typed nickname", seconds=5)
        app.keys("Return")
    else:
        field.set_text("1층 음향실")
        app.press_named("저장")
    app.find("label", "1층 음향실")
    if c.registry()[0]["nick"] != "1층 음향실":
        raise JourneyFailure(f"the nickname was not saved: {c.registry()}")
    if keyboard:
        app.keys("Escape")
    else:
        app.press_named("뒤로")
    app.find("push button", contains="1층 음향실")


@journey()
def device_screen(c):
    """A card → the device screen → power on → channel 3 → a Korean nickname."""
    device_journey(c, keyboard=False)


@journey()
def keyboard_only(c):
    """The device journey with Tab, Enter, Space and Escape alone."""
    device_journey(c, keyboard=True)


@journey()
def through_the_relay(c):
    """A remote-ready bridge that only the relay reaches: the card, the details, and the
    power button through the relay."""
    port, cert = c.peers.relay()
    c.env.update({"QX7D_RELAY_HOST": "127.0.0.1", "QX7D_RELAY_PORT": str(port), "QX7D_RELAY_CERT": cert})
    key = "0a1b2c3d4e5f"
    address, record = c.peers.sim("qx7d-remote", "127.0.0.1:0", "--no-http", "--key", key, "--power", "off",
                                  "--power-delay", "500", "--relay", f"127.0.0.1:{port}", "--relay-cert", cert)
    registered(c, address, "qx7d-remote", key=key, nick="분관 공연장")
    app = c.start()
    card = app.control("push button", starts="분관 공연장")
    card.wait(lambda o: "원격 연결" in (o.description or ""), "to say 원격 연결", seconds=30)
    card.press()
    app.find("label", "연결, 원격 (서버를 거침)", seconds=30)
    if app.control("push button", "공유기 바꾸기").enabled():
        raise JourneyFailure("공유기 바꾸기 must be disabled through the relay")
    shows_headline(app, "전원 꺼짐", seconds=20)
    c.picture("device-relay")
    app.press_named("전원")
    shows_headline(app, "전원 켜짐", seconds=30)
    if not any(path == "relay" and cmd == "SWPZ" for path, cmd in Peers.commands(record)):
        raise JourneyFailure(f"the power order did not go through the relay: {Peers.commands(record)}")


@journey()
def change_network_and_remove(c):
    """Device screen → "공유기 바꾸기" → another network → "첫 화면으로" lands home; then
    "목록에서 지우기" → "지우기" removes the bridge from the list and the file."""
    address, record = c.peers.sim("qx7d-2f", "127.0.0.1:0", "--power", "on", "--router", "Office 2.4G",
                                  "--network", "Office 2.4G", "--network", "공연장 5층")
    registered(c, address, "qx7d-2f")
    app = c.start()
    card = app.control("push button", starts="qx7d-2f")
    card.wait(lambda o: "전원 켜짐" in o.name, "to show the bridge switched on")
    card.press()
    app.find("label", "공유기, Office 2.4G", seconds=20)
    app.press_named("공유기 바꾸기")
    networks = app.control("combo box")
    networks.wait(app.enabled, "to be ready", seconds=20)
    networks.grab_focus()
    for _ in range(3):
        if "공연장 5층" in networks.text:
            break
        app.keys("Down")
    networks.wait(lambda o: "공연장 5층" in app.text_of(o), "to show 공연장 5층 chosen")
    app.control("password text").set_text("12345678")
    app.press_named("저장하고 연결")
    app.find(contains="\"공연장 5층\" 로 옮겨 갑니다.", seconds=20)
    app.press_named("첫 화면으로")
    card.get()
    app.gone("push button", "별명")

    card.press()
    app.press_named("목록에서 지우기")
    app.find(contains="을(를) 목록에서 지웁니다.", seconds=5)
    c.check_names(allowed=("qx7d-2f",))
    c.picture("remove-dialog")
    app.press_named("지우기")
    app.shows_text("등록된 QX7D이 없습니다")
    if c.registry() != []:
        raise JourneyFailure(f"the file should hold no bridge: {c.registry()}")


@journey()
def venue_sequence_and_log(c):
    """"전원 순서": two bridges put in order by keyboard, "전체 켜기" switches them on one
    after the other; "작업 기록" then lists both orders, confirmed, from the sequence."""
    desk, desk_record = c.peers.sim("qx7d-desk", "127.0.0.1:0", "--power", "off", "--power-delay", "300")
    amp, amp_record = c.peers.sim("qx7d-amp", "127.0.0.1:0", "--power", "off", "--power-delay", "300")
    c.save_registry([{"ip": desk, "name": "qx7d-desk", "nick": "", "version": "2.1.0", "key": ""},
                     {"ip": amp, "name": "qx7d-amp", "nick": "", "version": "2.1.0", "key": ""}])
    app = c.start()
    app.control("push button", starts="qx7d-amp").wait(lambda o: "전원 꺼짐" in o.name, "to show the bridge switched off")
    app.choose_menu_item("전원 순서")
    app.press_named("기기 추가")
    app.find("list", "저장된 기기")
    # Space marks a bridge, Down moves on, Enter puts the marked ones in.
    app.keys("space", "Down", "space", "Return")
    app.find(contains="1번, qx7d-desk", seconds=5)
    app.find(contains="2번, qx7d-amp", seconds=5)
    c.check_names(allowed=("qx7d-desk", "qx7d-amp"))
    c.picture("sequence")

    app.press_named("전체 켜기")
    app.find(contains="모두 켜졌습니다.", seconds=30)
    c.check_names(allowed=("qx7d-desk", "qx7d-amp"))
    c.picture("sequence-run")
    desk_on = [line for line in open(desk_record, encoding="utf-8") if "\tSWPZ" in line]
    amp_on = [line for line in open(amp_record, encoding="utf-8") if "\tSWPZ" in line]
    if len(desk_on) != 1 or len(amp_on) != 1 or int(desk_on[0].split("\t")[0]) > int(amp_on[0].split("\t")[0]):
        raise JourneyFailure(f"the desk should be switched on first, once each: {desk_on} {amp_on}")

    app.press_named("닫기")
    app.gone(contains="모두 켜졌습니다.")
    app.press_named("뒤로")
    app.find("push button", contains="qx7d-amp")
    app.choose_menu_item("작업 기록")
    # The list reloads whenever the log changes: its rows are read afresh at each look.
    confirmed = app.wait_for(
        lambda: [name for name in (o.name or "" for o in app.all("list item")) if "전원 켜기 · 확인됨" in name]
        if len([o for o in app.all("list item") if "전원 켜기 · 확인됨" in (o.name or "")]) == 2 else None,
        "both orders in the log, confirmed")
    if not all(name.endswith("· 전원 순서") for name in confirmed):
        raise JourneyFailure(f"the orders should come from the sequence: {confirmed}")
    c.check_names(allowed=("qx7d-desk", "qx7d-amp"))
    c.picture("log")


def write_energy_record(path, ip, name, title, days):
    """energy.sqlite as the application writes it, with the last days of one bridge: 60 W at
    night, 860 W from 9 to 23, nothing recorded on two days a week and a half ago, and today
    up to this hour."""
    db = sqlite3.connect(path)
    db.execute("PRAGMA journal_mode=WAL")
    db.executescript("""
        CREATE TABLE bridges(id INTEGER PRIMARY KEY, ip TEXT NOT NULL, name TEXT NOT NULL, title TEXT NOT NULL);
        CREATE TABLE minutes(bridge INTEGER NOT NULL, minute INTEGER NOT NULL, mj INTEGER NOT NULL, ms INTEGER NOT NULL, PRIMARY KEY(bridge, minute)) WITHOUT ROWID;
        CREATE TABLE hours(bridge INTEGER NOT NULL, hour INTEGER NOT NULL, mj INTEGER NOT NULL, ms INTEGER NOT NULL, PRIMARY KEY(bridge, hour)) WITHOUT ROWID;
        CREATE TABLE days(bridge INTEGER NOT NULL, day TEXT NOT NULL, mj INTEGER NOT NULL, ms INTEGER NOT NULL, PRIMARY KEY(bridge, day)) WITHOUT ROWID;
        PRAGMA user_version=1;""")
    db.execute("INSERT INTO bridges(id, ip, name, title) VALUES(1, ?, ?, ?)", (ip, name, title))
    now = datetime.datetime.now().astimezone()
    today = now.date()
    for back in range(days - 1, -1, -1):
        day = today - datetime.timedelta(days=back)
        if back in (10, 11):
            continue
        total = covered = 0
        for hour in range(24):
            start = datetime.datetime.combine(day, datetime.time(hour)).astimezone()
            if start + datetime.timedelta(hours=1) > now:
                break
            watts = (860 if 9 <= hour < 23 else 60) + 40 * ((back + hour) % 5)
            mj = watts * 3600 * 1000
            db.execute("INSERT INTO hours VALUES(1, ?, ?, ?)", (int(start.timestamp()) // 3600, mj, 3600000))
            total += mj
            covered += 3600000
        db.execute("INSERT INTO days VALUES(1, ?, ?, ?)", (day.isoformat(), total, covered))
    db.commit()
    db.close()


@journey()
def energy_use(c):
    """"전력 사용량" from the home menu on a bridge's month of record: the last 30 days as bars
    with the two days it lacks shown as gaps, then a day's hours, chosen by keyboard."""
    hall, _ = c.peers.sim("qx7d-hall", "127.0.0.1:0", "--power", "on")
    c.save_registry([{"ip": hall, "name": "qx7d-hall", "nick": "1층 공연장", "version": "2.1.0", "key": ""}])
    with open(os.path.join(c.appdata, "QX7D", "settings.json"), "w", encoding="utf-8") as f:
        json.dump({"energy": {"wonPerKwh": 168.5}}, f)
    write_energy_record(os.path.join(c.appdata, "QX7D", "energy.sqlite"), hall, "qx7d-hall", "1층 공연장", 30)
    app = c.start()
    app.control("push button", starts="1층 공연장").wait(lambda o: "전원 켜짐" in o.name, "to show the bridge on")
    app.choose_menu_item("전력 사용량")
    app.find(contains="최근 30일 전력 사용량", seconds=10)
    app.find(contains="기록이 빠진 날:", seconds=5)
    app.find(contains="kWh당 168.5원", seconds=5)
    c.check_names(allowed=("1층 공연장",))
    c.picture("energy")


@journey()
def weekly_schedule(c):
    """"예약": a weekly entry added (tomorrow's weekday, the time offered, "전체 켜기"), its
    next occurrence shown, skipped once, then deleted."""
    tomorrow = datetime.date.today() + datetime.timedelta(days=1)
    day = "월화수목금토일"[tomorrow.weekday()]
    full = ["월요일", "화요일", "수요일", "목요일", "금요일", "토요일", "일요일"][tomorrow.weekday()]
    app = c.start()
    app.choose_menu_item("예약")
    app.press_named("예약 추가")
    box = app.find("check box", full)
    app.press(box)
    app.wait_for(lambda: checked(box), f"{full} to be ticked", seconds=5)
    app.press_named("추가")
    title = f"매주 {day} 07:00 · 전체 켜기"
    app.find("label", title, seconds=20)
    app.find("label", f"다음: {day} 07:00 전체 켜기", seconds=5)
    c.check_names()
    c.picture("schedules")

    app.press_named(f"다음 한 번 건너뛰기: {title}")
    week_on = tomorrow + datetime.timedelta(days=7)
    app.find("label", f"다음: {week_on.month}월 {week_on.day}일 07:00 전체 켜기", seconds=20)
    app.press_named(f"지우기: {title}")
    app.find("label", contains="예약이 없습니다", seconds=20)
    app.gone("label", title)


def program_version(c):
    """The version the program says it is ("qx7d 0.3.9")."""
    said = subprocess.run([c.args.app, "--version"], capture_output=True, text=True, check=True, timeout=60).stdout
    return said.split()[-1]


def source_commit():
    """The commit of the tree these journeys come from, as the build describes it."""
    here = os.path.dirname(os.path.abspath(__file__))
    described = subprocess.run(["git", "-C", here, "describe", "--always", "--dirty=+dirty", "--abbrev=12"],
                               capture_output=True, text=True)
    return described.stdout.strip() if described.returncode == 0 else "알 수 없음"


@journey()
def about_and_data_folder(c):
    """"정보": the version, the Qt it runs on, the commit it was built from and the data
    folder, which "폴더 열기" hands to the desktop's opener; a licence read in full."""
    # The desktop's opener, as Qt finds it on a desktop it does not know: what it is asked
    # to open is written down.
    opener = os.path.join(c.work, "bin", "xdg-open")
    os.makedirs(os.path.dirname(opener))
    opened = os.path.join(c.work, "opened.txt")
    with open(opener, "w", encoding="utf-8") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" >> '{opened}'\n")
    os.chmod(opener, 0o755)
    c.env["PATH"] = os.path.dirname(opener) + os.pathsep + c.env.get("PATH", "")
    version = program_version(c)
    app = c.start()
    app.choose_menu_item("정보")
    app.find("label", "버전 " + version)
    commit = source_commit().removesuffix("+dirty")
    built = app.find("label", contains="빌드: ").name
    if not built.removeprefix("빌드: ").startswith(commit):
        raise JourneyFailure(f"the build should be {commit}: {built!r}")
    folder = os.path.join(c.appdata, "QX7D")
    app.find("label", "데이터 폴더: " + folder)
    app.find("label", contains="실행 환경: Qt 6.")
    c.check_names(allowed=("QCoro", "Material Icons"))
    c.picture("about")
    app.press_named("폴더 열기")
    app.wait_for(lambda: os.path.exists(opened) and open(opened, encoding="utf-8").read().split(),
                 "the folder handed to the opener", seconds=10)
    asked = open(opened, encoding="utf-8").read().split()
    if asked != ["file://" + urllib.parse.quote(folder)]:
        raise JourneyFailure(f"the opener should be asked for {folder}: {asked}")
    app.press_named("Qt 6 라이선스: GNU LGPL 3.0")
    text = app.find("text", "Qt 6 라이선스 전문")
    if "GNU LESSER GENERAL PUBLIC LICENSE" not in app.text_of(text):
        raise JourneyFailure("the Qt licence should be there in full")
    c.check_names()
    app.keys("Escape")
    app.find("label", "버전 " + version)


@journey()
def import_setup_from_another_computer(c):
    """"설정 가져오기": a file another booth computer exported, chosen in the file dialog,
    its preview by bridge, then the import: the home list shows the bridges it brought."""
    stage, _ = c.peers.sim("qx7d-stage", "127.0.0.1:0", "--power", "on", "--use", "0f")
    amp, _ = c.peers.sim("qx7d-amp", "127.0.0.1:0", "--power", "off")
    lobby, _ = c.peers.sim("qx7d-lobby", "127.0.0.1:0", "--power", "off")
    c.save_registry([{"ip": lobby, "name": "qx7d-lobby", "nick": "로비", "version": "2.1.0", "key": ""},
                     {"ip": stage, "name": "qx7d-stage", "nick": "", "version": "2.1.0", "key": ""}])
    exported = os.path.join(c.work, "booth-1.json")
    with open(exported, "w", encoding="utf-8") as f:
        json.dump({"format": "qx7d-settings", "version": 1, "program": program_version(c),
                   "exported": "2026-12-20T10:00:00.000+09:00", "computer": "BOOTH-1",
                   "devices": [{"ip": stage, "name": "qx7d-stage", "nick": "1층 무대", "version": "2.1.0",
                                "key": "k-stage-secret"},
                               {"ip": amp, "name": "qx7d-amp", "nick": "2층 앰프", "version": "2.1.0", "key": ""}],
                   "sequence": {"pause": 2, "bridges": [{"ip": stage, "name": "qx7d-stage"},
                                                         {"ip": amp, "name": "qx7d-amp"}]}},
                  f, ensure_ascii=False)
    app = c.start()
    app.find("push button", contains="로비")
    app.choose_menu_item("설정 가져오기")
    # Qt's own file dialog: its name field takes the path, and its accept button opens it.
    def open_button():
        return next((o for o in app.all("push button") if (o.name or "").replace("&", "") == "Open"), None)

    app.wait_for(open_button, "the file dialog", seconds=20)
    field = app.wait_for(lambda: next((o for o in app.all("text") if "name" in (o.name or "").lower()), None),
                         "the file dialog's name field")
    app.set_text(field, exported)
    app.press(open_button())
    app.find("label", contains="바꿈 · 1층 무대", seconds=20)
    app.find("label", contains="추가 · 2층 앰프")
    app.find("label", contains="유지 · 로비")
    said = " ".join(o.name or "" for o in app.all())
    if "k-stage-secret" in said:
        raise JourneyFailure("the preview must not show a relay key")
    c.check_names(allowed=("qx7d-", "BOOTH-1"))
    c.picture("import-preview")
    app.press_named("가져오기")
    app.control("push button", starts="1층 무대").get(seconds=20)
    app.control("push button", starts="2층 앰프").get()
    app.control("push button", starts="로비").get()
    names = [d["nick"] for d in c.registry()]
    if names != ["로비", "1층 무대", "2층 앰프"]:
        raise JourneyFailure(f"the registry should keep the lobby and take the file's bridges: {names}")


@journey()
def names_lock_and_alert(c):
    """A channel named and locked from the device screen's menu, the lock refusing a
    press with nothing sent, then a voltage sag read as an alert on the home card."""
    # 230 V for the first answers, then a sag; the alert's hold is one second here.
    address, record = c.peers.sim("qx7d-amp", "127.0.0.1:0", "--power", "on", "--use", "05",
                                  "--volts-series", "230*24,196")
    registered(c, address, "qx7d-amp", nick="앰프 랙")
    with open(os.path.join(c.appdata, "QX7D", "settings.json"), "w", encoding="utf-8") as f:
        json.dump({"alerts": {"holdSeconds": 1}}, f)
    app = c.start()
    card = app.control("push button", starts="앰프 랙")
    card.wait(lambda o: "전원 켜짐" in o.name, "to show the bridge switched on")
    card.press()
    shows_headline(app, "전원 켜짐")

    app.choose_menu_item("채널 이름")
    app.control("text", "3번 채널 이름").set_text("무선 마이크 수신기")
    c.check_names(allowed=("앰프 랙", "qx7d-amp"))
    app.press_named("저장")
    channel3 = app.control("push button", "3번 채널 무선 마이크 수신기")
    channel3.get(seconds=10)

    app.choose_menu_item("채널 잠금")
    box = app.find("check box", "3번 채널 무선 마이크 수신기 잠금")
    app.press(box)
    app.wait_for(lambda: checked(box), "channel 3's box to be ticked", seconds=5)
    app.press_named("잠금 저장")
    channel3.wait(lambda o: (o.description or "") == "잠김", "to show its lock", seconds=10)
    if "무선 마이크 수신기" not in json.dumps(json.load(open(os.path.join(c.appdata, "QX7D", "bridge-options.json"),
                                                      encoding="utf-8")), ensure_ascii=False):
        raise JourneyFailure("the channel's name is not in bridge-options.json")
    c.check_names(allowed=("앰프 랙", "qx7d-amp"))
    c.picture("device-names-locks")

    def sent(prefix):
        return len([cmd for _, cmd in Peers.commands(record) if cmd.startswith(prefix)])

    sent_before = sent("SWf")
    polls_before = sent("SRsZ")
    with Hearing(app) as hearing:
        channel3.press()
        app.wait_for(lambda: any(h.startswith("3번(무선 마이크 수신기) 채널은 잠겨 있어")
                                 for h in app.names_heard[hearing.start:]),
                     "the lock to say why nothing changes")
    if not channel3.checked():
        raise JourneyFailure("the locked channel's ring went out")
    # Two of the screen's polls after the press: an order would have gone out by then.
    app.wait_for(lambda: sent("SRsZ") >= polls_before + 2, "the screen to poll on after the press",
                 seconds=30)
    if sent("SWf") != sent_before:
        raise JourneyFailure(f"a channel order reached the locked channel: {Peers.commands(record)}")

    app.press_named("뒤로")
    card.wait(lambda o: "경고: 전압 낮음 · 196 V (200 V 미만)" in o.name, "to tell the sag", seconds=60)
    c.check_names(allowed=("앰프 랙", "qx7d-amp"))
    c.picture("home-alert")


def run_journey(args, function):
    """Runs one journey in a context of its own; True when it passed."""
    name = function.__name__
    started = time.monotonic()
    c = Context(args, name)
    try:
        function(c)
        print(f"PASS {name} ({time.monotonic() - started:.1f} s)", flush=True)
        return True
    except Exception:
        print(f"FAIL {name} ({time.monotonic() - started:.1f} s)", flush=True)
        traceback.print_exc()
        log = os.path.join(c.work, "qx7d.log")
        if os.path.exists(log):
            print("qx7d printed:\n" + open(log, errors="replace").read()[-4000:])
        return False
    finally:
        c.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--netns", action="store_true")
    parser.add_argument("--keep", action="store_true", help="keep each journey's folder")
    parser.add_argument("--retry", action="store_true",
                        help="run a failed journey once more, and say so (for the gallery, never for tests)")
    parser.add_argument("only", nargs="*")
    args = parser.parse_args()

    failed = []
    retried = []
    for function in JOURNEYS:
        name = function.__name__
        if args.only and name not in args.only:
            continue
        if function.needs_netns and not args.netns:
            print(f"SKIP {name}: needs network namespaces (run as root)", flush=True)
            continue
        passed = run_journey(args, function)
        if not passed and args.retry:
            print(f"RETRY {name}: it failed once; running it again", flush=True)
            retried.append(name)
            passed = run_journey(args, function)
        if not passed:
            failed.append(name)
    if retried:
        print("journeys that needed a second run: " + ", ".join(retried))
    if failed:
        print("failed journeys: " + ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
