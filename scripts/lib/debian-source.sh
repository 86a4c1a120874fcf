# fetch_debian_source SOURCE BINARY CACHE: prints the folder of Debian's SOURCE package
# unpacked under CACHE/VERSION, fetching it once with apt-get source. The version is the
# installed BINARY package's, or the newest older one the mirror still has (a mirror may lack
# a security update's source). Needs a deb-src entry (scripts/setup adds one). Sourced by
# build-windows and build-web.
fetch_debian_source() {
  local source=$1 binary=$2 cache=$3 want versions v tmp
  want=$(dpkg-query -W -f='${Version}' "$binary")
  if [ -f "$cache/for-$want" ]; then
    cat "$cache/for-$want"
    return
  fi
  versions=$(apt-cache showsrc "$source" | sed -n 's/^Version: //p' | sort -Vru)
  for v in $want $(echo "$versions" | grep -vx "$want"); do
    if dpkg --compare-versions "$v" gt "$want"; then continue; fi
    tmp=$(mktemp -d "$cache.XXXXXX")
    if (cd "$tmp" && apt-get source -q "$source=$v") >"$tmp.log" 2>&1; then
      rm -rf "${cache:?}/$v"
      mkdir -p "$cache"
      mv "$tmp"/"$source"-*/ "$cache/$v"
      rm -rf "$tmp" "$tmp.log"
      [ "$v" = "$want" ] || echo "$source $want has no source here; building $v" >&2
      echo "$cache/$v" >"$cache/for-$want"
      echo "$cache/$v"
      return
    fi
    rm -rf "$tmp" "$tmp.log"
  done
  echo "no $source source package could be fetched (scripts/setup --test adds deb-src)" >&2
  return 1
}
