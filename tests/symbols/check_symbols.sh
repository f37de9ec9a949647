#!/usr/bin/env bash
# check_symbols.sh <library> <list>: the library's dynamic symbol table holds
# exactly the names of <list> (one a line): nothing else exported, nothing
# missing.  Names the sanitizer runtimes add to an instrumented build
# (__asan_*, __odr_asan*, __ubsan_*, __sancov*) are left out of the comparison.
set -euo pipefail
lib=$1
list=$2
actual=$(nm -D --defined-only "$lib" | awk 'NF >= 3 {print $3}' \
  | grep -v -E '^(__asan|___asan|__odr_asan|__ubsan|__sancov|__start_|__stop_)' | LC_ALL=C sort -u)
expected=$(grep -v -E '^[[:space:]]*(#|$)' "$list" | LC_ALL=C sort -u)
extra=$(LC_ALL=C comm -23 <(echo "$actual") <(echo "$expected"))
missing=$(LC_ALL=C comm -13 <(echo "$actual") <(echo "$expected"))
status=0
if [ -n "$extra" ]; then
  echo "exported by $(basename "$lib") but not in $(basename "$list"):"
  echo "$extra" | sed 's/^/  /'
  status=1
fi
if [ -n "$missing" ]; then
  echo "listed in $(basename "$list") but not exported by $(basename "$lib"):"
  echo "$missing" | sed 's/^/  /'
  status=1
fi
[ "$status" = 0 ] && echo "$(basename "$lib"): $(echo "$expected" | wc -l) names, as listed"
exit $status
