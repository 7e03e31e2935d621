// three.js in headless Chromium draws quill's export of every fixture that imports with meshes,
// from a fixed camera; each picture is checked against what the import says (the projected
// bounds give the box the model must fill, the slot colours and texture means the colour),
// the .gltf form must draw as the .glb does, and the two-picture comparison must tell a
// mirrored, unscaled or untextured drawing from the right one. The engine's own renderer draws
// each import from the same camera (ENGINE_PICTURES, under a virtual display): its picture must
// agree with the three.js one, and must not agree with the faulty drawings.
// Usage: node render.mjs QUILL FIXTURES OUT ENGINE_PICTURES
// (pictures are left in OUT/pictures: NAME_three.png and NAME_engine.png)
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as THREE from 'three';
import puppeteer from 'puppeteer-core';
import { exportFixtures } from './exports.mjs';

const [quill, fixtures, out, enginePictures] = process.argv.slice(2);
if (!quill || !fixtures || !out || !enginePictures) {
  console.error('usage: node render.mjs QUILL FIXTURES OUT ENGINE_PICTURES');
  process.exit(2);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const chromium = process.env.CHROMIUM ?? '/usr/bin/chromium';

// Asymmetric, textured models (checked to tell all three faults) on which a mirrored, unscaled or untextured drawing must fail.
const faultProbes = ['marvelous_quad_7200_ascii', 'maya_shared_textures_7500_ascii'];
const faults = ['mirrored', 'unscaled', 'untextured'];

// Two pictures agree when they cover nearly the same pixels in nearly the same colours.
const agreement = { overlap: 0.9, colour: 0.1 };
const colourTolerance = 0.15;  // expected colour from slot colours and texture means: a rough mean
const agree = (c) => c.overlap >= agreement.overlap && c.colour <= agreement.colour;

// Summary nodes and meshes as matrices and boxes, in the engine's space.
function localMatrix(node) {
  return new THREE.Matrix4().compose(new THREE.Vector3(...node.position), new THREE.Quaternion(...node.rotation),
                                     new THREE.Vector3(...node.scale));
}
function meshBox(mesh) {
  const c = new THREE.Vector3(...mesh.bounds.center), h = new THREE.Vector3(...mesh.bounds.size).multiplyScalar(0.5);
  return new THREE.Box3(c.clone().sub(h), c.clone().add(h));
}

// The world box of every mesh in the import summary.
function worldBox(node, parent = new THREE.Matrix4(), box = new THREE.Box3()) {
  const world = parent.clone().multiply(localMatrix(node));
  if (node.mesh && node.mesh.triangles > 0) box.union(meshBox(node.mesh).applyMatrix4(world));
  for (const child of node.children) worldBox(child, world, box);
  return box;
}

// What the camera looks at, in glTF space: the centre and bounding radius of the meshes' world
// box, whose x the engine's space to glTF's negates.
function viewOf(summary) {
  const box = worldBox(summary.root);
  const min = [-box.max.x, box.min.y, box.min.z], max = [-box.min.x, box.max.y, box.max.z];
  return { min, max, center: min.map((v, k) => (v + max[k]) / 2),
           radius: Math.max(Math.hypot(...max.map((v, k) => v - min[k])) / 2, 1e-4) };
}
const toEngine = ([x, y, z]) => [-x, y, z];

// The engine's renderer draws every import in one process, under a virtual display of its own;
// resolves to what went wrong, or null.
function drawWithEngine(jobs) {
  const file = path.join(out, 'engine-jobs.json');
  fs.writeFileSync(file, JSON.stringify(jobs, null, 1));
  return new Promise((resolve) => {
    execFile('xvfb-run', ['-a', '-s', '-screen 0 640x480x24 -nolisten tcp', enginePictures, file],
             { timeout: 240000, env: { ...process.env, LIBGL_ALWAYS_SOFTWARE: '1' } },
             (error, stdout, stderr) => resolve(error ? `the engine's pictures: exited with ${error.code ?? error.signal}\n${stderr}` : null));
  });
}

function surface(box) {
  const s = box.getSize(new THREE.Vector3());
  return 2 * (s.x * s.y + s.y * s.z + s.z * s.x);
}

// The mean colour the slots should show: each slot's colour times its colour map's mean,
// weighted by its mesh's world box surface (roughly what the mesh covers) shared among the
// sub-meshes by their triangles. Slot materials are listed in tree and slot order.
function expectedColour(summary, textureMeans) {
  const materials = [...summary.materials];
  const sum = [0, 0, 0];
  let weight = 0;
  const missing = [];
  (function walk(node, parent = new THREE.Matrix4()) {
    const world = parent.clone().multiply(localMatrix(node));
    if (node.mesh) {
      const area = surface(meshBox(node.mesh).applyMatrix4(world)) || 1;
      node.mesh.materials.forEach((slot, b) => {
        const material = materials.shift();
        const triangles = (area * (node.mesh.submeshes[b] ?? 0)) / Math.max(node.mesh.triangles, 1);
        if (!material || triangles === 0) return;
        const texture = material.textures._MainTex?.texture;
        const mean = texture ? textureMeans[texture] : [1, 1, 1];
        if (!mean) { missing.push(texture); return; }
        for (let c = 0; c < 3; c++) sum[c] += triangles * material.color[c] * mean[c];
        weight += triangles;
      });
    }
    for (const child of node.children) walk(child, world);
  })(summary.root);
  return { colour: weight ? sum.map((v) => v / weight) : null, missing };
}

function serve() {
  const roots = { '/node_modules/': path.join(here, 'node_modules'), '/exports/': path.resolve(out) };
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.glb': 'model/gltf-binary',
                  '.gltf': 'model/gltf+json', '.png': 'image/png', '.jpg': 'image/jpeg', '.bin': 'application/octet-stream' };
  const server = http.createServer((request, response) => {
    const url = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    let file = url === '/' ? path.join(here, 'page.html') : null;
    for (const [prefix, folder] of Object.entries(roots)) {
      if (!url.startsWith(prefix)) continue;
      const candidate = path.resolve(folder, url.slice(prefix.length));
      if (candidate.startsWith(folder + path.sep)) file = candidate;
    }
    fs.readFile(file ?? '', (error, data) => {
      if (error) { response.writeHead(404).end(); return; }
      response.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' }).end(data);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

if (!fs.existsSync(chromium)) {
  console.error(`${chromium} is missing: install chromium (scripts/setup does) or set CHROMIUM`);
  process.exit(1);
}
const exports = exportFixtures(quill, fixtures, out, { gltf: true });
const server = await serve();
const origin = `http://127.0.0.1:${server.address().port}`;
const profile = fs.mkdtempSync(path.join(path.resolve(out), 'chromium-'));
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  userDataDir: profile,
  args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
         ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
});
const failures = [];
const pictureFile = (name, renderer) => path.join(out, 'pictures', `${name}_${renderer}.png`);
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => failures.push(`page: ${error.message}`));
  await page.goto(origin + '/');
  await page.waitForFunction('window.ready === true', { timeout: 20000 });
  fs.mkdirSync(path.join(out, 'pictures'), { recursive: true });

  const models = exports.map((e) => ({ ...e, view: viewOf(e.summary) }));
  const jobs = [];
  for (const { name, fbx, view } of models) {
    const pose = await page.evaluate((v) => window.cameraPose(v), view);
    jobs.push({ fbx, png: pictureFile(name, 'engine'), size: 256,
                eye: toEngine(pose.eye), target: toEngine(pose.target), fieldOfView: pose.fieldOfView,
                near: pose.near, far: pose.far });
  }
  const engineDrawn = drawWithEngine(jobs);
  const render = (url, view, fault) => page.evaluate((u, v, f) => window.renderGltf(u, v, f), url, view, fault);
  const compare = (a, b) => page.evaluate((x, y) => window.comparePictures(x, y), a.png, b.png);

  for (const model of models) {
    const { name, summary, files, view } = model;
    const urls = files.map((f) => `${origin}/exports/${path.relative(out, f).split(path.sep).map(encodeURIComponent).join('/')}`);
    const projected = await page.evaluate((v) => window.projectBox(v, v.min, v.max), view);
    // What is wrong with a picture, measured against the import.
    const check = async (drawn) => {
      const covered = await page.evaluate((png) => window.coverage(png), drawn.png);
      const expected = expectedColour(summary, drawn.textureMeans);
      const fill = covered.covered ? ((covered.box.x1 - covered.box.x0) * (covered.box.y1 - covered.box.y0)) /
                                     ((projected.x1 - projected.x0) * (projected.y1 - projected.y0)) : 0;
      const slack = 3;
      const inside = covered.box.x0 >= projected.x0 - slack && covered.box.x1 <= projected.x1 + slack &&
                     covered.box.y0 >= projected.y0 - slack && covered.box.y1 <= projected.y1 + slack;
      const colourError = expected.colour ? Math.max(...expected.colour.map((v, c) => Math.abs(v - covered.mean[c]))) : 0;
      const problems = [];
      if (covered.covered === 0) problems.push('nothing drawn');
      if (!inside) problems.push(`drawn box ${JSON.stringify(covered.box)} outside the projected bounds ${JSON.stringify(projected)}`);
      if (fill < 0.25) problems.push(`drawn box fills ${fill.toFixed(2)} of the projected bounds`);
      if (expected.missing.length) problems.push(`textures not drawn: ${expected.missing.join(', ')}`);
      if (colourError > colourTolerance)
        problems.push(`mean colour ${covered.mean.map((v) => v.toFixed(3))} vs expected ${expected.colour.map((v) => v.toFixed(3))}`);
      return { problems, fill, colourError };
    };

    const drawn = await render(urls[0], view);
    model.drawn = drawn;
    model.wrong = {};
    fs.writeFileSync(pictureFile(name, 'three'), Buffer.from(drawn.png.split(',')[1], 'base64'));
    const { problems, fill, colourError } = await check(drawn);
    const both = await compare(drawn, await render(urls[1], view));
    if (!agree(both)) problems.push(`.gltf and .glb pictures differ: ${JSON.stringify(both)}`);
    if (faultProbes.includes(name)) {
      for (const fault of faults) {
        const wrong = await render(urls[0], view, fault);
        model.wrong[fault] = wrong;
        const against = await compare(drawn, wrong);
        const found = (await check(wrong)).problems;
        console.log(`${name} ${fault}: ${found.length} problems against the import; against the right picture ` +
                    `overlap ${against.overlap.toFixed(3)}, colour ${against.colour.toFixed(3)}`);
        if (agree(against)) problems.push(`a ${fault} picture agrees with the right one`);
        if (found.length === 0) problems.push(`a ${fault} picture passes the check against the import`);
      }
    }
    console.log(`${name}: ${problems.length ? 'FAIL' : 'ok'} (fill ${fill.toFixed(2)}, colour error ${colourError.toFixed(3)}, ` +
                `gltf/glb overlap ${both.overlap.toFixed(3)})`);
    for (const p of problems) failures.push(`${name}: ${p}`);
  }

  // The engine's picture of each import against three.js's of its export.
  const engineProblem = await engineDrawn;
  if (engineProblem) failures.push(engineProblem);
  for (const { name, drawn, wrong } of models) {
    const file = pictureFile(name, 'engine');
    if (!fs.existsSync(file)) {
      if (!engineProblem) failures.push(`${name}: the engine drew no picture`);
      continue;
    }
    const engine = { png: `data:image/png;base64,${fs.readFileSync(file).toString('base64')}` };
    const against = await compare(engine, drawn);
    const problems = agree(against) ? [] : [`the engine's picture differs from three.js's: ${JSON.stringify(against)}`];
    for (const [fault, picture] of Object.entries(wrong)) {
      const faulty = await compare(engine, picture);
      console.log(`${name} ${fault}: against the engine's picture overlap ${faulty.overlap.toFixed(3)}, ` +
                  `colour ${faulty.colour.toFixed(3)}`);
      if (agree(faulty)) problems.push(`a ${fault} picture agrees with the engine's`);
    }
    console.log(`${name} engine: ${problems.length ? 'FAIL' : 'ok'} (overlap ${against.overlap.toFixed(3)}, ` +
                `colour ${against.colour.toFixed(3)})`);
    for (const p of problems) failures.push(`${name}: ${p}`);
  }
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
for (const f of failures) console.error(f);
process.exit(failures.length || exports.length === 0 ? 1 : 0);
