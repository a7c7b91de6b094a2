#!/usr/bin/env bash
# Fails when an include points against the layering
#   core <- settings <- input <- desktop <- switcher <- app
# (each layer may also use the seam in platform/, except core), or when code
# outside tests/, bench/, tools/ and app/main.cpp includes a desktop's
# implementation (windows/, the Mac's; platform/sim, platform/x11). Backends
# and the toolkit side of the seam (platform/qt) use only the seam, core, the
# desktop seam and themselves (the Linux desktops also platform/linux); the Mac desktop in windows/ may use every layer
# up to the desktop seam.
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {
  case "$1" in
    core) echo 0 ;; settings) echo 1 ;; input) echo 2 ;; desktop) echo 3 ;;
    windows) echo 3 ;; switcher) echo 4 ;; app) echo 5 ;; *) echo -1 ;;
  esac
}

status=0
fail() { echo "layering: $1: includes \"$2\" ($3)"; status=1; }

while IFS= read -r file; do
  dir=${file%%/*}
  case "$dir" in tests | bench | tools) continue ;; esac
  # The folder a file lives in, one level into platform/.
  home=$dir
  if [ "$dir" = platform ]; then
    sub=${file#platform/}
    case "$sub" in */*) home="platform/${sub%%/*}" ;; esac
  fi
  while IFS= read -r inc; do
    top=${inc%%/*}
    [ "$top" = "$inc" ] && continue  # a file beside this one
    target=$top
    if [ "$top" = platform ]; then
      rest=${inc#platform/}
      case "$rest" in */*) target="platform/${rest%%/*}" ;; esac
    fi
    case "$target" in
      platform/sim | platform/x11 | platform/wayland | windows)
        [ "$file" = app/main.cpp ] && continue
        [ "$home" = "$target" ] && continue
        fail "$file" "$inc" "only tests, bench, tools and app/main.cpp use a desktop's implementation"
        continue ;;
    esac
    case "$home" in
      platform)
        case "$target" in
          core | platform) ;;
          *) fail "$file" "$inc" "the seam uses only itself and core" ;;
        esac
        continue ;;
      platform/*)
        case "$target" in
          core | platform | desktop) ;;
          "$home") ;;
          # What the Linux desktops share.
          platform/linux) [ "$home" = platform/x11 ] || [ "$home" = platform/wayland ] ||
            fail "$file" "$inc" "only the Linux desktops use platform/linux" ;;
          *) fail "$file" "$inc" "a backend uses only the seams, core and itself" ;;
        esac
        continue ;;
      desktop)
        case "$target" in
          core | platform | desktop) ;;
          *) fail "$file" "$inc" "the desktop seam uses only the platform seam, core and itself" ;;
        esac
        continue ;;
    esac
    from=$(rank "$home")
    [ "$from" -lt 0 ] && continue
    if [ "$target" = platform ] || [ "${target%%/*}" = platform ]; then
      [ "$home" = core ] && fail "$file" "$inc" "core uses only the standard library and ICU"
      continue
    fi
    to=$(rank "$target")
    [ "$to" -lt 0 ] && continue
    [ "$to" -gt "$from" ] && fail "$file" "$inc" "$target sits above $home"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.hpp' '*.cpp' '*.c' '*.cc')

[ $status -eq 0 ] && echo "layering: ok"
exit $status
