// Loads the WebAssembly build and drives it through its JavaScript interface.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir =
  process.env.USD_WASM_DIR ?? path.resolve(here, "../../../build/usd-wasm");
const nativeDir =
  process.env.USD_NATIVE_DIR ?? path.resolve(here, "../../../build/usd");
const fixtures = path.resolve(here, "../fixtures");

const api = await import(path.join(buildDir, "usd_wasm.js"));
const wasmModule = await WebAssembly.compile(
  await readFile(path.join(buildDir, "usd_wasm.wasm")),
);
await api.initUsdModule(wasmModule);

const fixture = (name) => readFile(path.join(fixtures, name));
const base = "local:///scene/";
const sceneNames = [
  `${base}layers/lights.usda`,
  `${base}layers/extra.usda`,
  `${base}assets/blue.usda`,
  `${base}assets/tri.usda`,
  `${base}assets/heavy.usdc`,
];

test("text and binary layers answer the layers they name, resolved against their location", async () => {
  for (const name of ["scene.usda", "scene.usdc"]) {
    const loader = new api.UsdLoader();
    assert.deepEqual(
      loader.addLayer(`${base}${name}`, await fixture(`scene/${name}`)),
      sceneNames,
    );
    assert.equal(loader.has(`${base}${name}`), true);
    assert.equal(loader.has(`${base}layers/lights.usda`), false);
    loader.markUnavailable(`${base}layers/lights.usda`);
    assert.equal(loader.has(`${base}layers/lights.usda`), false);
    assert.deepEqual(
      loader.addLayer(
        `${base}layers/extra.usda`,
        (await fixture("scene/layers/extra.usda")).buffer,
      ),
      [`${base}assets/tri.usda`],
    );
    loader.free();
  }
});

test("layers inside an added package are read from it and never answered", async () => {
  const loader = new api.UsdLoader();
  assert.deepEqual(
    loader.addLayer(`${base}scene.usdz`, await fixture("scene/scene.usdz")),
    [],
  );
  assert.equal(loader.has(`${base}scene.usdz[layers/lights.usda]`), true);
  assert.equal(loader.has(`${base}scene.usdz[missing.usda]`), false);
  assert.equal(loader.has(`${base}scene.usdz[textures/albedo.png]`), false);
  const nested = new api.UsdLoader();
  assert.deepEqual(
    nested.addLayer(
      "https://h.example/n/outer.usdz",
      await fixture("nested/outer.usdz"),
    ),
    ["https://assets.example/far.usda"],
  );
  assert.equal(
    nested.has("https://h.example/n/outer.usdz[inner.usdz[parts/part.usda]]"),
    true,
  );
  loader.free();
  nested.free();
});

test("reader errors arrive as Errors with their texts", () => {
  const loader = new api.UsdLoader();
  const cases = [
    [
      "local:///a.obj",
      new Uint8Array([1, 2]),
      "unsupported layer extension obj (expected usda/usdc/usd/usdz)",
    ],
    [
      "local:///bad.usda",
      new Uint8Array([0x23, 0x75, 0x73, 0x64, 0x61, 0x20, 0xff]),
      "file local:///bad.usda is not valid UTF-8",
    ],
    [
      "local:///c.usdc",
      new TextEncoder().encode("PXR-USDC"),
      "binary layer local:///c.usdc is damaged: missing PXR-USDC header",
    ],
  ];
  for (const [location, bytes, message] of cases) {
    assert.throws(
      () => loader.addLayer(location, bytes),
      (error) => error instanceof Error && error.message === message,
    );
    assert.equal(loader.has(location), false);
  }
  assert.throws(
    () =>
      loader.addLayer(
        "local:///x.usda",
        new TextEncoder().encode('#usda 1.0\ndef "A" {'),
      ),
    {
      message: "local:///x.usda:2:10: unterminated prim body: missing '}'",
    },
  );
  assert.equal(api.lastPanic(), undefined);
  loader.free();
});

test("a package with a compressed root layer is refused with the package text", async () => {
  const zip = new Uint8Array(await fixture("scene/scene.usdz"));
  // Claim deflate (8) in the first entry's local and central headers.
  const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  view.setUint16(8, 8, true);
  const central = view.getUint32(zip.length - 6, true);
  view.setUint16(central + 10, 8, true);
  const loader = new api.UsdLoader();
  assert.throws(() => loader.addLayer("local:///p.usdz", zip), {
    message:
      "USDZ entry scene.usdc is deflate compressed; only stored entries are read",
  });
  loader.free();
});

test("handles are freed once and refuse use afterwards", () => {
  const loader = new api.UsdLoader();
  loader.free();
  loader.free();
  assert.throws(
    () => loader.has("local:///a.usda"),
    /UsdLoader has been freed/,
  );
});

test("deep nesting stops at the reader limit instead of exhausting the stack", () => {
  const nested = (depth) =>
    new TextEncoder().encode(
      "#usda 1.0\n" +
        'def "P" (kind = "x") {\n'.repeat(depth) +
        "}\n".repeat(depth),
    );
  const loader = new api.UsdLoader();
  assert.deepEqual(loader.addLayer("local:///ok.usda", nested(1000)), []);
  assert.throws(() => loader.addLayer("local:///deep.usda", nested(50000)), {
    message:
      "resource limit exceeded: layer local:///deep.usda nests more than 1024 levels deep",
  });
  assert.equal(api.lastPanic(), undefined);
  loader.free();
});

// Layers nested to each reader's limit and one level past it, written by the native test tool.
// They are read on the default stack and on a quarter of it: a reader whose stack use grew with
// the nesting would run out on the smaller one before its limit.
test("nesting stops at each reader's limit whatever stack the module runs on", async () => {
  const dir = await mkdtemp(path.join(tmpdir(), "usd-nesting-"));
  try {
    const limit = 1024;
    // Shape, file kind, and how the reader names what went past its limit.
    const cases = [
      ["nested-prims", "usda", "layer", "nests"],
      ["nested-dictionaries", "usda", "layer", "nests"],
      ["nested-variants", "usda", "layer", "nests"],
      ["nested-reference-data", "usda", "layer", "nests"],
      ["deep-dictionary", "usdc", "values in", "nest"],
      ["deep-path", "usdc", "paths in", "nest"],
    ];
    const files = [];
    const expected = [];
    for (const [shape, ext, subject, verb] of cases) {
      for (const levels of [limit, limit + 1]) {
        const file = path.join(dir, `${shape}-${levels}.${ext}`);
        execFileSync(path.join(nativeDir, "usd-fixtures"), [
          "shape",
          shape,
          String(levels),
          file,
        ]);
        files.push(file);
      }
      const over = `local:///${shape}-${limit + 1}.${ext}`;
      expected.push(
        "read",
        `resource limit exceeded: ${subject} ${over} ${verb} more than ${limit} levels deep`,
      );
    }
    for (const stack of [[], ["--stack-size=246"]]) {
      const output = execFileSync(process.execPath, [
        ...stack,
        path.join(here, "read_layers.mjs"),
        buildDir,
        ...files,
      ]);
      assert.deepEqual(JSON.parse(output.toString()), {
        results: expected,
        panic: null,
      });
    }
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
});
