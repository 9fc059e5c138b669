#!/usr/bin/env bash
# Checks that every Windows executable and module of a build folder imports
# only system DLLs: the mingw runtimes (libstdc++, libgcc, winpthreads) and
# the image and compression libraries are linked statically, so a binary
# must run on a Windows machine that has nothing of mingw.
#   check-windows-imports.sh <build folder>
# Lists each binary's imports (x86_64-w64-mingw32-objdump -p, "DLL Name"
# lines); fails naming every import outside the list of system DLLs below.
set -euo pipefail
folder="$1"
objdump=x86_64-w64-mingw32-objdump

# The Windows system DLLs the C runtime, JUCE and the tests use.
allowed='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|imm32|shlwapi|rpcrt4|winmm|ws2_32|wsock32|wininet|version|dxgi|d2d1|dwrite|d3d11|dwmapi|shcore|opengl32|msvcrt|ucrtbase|bcrypt|uxtheme|setupapi|crypt32|secur32|api-ms-win-[a-z0-9-]+)\.dll$'

count=0
problems=0
while IFS= read -r -d '' binary; do
    count=$((count + 1))
    while IFS= read -r dll; do
        # Matched in the shell: a process or three per import line cost a
        # minute over a build folder's binaries on a loaded machine.
        if ! [[ "${dll,,}" =~ $allowed ]]; then
            echo "${binary#"$folder"/} imports $dll, which is not a system DLL" >&2
            problems=$((problems + 1))
        fi
    done < <("$objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p')
done < <(find "$folder" \( -path "$folder/mingw-prefix" -o -path "$folder/wine-prefix" -o -name CMakeFiles \) -prune -o \
              -type f \( -iname '*.exe' -o -iname '*.dll' -o -iname '*.vst3' \) -print0)

if [ "$count" -eq 0 ]; then
    echo "check-windows-imports: no Windows binaries in $folder" >&2
    exit 1
fi
if [ "$problems" -gt 0 ]; then
    exit 1
fi
echo "check-windows-imports: $count binaries import only system DLLs"
