#!/usr/bin/env bash
# imports_test.sh OBJDUMP PROGRAM - the program is linked statically: every
# DLL it imports is one that Windows itself ships, none of mingw's. COM and
# the shell (ole32, shell32) and the HTTP client (winhttp) are Windows's own.
set -u
objdump=$1
program=$2
system_dlls=" ADVAPI32.DLL GDI32.DLL KERNEL32.DLL MSVCRT.DLL OLE32.DLL SHELL32.DLL USER32.DLL WINHTTP.DLL "

dlls=$("$objdump" -p "$program" | awk '/DLL Name:/ {print toupper($3)}' | sort -u)
[ -n "$dlls" ] || { echo "FAIL: no imports read from $program"; exit 1; }
status=0
for dll in $dlls; do
  case $system_dlls in
    *" $dll "*) echo "imports $dll" ;;
    *) echo "FAIL: $program imports $dll, which Windows does not ship"; status=1 ;;
  esac
done
exit $status
