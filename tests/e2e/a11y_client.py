"""A minimal screen reader for the end-to-end test: it turns the desktop's screen reader flag on
(org.a11y.Status ScreenReaderEnabled on the session bus, which starts the accessibility bus),
listens for the text events a screen reader listens for, and on each one reads the text back
through the text interface, as a screen reader does. One line per event on stdout:

    EVENT <type> <detail1> <detail2> <length of the event's text> <characters> <caret>

Runs under a Python that has the gi bindings of AT-SPI (gir1.2-atspi-2.0).
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402


def turn_screen_reader_on():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "ScreenReaderEnabled", GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, 10000, None)


def event_text(event):
    value = event.any_data
    if isinstance(value, str):
        return value
    try:
        return value.get_string() or ""
    except Exception:
        return ""


def on_event(event):
    characters = caret = -1
    try:
        source = event.source
        if source is not None and "Text" in source.get_interfaces():
            characters = Atspi.Text.get_character_count(source)
            caret = Atspi.Text.get_caret_offset(source)
            # Read a little of the text around the caret, as speech would.
            Atspi.Text.get_text(source, max(caret - 10, 0), min(caret + 40, characters))
            Atspi.Text.get_string_at_offset(source, max(min(caret, characters - 1), 0), Atspi.TextGranularity.LINE)
    except GLib.Error as error:
        print("ERROR %s" % error.message, flush=True)
    print("EVENT %s %d %d %d %d %d" % (event.type, event.detail1, event.detail2, len(event_text(event)),
                                       characters, caret), flush=True)


def main():
    turn_screen_reader_on()
    Atspi.init()
    listener = Atspi.EventListener.new(on_event)
    for kind in ("object:text-changed", "object:text-caret-moved", "object:text-selection-changed"):
        listener.register(kind)
    print("LISTENING", flush=True)
    Atspi.event_main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
