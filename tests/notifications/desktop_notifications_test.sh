#!/usr/bin/env bash
# Runs the game on a private session bus with a fake notification server:
# a reminder that fell due while the game was closed is shown at the start
# with the game's name and icon, its body escaped for the server's markup,
# and its tap (the server presses the default action) reaches the game.
# Usage: desktop_notifications_test.sh LUMORA FAKE_SERVER
set -u
lumora=$1 server=$2
if ! command -v dbus-run-session >/dev/null; then
  echo "SKIPPED: dbus-run-session is not installed (Debian package dbus-daemon)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data"
# Due ten minutes before the start (shown), and two hours before (dropped).
cat > "$work/data/notifications.json" <<'JSON'
{"pending": [
 {"title": "Your Free Spin is Ready!", "text": "Come back & <b>spin</b>", "smallIcon": "icon_small",
  "largeIcon": "icon_0", "fireTimeMs": 1798761000000, "autoDismiss": true, "intentData": "OpenApp"},
 {"title": "Stale", "text": "old", "fireTimeMs": 1798754400000, "intentData": "OpenApp"}
]}
JSON
echo '{"notifications": {"bus": "always"}}' > "$work/config.json"

timeout 60 dbus-run-session -- bash -c '
  "$1" --log "$2" --activate --seconds 30 &
  server=$!
  for i in $(seq 100); do grep -q ready "$2" 2>/dev/null && break; sleep 0.1; done
  "$3" --headless --data-dir "$4" --config "$5" --clock 2027-01-01T00:00:00Z --seconds 1 \
    --permission notifications=granted > "$6" 2>&1
  code=$?
  kill $server 2>/dev/null
  exit $code' _ "$server" "$work/server.log" "$lumora" "$work/data" "$work/config.json" \
  "$work/game.log"
code=$?

fail() {
  echo "FAILED: $1"
  echo "--- server log"; cat "$work/server.log"
  echo "--- game log"; cat "$work/game.log"
  exit 1
}
[ $code -eq 0 ] || fail "the run ended with code $code"
grep -q '^Notify 1 app=Lumora icon=/.*/notifications/lumora.svg summary=Your Free Spin is Ready! body=Come back &amp; &lt;b&gt;spin&lt;/b&gt; actions=default,Open$' \
  "$work/server.log" || fail "the reminder did not reach the notification server as expected"
grep -q 'Stale' "$work/server.log" && fail "the reminder more than an hour late was shown"
grep -q '^Close 1$' "$work/server.log" || fail "the tapped notification was not dismissed"
grep -q 'Local notification clicked with data: OpenApp' "$work/game.log" ||
  fail "the tap did not reach the game"
grep -q 'Dropped the notification "Stale"' "$work/game.log" || fail "the late reminder was not logged"
grep -q '^\[error\]' "$work/game.log" && fail "the game logged an error"
echo "PASSED: the reminder arrived on the session bus and its tap reached the game"
