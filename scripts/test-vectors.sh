#!/usr/bin/env bash
# Installs the age test vectors (the npm package cctv-age) under DEST and writes each
# vector as a file of its own in DEST/cctv-age/: the vector's lines, a blank line, and the
# age file, uncompressed (the "compressed: zlib" line of such a vector dropped).
# Without node and npm, or without the registry, it says why and writes no folder: the tests
# that read the vectors then skip. Usage: scripts/test-vectors.sh DEST
set -uo pipefail
dest=${1:?usage: scripts/test-vectors.sh DEST}
version=0.2.0
out="$dest/cctv-age"
[ -f "$out/.version-$version" ] && exit 0
if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
  echo "test-vectors: node and npm are not installed; the tests of the age vectors skip"
  exit 0
fi
mkdir -p "$dest/npm"
if ! npm install --prefix "$dest/npm" --cache "$dest/npm-cache" --no-audit --no-fund \
  --loglevel=error "cctv-age@$version"; then
  echo "test-vectors: npm could not install cctv-age@$version; the tests of the age vectors skip"
  exit 0
fi
rm -rf "$out.new" "$out"
mkdir -p "$out.new"
node --input-type=module - "$dest/npm/node_modules/cctv-age/index.js" "$out.new" <<'JS' || exit 1
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { inflateSync } from "node:zlib";
const [module, folder] = process.argv.slice(2);
const vectors = await import(pathToFileURL(module).href);
for (const [name, bytes] of Object.entries(vectors)) {
  const vector = Buffer.from(bytes);
  const split = vector.indexOf("\n\n");
  const lines = vector.subarray(0, split).toString().split("\n");
  let file = vector.subarray(split + 2);
  if (lines.includes("compressed: zlib")) file = inflateSync(file);
  const kept = lines.filter((line) => line !== "compressed: zlib").join("\n");
  writeFileSync(join(folder, name), Buffer.concat([Buffer.from(kept + "\n\n"), file]));
}
JS
touch "$out.new/.version-$version"
mv "$out.new" "$out"
