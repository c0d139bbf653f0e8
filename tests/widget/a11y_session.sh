#!/bin/sh
# Runs a widget test on the end-to-end tests' X server with the AT-SPI accessibility bus up and
# Qt's bridge to it on, as with a screen reader running: the test's accessibility events then
# go through the real bridge. Run inside a private session bus (dbus-run-session). Exits 77
# (skipped) without that X server.
test -n "$TXT_TEST_DISPLAY" || exit 77
# Asking for the bus's address starts at-spi-bus-launcher (and with it the registry).
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null || exit 1
DISPLAY="$TXT_TEST_DISPLAY" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$@"
