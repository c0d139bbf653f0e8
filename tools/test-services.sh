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

  start_webdav_server
}

stop_test_services() {
  stop_webdav_server
  [ -n "${TXT_PULSE_PID:-}" ] && kill "$TXT_PULSE_PID" 2>/dev/null || true
  [ -n "${TXT_TRAYER_PID:-}" ] && kill "$TXT_TRAYER_PID" 2>/dev/null || true
  [ -n "${TXT_OPENBOX_PID:-}" ] && kill "$TXT_OPENBOX_PID" 2>/dev/null || true
  [ -n "${TXT_XVFB_PID:-}" ] && kill "$TXT_XVFB_PID" 2>/dev/null || true
  [ -n "${TXT_PULSE_DIR:-}" ] && rm -rf "$TXT_PULSE_DIR" || true
}

# A real WebDAV server (lighttpd with mod_webdav) on 127.0.0.1 with basic authentication, its
# files in a temporary folder: TXT_TEST_WEBDAV is its address, TXT_TEST_WEBDAV_USER and
# TXT_TEST_WEBDAV_PASSWORD the account. A second port of the same server speaks HTTPS with a
# self-signed certificate (TXT_TEST_WEBDAV_TLS, its certificate in TXT_TEST_WEBDAV_CERT), which a
# client checking the system's certificates must refuse. stop_webdav_server ends it.
start_webdav_server() {
  command -v lighttpd >/dev/null 2>&1 || return 0
  TXT_WEBDAV_DIR=$(mktemp -d /tmp/txt-webdav.XXXXXX)
  mkdir -p "$TXT_WEBDAV_DIR/root" "$TXT_WEBDAV_DIR/upload"
  local port tls
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  tls=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  export TXT_TEST_WEBDAV_USER=reader
  export TXT_TEST_WEBDAV_PASSWORD="pw-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
  printf '%s:%s\n' "$TXT_TEST_WEBDAV_USER" "$TXT_TEST_WEBDAV_PASSWORD" >"$TXT_WEBDAV_DIR/users"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
    -keyout "$TXT_WEBDAV_DIR/key.pem" -out "$TXT_WEBDAV_DIR/cert.pem" >/dev/null 2>&1
  cat "$TXT_WEBDAV_DIR/cert.pem" "$TXT_WEBDAV_DIR/key.pem" >"$TXT_WEBDAV_DIR/server.pem"
  cat >"$TXT_WEBDAV_DIR/lighttpd.conf" <<CONF
server.modules = ("mod_webdav", "mod_auth", "mod_authn_file", "mod_openssl")
server.document-root = "$TXT_WEBDAV_DIR/root"
server.bind = "127.0.0.1"
server.port = $port
server.upload-dirs = ("$TXT_WEBDAV_DIR/upload")
server.errorlog = "$TXT_WEBDAV_DIR/error.log"
webdav.activate = "enable"
webdav.is-readonly = "disable"
auth.backend = "plain"
auth.backend.plain.userfile = "$TXT_WEBDAV_DIR/users"
auth.require = ("/" => ("method" => "basic", "realm" => "txtreader", "require" => "valid-user"))
\$SERVER["socket"] == "127.0.0.1:$tls" {
  ssl.engine = "enable"
  ssl.pemfile = "$TXT_WEBDAV_DIR/server.pem"
}
CONF
  lighttpd -D -f "$TXT_WEBDAV_DIR/lighttpd.conf" >"$TXT_WEBDAV_DIR/stdout.log" 2>&1 &
  TXT_WEBDAV_PID=$!
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && break
    sleep 0.1
  done
  export TXT_TEST_WEBDAV="http://127.0.0.1:$port/"
  export TXT_TEST_WEBDAV_TLS="https://127.0.0.1:$tls/"
  export TXT_TEST_WEBDAV_CERT="$TXT_WEBDAV_DIR/cert.pem"
}

stop_webdav_server() {
  [ -n "${TXT_WEBDAV_PID:-}" ] && kill "$TXT_WEBDAV_PID" 2>/dev/null || true
  [ -n "${TXT_WEBDAV_DIR:-}" ] && rm -rf "$TXT_WEBDAV_DIR" || true
  unset TXT_WEBDAV_PID TXT_WEBDAV_DIR TXT_TEST_WEBDAV TXT_TEST_WEBDAV_TLS TXT_TEST_WEBDAV_CERT
}
