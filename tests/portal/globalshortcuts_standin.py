#!/usr/bin/env python3
"""A stand-in desktop for the GlobalShortcuts portal: a backend that implements
org.freedesktop.impl.portal.GlobalShortcuts (and the Session objects it creates) for the
real xdg-desktop-portal frontend, plus a control object through which a test decides how
binds are answered, reads what the clients asked for, and "presses" a bound shortcut.

Usage: globalshortcuts_standin.py BUS_NAME. Runs on the session bus of its environment
until it is terminated; prints "ready" once its name is owned.

Control (interface org.txt.test.GlobalShortcutsStandIn on the backend's own object):
  State() -> s                 JSON: {"sessions": {handle: {"app_id", "closed", "binds":
                               [[id, {"description", "preferred_trigger"}], ...]}}}
  SetBindAnswer(s)             "all" (default), "cancel" (response 1), "refuse" (response 2),
                               "none" (success, no shortcut bound), "first" (only the first)
  SetCreateAnswer(s)           "ok" (default) or "never" (the call is never answered)
  Activate(s handle, s id)     emits Activated, as a key press of the bound trigger does
  Deactivate(s handle, s id)   emits Deactivated, as the key's release does
  Rebind(s handle, s id, s trigger)  emits ShortcutsChanged, as a change in the desktop's
                               settings does
"""
import json
import os
import sys
import time
import xml.etree.ElementTree as ElementTree

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

IMPL = "org.freedesktop.impl.portal.GlobalShortcuts"
IMPL_SESSION = "org.freedesktop.impl.portal.Session"
CONTROL = "org.txt.test.GlobalShortcutsStandIn"
DESKTOP_PATH = "/org/freedesktop/portal/desktop"


class Session(dbus.service.Object):
    def __init__(self, bus, path, record):
        super().__init__(bus, path)
        self.record = record

    @dbus.service.method(IMPL_SESSION, in_signature="", out_signature="")
    def Close(self):
        self.record["closed"] = True
        self.remove_from_connection()

    @dbus.service.signal(IMPL_SESSION, signature="")
    def Closed(self):
        pass


