import { afterEach, describe, expect, it, vi } from "vitest";
import { api, previewBudgetError, previewBudgetMessage } from "../../src/agent";
import {
  loadProjectModelFiles,
  outsideProjectText,
  tooManyResourcesText,
} from "../../src/content3d/loadProjectModelFiles";

const encoder = new TextEncoder();
const mib = 1024 * 1024;

/** A project of files by path (text, or a size in bytes of zeros); answers as the agent would. */
function fakeProject(files: Record<string, string | number>) {
  const asked: { path: string; budget: number | undefined }[] = [];
  const raw = vi.spyOn(api.assets, "rawBytes").mockImplementation(async (_id, path, signal, budget) => {
    asked.push({ path, budget });
    signal?.throwIfAborted();
    if (!Object.hasOwn(files, path)) throw new Error(`file not found: ${path}`);
    const content = files[path];
    const size = typeof content === "number" ? content : encoder.encode(content).length;
    if (budget !== undefined && size > budget) throw previewBudgetError();
    return typeof content === "number" ? new Uint8Array(size) : encoder.encode(content);
  });
  return { asked, raw };
}

const gltfWith = (uris: string[]) =>
  JSON.stringify({ asset: { version: "2.0" }, buffers: uris.map((uri) => ({ uri })) });
const names = (files: [string, Uint8Array][]) => files.map(([name]) => name);

afterEach(() => vi.restoreAllMocks());

describe("loadProjectModelFiles", () => {
  it("gathers an OBJ's libraries and their textures under the names the files use", async () => {
    const { asked } = fakeProject({
      "models/chair.obj": "mtllib mats/chair.mtl\nv 0 0 0\n",
      "models/mats/chair.mtl": "newmtl a\nmap_Kd -bm 0.5 ../tex/wood%201.png\nmap_Kd -s 1 1 1 skipped.png\n",
      "models/tex/wood 1.png": "png",
    });
    const files = await loadProjectModelFiles("p", "models/chair.obj");
    expect(names(files)).toEqual(["chair.obj", "mats/chair.mtl", "mats/../tex/wood%201.png"]);
    expect(asked.map(({ path }) => path)).toEqual([
      "models/chair.obj",
      "models/mats/chair.mtl",
      "models/tex/wood 1.png",
    ]);
    expect(new TextDecoder().decode(files[2][1])).toBe("png");
  });

  it("takes a glTF's buffers once and leaves inline images alone", async () => {
    fakeProject({
      "scene.gltf": JSON.stringify({
        asset: { version: "2.0" },
        buffers: [{ uri: "a.bin" }, { uri: "./a.bin" }],
        images: [{ uri: "data:image/png;base64,AAAA" }],
      }),
      "a.bin": "x",
    });
    expect(names(await loadProjectModelFiles("p", "scene.gltf"))).toEqual(["scene.gltf", "a.bin"]);
  });

  it.each<[string, string, string]>([
    ["a buffer above the project", "scene.gltf", gltfWith(["textures/../../x.bin"])],
    ["a library above the project", "chair.obj", "mtllib ../chair.mtl\n"],
  ])("refuses %s", async (_case, path, content) => {
    const { asked } = fakeProject({ [path]: content });
    await expect(loadProjectModelFiles("p", path)).rejects.toThrow(outsideProjectText);
    expect(asked).toHaveLength(1);
  });

  it("fails a model whose manifest fails its checks before anything else is fetched", async () => {
    const { asked } = fakeProject({ "a.gltf": JSON.stringify({ asset: { version: "1.0" } }) });
    await expect(loadProjectModelFiles("p", "a.gltf")).rejects.toThrow("Choose a glTF 2 model.");
    expect(asked).toHaveLength(1);
  });

  it("downloads an STL alone", async () => {
    fakeProject({ "part.STL": "solid x\nendsolid x\n" });
    expect(names(await loadProjectModelFiles("p", "part.STL"))).toEqual(["part.STL"]);
  });

  describe("file count", () => {
    const buffers = (count: number) => Array.from({ length: count }, (_, i) => `b${i}.bin`);
    const project = (count: number) =>
      Object.fromEntries([["m.gltf", gltfWith(buffers(count))], ...buffers(count).map((b) => [b, "x"])]);

    it("gathers 64 files, the model included", async () => {
      fakeProject(project(63));
      expect(await loadProjectModelFiles("p", "m.gltf")).toHaveLength(64);
    });

    it("refuses a 65th file without downloading it", async () => {
      const { asked } = fakeProject(project(64));
      await expect(loadProjectModelFiles("p", "m.gltf")).rejects.toThrow(tooManyResourcesText);
      expect(asked).toHaveLength(64);
    });

    it("counts no leftover that names a file already gathered", async () => {
      fakeProject({
        "m.obj": "mtllib m.mtl\n",
        "m.mtl": [...buffers(62).map((b) => `map_Kd ${b}`), "map_Kd b0.bin", "norm ./b1.bin"].join("\n"),
        ...Object.fromEntries(buffers(62).map((b) => [b, "x"])),
      });
      expect(await loadProjectModelFiles("p", "m.obj")).toHaveLength(64);
    });
  });

  describe("memory budget", () => {
    it("asks for each file within what is left of 256 MiB, and at most 192 MiB", async () => {
      const { asked } = fakeProject({
        "m.gltf": gltfWith(["a.bin", "b.bin", "c.bin"]),
        "a.bin": 100 * mib,
        "b.bin": 100 * mib,
        "c.bin": 1,
      });
      const size = encoder.encode(gltfWith(["a.bin", "b.bin", "c.bin"])).length;
      await expect(loadProjectModelFiles("p", "m.gltf")).resolves.toHaveLength(4);
      expect(asked.map(({ budget }) => budget)).toEqual([
        192 * mib,
        192 * mib,
        256 * mib - size - 100 * mib,
        256 * mib - size - 200 * mib,
      ]);
    });

    it.each<[string, Record<string, string | number>]>([
      ["a file over 192 MiB", { "m.gltf": gltfWith(["a.bin"]), "a.bin": 192 * mib + 1 }],
      [
        "files over 256 MiB together",
        { "m.gltf": gltfWith(["a.bin", "b.bin"]), "a.bin": 150 * mib, "b.bin": 110 * mib },
      ],
    ])("refuses %s", async (_case, files) => {
      fakeProject(files);
      await expect(loadProjectModelFiles("p", "m.gltf")).rejects.toThrow(previewBudgetMessage);
    });

    it("refuses an answer larger than the budget even when the agent sent it", async () => {
      vi.spyOn(api.assets, "rawBytes").mockImplementation(async (_id, path) =>
        path === "m.obj" ? encoder.encode("mtllib a.mtl\n") : new Uint8Array(192 * mib + 1),
      );
      await expect(loadProjectModelFiles("p", "m.obj")).rejects.toThrow(previewBudgetMessage);
    });
  });

  it("stops between downloads when aborted", async () => {
    const abort = new AbortController();
    const { asked, raw } = fakeProject({
      "m.gltf": gltfWith(["a.bin", "b.bin"]),
      "a.bin": "x",
      "b.bin": "y",
    });
    raw.mockImplementationOnce(async () => {
      abort.abort();
      return encoder.encode(gltfWith(["a.bin", "b.bin"]));
    });
    await expect(loadProjectModelFiles("p", "m.gltf", abort.signal)).rejects.toHaveProperty(
      "name",
      "AbortError",
    );
    expect(asked).toHaveLength(0);
    expect(raw).toHaveBeenCalledTimes(1);
  });
});
