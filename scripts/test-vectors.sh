#!/usr/bin/env bash
# Fetches the public age test vectors (the npm package cctv-age, pinned) into
# build-vectors/ and writes each as two files in build-vectors/cctv/, where the tests look
# for them: NAME.header (its header lines) and NAME.age (the age file, decompressed). It
# installs the peer the post-quantum keys are checked against beside them: the npm
# package age-encryption, pinned, run with node. All npm packages of the tests are
# installed here, in one npm call (npm removes from the folder what a later call does not
# name). Without npm it says so and ends with 0: the tests that need them then skip,
# naming this script.
#   usage: scripts/test-vectors.sh
set -euo pipefail
cd "$(dirname "$0")/.."
package=cctv-age
version=0.2.0
# Every npm package the tests use, each at the version they were checked with.
packages=("$package@$version" age-encryption@0.3.1)
dir=build-vectors
if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
  echo "npm or node is missing: the age test vectors ($package $version) and age-encryption are not fetched" >&2
  exit 0
fi
installed() {
  local spec name
  for spec in "${packages[@]}"; do
    name=${spec%@*}
    grep -qs "\"version\": \"${spec##*@}\"" "$dir/node_modules/$name/package.json" || return 1
  done
}
if ! installed; then
  mkdir -p "$dir"
  npm install --prefix "$dir" --no-save --no-audit --no-fund --ignore-scripts \
    "${packages[@]}" >/dev/null
fi
rm -rf "$dir/cctv.new"
mkdir -p "$dir/cctv.new"
node - "$dir/node_modules/$package" "$dir/cctv.new" <<'SCRIPT'
const [module, out] = process.argv.slice(2);
const fs = require("fs"), path = require("path"), zlib = require("zlib");
const vectors = require(path.resolve(module));
for (const [name, bytes] of Object.entries(vectors)) {
  const all = Buffer.from(bytes);
  const split = all.indexOf("\n\n");
  const header = all.subarray(0, split).toString();
  let file = all.subarray(split + 2);
  if (/^compressed: zlib$/m.test(header)) file = zlib.inflateSync(file);
  fs.writeFileSync(path.join(out, name + ".header"), header + "\n");
  fs.writeFileSync(path.join(out, name + ".age"), file);
}
SCRIPT
rm -rf "$dir/cctv"
mv "$dir/cctv.new" "$dir/cctv"
