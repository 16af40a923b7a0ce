#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The formatter and the linter: every tracked .cpp and .h file as the
# committed .clang-format lays it out, and clang-tidy's checks of the
# committed .clang-tidy over the project's sources, any warning a failure.
# Reads the build's compile_commands.json (./test.sh makes it).
#   scripts/lint.sh [--format-only | --tidy-only]
# JOBS sets clang-tidy's parallel runs (default: every core).
source "$(dirname "$0")/common.sh"
cd "$ROOT"

format=1
tidy=1
case "${1:-}" in
  "") ;;
  --format-only) tidy=0 ;;
  --tidy-only) format=0 ;;
  *)
    echo "usage: scripts/lint.sh [--format-only | --tidy-only]" >&2
    exit 2
    ;;
esac

PACKAGES=(clang-format clang-tidy python3)
install_missing

status=0

if [ "$format" -eq 1 ]; then
  started=$(date +%s)
  differ=()
  while IFS= read -r -d '' file; do
    clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || differ+=("$file")
  done < <(git ls-files -z -- '*.cpp' '*.h')
  if [ ${#differ[@]} -eq 0 ]; then
    echo "== format: every file as .clang-format lays it out ($(( $(date +%s) - started )) s)"
  else
    echo "== format: ${#differ[@]} files differ from .clang-format ($(( $(date +%s) - started )) s):"
    printf '  %s\n' "${differ[@]}"
    echo "  (clang-format -i FILE rewrites one)"
    status=1
  fi
fi

if [ "$tidy" -eq 1 ]; then
  started=$(date +%s)
  # The build's database, once a file (the picture's sources are compiled
  # into several targets), with the project's own sources only (not the
  # generated tables), the fuzz targets added and without the gcc flags
  # clang does not know.
  [ -f "$BUILD/compile_commands.json" ] ||
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  [ -f "$BUILD/compile_commands.json" ] || {
    echo "lint: no $BUILD/compile_commands.json: run ./test.sh first" >&2
    exit 1
  }
  mkdir -p "$BUILD/lint"
  python3 - "$BUILD/compile_commands.json" "$BUILD/lint/compile_commands.json" "$ROOT" <<'EOF'
import glob, json, re, sys
source, target, root = sys.argv[1:]
ours = re.compile(re.escape(root) + r"/(console|sim|displays|app|programs|tools|tests|bench|fuzz)/")
seen, kept = set(), []
for entry in json.load(open(source)):
    name = entry["file"]
    if name in seen or not ours.match(name):
        continue
    seen.add(name)
    entry = dict(entry)
    if "command" in entry:
        entry["command"] = entry["command"].replace(" -fno-gnu-unique", "")
    if "arguments" in entry:
        entry["arguments"] = [a for a in entry["arguments"] if a != "-fno-gnu-unique"]
    kept.append(entry)
# The fuzz targets are built only by scripts/fuzz.sh (with clang): each is
# read with the flags of a test.
# The test binary's, which links every folder: the entry that names the
# most include folders.
tests = [e for e in kept if "/tests/" in e["file"] and "command" in e]
model = max(tests, key=lambda e: e["command"].count(" -I"), default=None)
if model is not None:
    for name in sorted(glob.glob(root + "/fuzz/*.cpp")):
        if name not in seen:
            kept.append({"directory": model["directory"], "file": name,
                         "command": model["command"].replace(model["file"], name)})
json.dump(kept, open(target, "w"), indent=1)
print(f"== tidy: {len(kept)} files")
EOF
  log="$BUILD/lint/clang-tidy.log"
  folders="console|sim|displays|app|programs|tools|tests|bench|fuzz"
  tidy_status=0
  run-clang-tidy -p "$BUILD/lint" -j"${JOBS:-$(nproc)}" -quiet \
    -header-filter="^$ROOT/($folders)/" "^$ROOT/($folders)/" >"$log" 2>&1 || tidy_status=$?
  # Each warning once (a header's come from every file that includes it).
  findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^/.*:[0-9]+:[0-9]+: (warning|error): ' |
             sed "s|^$ROOT/||" | sort -u || true)
  if [ -n "$findings" ] || [ "$tidy_status" -ne 0 ]; then
    echo "== tidy: $(printf '%s\n' "$findings" | grep -c . || true) findings ($(( $(date +%s) - started )) s):"
    printf '%s\n' "$findings"
    echo "  (the whole output: $log)"
    status=1
  else
    echo "== tidy: clean ($(( $(date +%s) - started )) s)"
  fi
fi

exit "$status"
