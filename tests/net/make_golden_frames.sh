#!/bin/sh
# Prints the golden payloads of CodecTest.cpp, made with the shell tools alone (gzip, base64, openssl),
# so that the codec is checked against an implementation that is not ours. Run once; paste the output.
set -eu
KEY='TestKey-16-bytes'
HEX=$(printf '%s' "$KEY" | od -An -tx1 | tr -d ' \n')
for JSON in '{"func":"Heartbeat"}' \
            '{"func":"Broadcast","type":"RightTips","title":"通知","message":"服务器维护"}'; do
    OUT=$(printf '%s' "$JSON" | gzip -n | base64 -w0 | openssl enc -aes-128-ecb -K "$HEX" -base64 -A)
    IN=$(printf '%s' "$JSON" | gzip -n | openssl enc -aes-128-ecb -K "$HEX" -base64 -A)
    printf 'json     %s\noutbound %s\ninbound  %s\n\n' "$JSON" "$OUT" "$IN"
done
