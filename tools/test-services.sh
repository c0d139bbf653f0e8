# Starts and stops the services the tests need. Sourced by tools/test-all.sh.
# TXT_TEST_DISPLAY names the virtual X server of the end-to-end tests.

start_test_services() {
  export TXT_TEST_DISPLAY=":97"
  rm -f /tmp/.X97-lock
  Xvfb "$TXT_TEST_DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/tmp/txt-xvfb.log 2>&1 &
  TXT_XVFB_PID=$!
  for _ in $(seq 50); do
    DISPLAY="$TXT_TEST_DISPLAY" xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
}

stop_test_services() {
  [ -n "${TXT_XVFB_PID:-}" ] && kill "$TXT_XVFB_PID" 2>/dev/null || true
}
