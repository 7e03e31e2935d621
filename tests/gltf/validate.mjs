// The Khronos glTF validator on quill's export (.glb, .gltf, and .glb with every kind of map) of
// every fixture that imports with meshes: no errors allowed. Usage: node validate.mjs QUILL FIXTURES OUT
import fs from 'node:fs';
import path from 'node:path';
import validator from 'gltf-validator';
import { exportFixtures } from './exports.mjs';

const [quill, fixtures, out] = process.argv.slice(2);
if (!quill || !fixtures || !out) {
  console.error('usage: node validate.mjs QUILL FIXTURES OUT');
  process.exit(2);
}

const exports = exportFixtures(quill, fixtures, out, { gltf: true, allMaps: true });
let failed = 0;
for (const { name, files } of exports) {
  for (const file of files) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
      uri: path.basename(file),
      maxIssues: 50,
      externalResourceFunction: (uri) =>
        fs.promises.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri))).then((b) => new Uint8Array(b)),
    });
    const { numErrors, numWarnings, messages } = report.issues;
    console.log(`${path.basename(file)}: ${numErrors} errors, ${numWarnings} warnings`);
    for (const m of messages.filter((m) => m.severity <= 1)) console.log(`  ${m.severity === 0 ? 'error' : 'warning'} ${m.code} ${m.pointer ?? ''}: ${m.message}`);
    if (numErrors > 0) failed++;
  }
}
if (exports.length === 0) {
  console.error('no fixture imported with meshes');
  process.exit(1);
}
console.log(`${exports.length} fixtures exported, ${failed} files with errors`);
process.exit(failed ? 1 : 0);
