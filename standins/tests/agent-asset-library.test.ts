// The asset library as the page's dialog uses it: paging through 5,000 packages, details with real
// sizes, previews and imports that check the bytes, never replace a file and leave nothing behind
// when cancelled or refused.
import assert from "node:assert/strict";
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, test } from "node:test";
import validator from "gltf-validator";
import type { AssetLibrarySettings } from "../agent/asset-library/library.ts";
import { fileIsValid } from "../agent/asset-library/file-check.ts";
import { usdzOf } from "../agent/asset-library/variant-files.ts";
import { agentForFile, createProject, TOKEN, waitFor } from "./helpers.ts";

const settings: AssetLibrarySettings = { failures: {}, damaged: [] };
const agent = agentForFile({ assetLibrary: settings });

const search = (body: object) => agent.call("POST", "/asset-library", body);
const detail = (id: string) => agent.call("POST", "/asset-library", { id });
const importInto = (project: string, id: string, variant: unknown) =>
  agent.call("POST", `/projects/${project}/asset-library`, { id, variant });

async function preview(id: string, variant: string): Promise<Response> {
  return fetch(`${agent.url}/asset-library`, {
    method: "POST",
    headers: {
      authorization: `Bearer ${TOKEN}`,
      "content-type": "application/json",
    },
    body: JSON.stringify({ id, variant, preview: true }),
  });
}

async function libraryFiles(project: string): Promise<string[]> {
  return readdir(join(agent.projectsDir, project, "assets/library")).catch(() => []);
}

describe("searching", () => {
  test("the first page lists 24 of all 5,000 assets; the last page has no next offset", async () => {
    const first = (await search({ query: "", offset: 0, filters: {} })).body;
    assert.equal(first.total, 5000);
    assert.equal(first.items.length, 24);
    assert.equal(first.nextOffset, 24);
    const last = (await search({ query: "", offset: 4992, filters: {} })).body;
    assert.equal(last.items.length, 8);
    assert.equal(last.nextOffset, null);
  });

  test("words, source and format narrow the list together", async () => {
    const cases: [object, (item: { title: string; provider: string; formats: string[] }) => boolean][] = [
      [{ query: "HOSPITAL bed" }, (item) => /hospital bed/i.test(item.title)],
      [{ query: "", filters: { provider: "scenario" } }, (item) => item.provider === "scenario"],
      [{ query: "", filters: { format: "fbx" } }, (item) => item.formats.includes("fbx")],
      [
        { query: "chair", filters: { provider: "nvidia", format: "glb" } },
        (item) => item.provider === "nvidia" && item.formats.includes("glb") && /chair/i.test(item.title),
      ],
    ];
    for (const [body, holds] of cases) {
      const page = (await search({ offset: 0, ...body })).body;
      assert.ok(page.total > 0 && page.total < 5000, JSON.stringify(body));
      assert.ok(page.items.every(holds), JSON.stringify(body));
    }
    const none = (await search({ query: "no such thing at all" })).body;
    assert.deepEqual(none, { items: [], total: 0, nextOffset: null });
  });

  test("thumbnails are data addresses, which the window takes without trusting a certificate", async () => {
    const { items } = (await search({ query: "hospital bed" })).body;
    const image = await fetch(items[0].thumbnail);
    assert.equal(image.headers.get("content-type"), "image/svg+xml");
    assert.match(await image.text(), /^<svg /);
  });
});

