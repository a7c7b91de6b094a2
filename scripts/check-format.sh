#!/usr/bin/env bash
# Fails when a source file is not in the project's style (.clang-format).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files --cached --others --exclude-standard -- '*.h' '*.hpp' '*.cpp' '*.c' '*.cc' |
  xargs -r clang-format --dry-run --Werror
echo "format: ok"
