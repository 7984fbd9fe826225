// The asset-viewer module in headless Chromium (software WebGL): bytes in memory to the first
// frame drawn, next to three.js's loaders with its renderer, for a binary STL of 1,000,000
// triangles, an OBJ and PCD point clouds; and the module's size after Brotli. Prints median and
// best per side with the ratio three.js/ours and the targets; exits 0 whatever the figures.
//   VIEWER_BENCH_RUNS (5)   VIEWER_WASM_DIR (build/viewer-wasm): the module build to measure
//   VIEWER_BENCH_KINDS (stl,obj,pcd): the kinds of file to time
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { cpus, tmpdir } from "node:os";
import path from "node:path";
import { brotliCompressSync, constants } from "node:zlib";
import { createRequire } from "node:module";
import { median, moduleBenchSite, verdict } from "../support/figures.mjs";

const root = path.resolve(import.meta.dirname, "../..");
const require = createRequire(path.join(root, "app/package.json"));
const { chromium } = require("playwright-core");
const wasmDir = path.resolve(process.env.VIEWER_WASM_DIR ?? path.join(root, "build/viewer-wasm"));
const runs = Number(process.env.VIEWER_BENCH_RUNS ?? 5);
const kinds = (process.env.VIEWER_BENCH_KINDS ?? "stl,obj,pcd").split(",");

// A torus of `rings` × `sides` quads, two triangles each.
function torus(rings, sides, radius = 40, tube = 12) {
  const vertices = new Float32Array(rings * sides * 3);
  const normals = new Float32Array(rings * sides * 3);
  for (let r = 0; r < rings; ++r) {
    const u = (r / rings) * Math.PI * 2;
    for (let s = 0; s < sides; ++s) {
      const v = (s / sides) * Math.PI * 2;
      const i = (r * sides + s) * 3;
      normals.set([Math.cos(u) * Math.cos(v), Math.sin(v), Math.sin(u) * Math.cos(v)], i);
      const ring = radius + tube * Math.cos(v);
      vertices.set([ring * Math.cos(u), tube * Math.sin(v), ring * Math.sin(u)], i);
    }
  }
  const at = (r, s) => (r % rings) * sides + (s % sides);
  const faces = new Uint32Array(rings * sides * 6);
  for (let r = 0, f = 0; r < rings; ++r) {
    for (let s = 0; s < sides; ++s) {
      faces.set([at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r, s), at(r + 1, s + 1), at(r + 1, s)], f);
      f += 6;
    }
  }
  return { vertices, normals, faces };
}

function binaryStl({ vertices, faces }) {
  const count = faces.length / 3;
  const bytes = Buffer.alloc(84 + count * 50);
  bytes.write("binary STL for the viewer benchmark", 0);
  bytes.writeUInt32LE(count, 80);
  let at = 84;
  for (let t = 0; t < count; ++t) {
    at += 12;
    for (let k = 0; k < 3; ++k) {
      const v = faces[t * 3 + k] * 3;
      bytes.writeFloatLE(vertices[v], at);
      bytes.writeFloatLE(vertices[v + 1], at + 4);
      bytes.writeFloatLE(vertices[v + 2], at + 8);
      at += 12;
    }
    at += 2;
  }
  return bytes;
}

function obj({ vertices, normals, faces }) {
  const lines = [];
  for (let i = 0; i < vertices.length; i += 3)
    lines.push(`v ${vertices[i].toFixed(4)} ${vertices[i + 1].toFixed(4)} ${vertices[i + 2].toFixed(4)}`);
  for (let i = 0; i < normals.length; i += 3)
    lines.push(`vn ${normals[i].toFixed(4)} ${normals[i + 1].toFixed(4)} ${normals[i + 2].toFixed(4)}`);
  for (let i = 0; i < faces.length; i += 3) {
    const [a, b, c] = [faces[i] + 1, faces[i + 1] + 1, faces[i + 2] + 1];
    lines.push(`f ${a}//${a} ${b}//${b} ${c}//${c}`);
  }
  return Buffer.from(lines.join("\n") + "\n");
}

function pcdHeader(points, data) {
  return (
    `# .PCD v0.7\nVERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\n` +
    `WIDTH ${points}\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS ${points}\nDATA ${data}\n`
  );
}

function cloud(points) {
  const xyz = new Float32Array(points * 3);
  const rgb = new Uint32Array(points);
  for (let i = 0; i < points; ++i) {
    const a = i * 0.001, b = i * 0.0007;
    xyz.set([Math.cos(a) * (20 + Math.sin(b) * 5), Math.sin(b) * 10, Math.sin(a) * (20 + Math.cos(b) * 5)], i * 3);
    rgb[i] = ((i * 37) & 0xff) << 16 | ((i * 11) & 0xff) << 8 | 0x80;
  }
  return { xyz, rgb, points };
}

function binaryPcd({ xyz, rgb, points }) {
  const header = Buffer.from(pcdHeader(points, "binary"));
  const body = Buffer.alloc(points * 16);
  for (let i = 0; i < points; ++i) {
    body.writeFloatLE(xyz[i * 3], i * 16);
    body.writeFloatLE(xyz[i * 3 + 1], i * 16 + 4);
    body.writeFloatLE(xyz[i * 3 + 2], i * 16 + 8);
    body.writeUInt32LE(rgb[i], i * 16 + 12);
  }
  return Buffer.concat([header, body]);
}

