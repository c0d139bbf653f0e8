# Starts and stops the services the tests need. Sourced by tools/test-all.sh.
# TXT_TEST_DISPLAY names the virtual X server of the end-to-end tests; a window manager
# (openbox) and a tray host (trayer) run on it, as on a user's desktop. PULSE_SERVER names a
# PulseAudio server whose only sink discards the sound. The Chinese locale the screens are
# checked under is made when the machine lacks it.

start_test_services() {
  if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$' && command -v localedef >/dev/null 2>&1; then
    localedef -i zh_CN -f UTF-8 zh_CN.UTF-8 >/dev/null 2>&1 || true
  fi

  # The first display number that no other X server uses, so two test runs can go side by side.
  local n=97
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  export TXT_TEST_DISPLAY=":$n"
  Xvfb "$TXT_TEST_DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/tmp/txt-xvfb.log 2>&1 &
  TXT_XVFB_PID=$!
  for _ in $(seq 50); do
    DISPLAY="$TXT_TEST_DISPLAY" xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done

  # A real window manager: minimise, show and hide go through it as on a desktop.
  if command -v openbox >/dev/null 2>&1; then
    DISPLAY="$TXT_TEST_DISPLAY" openbox --sm-disable >/tmp/txt-openbox.log 2>&1 &
    TXT_OPENBOX_PID=$!
    for _ in $(seq 50); do
      DISPLAY="$TXT_TEST_DISPLAY" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      sleep 0.1
    done
  fi

  # The notification area: trayer owns the tray selection of the virtual screen.
  if command -v trayer >/dev/null 2>&1; then
    DISPLAY="$TXT_TEST_DISPLAY" trayer --edge top --align right --widthtype pixel --width 200 \
      --heighttype pixel --height 32 --transparent false >/tmp/txt-trayer.log 2>&1 &
    TXT_TRAYER_PID=$!
    for _ in $(seq 50); do
      DISPLAY="$TXT_TEST_DISPLAY" xdotool search --class trayer >/dev/null 2>&1 && break
      sleep 0.1
    done
  fi

  # A sound server with a null sink, so that music really plays to its end without a sound card.
  if command -v pulseaudio >/dev/null 2>&1; then
    TXT_PULSE_DIR=$(mktemp -d /tmp/txt-pulse.XXXXXX)
    PULSE_RUNTIME_PATH="$TXT_PULSE_DIR" HOME="$TXT_PULSE_DIR" pulseaudio --daemonize=no --system=false \
      --exit-idle-time=-1 -n --disable-shm=true \
      --load="module-null-sink sink_name=txt_null" \
      --load="module-native-protocol-unix socket=$TXT_PULSE_DIR/native auth-anonymous=1" \
      --log-target=file:/tmp/txt-pulse.log >/dev/null 2>&1 &
    TXT_PULSE_PID=$!
    export PULSE_SERVER="unix:$TXT_PULSE_DIR/native"
    for _ in $(seq 50); do
      pactl info >/dev/null 2>&1 && break
      sleep 0.1
    done
  fi
}

stop_test_services() {
  [ -n "${TXT_PULSE_PID:-}" ] && kill "$TXT_PULSE_PID" 2>/dev/null || true
  [ -n "${TXT_TRAYER_PID:-}" ] && kill "$TXT_TRAYER_PID" 2>/dev/null || true
  [ -n "${TXT_OPENBOX_PID:-}" ] && kill "$TXT_OPENBOX_PID" 2>/dev/null || true
  [ -n "${TXT_XVFB_PID:-}" ] && kill "$TXT_XVFB_PID" 2>/dev/null || true
  [ -n "${TXT_PULSE_DIR:-}" ] && rm -rf "$TXT_PULSE_DIR" || true
}
