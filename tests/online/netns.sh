#!/bin/sh
# Runs a command in its own network namespace, with only the loopback interface up, and its
# own mount namespace, in which a throwaway certificate authority made here is the only one
# the system trusts (a tmpfs over /etc/ssl/certs holds it as ca-certificates.crt, the bundle
# libcurl reads, and under its hash, for libraries that read the directory). Nothing the
# command does can reach another machine.
#
#   netns.sh [--hide-curl] [--hosts "name..."] <program> [args...]
#
# --hide-curl: every libcurl library file reads as empty, so libcurl cannot be loaded.
# --hosts: these host names resolve to 127.0.0.1 (a private /etc/hosts) and the server
#   certificate is valid for them too, so the program's own fixed addresses reach local servers.
# The command finds the server's certificate and key in $HW_TEST_TLS_DIR (server.pem,
# server.key; valid for 127.0.0.1 and localhost). Needs root or unprivileged user namespaces.
set -eu

if [ "${HW_IN_TEST_NETNS:-}" != 1 ]; then
    if [ "$(id -u)" = 0 ]; then
        userns=""
    else
        userns="--map-root-user"
    fi
    HW_IN_TEST_NETNS=1 exec unshare $userns --net --mount --propagation private sh "$0" "$@"
fi

hide_curl=0
hosts=""
while [ $# -gt 0 ]; do
    case "$1" in
        --hide-curl) hide_curl=1; shift ;;
        --hosts) hosts="$2"; shift 2 ;;
        *) break ;;
    esac
done

ip link set lo up

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT INT TERM
certs="$dir/certs"
tls="$dir/tls"
mkdir "$certs" "$tls"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Hushwave test CA" \
    -keyout "$tls/ca.key" -out "$tls/ca.pem" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$tls/server.key" -out "$tls/server.csr" 2>/dev/null
names="IP:127.0.0.1,DNS:localhost"
for h in $hosts; do names="$names,DNS:$h"; done
printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$names" >"$tls/ext.cnf"
openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial -days 2 \
    -extfile "$tls/ext.cnf" -out "$tls/server.pem" 2>/dev/null

cp "$tls/ca.pem" "$certs/ca-certificates.crt"
cp "$tls/ca.pem" "$certs/$(openssl x509 -hash -noout -in "$tls/ca.pem").0"
mount --bind "$certs" /etc/ssl/certs

if [ -n "$hosts" ]; then
    printf '127.0.0.1 localhost %s\n' "$hosts" >"$dir/hosts"
    mount --bind "$dir/hosts" /etc/hosts
fi

if [ "$hide_curl" = 1 ]; then
    for f in /usr/lib/*/libcurl*.so* /lib/*/libcurl*.so*; do
        [ -e "$f" ] || continue
        real="$(readlink -f "$f")"
        mount --bind /dev/null "$real" 2>/dev/null || true
    done
fi

export HW_TEST_TLS_DIR="$tls"
"$@"
