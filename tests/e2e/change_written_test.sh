#!/usr/bin/env bash
# A row added on the first start is written at the normal end, with the
# initial rows the table opened with, in the XML form.
source "$(dirname "$0")/lib.sh"
start_screen
prepare_folder
start_app
wait_window
post_new_row "Zeca Novo"
close_window
wait_exit
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
file="$WORK/run/cadastro.xml"
[ -f "$file" ] || fail "no data file"
head -c 5 "$file" | grep -q '<?xml' || fail "the data file is not XML"
for name in "Zeca Novo" "Ana Paula Souza" " Santos" "sa Fernandes" "Carlos Lima"; do
  grep -q "$name" "$file" || fail "the data file lacks $name"
done
echo "PASS"
