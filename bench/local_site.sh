# Sourced by the whole-run benchmarks: a scratch folder that is removed on exit, and an nginx from
# Debian on a free port of 127.0.0.1 serving the folder's site/.
#
#   open_workspace NAME      sets $work (with an empty $work/site)
#   start_nginx PATH         starts nginx, waits until PATH answers, sets $port

open_workspace() {
  work=$(mktemp -d "/tmp/lorvane-$1.XXXXXX")
  nginx_pid=""
  trap close_workspace EXIT
  trap 'exit 130' INT TERM
  chmod 755 "$work"  # nginx's workers may run as another user
  mkdir -p "$work/site"
}

close_workspace() {
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}

start_nginx() {
  chmod -R a+rX "$work/site"
  port=""
  for _ in $(seq 1 50); do
    # Below the kernel's range for outgoing connections, whose ports the runs' many connections
    # (and their TIME_WAIT) may hold.
    local candidate=$((20000 + RANDOM % 12000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
      port=$candidate
      break
    fi
  done
  [ -n "$port" ] || { echo "no free port found" >&2; exit 1; }

  mkdir -p "$work/nginx"
  cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  default_type text/html;
  keepalive_requests 100000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server { listen 127.0.0.1:$port; root $work/site; }
}
CONF
  nginx -p "$work/nginx/" -c "$work/nginx/nginx.conf" -g 'daemon off;' 2>>"$work/nginx/stderr.log" &
  nginx_pid=$!
  for _ in $(seq 1 100); do
    curl -sf -o /dev/null "http://127.0.0.1:$port$1" && return 0
    sleep 0.05
  done
  echo "nginx did not start:" >&2
  cat "$work/nginx/error.log" "$work/nginx/stderr.log" >&2
  exit 1
}