describe("details and previews", () => {
  test("a package's variants carry the sizes of their files", async () => {
    const { items } = (await search({ query: "engine block" })).body;
    const sizes = await Promise.all(items.map(async (item: { id: string }) => (await detail(item.id)).body));
    const large = sizes.find((d) => d.title === "Large engine block");
    const medium = sizes.find((d) => d.title === "Medium engine block");
    assert.ok(large.variants[0].bytes > 33_554_432);
    assert.ok(medium.variants[0].bytes < 33_554_432);
    assert.match(large.source, /^https:\/\/huggingface\.co\//);
    assert.equal(large.bytes > large.variants[0].bytes, true);
  });

  test("a GLB preview passes the glTF validator; an unlisted variant is refused", async () => {
    const answer = await preview("nvidia/hospital-bed", "hospital_bed.glb");
    assert.equal(answer.headers.get("content-type"), "model/gltf-binary");
    const report = await validator.validateBytes(new Uint8Array(await answer.arrayBuffer()));
    assert.equal(report.issues.numErrors, 0);
    assert.equal((await preview("nvidia/hospital-bed", "../../etc/passwd")).status, 400);
  });

  test("an unknown asset is not found", async () => {
    assert.equal((await detail("nvidia/no-such-asset")).status, 404);
  });
});

describe("importing", () => {
  test("each kind lands under assets/library with its own first bytes, never replacing a file", async () => {
    const { id } = await createProject(agent, "Imports");
    const cases: [string, string, string, string][] = [
      ["nvidia/warehouse-pallet-jack", "glb/pallet_jack.glb", "assets/library/pallet_jack.glb", "glTF"],
      ["nvidia/warehouse-pallet-jack", "glb/pallet_jack.glb", "assets/library/pallet_jack-2.glb", "glTF"],
      ["nvidia/warehouse-pallet-jack", "fbx/pallet_jack.fbx", "assets/library/pallet_jack.fbx", "Kaydara"],
      [
        "nvidia/warehouse-pallet-jack",
        "usd/pallet_jack.usda",
        "assets/library/pallet_jack.usda",
        "#usda 1.0",
      ],
      ["nvidia/hospital-bed", "hospital_bed.usdz", "assets/library/hospital_bed.usdz", "PK\x03\x04"],
    ];
    for (const [asset, variant, placed, start] of cases) {
      const answer = await importInto(id, asset, variant);
      assert.deepEqual(answer.body, { path: placed });
      const bytes = await readFile(join(agent.projectsDir, id, placed));
      assert.equal(bytes.subarray(0, start.length).toString("latin1"), start);
    }
    assert.deepEqual((await libraryFiles(id)).sort(), [
      "hospital_bed.usdz",
      "pallet_jack-2.glb",
      "pallet_jack.fbx",
      "pallet_jack.glb",
      "pallet_jack.usda",
    ]);
  });

  test("refused imports write nothing", async () => {
    const { id } = await createProject(agent, "Refusals");
    settings.damaged = ["nvidia/hospital-bed"];
    const cases: [string, unknown, number, RegExp][] = [
      ["nvidia/hospital-bed", "other.glb", 400, /no file other\.glb/],
      ["nvidia/hospital-bed", undefined, 400, /no file/],
      ["nvidia/locked-cabinet", "cabinet.usda", 400, /Licence forbids copies/],
      ["nvidia/hospital-bed", "hospital_bed.glb", 502, /not a valid GLB file/],
      ["nvidia/hospital-bed", "hospital_bed.usdz", 502, /not a valid USD file/],
    ];
    try {
      for (const [asset, variant, status, message] of cases) {
        const answer = await importInto(id, asset, variant);
        assert.equal(answer.status, status, String(variant));
        assert.match(answer.body.error, message);
      }
    } finally {
      settings.damaged = [];
    }
    assert.deepEqual(await libraryFiles(id), []);
  });

  test("a download cancelled by the page leaves nothing behind", async () => {
    const { id } = await createProject(agent, "Cancelled");
    settings.delayMs = 300;
    const stages: string[] = [];
    settings.onImport = (stage) => stages.push(stage);
    const reached = (stage: string) =>
      waitFor(async () => (stages.includes(stage) ? true : undefined), 60_000);
    try {
      const controller = new AbortController();
      const running = fetch(`${agent.url}/projects/${id}/asset-library`, {
        method: "POST",
        headers: {
          authorization: `Bearer ${TOKEN}`,
          "content-type": "application/json",
        },
        body: JSON.stringify({
          id: "nvidia/hospital-bed",
          variant: "hospital_bed.glb",
        }),
        signal: controller.signal,
      });
      // Cancelled while the import waits out its delay.
      await reached("waiting");
      controller.abort();
      await assert.rejects(running);
      // The import is over: had it gone on, its file would be in place by now.
      await reached("ended");
    } finally {
      settings.delayMs = 0;
      delete settings.onImport;
    }
    assert.deepEqual(await libraryFiles(id), []);
  });

  test("a failing catalogue answers its message", async () => {
    settings.failures = { search: "The Hub did not answer." };
    try {
      const answer = await search({ query: "" });
      assert.equal(answer.status, 502);
      assert.equal(answer.body.error, "The Hub did not answer.");
    } finally {
      settings.failures = {};
    }
  });
});

describe("checking files", () => {
  const usda = Buffer.from('#usda 1.0\n(\n    upAxis = "Y"\n)\ndef Xform "A"\n{\n}\n');
  test("USD layers and their zips are read, not just sniffed", async () => {
    const cases: [string, Buffer, boolean][] = [
      ["a.usda", usda, true],
      ["a.usda", Buffer.from('#usda 1.0\ndef Xform "A"\n{\n'), false],
      ["a.usda", Buffer.from("#usda 1.0\n}\n{"), false],
      ["a.usdz", usdzOf([{ name: "a.usda", data: usda }]), true],
      ["a.usdz", usdzOf([{ name: "inner.usdz", data: usda }]), false],
      ["a.usdz", usdzOf([{ name: "a.usda", data: Buffer.from("not usd") }]), false],
      ["a.usdc", Buffer.concat([Buffer.from("PXR-USDC"), Buffer.alloc(80)]), true],
      ["a.usdc", Buffer.from("PXR-USDC"), false],
    ];
    for (const [path, bytes, valid] of cases) {
      assert.equal(
        await fileIsValid("usd", path, bytes),
        valid,
        `${path}: ${bytes.subarray(0, 20).toString()}`,
      );
    }
  });

  test("other kinds by their first bytes", async () => {
    const cases: [string, string, boolean][] = [
      ["blend", "BLENDER-v300\0\0\0", true],
      ["blend", "BLENDER\0\0\0\0\0", false],
      ["ply", "ply\nformat ascii 1.0\n", true],
      ["vox", "VOX \x96\0\0\0", true],
      ["fbx", "; FBX 7.4.0 project file", false],
      ["obj", "o Cube", false],
    ];
    for (const [format, start, valid] of cases) {
      assert.equal(await fileIsValid(format, `a.${format}`, Buffer.from(start, "latin1")), valid, format);
    }
  });
});
