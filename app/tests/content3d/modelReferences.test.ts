import { describe, expect, it } from "vitest";
import {
  mtlTextureReference,
  mtlTextureReferences,
  objMaterialLibraries,
  resolveModelReference,
} from "../../src/content3d/modelReferences";

describe("resolveModelReference", () => {
  it.each<[string, string, string | null]>([
    ["", "textures/../../x.bin", null],
    ["models/", "textures/../../x.bin", "x.bin"],
    ["models/", "tex/wood%201.png", "models/tex/wood 1.png"],
    ["models/", "./a//b/./c.png", "models/a/b/c.png"],
    ["", "..", null],
    ["a/", "..", null],
    ["models/", "%2e%2e/%2e%2e/secret", null],
    ["models/", "100%.png", "models/100%.png"],
    ["models/", "bad%E0%A4%A.png", "models/bad%E0%A4%A.png"],
    ["", "/abs/a.png", "abs/a.png"],
  ])("in %j, %j is %j", (folder, reference, path) => {
    expect(resolveModelReference(folder, reference)).toBe(path);
  });
});

describe("material references", () => {
  it.each<[string, string | null]>([
    ["map_Kd wood.png", "wood.png"],
    ["map_Kd -s 1 1 1 wood.png", null],
    ["map_Kd -bm 0.5 wood.png", "wood.png"],
    ["  map_Ke -clamp on -bm -0.5 tex/glow.jpg  ", "tex/glow.jpg"],
    ["bump -bm 1 n.png", "n.png"],
    ["disp d.png", "d.png"],
    ["norm n.png", "n.png"],
    ["map_Kd my wood.png", null],
    ["map_Kd", null],
    ["map_Kd -bm 0.5", null],
    ["Kd 1 1 1", null],
    ["newmtl map_Kd", null],
    ["# map_Kd wood.png", null],
  ])("%j names %j", (line, reference) => {
    expect(mtlTextureReference(line)).toBe(reference);
  });

  it("lists a library's textures in order, across Windows line ends", () => {
    expect(
      mtlTextureReferences("newmtl a\r\nmap_Kd a.png\r\nnorm b.png\r\nmap_Kd -s 1 1 1 c.png\r\n"),
    ).toEqual(["a.png", "b.png"]);
  });

  it("reads an OBJ's libraries by the whole rest of each line", () => {
    expect(
      objMaterialLibraries("# mtllib no.mtl\nmtllib  my lib.mtl \r\n v 0 0 0\n  mtllib b.mtl\nmtllib\n"),
    ).toEqual(["my lib.mtl", "b.mtl"]);
  });
});