class Backend(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, DESKTOP_PATH)
        self.bus = bus
        self.sessions = {}  # handle -> record
        self.session_objects = {}
        self.bind_answer = "all"
        self.create_answer = "ok"
        self.pending = []  # calls never answered, kept alive

    # --- the backend interface, as the frontend calls it ---

    @dbus.service.method(IMPL, in_signature="oosa{sv}", out_signature="ua{sv}",
                         async_callbacks=("reply", "error"))
    def CreateSession(self, handle, session_handle, app_id, options, reply, error):
        if self.create_answer == "never":
            self.pending.append((reply, error))
            return
        record = {"app_id": str(app_id), "closed": False, "binds": []}
        self.sessions[str(session_handle)] = record
        self.session_objects[str(session_handle)] = Session(self.bus, session_handle, record)
        reply(dbus.UInt32(0), dbus.Dictionary({"session_id": dbus.String(str(session_handle))}, signature="sv"))

    @dbus.service.method(IMPL, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}")
    def BindShortcuts(self, handle, session_handle, shortcuts, parent_window, options):
        record = self.sessions.get(str(session_handle))
        asked = [[str(sid), {str(k): str(v) for k, v in props.items()}] for sid, props in shortcuts]
        if record is not None:
            record["binds"] = asked
        if self.bind_answer == "cancel":
            return dbus.UInt32(1), dbus.Dictionary({}, signature="sv")
        if self.bind_answer == "refuse":
            return dbus.UInt32(2), dbus.Dictionary({}, signature="sv")
        bound = []
        if self.bind_answer == "all":
            bound = asked
        elif self.bind_answer == "first":
            bound = asked[:1]
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": self._shortcuts(bound)}, signature="sv")

    @dbus.service.method(IMPL, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session_handle):
        record = self.sessions.get(str(session_handle), {"binds": []})
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": self._shortcuts(record["binds"])}, signature="sv")

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Deactivated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(IMPL, signature="oa(sa{sv})")
    def ShortcutsChanged(self, session_handle, shortcuts):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == IMPL and name == "version":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface == IMPL:
            return dbus.Dictionary({"version": dbus.UInt32(1)}, signature="sv")
        return dbus.Dictionary({}, signature="sv")

    @staticmethod
    def _shortcuts(binds, trigger=None):
        out = dbus.Array([], signature="(sa{sv})")
        for sid, props in binds:
            described = trigger or props.get("preferred_trigger", "")
            out.append(dbus.Struct((dbus.String(sid), dbus.Dictionary({
                "description": dbus.String(props.get("description", "")),
                "trigger_description": dbus.String(described)}, signature="sv"))))
        return out

    # --- the test's control ---

    @dbus.service.method(CONTROL, in_signature="", out_signature="s")
    def State(self):
        return json.dumps({"sessions": self.sessions})

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def SetBindAnswer(self, answer):
        self.bind_answer = str(answer)

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def SetCreateAnswer(self, answer):
        self.create_answer = str(answer)

    @dbus.service.method(CONTROL, in_signature="ss", out_signature="")
    def Activate(self, handle, shortcut_id):
        self.Activated(dbus.ObjectPath(handle), shortcut_id, dbus.UInt64(int(time.time() * 1000)),
                       dbus.Dictionary({}, signature="sv"))

    @dbus.service.method(CONTROL, in_signature="ss", out_signature="")
    def Deactivate(self, handle, shortcut_id):
        self.Deactivated(dbus.ObjectPath(handle), shortcut_id, dbus.UInt64(int(time.time() * 1000)),
                         dbus.Dictionary({}, signature="sv"))

    @dbus.service.method(CONTROL, in_signature="sss", out_signature="")
    def Rebind(self, handle, shortcut_id, trigger):
        record = self.sessions[str(handle)]
        binds = [b for b in record["binds"] if b[0] == shortcut_id]
        self.ShortcutsChanged(dbus.ObjectPath(handle), self._shortcuts(binds, trigger))


INTERFACE_XML = "/usr/share/dbus-1/interfaces/org.freedesktop.impl.portal.GlobalShortcuts.xml"


def check_against_interface_description():
    """The stand-in must be the interface as Debian's xdg-desktop-portal-dev describes it:
    every method and signal there, with the same argument types, in and out."""
    if not os.path.exists(INTERFACE_XML):
        print("note: %s is missing; the stand-in is not checked against it" % INTERFACE_XML, flush=True)
        return
    table = dbus.service.Object._dbus_class_table[Backend.__module__ + "." + Backend.__name__][IMPL]
    root = ElementTree.parse(INTERFACE_XML).getroot()
    for interface in root.iter("interface"):
        if interface.get("name") != IMPL:
            continue
        for member in interface:
            if member.tag not in ("method", "signal"):
                continue
            name = member.get("name")
            ours = table.get(name)
            if ours is None:
                sys.exit("stand-in lacks %s %s" % (member.tag, name))
            args = member.findall("arg")
            if member.tag == "method":
                want = ("".join(a.get("type") for a in args if a.get("direction", "in") == "in"),
                        "".join(a.get("type") for a in args if a.get("direction") == "out"))
                have = (ours._dbus_in_signature, ours._dbus_out_signature)
            else:
                want = "".join(a.get("type") for a in args)
                have = ours._dbus_signature
            if want != have:
                sys.exit("stand-in %s %s has %r, the interface says %r" % (member.tag, name, have, want))


def main():
    check_against_interface_description()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    backend = Backend(bus)
    name = dbus.service.BusName(sys.argv[1], bus, do_not_queue=True)
    print("ready", flush=True)
    loop = GLib.MainLoop()
    try:
        loop.run()
    finally:
        del name


if __name__ == "__main__":
    main()
