// A large binary USD scene made by the module's own fixture tool: a root layer with the materials,
// sublayering `layers` layers of one textured triangle grid each (an Xform and its Mesh), and
// `textures` checker pictures of `textureSize` px. Every layer is written as text and converted to
// the binary form; the scene is kept in `folder` and made again only when its recipe changed.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { texturedMaterial } from "../usd-browser/scene.mjs";
import { checkerPng } from "./glbModels.mjs";

const root = path.resolve(import.meta.dirname, "../..");
export const fixtureTool = path.join(root, "build/usd/usd-fixtures");

const head = (sublayers = []) =>
  `#usda 1.0\n(\n    metersPerUnit = 1\n    upAxis = "Y"\n${
    sublayers.length
      ? `    subLayers = [\n${sublayers.map((s) => `        @${s}@`).join(",\n")}\n    ]\n`
      : ""
  })\n\n`;

/** One layer: a rippled grid of `side` × `side` points in triangles, placed by its index. */
function gridLayer(index, side, look) {
  const points = [];
  const st = [];
  const x0 = (index % 20) * 1.1;
  const z0 = Math.floor(index / 20) * 1.1;
  for (let j = 0; j < side; j++)
    for (let i = 0; i < side; i++) {
      const u = i / (side - 1);
      const v = j / (side - 1);
      points.push(`(${u.toFixed(4)}, ${(Math.sin(i * 0.3 + j * 0.2) * 0.03).toFixed(4)}, ${v.toFixed(4)})`);
      st.push(`(${u.toFixed(4)}, ${v.toFixed(4)})`);
    }
  const indices = [];
  for (let j = 0; j + 1 < side; j++)
    for (let i = 0; i + 1 < side; i++) {
      const a = j * side + i;
      indices.push(a, a + side, a + 1, a + 1, a + side, a + side + 1);
    }
  return `${head()}def Xform "Tile${index}"
{
    double3 xformOp:translate = (${x0}, 0, ${z0})
    uniform token[] xformOpOrder = ["xformOp:translate"]
    def Mesh "Grid"
    {
        int[] faceVertexCounts = [${new Array(indices.length / 3).fill(3).join(",")}]
        int[] faceVertexIndices = [${indices.join(",")}]
        point3f[] points = [${points.join(",")}]
        texCoord2f[] primvars:st = [${st.join(",")}] (
            interpolation = "vertex"
        )
        uniform token subdivisionScheme = "none"
        rel material:binding = </Looks/${look}>
    }
}
`;
}

/** Converts a text layer to the binary form. */
function crate(text, target) {
  const source = `${target}.usda`;
  writeFileSync(source, text);
  execFileSync(fixtureTool, ["crate", source, target]);
  rmSync(source);
}

/**
 * Makes (or finds) the scene in `folder`; answers its root's name, its file names and its size in
 * bytes, and the triangles it holds.
 */
export async function largeUsdScene(folder, { layers, trianglesPerLayer, textures, textureSize, grain }) {
  const recipe = JSON.stringify({ layers, trianglesPerLayer, textures, textureSize, grain, version: 1 });
  const side = Math.round(Math.sqrt(trianglesPerLayer / 2)) + 1;
  const layerNames = Array.from({ length: layers }, (_, i) => `layers/l${String(i).padStart(3, "0")}.usdc`);
  const textureNames = Array.from({ length: textures }, (_, k) => `textures/t${k}.png`);
  const files = ["scene.usdc", ...layerNames, ...textureNames];
  const recipeFile = path.join(folder, "recipe.json");
  if (!existsSync(recipeFile) || readFileSync(recipeFile, "utf8") !== recipe) {
    rmSync(folder, { recursive: true, force: true });
    mkdirSync(path.join(folder, "layers"), { recursive: true });
    mkdirSync(path.join(folder, "textures"), { recursive: true });
    for (let k = 0; k < textures; k++)
      writeFileSync(path.join(folder, textureNames[k]), checkerPng(textureSize, 16, grain, k + 1));
    for (let i = 0; i < layers; i++)
      crate(gridLayer(i, side, `M${i % textures}`), path.join(folder, layerNames[i]));
    const looks = `def Scope "Looks"\n{\n${Array.from({ length: textures }, (_, k) => texturedMaterial(k)).join("")}}\n`;
    crate(head(layerNames.map((name) => `./${name}`)) + looks, path.join(folder, "scene.usdc"));
    writeFileSync(recipeFile, recipe);
  }
  const bytes = files.reduce((sum, name) => sum + statSync(path.join(folder, name)).size, 0);
  return { root: "scene.usdc", files, bytes, triangles: layers * 2 * (side - 1) ** 2 };
}
