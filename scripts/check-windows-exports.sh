#!/usr/bin/env bash
# Checks that every Windows VST3 module of a build folder exports exactly the
# VST3 entry points (GetPluginFactory, InitDll, ExitDll) and nothing else:
# JUCE, the engine and the console link stay private to the module.
#   check-windows-exports.sh <build folder>
# Reads each module's export name table (x86_64-w64-mingw32-objdump -p).
set -euo pipefail
folder="$1"
objdump=x86_64-w64-mingw32-objdump
expected="ExitDll GetPluginFactory InitDll"

count=0
problems=0
while IFS= read -r -d '' module; do
    count=$((count + 1))
    exports="$("$objdump" -p "$module" |
        sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' |
        sort | tr '\n' ' ' | sed 's/ $//')"
    if [ "$exports" != "$expected" ]; then
        echo "${module#"$folder"/} exports \"$exports\", expected \"$expected\"" >&2
        problems=$((problems + 1))
    fi
done < <(find "$folder/plugins/VST3" -path '*/Contents/x86_64-win/*' -type f -name '*.vst3' -print0 2>/dev/null)

if [ "$count" -eq 0 ]; then
    echo "check-windows-exports: no Windows VST3 modules in $folder/plugins/VST3" >&2
    exit 1
fi
if [ "$problems" -gt 0 ]; then
    exit 1
fi
echo "check-windows-exports: $count modules export only $expected"
