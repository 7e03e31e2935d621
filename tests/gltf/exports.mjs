// Runs `quill import --json` and `quill export` on every fixture and keeps those that import
// with meshes: the exports the checks look at.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

// Triangles over the whole node tree of an import summary.
function triangles(node) {
  let n = node.mesh ? node.mesh.triangles : 0;
  for (const child of node.children) n += triangles(child);
  return n;
}

function run(quill, args) {
  try {
    execFileSync(quill, args, { stdio: ['ignore', 'ignore', 'ignore'], timeout: 60000 });
    return 0;
  } catch (error) {
    return error.status ?? -1;
  }
}

// One entry per fixture with meshes: { name, fbx (its path), summary, files: [the .glb, the .gltf
// when asked, and a .glb of the import with every kind of map (and so tangents) when asked] }.
// Throws when an export that should work does not.
export function exportFixtures(quill, fixtures, out, { gltf = false, allMaps = false } = {}) {
  fs.mkdirSync(out, { recursive: true });
  const results = [];
  for (const file of fs.readdirSync(fixtures).sort()) {
    if (!/\.fbx$/i.test(file)) continue;
    const name = file.replace(/\.fbx$/i, '');
    const json = path.join(out, `${name}.json`);
    if (run(quill, ['import', path.join(fixtures, file), '--json', json]) !== 0) continue;
    const summary = JSON.parse(fs.readFileSync(json, 'utf8'));
    if (!summary.root || triangles(summary.root) === 0) continue;
    const targets = [{ file: path.join(out, `${name}.glb`), flags: [] }];
    if (gltf) targets.push({ file: path.join(out, name, `${name}.gltf`), flags: [] });
    if (allMaps) targets.push({ file: path.join(out, `${name}.all-maps.glb`), flags: ['--all-maps'] });
    for (const { file: target, flags } of targets) {
      fs.mkdirSync(path.dirname(target), { recursive: true });
      const status = run(quill, ['export', ...flags, path.join(fixtures, file), target]);
      if (status !== 0) throw new Error(`quill export ${flags.join(' ')} ${file} ${target} exited with ${status}`);
    }
    results.push({ name, fbx: path.join(fixtures, file), summary, files: targets.map((t) => t.file) });
  }
  return results;
}
