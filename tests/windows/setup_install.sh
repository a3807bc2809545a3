# Sourced by the Wine tests: the player's installation with setup.exe.
#   setup_install PREFIX PACKAGE CUE WORK TAG
# copies the package to the prefix's drive C:, runs setup.exe unattended on
# CUE with the destination C:\TAG-<pid>-<n>\Kelvaro and its picture in
# WORK/setup.bmp, links the destination as WORK/dest and sets $cdrive and
# $name. Ends the test (fail) when setup.exe does not end with status 0.
winpath() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }

setup_install() {
  local prefix=$1 package=$2 cue=$3 work=$4 tag=$5 rc
  name=$tag-$$-$RANDOM
  cdrive=$prefix/drive_c
  cp -r "$package" "$cdrive/$name-pkg"
  ln -sfn "$cdrive/$name" "$work/dest"
  KV_SETUP_SRC=$(winpath "$cue") \
  KV_SETUP_DEST="C:\\$name\\Kelvaro" \
  KV_SETUP_AUTO=1 KV_SETUP_LANG=0 \
  KV_SETUP_SHOT=$(winpath "$work/setup.bmp") \
    "$(dirname "${BASH_SOURCE[0]}")/wine.sh" run "$prefix" "$cdrive/$name-pkg" setup.exe
  rc=$?
  echo "setup.exe ended with status $rc"
  [ $rc -eq 0 ] || fail "setup.exe status $rc"
}

# check_shortcut PREFIX TARGET FOLDER: the desktop's "Kelvaro CD32.lnk" is a
# shell link to TARGET started in FOLDER (Windows paths, any letter case);
# then it is removed for the next test.
check_shortcut() {
  local prefix=$1 target=$2 folder=$3 lnk read
  lnk=$(find -L "$prefix/drive_c/users" -path '*/Desktop/Kelvaro CD32.lnk' 2>/dev/null | head -n 1)
  [ -n "$lnk" ] || fail "no Kelvaro CD32.lnk on the prefix's desktop"
  read=$(python3 "$(dirname "${BASH_SOURCE[0]}")/lnk_target.py" "$lnk") || fail "$lnk: $read"
  echo "$lnk:"
  printf '%s\n' "$read"
  printf '%s\n' "$read" | grep -qixF "target=$target" || fail "the shortcut points elsewhere, not at $target"
  printf '%s\n' "$read" | grep -qixF "workdir=$folder" || fail "the shortcut starts elsewhere, not in $folder"
  rm -f "$lnk"
}
