#!/usr/bin/python3
"""The parts of a desktop that a tray icon talks to, on the session bus: a
StatusNotifierWatcher with a host registered (what makes Qt use the D-Bus tray) and a
notification service (org.freedesktop.Notifications). Prints one JSON line per thing
it sees and takes commands one per line on its standard input:

    {"event": "ready"}                                   both names are owned
    {"event": "item", "service": ":1.7", "path": "/StatusNotifierItem"}
    {"event": "item-gone", "service": ":1.7"}            its connection closed
    {"event": "notify", "app": "QX7D", "summary": "...", "body": "...", "id": 1}
    {"event": "menu", "labels": ["열기", "끝내기"]}      answer to "menu"
    {"event": "error", "what": "..."}

    activate            the item's Activate, as a click on the icon sends it
    menu                reads the item's menu
    choose LABEL        clicks the menu entry with that label
"""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

NOTIFICATIONS_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""


def say(**fields):
    sys.stdout.write(json.dumps(fields, ensure_ascii=False) + "\n")
    sys.stdout.flush()


class Host:
    def __init__(self, bus):
        self.bus = bus
        self.items = []  # (service, path)
        self.next_id = 0
        self.owned = set()

    # The watcher -------------------------------------------------------------
    def watcher_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            (arg,) = params.unpack()
            # An item names itself by its service (its own unique name on a connection
            # of its own) or by its object path on the sender's connection.
            if arg.startswith("/"):
                item = (sender, arg)
            else:
                item = (arg, "/StatusNotifierItem")
            if item not in self.items:
                self.items.append(item)
            invocation.return_value(None)
            conn.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                             "StatusNotifierItemRegistered", GLib.Variant("(s)", (item[0] + item[1],)))
            say(event="item", service=item[0], path=item[1])
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def watcher_property(self, conn, sender, path, iface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [s + p for s, p in self.items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    # The notification service ------------------------------------------------
    def notifications_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "Notify":
            app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
            self.next_id += 1
            invocation.return_value(GLib.Variant("(u)", (replaces or self.next_id,)))
            say(event="notify", app=app, summary=summary, body=body, icon=icon,
                id=self.next_id, timeout=timeout)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("qx7d-test", "QX7D", "1", "1.2")))
        elif method == "CloseNotification":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    # Commands ----------------------------------------------------------------
    def _call(self, service, path, iface, method, args, reply_type=None):
        return self.bus.call_sync(service, path, iface, method, args,
                                  GLib.VariantType(reply_type) if reply_type else None,
                                  Gio.DBusCallFlags.NONE, 10000, None)

    def _menu_entries(self):
        service, path = self.items[-1]
        menu_path = self._call(service, path, "org.freedesktop.DBus.Properties", "Get",
                               GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")),
                               "(v)").unpack()[0]
        layout = self._call(service, menu_path, "com.canonical.dbusmenu", "GetLayout",
                            GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))").unpack()
        entries = []

        def walk(node):
            item_id, props, children = node
            if "label" in props and props.get("visible", True):
                entries.append((item_id, props["label"].replace("_", "")))
            for child in children:
                walk(child)

        walk(layout[1])
        return service, menu_path, entries

    def command(self, line):
        words = line.strip().split(" ", 1)
        if not words or not words[0]:
            return
        try:
            if not self.items:
                raise RuntimeError("no item registered")
            if words[0] == "activate":
                service, path = self.items[-1]
                self._call(service, path, "org.kde.StatusNotifierItem", "Activate",
                           GLib.Variant("(ii)", (0, 0)))
                say(event="activated")
            elif words[0] == "menu":
                _, _, entries = self._menu_entries()
                say(event="menu", labels=[label for _, label in entries])
            elif words[0] == "choose":
                service, menu_path, entries = self._menu_entries()
                chosen = [item_id for item_id, label in entries if label == words[1]]
                if not chosen:
                    raise RuntimeError("no entry " + words[1])
                self._call(service, menu_path, "com.canonical.dbusmenu", "Event",
                           GLib.Variant("(isvu)", (chosen[0], "clicked", GLib.Variant("i", 0), 0)))
                say(event="chosen", label=words[1])
            else:
                raise RuntimeError("unknown command " + words[0])
        except Exception as error:  # noqa: BLE001 - told to the test, which fails on it
            say(event="error", what=str(error))


def main():
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    host = Host(bus)
    watcher = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
    notifications = Gio.DBusNodeInfo.new_for_xml(NOTIFICATIONS_XML).interfaces[0]
    bus.register_object("/StatusNotifierWatcher", watcher, host.watcher_call,
                        host.watcher_property, None)
    bus.register_object("/org/freedesktop/Notifications", notifications,
                        host.notifications_call, None, None)

    def acquired(_conn, name):
        host.owned.add(name)
        if len(host.owned) == 2:
            say(event="ready")

    def lost(_conn, name):
        say(event="error", what="could not own " + name)
        loop.quit()

    def owner_changed(_conn, _sender, _path, _iface, _signal, params):
        name, _old, new = params.unpack()
        gone = [item for item in host.items if item[0] == name and not new]
        for item in gone:
            host.items.remove(item)
            say(event="item-gone", service=name)

    bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                         "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE, owner_changed)
    for name in ("org.kde.StatusNotifierWatcher", "org.freedesktop.Notifications"):
        Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE, acquired, lost)

    def on_input(channel, condition):
        if condition & (GLib.IO_HUP | GLib.IO_ERR):
            loop.quit()
            return False
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        host.command(line)
        return True

    stdin = GLib.IOChannel.unix_new(sys.stdin.fileno())
    stdin.set_encoding("utf-8")
    GLib.io_add_watch(stdin, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, on_input)
    loop.run()


if __name__ == "__main__":
    main()
