#!/usr/bin/env bash
# Installs what the resource generator in tools/ needs: Debian's PyTorch and
# NumPy for /usr/bin/python3, and the threaded OpenBLAS (with the reference
# BLAS, fitting is more than ten times slower). Not needed to build or test
# the plug-ins; CI does not run it. Idempotent.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

"$here/apt-install.sh" python3 python3-numpy python3-torch libopenblas0-pthread
