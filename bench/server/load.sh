#!/usr/bin/env bash
# Load test of diamondnudge-server on loopback with wrk (run by hand, not by
# scripts/test). Prints requests per second, p50 and p99 latency and errors for
# uploads (as fast as they go, then paced at about half that rate), rank and
# leaderboard requests with N players in the database, and analytics bulk uploads of
# 100 events each.
#   bench/server/load.sh [sqlite|postgres] [USERS]     (default: sqlite 1000000)
# Environment: DN7_LOAD_SECONDS (default 10) per run, DN7_LOAD_DIR_DB (work folder).
set -euo pipefail
cd "$(dirname "$0")/../.."
engine=${1:-sqlite}
users=${2:-1000000}
seconds=${DN7_LOAD_SECONDS:-10}
work=${DN7_LOAD_DIR_DB:-$(mktemp -d /tmp/dn7-load.XXXXXX)}
mkdir -p "$work"
server=build/bin/diamondnudge-server
[ -x "$server" ] || { echo "load: build the server first (scripts/build)" >&2; exit 1; }
command -v wrk >/dev/null || { echo "load: wrk missing (scripts/setup)" >&2; exit 1; }
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  [ "$engine" = postgres ] && scripts/test-postgres stop "$work/pg" || true
}
trap cleanup EXIT

if [ "$engine" = postgres ]; then
  scripts/test-postgres start "$work/pg" --durable >/dev/null
  db=$(cat "$work/pg/url")
else
  db="$work/load.sqlite"
fi
echo "load: engine $engine, $users players, $(nproc) cores, ${seconds} s per run"
start=$(date +%s)
"$server" --database "$db" --seed-users "$users" >/dev/null 2>"$work/seed.err" || { cat "$work/seed.err" >&2; exit 1; }
echo "load: seeded $users players in $(( $(date +%s) - start )) s"
# Fresh statistics for the planner, as autovacuum would gather them after a while.
[ "$engine" = postgres ] && psql -q "$db" -c ANALYZE

"$server" --port 0 --database "$db" >"$work/server.out" 2>"$work/server.err" &
pid=$!
for _ in $(seq 50); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.1; done
url=$(sed -E 's/^listening on //' "$work/server.out")
export DN7_LOAD_DIR=bench/server DN7_LOAD_USERS=$users

# One wrk run; prints "name: N req/s, p50 X, p99 Y, errors E".
run() {
  local name=$1 script=$2 conns=$3 out
  out=$(wrk -t4 -c"$conns" -d"${seconds}s" --latency -s "bench/server/$script" "$url/" 2>&1)
  local rps p50 p99 non2xx sock
  rps=$(echo "$out" | awk '/Requests\/sec/ {print $2}')
  p50=$(echo "$out" | awk '$1 == "50%" {print $2}')
  p99=$(echo "$out" | awk '$1 == "99%" {print $2}')
  non2xx=$(echo "$out" | awk '/Non-2xx/ {print $5}')
  sock=$(echo "$out" | awk '/Socket errors/ {gsub(",", ""); print $4 + $6 + $8 + $10}')
  printf '%-28s %10s req/s   p50 %9s   p99 %9s   errors %s\n' "$name" "$rps" "$p50" "$p99" \
    "$(( ${non2xx:-0} + ${sock:-0} ))"
  LAST_RPS=${rps%.*}
}

run "upload (full speed)" upload.lua 32
full=$LAST_RPS
# Half the rate: 16 connections, each waiting so that together they send about half.
delay=$(( 16 * 1000 * 2 / (full > 0 ? full : 1) ))
DN7_LOAD_DELAY_MS=$delay run "upload (~half rate)" upload.lua 16
# Reads with fewer connections than workers (more would wait for a worker, which is
# the server's keep-alive rule, not the time of an answer).
run "currentrank" rank.lua 12
run "leaderboard alltime" leaderboard.lua 12
run "analytics bulk (x100 events)" bulk.lua 16
# About 25 000 events a second: 8 connections, each a bulk of 100 every ~32 ms.
DN7_LOAD_DELAY_MS=30 run "analytics bulk, ~250/s" bulk.lua 8
echo "load: a bulk carries 100 events; events per second = 100 x its rate"
echo "load: load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (other work on the machine counts)"
