#!/bin/sh
# Makes a throw-away certificate authority and server certificates for the TLS tests in the
# directory given as $1:
#   ca.pem                    the test authority (point SSL_CERT_FILE at it)
#   localhost.{pem,key}       issued by it for localhost and 127.0.0.1
#   otherhost.{pem,key}       issued by it for other.example only
#   selfsigned.{pem,key}      for localhost, but signed by itself
set -eu
cd "$1"
newkey="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"

openssl req -x509 $newkey -keyout ca.key -out ca.pem -days 2 -subj "/CN=Corvelle Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  2>/dev/null

issue() {
  name=$1; cn=$2; san=$3
  openssl req $newkey -keyout "$name.key" -out "$name.csr" -subj "/CN=$cn" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" \
    > "$name.ext"
  openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile "$name.ext" -out "$name.pem" 2>/dev/null
}
issue localhost localhost "DNS:localhost,IP:127.0.0.1"
issue otherhost other.example "DNS:other.example"

openssl req -x509 $newkey -keyout selfsigned.key -out selfsigned.pem -days 2 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null
