#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian 12 machine.
# Idempotent: packages already present are left as they are.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

"$here/apt-install.sh" \
    build-essential cmake ninja-build pkg-config \
    juce-modules-source \
    nlohmann-json3-dev libeigen3-dev \
    libgtest-dev libgmock-dev libbenchmark-dev \
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev \
    libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev \
    xvfb xauth
