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
