# Sourced by build-deb and release: the tree's own files, NUL-separated, and the newest of
# their modification times. In a git checkout, the tracked files and new ones git does not
# ignore; in an unpacked tree without git, every file outside build/, out/ and .git/.

tree_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -co --exclude-standard
  else
    find . \( -path ./build -o -path ./out -o -path ./.git \) -prune -o -type f -printf '%P\0'
  fi
}

# Seconds since the epoch; 0 for an empty tree. Files git lists but that are deleted are skipped.
tree_newest_time() {
  local newest
  newest=$(tree_files | xargs -0 -r stat -c %Y 2>/dev/null | sort -n | tail -n 1)
  echo "${newest:-0}"
}
