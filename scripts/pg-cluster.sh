# A PostgreSQL cluster of our own on 127.0.0.1 with password authentication (scram-sha-256), for
# the tests and the benchmarks. Sourced by scripts/test.sh and bench/run.sh:
#   pg_cluster_init DIR    makes DIR/data (once) with the superuser "till" and DIR/pw
#   pg_cluster_start DIR [server options...]   starts it on a free port, sets PG_PORT
#   pg_cluster_stop DIR
# As root the server runs as the postgres user.

pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
pg_as=()
if [ "$(id -u)" -eq 0 ]; then pg_as=(runuser -u postgres --); fi

pg_cluster_init() {
  local dir=$1
  [ -f "$dir/data/PG_VERSION" ] && return 0
  rm -rf "$dir/data"
  mkdir -p "$dir"
  head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$dir/pw"
  chmod 600 "$dir/pw"
  if [ "$(id -u)" -eq 0 ]; then chmod 755 "$dir"; chown postgres:postgres "$dir" "$dir/pw"; fi
  "${pg_as[@]}" "$pg_bin/initdb" -D "$dir/data" -U till --pwfile="$dir/pw" -E UTF8 --locale=C.UTF-8 \
    --auth-local=scram-sha-256 --auth-host=scram-sha-256 >/dev/null
}

pg_cluster_start() {
  local dir=$1
  shift
  local attempt
  for attempt in 1 2 3 4 5 6 7 8; do
    PG_PORT=$((20000 + RANDOM % 30000))
    if "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
      -o "-p $PG_PORT -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off $*" \
      start >/dev/null; then
      return 0
    fi
  done
  tail -n 20 "$dir/server.log" >&2
  echo "PostgreSQL server in $dir did not start" >&2
  return 1
}

pg_cluster_stop() {
  "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$1/data" -m fast stop >/dev/null 2>&1 || true
}
