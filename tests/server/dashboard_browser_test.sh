#!/usr/bin/env bash
# The dashboard in a real browser: a scripted session goes to the collector, headless
# Chromium loads /dashboard, dumps its DOM and takes a screenshot. Passes when the page
# loaded without console errors or refused resources and its plots hold the session's
# figures.
#   dashboard_browser_test.sh SERVER_PROGRAM OUTPUT_DIR
set -euo pipefail
server=${1:?server program}
out=${2:?output folder}
rm -rf "$out"
mkdir -p "$out"
key=b17eaa5bddc12ceb6af1b2814ac4220ad7b04747
"$server" --port 0 --database "$out/dashboard.sqlite" >"$out/server.out" 2>"$out/server.err" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do grep -q listening "$out/server.out" && break; sleep 0.1; done
url=$(sed -E 's/^listening on //' "$out/server.out")
fail() { echo "dashboard_browser_test: $*" >&2; exit 1; }
send() { [ "$(curl -s -o /dev/null -w '%{http_code}' "$@")" = 200 ] || fail "request refused: $*"; }

# Two devices: one with a 30 s session, events and a crash; one with a 10 s session.
i="$url/i?app_key=$key"
send "$i&device_id=tablet-7&begin_session=1&metrics=%7B%22_os%22%3A%22Android%22%7D"
send "$i&device_id=tablet-7&session_duration=10"
send "$i&device_id=tablet-7&session_duration=10"
send "$i&device_id=phone-3&begin_session=1"
send "$i&device_id=phone-3&session_duration=10&end_session=1"
ev() { printf '{"app_key":"%s","device_id":"tablet-7","events":[{"key":"%s","count":1,"segmentation":%s}]}' "$key" "$1" "$2"; }
bulk="[$(ev 'Button Pushed' '{"name":"Gamble"}'),$(ev 'Button Pushed' '{"name":"Leaderboard"}'),$(ev 'Button Pushed' '{"name":"Gamble"}'),$(ev 'Ads:_ALL' '{"errors":"No Ad Available"}'),$(ev 'Ads:_ALL' '{"errors":"No Ad Available"}'),$(ev 'Ads:_ALL' '{"errors":"<b>timeout</b>"}'),{\"device_id\":\"tablet-7\",\"session_duration\":10,\"end_session\":1}]"
send -X POST --data-urlencode "requests=$bulk" "$url/i/bulk?app_key=$key"
send "$i&device_id=tablet-7&crash=%7B%22_name%22%3A%22Reel+stuck%22%2C%22_error%22%3A%22Reel+stuck%5Cn+at+reels.cpp%3A42%22%7D"

day=$(date -u +%F)
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --user-data-dir="$out/profile" --window-size=1000,1500
  --enable-logging=stderr --v=0)
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
timeout 60 chromium "${flags[@]}" --dump-dom "$url/dashboard" >"$out/dom.html" 2>"$out/chromium-dom.log" ||
  fail "chromium could not load the page (see $out/chromium-dom.log)"
rm -rf "$out/profile"
timeout 60 chromium "${flags[@]}" --screenshot="$out/dashboard.png" "$url/dashboard" >/dev/null 2>"$out/chromium-shot.log" ||
  fail "chromium could not take the screenshot (see $out/chromium-shot.log)"

if grep -E "CONSOLE|Refused to|Uncaught|ERR_" "$out/chromium-dom.log" "$out/chromium-shot.log"; then
  fail "the page logged errors"
fi
[ "$(stat -c %s "$out/dashboard.png")" -gt 20000 ] || fail "the screenshot is nearly empty"
expect() { grep -qF -- "$1" "$out/dom.html" || fail "the page lacks: $1"; }
expect "sessions $day: 2</title>"
expect "devices $day: 2</title>"
expect "Button Pushed $day: 3</title>"
expect "Ads:_ALL $day: 3</title>"
expect "seconds $day: 20</title>"        # (30 + 10) / 2
expect "<td>No Ad Available</td><td>2</td>"
expect "&lt;b&gt;timeout&lt;/b&gt;"
expect "Reel stuck"
! grep -q "tablet-7" "$out/dom.html" || fail "a device id is shown in full"
echo "dashboard_browser_test: ok ($out/dashboard.png)"