function asciiPcd({ xyz, rgb, points }) {
  const lines = [pcdHeader(points, "ascii")];
  for (let i = 0; i < points; ++i)
    lines.push(`${xyz[i * 3].toFixed(5)} ${xyz[i * 3 + 1].toFixed(5)} ${xyz[i * 3 + 2].toFixed(5)} ${rgb[i]}\n`);
  return Buffer.from(lines.join(""));
}

// A tiny static server for the benchmark's own folder, on loopback.
function serve(folder) {
  const types = { ".html": "text/html", ".mjs": "text/javascript", ".js": "text/javascript", ".wasm": "application/wasm" };
  const server = createServer((request, response) => {
    const relative = decodeURIComponent(new URL(request.url, "http://localhost").pathname).replace(/^\/+/, "");
    const file = path.join(folder, relative || "index.html");
    if (!file.startsWith(folder)) return response.writeHead(403).end();
    try {
      const body = readFileSync(file);
      response.writeHead(200, { "content-type": types[path.extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

const fixed = (v, digits = 1) => v.toFixed(digits);

const work = mkdtempSync(path.join(tmpdir(), "viewer-bench-"));
let server;
let browser;
try {
  const site = moduleBenchSite(work, {
    title: "asset viewer",
    page: path.join(import.meta.dirname, "page.mjs"),
    wasmDir,
  });

  const shape = torus(1000, 500);  // 1,000,000 triangles
  writeFileSync(path.join(site, "data/torus.stl"), binaryStl(shape));
  writeFileSync(path.join(site, "data/torus.obj"), obj(torus(500, 500)));  // 500,000 triangles
  const points = cloud(1_000_000);
  writeFileSync(path.join(site, "data/cloud-binary.pcd"), binaryPcd(points));
  writeFileSync(path.join(site, "data/cloud-ascii.pcd"), asciiPcd(points));

  server = await serve(site);
  const origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: process.env.QUILLMOOR_CHROMIUM ?? "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--enable-unsafe-swiftshader"],
  });
  const page = await browser.newPage();
  page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => window.benchReady === true, null, { timeout: 60_000 });
  console.log(`${await browser.version()}, software WebGL; ${cpus().length} cores; ${runs} runs after one untimed`);

  const cases = [
    { label: "binary STL, 1,000,000 triangles", kind: "stl", file: "torus.stl", targetMs: 1000, targetRatio: 3 },
    { label: "OBJ, 500,000 triangles with normals", kind: "obj", file: "torus.obj", targetRatio: 1 },
    { label: "PCD binary, 1,000,000 coloured points", kind: "pcd", file: "cloud-binary.pcd", targetRatio: 1 },
    { label: "PCD ascii, 1,000,000 coloured points", kind: "pcd", file: "cloud-ascii.pcd", targetRatio: 1 },
  ];
  for (const c of cases.filter(({ kind }) => kinds.includes(kind))) {
    const result = await page.evaluate(
      ([kind, file, count]) => window.benchFirstFrame(kind, `data/${file}`, count),
      [c.kind, c.file, runs],
    );
    console.log(`\n${c.label}: ${fixed(result.bytes / 1e6)} MB`);
    const line = (side, times, error, triangles) => {
      if (error) return console.log(`  ${side.padEnd(8)} failed: ${error}`);
      console.log(
        `  ${side.padEnd(8)} median ${fixed(median(times)).padStart(7)} ms   best ${fixed(Math.min(...times)).padStart(7)} ms   (${triangles} triangles)`,
      );
    };
    line("module", result.ours, result.oursError, result.oursTriangles);
    line("three.js", result.three, result.threeError, result.threeTriangles);
    if (result.ours.length && result.three.length) {
      const ours = median(result.ours);
      const ratio = median(result.three) / ours;
      const checks = [`three.js/module ${fixed(ratio, 2)}x (target ${c.targetRatio > 1 ? `at least ${c.targetRatio}x` : "faster"}: ${verdict(ratio >= c.targetRatio && ratio > 1)})`];
      if (c.targetMs) checks.push(`module under ${c.targetMs} ms: ${verdict(ours < c.targetMs)}`);
      console.log(`  ${checks.join("; ")}`);
    }
  }

  const brotli = (file) =>
    brotliCompressSync(readFileSync(path.join(wasmDir, file)), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  const wasmBytes = brotli("quillmoor_asset_viewer.wasm");
  const glueBytes = brotli("quillmoor_asset_viewer.js");
  const total = wasmBytes + glueBytes;
  console.log(
    `\nmodule after Brotli: ${fixed(wasmBytes / 1024)} KiB WebAssembly + ${fixed(glueBytes / 1024)} KiB loader = ` +
      `${fixed(total / 1024 / 1024, 2)} MiB (target under 1.5 MB: ${verdict(total < 1.5e6)})`,
  );
} finally {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
}
