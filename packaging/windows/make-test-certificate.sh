#!/usr/bin/env bash
# make-test-certificate.sh FOLDER: a throw-away self-signed code-signing certificate for CI,
# its key encrypted with a random password kept in a file (as a real key's would be):
# FOLDER/certificate.pem, FOLDER/key.pem, FOLDER/key-password. Never use it for a release.
set -euo pipefail
dir=$1
mkdir -p "$dir"
umask 077
openssl rand -hex 32 >"$dir/key-password"
if ! output=$(openssl req -x509 -newkey rsa:3072 -sha256 -days 3650 \
    -subj "/CN=Kestrix Update test signing (not trusted)" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -passout "file:$dir/key-password" -keyout "$dir/key.pem" -out "$dir/certificate.pem" 2>&1); then
    echo "$output" >&2
    exit 1
fi
